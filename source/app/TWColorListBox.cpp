/*
 * Paints the colour edits of the current recipe as list rows and turns clicks and keys on them
 * into changes of that recipe. A row holds only its list: DrawCell hands over to DrawRow, which
 * looks the edit up by index at each paint. Painting and clicking both take their rectangles from
 * PartsOf, so what is drawn and what reacts stay together. Mouse and keys end in ToggleColorEdit
 * or DeleteColorEdit, which change the recipe first and then bring the list, the image windows and
 * the editor into line. Indexes here count from 0, the list's own positions from 1.
 */
#include "source/app/TWColorListBox.h"

#include <algorithm>

#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "source/app/PApplication.h"
#include "source/app/RecipeEditorWindow.h"
#include "source/tw_recipe.h"
#include "source/tw_utils.h"

namespace Project {

namespace {

Ormund::CPaneBuilder<TWColorListBox> gColorListBuilder;

// Virtual key codes, compared in DoKey with what GetVirtualKey returns.
constexpr uint32_t kSpaceKey = 32;
constexpr uint32_t kBackspaceKey = 8;

// A row: drawn by its list, which knows the recipe's edits.
class ColorRow : public Ormund::CListBoxItem {
 public:
  ColorRow(TWColorListBox* list, const Ormund::CString& text)
      : CListBoxItem(list, text, 0, 0, 0), fList(list) {}
  void DrawCell(Ormund::CSystemPort& port, int32_t index,
                const Ormund::CRect& cell, const Ormund::CRect& frame,
                Ormund::CRegion& remaining, Ormund::CRegion& lines,
                Ormund::CRegion&) override {
    // A disabled row is passed on as unselected, so it never gets the selection ink.
    fList->DrawRow(port, index, cell, frame, IsSeparator(),
                   IsSelected() && !IsDisabled(), remaining, lines);
  }

