/*
 * Holds what one combo box entry shows and paints it as a row. The constructors chain from the
 * plainest to the one with pictures, and the setters end in Changed, which has the box look up the
 * entry's index and react. Drawing has two entrances, one for the framework-drawn list and one for
 * the native owner-drawn control. Each decides a Look and paints the background, then hands over
 * to DrawContent, which lays out picture and text the same way for both.
 */
#include "ormund/lists/combo/CComboItem.h"

#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/lists/combo/CComboBox.h"
#include "ormund/pixmaps/pictures/CPicture.h"
#include "platform/ui/focus_rect.h"
#include "platform/ui/gdi.h"
#include "platform/ui/widgets/combo_box.h"

namespace Ormund {

namespace {

const CInk* ToolInk(const CInk* (CDrawTools::*get)()) {
  CDrawTools* tools = CDrawTools::Instance(true);
  return tools ? (tools->*get)() : nullptr;
}

// Without an ink the area keeps what was painted there before.
void PaintWith(CSystemPort& port, const CRect& r, const CInk* ink) {
  if (ink) port.PaintRect(r, *ink);
}

CString Localized(const CString& text) {
  CString copy(text);
  copy.Localize();
  return copy;
}

}  // namespace

// ---- CComboItem ----

CComboItem::CComboItem(CComboBox* owner, uint32_t flags, uint32_t value)
    : fOwner(owner),
      fFlags(flags & kComboItem_Separator ? flags | kComboItem_Disabled : flags),
      fValue(value) {}

CComboItem::CComboItem(CComboBox* owner, const CString& text, uint32_t flags, int32_t indent,
                       uint32_t value)
    : CComboItem(owner, flags, value) {
  // The text is localised on a copy, so the caller's string stays as it was.
  fText = Localized(text);
  fIndent = indent;
}

CComboItem::CComboItem(CComboBox* owner, const CString& text, const CPictureSet& pictures,
                       uint32_t flags, int32_t indent, int32_t iconGap, uint32_t value)
    : CComboItem(owner, text, flags, indent, value) {
  fPictures = std::make_unique<CPictureSet>(pictures);
  // With a gap of 0 and a normal picture 16 wide, the gap becomes 16, just enough for the text to
  // clear the picture.
  fIconGap = iconGap > 0 ? iconGap : fPictures->GetNormalPicture().GetWidth();
}

CComboItem::~CComboItem() = default;

// The index is asked for at each change, so an entry needs no stored position that insertions
// could make stale. An entry without an owner changes silently.
void CComboItem::Changed(bool redraw) {
  if (fOwner) fOwner->ItemChanged(fOwner->GetItemIndex(this), redraw);
}

void CComboItem::SetText(const CString& text, bool redraw) {
  fText = Localized(text);
  Changed(redraw);
}

void CComboItem::SetEnabled(bool enabled, bool redraw) {
  fFlags = enabled ? fFlags & ~kComboItem_Disabled : fFlags | kComboItem_Disabled;
  Changed(redraw);
}

// The icon gap stays as it is, so a set of another width may need SetIconGap too.
void CComboItem::SetPicture(const CPictureSet& pictures, bool redraw) {
  fPictures = std::make_unique<CPictureSet>(pictures);
  Changed(redraw);
}

// Unlike the constructor, this takes 0 or less literally and does not fall back to the picture's
// width.
void CComboItem::SetIconGap(int32_t gap, bool redraw) {
  fIconGap = gap;
  Changed(redraw);
}

void CComboItem::SetIndent(int32_t indent, bool redraw) {
  fIndent = indent;
  Changed(redraw);
}

// ---- Drawing ----

void CComboItem::DrawContent(CSystemPort& port, const CRect& rect, const Look& look) {
  // Everything in the row is centred on this line. For a row from 10 to 30 it is 20, and a
  // separator fills 20 to 21, one pixel high.
  const int32_t cy = (rect.top + rect.bottom) / 2;
  if (IsSeparator()) {
    PaintWith(port, CRect(rect.left, cy, rect.right, cy + 1),
              ToolInk(&CDrawTools::GetItemShadowInk));
    return;
  }
  // x walks to the right. From a left edge of 0 with indent 10 and gap 16, the picture goes at 12
  // and the text at 30.
  int32_t x = rect.left + (look.indent ? fIndent : 0);
  if (fPictures) {
    const CPicture picture =
        fPictures->GetStatePicture(look.enabled, look.active, look.selected, false);
    x += 2;
    port.DrawPictureAt(picture, CPoint(x, cy), 0, 0.5, nullptr);
    x += fIconGap;
  }
  // The font comes from the box, so an entry without an owner shows its picture but no text.
  if (fText.IsEmpty() || !fOwner) return;
  x += 2;
  uint32_t flags = 0;
  if (!(look.enabled && look.active)) flags |= kTextGray;
  if (look.selected) {
    // The flag goes with the ink: without a selected-text ink the string is drawn in its usual
    // colour.
    if (const CInk* ink = ToolInk(&CDrawTools::GetSelectedTextInk)) {
      port.SetFillInk(*ink);
      flags |= kTextFillInkColor;
    }
  }
  port.DrawString(fText, CPoint(x, cy), fOwner->GetControlFont(), 0, kPlaceCellMiddle, flags);
}

void CComboItem::DrawInList(CComboBox* owner, CSystemPort& port, const CRect& rect, const CRegion*,
                            const CInk& background, CView* sheet, bool selected) {
  CView* judge = sheet ? sheet : static_cast<CView*>(owner);
  if (!judge) return;
  Look look;
  look.enabled = judge->IsViewEnabled() && IsSelectable();
  look.active = judge->IsActive();
  // A disabled or inactive view shows no selection, so its current row gets the plain background
  // and grey text.
  look.selected = look.enabled && look.active && selected;
  look.indent = sheet != nullptr;
  if (look.selected)
    PaintWith(port, rect, ToolInk(&CDrawTools::GetSelectionInk));
  else
    port.PaintRect(rect, background);
  DrawContent(port, rect, look);
}

void CComboItem::DrawForNative(CSystemPort& port, const CRect& rect,
                               const platform::DrawItemStruct& record) {
  CComboBox* owner = fOwner;
  Look look;
  look.enabled = owner && owner->IsViewEnabled() && IsSelectable();
  look.active = owner && owner->IsActive();
  const bool live = look.enabled && look.active;
  look.selected = live && (record.itemState & platform::kOdsSelected);
  const bool focused = live && (record.itemState & platform::kOdsFocus);
  // The closed field shows the entry flush left; the indent counts in the dropped list alone.
  look.indent = !(record.itemState & platform::kOdsComboBoxEdit);
  const int32_t saved = platform::SaveDC(record.hDC);
  PaintWith(port, rect,
            ToolInk(look.selected ? &CDrawTools::GetSelectionInk : &CDrawTools::GetWindowInk));
  DrawContent(port, rect, look);
  (void)platform::RestoreDC(record.hDC, saved);
  // Drawn after the context is restored, so inks and modes set while painting the row don't affect
  // the focus frame.
  if (focused) (void)platform::DrawFocusRect(record.hDC, record.rcItem);
}

}  // namespace Ormund
