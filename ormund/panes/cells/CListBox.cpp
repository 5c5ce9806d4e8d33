/*
 * Draws and manages a single-column list whose entries are objects held in the cell sheet's item
 * list, and maps 1-based positions onto its 0-based cells. Inserting or removing changes the item
 * list first; Relayout then brings the sheet's cell count, the cached widest width and the cell
 * width into line and redraws. An entry whose text, icon or indent changes goes a shorter way
 * through Changed, which leaves the cell count alone. Both ways meet in UpdateCellWidth, which
 * measures the entries again once fWidest has been set to -1. ComputeSize and DrawCell use the
 * same offsets and must be changed together.
 */
#include "ormund/panes/cells/CListBox.h"

#include <algorithm>
#include <utility>

#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/text/CFontMetrics.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/pixmaps/pictures/CPictureSet.h"
#include "ormund/windows/builders/LayoutReaders.h"

namespace Ormund {

namespace {

constexpr uint32_t kListBinding = 0xC202;  // vertically sizeable and scrollable, limited top-left
constexpr uint32_t kEntryTextFlags = 1;
constexpr uint32_t kEntryDimmedFlags = 3;

// Maps the list's option bits one by one instead of relying on equal values in the sheet. The
// one-dimension bit is set whatever the input: list options 5 give OneDimension, MultiSelect and
// TrackSelect.
uint32_t ListToCellOptions(uint32_t list) {
  uint32_t cell = kCellSheet_OneDimension;
  if (list & kListBox_MultiSelect) cell |= kCellSheet_MultiSelect;
  if (list & kListBox_ContiguousSelect) cell |= kCellSheet_ContiguousSelect;
  if (list & kListBox_TrackSelect) cell |= kCellSheet_TrackSelect;
  if (list & kListBox_TrackRange) cell |= kCellSheet_TrackRange;
  if (list & kListBox_DeselectOutside) cell |= kCellSheet_DeselectOutside;
  return cell;
}

uint32_t ListViewOptions(uint32_t options) {
  // DrawCell chooses its look by IsActive, so the activation bit is forced on; kView_DrawParts is
  // stripped even when the caller or the layout asks for it.
  return (options | kView_InvalidOnActivate) & ~kView_DrawParts;
}

uint32_t ReadListOptions(const CQelBuildContext& context) {
  static const CQelFlagBit kBits[] = {
      {"list_multi_select", kListBox_MultiSelect},
      {"list_contiguous_select", kListBox_ContiguousSelect},
      {"list_track_select", kListBox_TrackSelect},
      {"list_track_range", kListBox_TrackRange},
      {"list_deselect_outside", kListBox_DeselectOutside},
  };
  return ReadFlagWordAttribute(context, "list_options", kBits, std::size(kBits), 0, 0, 0);
}

// Falls back in steps: the layout's control font, then the UI font of the draw tools, then a
// default CFontSpec.
CFontSpec ControlFontOf(const CQelBuildContext& context) {
  const CFontSpec* font = ReadControlFontAttribute(context);
  if (font) return *font;
  CDrawTools* tools = CDrawTools::Instance(true);
  const CFontSpec* ui = tools ? tools->GetUIFont() : nullptr;
  return ui ? *ui : CFontSpec();
}

CString ListLocalized(const CString& text) {
  CString copy(text);
  copy.Localize();
  return copy;
}

// Stores a separator's flags 2 as 3, so IsDisabled holds for it without a separate test.
uint32_t EntryFlags(uint32_t flags) {
  return flags & kListItem_Separator ? flags | kListItem_Disabled : flags;
}

}  // namespace

// ---- Entries ----

CListBoxItem::CListBoxItem(CListBox* list, uint32_t flags, uintptr_t userValue)
    : CCellSheetItem(list), fFlags(EntryFlags(flags)), fUserValue(userValue) {}

CListBoxItem::CListBoxItem(CListBox* list, const CString& text, uint32_t flags, int32_t indent,
                           uintptr_t userValue)
    : CCellSheetItem(list),
      fFlags(EntryFlags(flags)),
      fText(ListLocalized(text)),
      fIndent(indent),
      fUserValue(userValue) {}

// The width fallback reads fIcon, which works because members are built in declaration order and
// fIcon stands before fIconWidth in the class.
CListBoxItem::CListBoxItem(CListBox* list, const CString& text, const CPictureSet& icon,
                           uint32_t flags, int32_t indent, int32_t iconWidth, uintptr_t userValue)
    : CCellSheetItem(list),
      fFlags(EntryFlags(flags)),
      fText(ListLocalized(text)),
      fIcon(std::make_unique<CPictureSet>(icon)),
      fIndent(indent),
      fIconWidth(iconWidth > 0 ? iconWidth : fIcon->GetNormalWidth()),
      fUserValue(userValue) {}

// Defined here because the header merely forward-declares CPictureSet, and unique_ptr needs the
// complete type to delete it.
CListBoxItem::~CListBoxItem() = default;

CListBox* CListBoxItem::GetList() const { return static_cast<CListBox*>(GetSheet()); }

// UpdateCellWidth measures at once, so the entry's size and the list's cached widest width have to
// be dropped before it runs. An entry without a list skips the list's part.
void CListBoxItem::Changed(bool now) {
  InvalidateSize();
  if (CListBox* list = GetList()) {
    list->InvalidateMaxWidth();
    list->UpdateCellWidth();
  }
  Redraw(now);
}

void CListBoxItem::SetText(const CString& text, bool now) {
  fText = ListLocalized(text);
  Changed(now);
}
void CListBoxItem::SetIcon(const CPictureSet& icon, bool now) {
  fIcon = std::make_unique<CPictureSet>(icon);
  Changed(now);
}
void CListBoxItem::SetIconWidth(int32_t width, bool now) {
  fIconWidth = width;
  Changed(now);
}
void CListBoxItem::SetIndent(int32_t pixels, bool now) {
  fIndent = pixels;
  Changed(now);
}
void CListBoxItem::ClearIcon(bool now) {
  fIcon.reset();
  Changed(now);
}

// Adds up what DrawCell lays out from left to right. With indent 10, icon width 16 and text 50
// wide, the icon starts at 12 and the text at 30, ending at 80; the closing 2 pixels make the
// width 82.
void CListBoxItem::ComputeSize(CPoint& size, const CPoint&) {
  CListBox* list = GetList();
  size = CPoint(0, list ? list->GetTextLineHeight() : 0);
  // A separator keeps the line height but reports width 0, so it cannot widen the column.
  if (IsSeparator()) return;
  int32_t width = fIndent;
  if (fIcon) width += fIconWidth + 2;
  if (!fText.IsEmpty()) {
    CSystemPort* port = list ? list->GetPort() : nullptr;
    width += 2 + (port ? port->MeasureText(fText, list->GetListFont(), kEntryTextFlags) : 0);
  }
  size.x = width + 2;
}

void CListBoxItem::DrawCell(CSystemPort& port, int32_t, const CRect& cell, const CRect& frame,
                            CRegion& remaining, CRegion& lines, CRegion&) {
  CListBox* list = GetList();
  if (!list) return;
  const bool enabled = list->IsViewEnabled() && !IsDisabled() && !IsSeparator();
  const bool active = list->IsActive();
  // The selection is painted just while the list is active and enabled; otherwise a selected entry
  // gets the plain background.
  const bool selected = enabled && active && IsSelected();
  CDrawTools* tools = CDrawTools::Instance(true);
  const CInk* selection = tools ? tools->GetSelectionInk() : nullptr;
  if (selected && selection)
    port.PaintRect(cell, *selection);
  else
    list->EraseCellRect(port, cell);
  const int32_t middle = (cell.top + cell.bottom) / 2;
  if (IsSeparator()) {
    if (const CInk* shadow = tools ? tools->GetItemShadowInk() : nullptr)
      port.PaintRect(CRect(cell.left, middle, cell.right, middle + 1), *shadow);
  } else {
    int32_t x = cell.left + fIndent;
    if (fIcon) {
      port.DrawPictureAt(fIcon->GetStatePicture(enabled, active, selected, false),
                         CPoint(x + 2, middle), 0, 0.5, nullptr);
      x += 2 + fIconWidth;
    }
    if (!fText.IsEmpty()) {
      x += 2;
      // An inactive list dims its text in the same way as a disabled entry.
      uint32_t flags = enabled && active ? kEntryTextFlags : kEntryDimmedFlags;
      const CPen* pen = selected && tools ? tools->GetSelectedTextPen() : nullptr;
      if (pen) {
        port.SetPen(*pen);
        flags |= kTextPenColor;
      }
      port.DrawString(fText, CPoint(x, middle), list->GetListFont(), 1, kPlaceCellMiddle, flags);
    }
  }
  // Both regions accumulate over the cells: the frame joins the line area, and the cell is taken
  // out of what is still left to paint.
  lines |= CRegion(frame);
  remaining -= CRegion(cell);
}

// ---- The list ----

CListBox::CListBox(CView* parent, const CQelBuildContext& context)
    : CCellSheet(parent, context, ReadViewFrameAttributes(context, parent),
                 ListViewOptions(ReadViewOptionsAttribute(context, kView_ContextClick)),
                 ReadViewBindingAttribute(context, kListBinding), ReadViewIdAttribute(context),
                 ListToCellOptions(ReadListOptions(context)), CRect(), CPoint(), CPoint(), 0),
      fFont(ControlFontOf(context)) {
  AdjustDefaultCellSize();
}

CListBox::CListBox(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
                   uint32_t listOptions, const CFontSpec& font, const CRect& frameSize,
                   const CPoint& cellSize, const CPoint& cellSpacing, int32_t cellCount)
    : CCellSheet(parent, frame, ListViewOptions(options), binding, id,
                 ListToCellOptions(listOptions), frameSize, cellSize, cellSpacing, cellCount),
      fFont(font) {
  AdjustDefaultCellSize();
}

// Runs in the constructor bodies because it needs fFont, which does not exist until the base class
// is built. A positive width or height from the caller is kept; the others come from the widest
// entry and the font's line.
void CListBox::AdjustDefaultCellSize() {
  const CPoint old = CCellSheet::GetCellSizeStored();
  CPoint size = old;
  if (size.x <= 0) size.x = GetMaxItemWidth();
  if (size.y <= 0) size.y = GetTextLineHeight();
  if (size != old) SetCellSize(size, false, false);
}

// Ascent 12, descent 3 and leading 1 give 18 with the 2 extra pixels. Without a port nothing can
// be measured, and just those 2 pixels remain.
int32_t CListBox::GetTextLineHeight() const {
  CSystemPort* port = GetPort();
  if (!port) return 2;
  const CFontMetrics m(*port, fFont);
  return m.fAscent + m.fDescent + m.fExternalLeading + 2;
}

// Probes cells until the first null, so each call walks the whole list.
int32_t CListBox::GetItemCountInList() const {
  int32_t n = 0;
  while (GetCellItem(n)) ++n;
  return n;
}

CListBoxItem* CListBox::GetItemAt(int32_t index) const {
  return static_cast<CListBoxItem*>(GetCellItem(index));
}

CListBoxItem* CListBox::GetItem(int32_t position) const {
  return position == 0 ? nullptr : GetItemAt(position - 1);
}

int32_t CListBox::IndexOf(const CListBoxItem* item) const { return std::max(IndexOfItem(item), 0); }

int32_t CListBox::PositionOf(const CListBoxItem* item) const { return IndexOfItem(item) + 1; }

int32_t CListBox::GetSelectedPosition() const {
  int32_t first = -1, last = -1, number = 0;
  return GetSelectionRange(first, last, number) ? first + 1 : 0;
}

// A position outside 1 to the count, including 0, clears the selection instead of being clamped as
// in InsertItem.
void CListBox::SelectPosition(int32_t position, bool now) {
  if (position >= 1 && position <= GetItemCountInList())
    SelectCell(position - 1, false, false, 0, now);
  else
    SelectNone(0, now);
}

// Takes ownership of the entry. The position is clamped, so in a list of three 0 becomes 1 and 9
// becomes 4, the end.
void CListBox::InsertItem(CListBoxItem* item, int32_t position, bool relayout, bool now) {
  if (!item) return;
  auto& items = ItemList();
  const int32_t count = static_cast<int32_t>(items.size());
  const int32_t at = std::clamp(position, 1, count + 1);
  try {
    items.insert(items.begin() + (at - 1), item);
  } catch (...) {
    // The entry already belongs to the list here, so a failed insertion must delete it; the caller
    // must not do so again.
    item->DetachFromSheet();
    delete item;
    throw;
  }
  // Without relayout the sheet's cell count and the cached width stay as they were. A batch of
  // insertions can pass false and finish with one Relayout.
  if (relayout) Relayout(now);
}

void CListBox::AppendItem(CListBoxItem* item, bool relayout, bool now) {
  InsertItem(item, GetItemCountInList() + 1, relayout, now);
}
void CListBox::PrependItem(CListBoxItem* item, bool relayout, bool now) {
  InsertItem(item, 1, relayout, now);
}
void CListBox::AppendText(const CString& text, bool relayout, bool now) {
  AppendItem(new CListBoxItem(this, text, 0, 0, 0), relayout, now);
}
void CListBox::PrependText(const CString& text, bool relayout, bool now) {
  PrependItem(new CListBoxItem(this, text, 0, 0, 0), relayout, now);
}
void CListBox::InsertText(const CString& text, int32_t position, bool relayout, bool now) {
  InsertItem(new CListBoxItem(this, text, 0, 0, 0), position, relayout, now);
}

// Clamps like InsertItem, so position 0 removes the first entry and one past the end removes the
// last. An empty list returns early, without a relayout.
void CListBox::RemoveItem(int32_t position, bool relayout, bool now) {
  auto& items = ItemList();
  if (items.empty()) return;
  const int32_t at = std::clamp(position, 1, static_cast<int32_t>(items.size()));
  CCellSheetItem* item = items[static_cast<size_t>(at - 1)];
  items.erase(items.begin() + (at - 1));
  if (item) {
    // The entry has already left the item list; the sheet must let go of it and the link back must
    // be cut before it is deleted.
    ReleaseItem(item);
    item->DetachFromSheet();
    delete item;
  }
  if (relayout) Relayout(now);
}

void CListBox::RemoveAllItems(bool relayout, bool now) {
  ResetCells(false);
  ItemList().reserve(10);
  if (relayout) Relayout(now);
}

// The cell count comes first, to match the changed item list. The cached width must be dropped
// before UpdateCellWidth, which would otherwise compare against the old value. The inner steps
// pass false and leave the drawing to the final Redraw.
void CListBox::Relayout(bool now) {
  ChangeCellCount(GetItemCountInList(), 0, false, false);
  ResetHover();
  InvalidateMaxWidth();
  UpdateCellWidth();
  Redraw(now);
}

// Calls FillItems before counting, so it is no plain getter: a subclass that adds entries there
// adds them on each call. Use GetItemCountInList to count without that effect.
int32_t CListBox::GetItemCount() {
  ItemList().reserve(10);
  FillItems();
  return GetItemCountInList();
}

void CListBox::UpdateCellWidth() {
  const int32_t widest = GetMaxItemWidth();
  const CPoint size = GetCellSizeStored();
  if (widest != size.x) SetCellSize(CPoint(widest, size.y), false, false);
}

int32_t CListBox::ComputeMaxItemWidth() {
  int32_t widest = 0;
  for (int32_t i = 0; CListBoxItem* item = GetItemAt(i); ++i) {
    CPoint size;
    item->GetSize(size);
    widest = std::max(widest, size.x);
  }
  return widest;
}

// A negative fWidest marks the cache as stale. An empty list yields 0, which counts as a valid
// cached value until InvalidateMaxWidth is called.
int32_t CListBox::GetMaxItemWidth() {
  if (fWidest < 0) fWidest = ComputeMaxItemWidth();
  return fWidest;
}

bool CListBox::HitTestEmptyCell(int32_t, int32_t, int32_t, int32_t& part) {
  part = 0;
  return false;
}

namespace {
CPaneBuilder<CListBox> gListBoxBuilder;
}  // namespace

CPaneBuilder<CListBox>& GetListBoxBuilder() { return gListBoxBuilder; }

CView* CPaneBuilder<CListBox>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CListBox(parent, context);
}

}  // namespace Ormund