 private:
  TWColorListBox* fList;
};

bool Inside(const Ormund::CRect& r, const Ormund::CPoint& p) {
  // Edges included.
  return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
}

void EditorUpdate() {
  if (PApplication* app = PApplication::Current())
    if (RecipeEditorWindow* editor = app->EditorWindow())
      editor->UpdateFromSelectedEdit();
}

void RefreshImages() {
  if (PApplication* app = PApplication::Current())
    app->RefreshImageWindows(true);
}

Ormund::CColor SwatchColor(int32_t hue, int32_t saturation) {
  // The HSV value is fixed at 90 percent, so two swatches differ only by hue and saturation.
  int32_t r = 0, g = 0, b = 0;
  HsvPercentToRgb255(hue, saturation, 90, r, g, b);
  return Ormund::CColor::ConstructFromRGB(static_cast<uint8_t>(r),
                                          static_cast<uint8_t>(g),
                                          static_cast<uint8_t>(b));
}

}  // namespace

TWColorListBox::TWColorListBox(Ormund::CView* parent,
                               const Ormund::CQelBuildContext& context)
    : CListBox(parent, context) {}

TWColorListBox::~TWColorListBox() = default;

TWColorListBox::RowParts TWColorListBox::PartsOf(const Ormund::CRect& r) {
  RowParts p;
  // For a row 200 wide and 30 high at the origin, m is 10: the check box covers x 3 to 13 and y 10
  // to 20, the remove button x 187 to 197. The source swatch runs from 17 to the middle at 100,
  // and the adjusted one, equally wide, from 100 to 183. That leaves the same gap of 4 before the
  // button as there is after the check box.
  const int32_t h = r.bottom - r.top;
  const int32_t m = (h - 10) / 2;
  p.checkBox =
      Ormund::CRect(r.left + 3, r.top + m, r.left + 13, r.top + m + 10);
  p.removeButton =
      Ormund::CRect(r.right - 13, r.top + m, r.right - 3, r.top + m + 10);
  p.minusBar = Ormund::CRect(p.removeButton.left + 2, p.removeButton.top + 4,
                             p.removeButton.right - 2, p.removeButton.top + 6);
  p.checkMark = Ormund::CRect(p.checkBox.left + 2, p.checkBox.top + 2,
                              p.checkBox.right - 2, p.checkBox.bottom - 2);
  p.sourceSwatch = Ormund::CRect(p.checkBox.right + 4, r.top + 4,
                                 r.left + (r.right - r.left) / 2, r.bottom - 4);
  const int32_t w = p.sourceSwatch.right - p.sourceSwatch.left;
  p.adjustedSwatch =
      Ormund::CRect(p.sourceSwatch.left + w, p.sourceSwatch.top,
                    p.sourceSwatch.right + w, p.sourceSwatch.bottom);
  const int32_t c = r.top + h / 2;
  p.separatorLine = Ormund::CRect(r.left, c, r.right, c + 1);
  return p;
}

void TWColorListBox::AppendRow(const Ormund::CString& text) {
  AppendItem(new ColorRow(this, text), true, false);
}

void TWColorListBox::FinishCreate() {
  CListBox::FinishCreate();
  // Uses the doubled line height below, since GetTextLineHeight is virtual.
  SetCellSize(Ormund::CPoint(GetMaxItemWidth(), GetTextLineHeight()), false,
              false);
}

int32_t TWColorListBox::GetTextLineHeight() const {
  // The framework's list adds 2 to the font's height instead.
  return 2 * (CListBox::GetTextLineHeight() - 2);
}

void TWColorListBox::DrawRow(Ormund::CSystemPort& port, int32_t index,
                             const Ormund::CRect& cell,
                             const Ormund::CRect& spaced, bool separator,
                             bool selected, Ormund::CRegion& remaining,
                             Ormund::CRegion& spacing) {
  Ormund::CDrawTools* tools = Ormund::CDrawTools::Instance(true);
  // A selected row of an inactive or disabled list is painted on white like the others.
  const bool highlighted =
      IsViewEnabled() && !separator && IsActive() && selected;
  const Ormund::CInk* selection = tools ? tools->GetSelectionInk() : nullptr;
  if (highlighted && selection)
    port.PaintRect(cell, *selection);
  else
    port.PaintRect(
        cell, Ormund::CInk(Ormund::CColor::ConstructFromRGB(255, 255, 255)));
  const RowParts parts = PartsOf(cell);
  const Ormund::CInk* background = tools ? tools->GetBackgroundInk() : nullptr;
  const Ormund::CPen* shadow = tools ? tools->GetShadowPen() : nullptr;
  const Ormund::CPen* face = tools ? tools->GetFacePen() : nullptr;
  if (separator)
    if (const Ormund::CInk* ink = tools ? tools->GetItemShadowInk() : nullptr)
      port.PaintRect(parts.separatorLine, *ink);
  // The frames need all three tools; without one of them they are left out and the rest of the row
  // is still painted.
  if (background && shadow && face) {
    port.PaintFrameRect(parts.checkBox, *background, *shadow);
    port.PaintFrameRect(parts.removeButton, *background, *face);
    port.PaintFrameRect(parts.minusBar, *background, *shadow);
  }
  Recipe* recipe = CurrentRecipe();
  // Null when the list has more rows than the recipe has edits. DeleteColorEdit passes through
  // that state, as it shrinks the recipe before the list; such a row is drawn without swatches.
  const ColorEdit* edit = recipe && index < recipe->ColorEditCount()
                              ? recipe->ColorEditAt(index)
                              : nullptr;
  if (edit) {
    if (edit->Enabled)
      port.PaintRect(parts.checkMark,
                     Ormund::CInk(Ormund::CColor::ConstructFromRGB(0, 0, 0)));
    port.PaintRect(parts.sourceSwatch,
                   Ormund::CInk(SwatchColor(edit->SrcHue, edit->SrcSat)));
    port.PaintRect(
        parts.adjustedSwatch,
        Ormund::CInk(SwatchColor(edit->TargetHue(), edit->TargetSatRounded())));
  }
  spacing |= Ormund::CRegion(spaced);
  remaining -= Ormund::CRegion(cell);
}

bool TWColorListBox::PrimaryMouseDown(const Ormund::CMouseButtonEvent& event) {
  if (!IsViewEnabled() || !IsActive()) return false;
  int32_t row = -1;
  if (!FindCellAt(event.GetPoint(), row) || row < 0 ||
      row >= GetItemCountInList())
    return false;
  // The two boxes are tested before the base class sees the click, so switching or removing an
  // edit does not go through the list's own handling of a mouse press.
  const RowParts parts = PartsOf(GetCellRect(row));
  if (Inside(parts.checkBox, event.GetPoint())) {
    ToggleColorEdit(row);
    return true;
  }
  if (Inside(parts.removeButton, event.GetPoint())) {
    DeleteColorEdit(row);
    return true;
  }
  return CListBox::PrimaryMouseDown(event);
}

bool TWColorListBox::DoKey(Ormund::CKeyboardMessage* message) {
  if (message && IsShown() && IsActive() && IsViewEnabled() &&
      message->GetKind() == Ormund::FrameworkIDs().fKeyUp) {
    // Positions count from 1, so no selection becomes -1 and both keys do nothing.
    const int32_t selected = GetSelectedPosition() - 1;
    const uint32_t key = message->GetKeyStroke().GetVirtualKey();
    if (selected >= 0 && key == kSpaceKey) ToggleColorEdit(selected);
    if (selected >= 0 && key == kBackspaceKey) DeleteColorEdit(selected);
  }
  // The base class gets the message in any case, also after a key that was acted on here.
  return CListBox::DoKey(message);
}

void TWColorListBox::ToggleColorEdit(int32_t index) {
  Recipe* recipe = CurrentRecipe();
  if (!recipe) return;
  // Changed before anything is refreshed, because DrawRow reads the edit's state back from the
  // recipe.
  recipe->ToggleColorEditEnabled(index);
  Relayout(false);
  RefreshImages();
  Invalidate();
  EditorUpdate();
  recipe->SetModified(true, true);
}

void TWColorListBox::DeleteColorEdit(int32_t index) {
  Recipe* recipe = CurrentRecipe();
  if (!recipe) return;
  // Read before the row goes, as the choice below compares the selection with the index as they
  // were before the removal.
  const int32_t selected = GetSelectedPosition() - 1;
  if (index < 0 || index >= recipe->ColorEditCount()) return;
  recipe->RemoveColorEdit(index);
  // The list's position of this row, counted from 1.
  RemoveItem(index + 1, false, false);
  const int32_t n = GetItemCountInList();
  int32_t select;
  // From here select is a position counted from 1, and n the rows left. With five rows and index 2
  // removed, a selection on 2 gives position 3, the edit that moved up into the gap; one on 1
  // stays at position 2; one on 3 becomes position 3, the same edit one row higher. Removing the
  // selected last row gives n, the new last, and an emptied list gives 0.
  if (selected == index)
    select = std::min(index + 1, n);
  else if (index > selected && selected >= 0)
    select = std::min(selected + 1, n);
  else
    // Compared as unsigned: no selection (-1) picks the last row.
    select = static_cast<int32_t>(
        std::min(static_cast<uint32_t>(selected), static_cast<uint32_t>(n)));
  SelectPosition(select, false);
  Relayout(false);
  RefreshImages();
  EditorUpdate();
  recipe->SetModified(true, true);
}

Ormund::CPaneBuilder<TWColorListBox>& ColorListBoxBuilder() {
  // The one builder object, which other files can reach only through this function.
  return gColorListBuilder;
}

}  // namespace Project

namespace Ormund {

CPaneBuilder<Project::TWColorListBox>::CPaneBuilder()
    : CPaneBuilder<CPane>("TWColorListBox") {}

CView* CPaneBuilder<Project::TWColorListBox>::CreatePane(
    CView* parent, const CQelBuildContext& context) {
  return new Project::TWColorListBox(parent, context);
}

}  // namespace Ormund
