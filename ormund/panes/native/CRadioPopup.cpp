/*
 * Runs a drop-down list whose entries live twice: as CRadioPopupItem objects owned by fItems, and
 * as rows of a native combo box that carry pointers to them. Each insertion, removal or update
 * changes both sides, which must stay in the same order. Items are numbered from 1 and 0 means
 * none, while native rows count from 0, so calls convert at the border. HandleNotification turns
 * the user's moves into fSelection, steering past disabled items and separators, and ReportChange
 * posts the result to the supervisor. The progress of a dropped list is kept in process-wide
 * variables, reset as a list drops and closes.
 */
#include "ormund/panes/native/CRadioPopup.h"

#include <algorithm>

#include "ormund/core/OSThrow.h"
#include "ormund/drawing/text/CFontMetrics.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/panes/native/CEditString.h"
#include "ormund/pixmaps/pictures/CPicture.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/desktop/CDesktop.h"
#include "ormund/windows/desktop/CDesktopPort.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messenger/CMessenger.h"
#include "ormund/windows/program/CMessageEvent.h"
#include "ormund/windows/window/CWindow.h"
#include "platform/syserror.h"
#include "platform/ui/focus_rect.h"
#include "platform/ui/gdi.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/widgets/combo_box.h"
#include "platform/ui/window_paint.h"
#include "platform/ui/windows.h"

namespace Ormund {

namespace {

constexpr uint32_t kRadioOptions = kView_Target | kView_Bullseye | kView_TabStop;
constexpr uint32_t kListStyle = 0x44A00003;  // child, clip siblings, border, v-scroll, list
constexpr uint32_t kCustomStyle = platform::kCbsOwnerDrawFixed | platform::kCbsHasStrings;
constexpr uint32_t kListExStyle = 0x204;  // no parent notify, client edge
constexpr int32_t kPopupKind = 3;
constexpr uint32_t kErrorNotEnoughMemory = 14;

// One list is dropped at a time: its state is the process's.
uint32_t gDropSelection = 0;
// Number the highlight last rested on while the list is down. 0 means it has not moved yet, and
// the first kCbnSelChange then starts from fSelection.
uint32_t gTracking = 0;
// Set when the list ends in a cancel and read by the kCbnCloseUp that follows.
bool gCancelled = false;

// Returns a reference, so the fallback is a static: a local would be gone before the caller used
// it.
const CFontSpec& RadioFont(const CFontSpec* font) {
  if (font) return *font;
  static const CFontSpec kNone;
  CDrawTools* tools = CDrawTools::Instance(true);
  const CFontSpec* ui = tools ? tools->GetUIFont() : nullptr;
  return ui ? *ui : kNone;
}

// Ascent, descent and leading together: 12 + 3 + 1 gives 16. GetPreferredSize and the builder both
// add 8 to this, and should stay alike.
int32_t RadioLineHeight(CSystemPort& port, const CFontSpec& font) {
  const CFontMetrics m(port, font);
  return m.fAscent + m.fDescent + m.fExternalLeading;
}

// Localize changes its string in place, so the caller's text is copied first.
CString RadioLocalized(const CString& text) {
  CString copy(text);
  copy.Localize();
  return copy;
}

// Takes the getter as a member pointer, so that the test for missing tools stands in one place.
// PaintWith accepts the null that may come back and paints nothing.
const CInk* ToolInk(const CInk* (CDrawTools::*get)()) {
  CDrawTools* tools = CDrawTools::Instance(true);
  return tools ? (tools->*get)() : nullptr;
}

void PaintWith(CSystemPort& port, const CRect& r, const CInk* ink) {
  if (ink) port.PaintRect(r, *ink);
}

}  // namespace

// ---- CRadioPort ----

CRadioPort::CRadioPort(platform::DcHandle dc) : fDC(dc) {}

void CRadioPort::GetBounds(CRect& out) {
  // The list hands out a device context of its own client area.
  platform::Rect client{};
  const platform::WindowHandle window = platform::WindowFromDC(fDC);
  // A device context that belongs to no window, such as a memory one, gives an empty rectangle.
  if (!window || !platform::GetClientRect(window, &client)) client = platform::Rect{};
  out = CRect(0, 0, std::max(0, client.right), std::max(0, client.bottom));
}

void CRadioPort::GetLocalBounds(CRect& out) {
  CRect bounds;
  GetBounds(bounds);
  platform::Point origin{};
  if (!platform::GetWindowOrgEx(fDC, &origin)) origin = platform::Point{};
  // Same size, shifted to the logical origin: bounds of 100 by 50 with origin (5, 10) give (5, 10,
  // 105, 60).
  out = CRect(origin.x, origin.y, origin.x + bounds.Width(), origin.y + bounds.Height());
}

// ---- CRadioPopupItem ----

CRadioPopupItem::CRadioPopupItem(CRadioPopup* owner, uint32_t flags, uintptr_t data)
    : fOwner(owner),
      fFlags(flags & kRadioItemSeparator ? flags | kRadioItemDisabled : flags),
      fData(data) {}

CRadioPopupItem::CRadioPopupItem(CRadioPopup* owner, const CString& text, uint32_t flags,
                                 int32_t indent, uintptr_t data)
    : CRadioPopupItem(owner, flags, data) {
  fText = RadioLocalized(text);
  fIndent = indent;
}

CRadioPopupItem::CRadioPopupItem(CRadioPopup* owner, const CString& text,
                                 const CPictureSet& picture, uint32_t flags, int32_t indent,
                                 int32_t pictureWidth, uintptr_t data)
    : CRadioPopupItem(owner, text, flags, indent, data) {
  fPicture = std::make_unique<CPictureSet>(picture);
  // A width of zero or less means the normal picture's own width.
  fPictureWidth = pictureWidth > 0 ? pictureWidth : fPicture->GetNormalPicture().GetWidth();
}

CRadioPopupItem::~CRadioPopupItem() = default;

void CRadioPopupItem::Changed(bool redraw) {
  // An item that is not in the list yet has number 0, which UpdateItem ignores, so setters may be
  // called before insertion.
  if (fOwner) fOwner->UpdateItem(fOwner->NumberOfItem(this), redraw);
}

void CRadioPopupItem::SetText(const CString& text, bool redraw) {
  fText = RadioLocalized(text);
  Changed(redraw);
}

void CRadioPopupItem::SetEnabled(bool enabled, bool redraw) {
  // Enabling a separator does not make it selectable: IsItemSelectable and DrawItem test for
  // separators on their own.
  fFlags = enabled ? fFlags & ~kRadioItemDisabled : fFlags | kRadioItemDisabled;
  Changed(redraw);
}

void CRadioPopupItem::SetPicture(const CPictureSet& picture, bool redraw) {
  fPicture = std::make_unique<CPictureSet>(picture);
  Changed(redraw);
}

void CRadioPopupItem::SetPictureWidth(int32_t pixels, bool redraw) {
  fPictureWidth = pixels;
  Changed(redraw);
}

void CRadioPopupItem::SetIndent(int32_t pixels, bool redraw) {
  fIndent = pixels;
  Changed(redraw);
}

// Paints background, picture and text from left to right, with x as the running edge. With left 0,
// indent 10 and a picture width of 16, the picture goes at 12 and the text starts at 30.
void CRadioPopupItem::DrawItem(CSystemPort& port, const CRect& rect,
                               const platform::DrawItemStruct& record) {
  // An item looks enabled only while its pane is enabled and active as well. Selection and focus
  // marks depend on that, so a disabled item shows neither.
  const bool paneOn = fOwner && fOwner->IsViewEnabled() && fOwner->IsActive();
  const bool drawnEnabled = paneOn && IsEnabled() && !IsSeparator();
  const bool selected = drawnEnabled && (record.itemState & platform::kOdsSelected);
  const bool focused = drawnEnabled && (record.itemState & platform::kOdsFocus);
  // Inks and fonts set while drawing are undone by the RestoreDC below; the list goes on using
  // this device context.
  const int32_t saved = platform::SaveDC(record.hDC);
  PaintWith(port, rect,
            ToolInk(selected ? &CDrawTools::GetSelectionInk : &CDrawTools::GetWindowInk));
  if (IsSeparator()) {
    // A line one pixel high: a row from 10 to 30 has it from 20 to 21.
    const int32_t middle = (rect.top + rect.bottom) / 2;
    PaintWith(port, CRect(rect.left, middle, rect.right, middle + 1),
              ToolInk(&CDrawTools::GetItemShadowInk));
  } else {
    int32_t x = rect.left;
    // The closed box shows its item without the indent, which applies to rows of the dropped list.
    if (!(record.itemState & platform::kOdsComboBoxEdit)) x += fIndent;
    const int32_t middle = (rect.top + rect.bottom) / 2;
    if (fPicture) {
      const CWindow* window = fOwner ? fOwner->GetWindow() : nullptr;
      const CPicture picture =
          fPicture->GetStatePicture(drawnEnabled, window && window->IsActive(), selected, false);
      port.DrawPictureAt(picture, CPoint(x + 2, middle), 0, 0.5, nullptr);
      x += 2 + fPictureWidth;
    }
    if (!fText.IsEmpty() && fOwner) {
      // Truncation shortens the string it is given, so it works on a copy and fText stays whole.
      CString shown(fText);
      const CFontSpec& font = fOwner->GetControlFont();
      port.TruncateText(shown, font, rect.right - x - 1, kTruncateEnd, 0);
      uint32_t flags = drawnEnabled ? 0 : kTextGray;
      if (selected) {
        if (const CInk* ink = ToolInk(&CDrawTools::GetSelectedTextInk)) {
          port.SetFillInk(*ink);
          flags |= kTextFillInkColor;
        }
      }
      port.DrawTextClipped(shown, CRect(x + 2, rect.top, rect.right, rect.bottom), font, 1, 2,
                           flags);
    }
  }
  (void)platform::RestoreDC(record.hDC, saved);
  // Drawn after the restore, on the device context as the list supplied it, hence the conversion
  // to device coordinates.
  if (focused) {
    const CRect d = port.LocalToDevice(rect);
    (void)platform::DrawFocusRect(record.hDC, platform::Rect{d.left, d.top, d.right, d.bottom});
  }
}

// ---- CRadioPopup: construction ----

CRadioPopup::CRadioPopup(CView* parent, const CQelBuildContext& context)
    : CSystemControl(CPaneParent(parent), context, ReadViewFrameAttributes(context, parent),
                     CRect(), ReadViewOptionsAttribute(context, 0) | kRadioOptions,
                     ReadViewBindingAttribute(context, 0), ReadViewIdAttribute(context),
                     RadioFont(ReadControlFontAttribute(context))),
      fRadioOptions(ReadRadioOptionsAttribute(context, kRadio_NoOptions)),
      fRows(ReadMaxItemsAttribute(context, 32)) {
  // The lowest int32_t stands for "no width given", so that 0 and other negative widths remain
  // usable values.
  const int32_t none = static_cast<int32_t>(0x80000000u);
  CreateNativeList(context.GetInteger("min_dropdown_width", none));
}

CRadioPopup::CRadioPopup(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                         CObjID id, const CFontSpec& font, int32_t rows, uint32_t radioOptions)
    : CSystemControl(CPaneParent(parent), frame, CRect(), options | kRadioOptions, binding, id,
                     font),
      fRadioOptions(radioOptions),
      fRows(rows) {
  CreateNativeList(static_cast<int32_t>(0x80000000u));
}

CRadioPopup::~CRadioPopup() { TearDown(); }

void CRadioPopup::TearDown() {
  // The native window goes first, because its rows hold pointers to the items deleted next. A
  // second call, from the destructor, finds fItems empty.
  CSystemControl::TearDown();
  for (CRadioPopupItem* item : fItems) delete item;
  fItems.clear();
}

void CRadioPopup::CreateNativeList(int32_t minDropDownWidth) {
  fDroppedAtKeyDown = false;
  if (fRows <= 0) fRows = 32;
  // A pane 24 high gives rows of 18, and 32 of them make 576 of extra height. The same row height
  // goes to the closed box, which the combo box addresses as index -1.
  const int32_t itemHeight = std::max(0, GetBounds().Height() - 6);
  // Multiplied in 64 bits and then saturated, since a large row count could overflow 32. It must
  // be known before the window is first placed, as a combo box's window height takes in its list.
  fExtraHeight = SaturatedLayoutValue(int64_t(fRows) * itemHeight);
  const uint32_t style = kListStyle | ((fRadioOptions & kRadio_CustomItems) ? kCustomStyle : 0);
  // Without a native window the popup still keeps items and selection; later calls test fNative
  // before sending to it.
  if (!CreateNativeWindow(platform::kComboBoxClass, style, kListExStyle, kPopupKind)) return;
  (void)platform::SendMessageW(fNative, platform::kCbSetExtendedUI, 0, 0);
  (void)platform::SendMessageW(fNative, platform::kCbSetItemHeight, platform::WParam(-1),
                               itemHeight);
  FollowPane();
  SyncNativeState();
  if (minDropDownWidth != static_cast<int32_t>(0x80000000u)) SetDropDownWidth(minDropDownWidth);
}

// ---- Items ----

CRadioPopupItem* CRadioPopup::ItemAtIndex(uint32_t index) const {
  return index < fItems.size() ? fItems[index] : nullptr;
}

CRadioPopupItem* CRadioPopup::ItemByNumber(uint32_t number) const {
  // Number 0 is tested first, since 0 - 1 would wrap round to the largest index.
  return number ? ItemAtIndex(number - 1) : nullptr;
}

// Answers 0 both for the first item and for one not in the list. NumberOfItem tells them apart: 1
// for the first, 0 for absent.
uint32_t CRadioPopup::IndexOfItem(const CRadioPopupItem* item) const {
  const auto it = std::find(fItems.begin(), fItems.end(), item);
  return it == fItems.end() ? 0 : uint32_t(it - fItems.begin());
}

uint32_t CRadioPopup::NumberOfItem(const CRadioPopupItem* item) const {
  const auto it = std::find(fItems.begin(), fItems.end(), item);
  return it == fItems.end() ? 0 : uint32_t(it - fItems.begin()) + 1;
}

bool CRadioPopup::IsItemEnabled(uint32_t number) const {
  const CRadioPopupItem* item = ItemByNumber(number);
  return item && item->IsEnabled();
}

bool CRadioPopup::IsItemSeparator(uint32_t number) const {
  const CRadioPopupItem* item = ItemByNumber(number);
  return item && item->IsSeparator();
}

bool CRadioPopup::IsItemSelectable(uint32_t number) const {
  return IsItemEnabled(number) && !IsItemSeparator(number);
}

// A number outside the list gives an empty text, as an item without text does.
CString CRadioPopup::GetItemText(uint32_t number) const {
  const CRadioPopupItem* item = ItemByNumber(number);
  return item ? item->GetText() : CString();
}

uintptr_t CRadioPopup::GetItemData(uint32_t number) const {
  const CRadioPopupItem* item = ItemByNumber(number);
  return item ? item->GetData() : 0;
}

void CRadioPopup::SetItemText(uint32_t number, const CString& text, bool redraw) {
  if (CRadioPopupItem* item = ItemByNumber(number)) item->SetText(text, redraw);
}

void CRadioPopup::SetItemEnabled(uint32_t number, bool enabled, bool redraw) {
  if (CRadioPopupItem* item = ItemByNumber(number)) item->SetEnabled(enabled, redraw);
}

void CRadioPopup::SetItemData(uint32_t number, uintptr_t data) {
  if (CRadioPopupItem* item = ItemByNumber(number)) item->SetData(data);
}

void CRadioPopup::AppendItem(CRadioPopupItem* item, bool reselect, bool redraw) {
  InsertItem(item, CountItems() + 1, reselect, redraw);
}

void CRadioPopup::PrependItem(CRadioPopupItem* item, bool reselect, bool redraw) {
  InsertItem(item, 1, reselect, redraw);
}

// Takes ownership of the item, even when the insertion into fItems throws. A null item is ignored.
void CRadioPopup::InsertItem(CRadioPopupItem* item, uint32_t number, bool reselect, bool redraw) {
  if (!item) return;
  const uint32_t count = CountItems();
  // With 3 items, number 0 becomes 1 and number 9 becomes 4, the place after the last.
  number = std::clamp<uint32_t>(number, 1, count + 1);
  try {
    fItems.insert(fItems.begin() + (number - 1), item);
  } catch (...) {
    delete item;
    throw;
  }
  // The item needs its owner from here on: Changed, and the pane state and font in DrawItem, go
  // through it.
  item->SetOwner(this);
  if (fNative) {
    // The native list takes -1 as "append"; other positions are the number less one.
    const platform::WParam at = number == count + 1 ? platform::WParam(-1) : number - 1;
    // Held in a local, so that the pointer passed below stays good for the whole call.
    const std::u16string text = item->GetText().ToWideString();
    const platform::LResult index = platform::SendMessageW(
        fNative, platform::kCbInsertString, at, reinterpret_cast<platform::LParam>(text.c_str()));
    if (index == platform::kCbErr || index == platform::kCbErrSpace) OSThrow(kErrorNotEnoughMemory);
    (void)platform::SendMessageW(fNative, platform::kCbSetItemData, platform::WParam(index),
                                 reinterpret_cast<platform::LParam>(item));
  }
  // The selection stays on its item: with 2 selected, inserting at 1 or 2 makes it 3, and
  // inserting at 3 leaves it. 0 stays 0, because number is at least 1.
  if (fSelection >= number) ++fSelection;
  if (reselect) SyncSelection(redraw);
}

// Answers the number really removed, or 0 for an empty list. Numbers are clamped, so with 3 items
// 0 removes the first and 9 the third.
uint32_t CRadioPopup::RemoveItem(uint32_t number, bool reselect, bool redraw) {
  if (fItems.empty()) return 0;
  number = std::clamp<uint32_t>(number, 1, CountItems());
  CRadioPopupItem* item = fItems[number - 1];
  fItems.erase(fItems.begin() + (number - 1));
  delete item;
  // With 3 selected, removing item 1 makes it 2 and keeps the same item. Removing item 3 itself
  // also makes it 2, the item before; removing a selected item 1 leaves none.
  if (fSelection >= number) --fSelection;
  if (fNative) (void)platform::SendMessageW(fNative, platform::kCbDeleteString, number - 1, 0);
  if (reselect) SyncSelection(redraw);
  return number;
}

void CRadioPopup::RemoveAllItems(bool reselect, bool redraw) {
  for (CRadioPopupItem* item : fItems) delete item;
  fItems.clear();
  // Cleared by hand, as no item is left for it to name; the user's change reports are not
  // involved.
  fSelection = 0;
  if (fNative) (void)platform::SendMessageW(fNative, platform::kCbResetContent, 0, 0);
  if (reselect) SyncSelection(redraw);
}

void CRadioPopup::UpdateItem(uint32_t number, bool redraw) {
  CRadioPopupItem* item = ItemByNumber(number);
  if (!item || !fNative) return;
  // A separator has no text to refresh, so its native row is left alone.
  if (!item->IsSeparator()) {
    // The native list has no replace: the entry goes and comes back.
    const std::u16string text = item->GetText().ToWideString();
    (void)platform::SendMessageW(fNative, platform::kCbDeleteString, number - 1, 0);
    // The deletion left the native list one row short, so the last item is appended again with -1
    // and the others go back to their old index.
    const platform::WParam at = number == CountItems() ? platform::WParam(-1) : number - 1;
    const platform::LResult index = platform::SendMessageW(
        fNative, platform::kCbInsertString, at, reinterpret_cast<platform::LParam>(text.c_str()));
    // A negative index is an error code and names no row to attach the item to.
    if (index >= 0)
      (void)platform::SendMessageW(fNative, platform::kCbSetItemData, platform::WParam(index),
                                   reinterpret_cast<platform::LParam>(item));
  }
  // Deleting the row loses the native selection if it was the selected one, so it is set again.
  // fSelection itself has not changed.
  if (number == fSelection) SelectInNativeList(number, redraw);
}

// This and the wrappers below build the item and hand it straight to InsertItem, which owns it
// from then on. The text is localized in the item's constructor.
void CRadioPopup::AppendTextItem(const CString& text, bool reselect, bool redraw) {
  InsertItem(new CRadioPopupItem(this, text, 0, 0, 0), CountItems() + 1, reselect, redraw);
}
void CRadioPopup::PrependTextItem(const CString& text, bool reselect, bool redraw) {
  InsertItem(new CRadioPopupItem(this, text, 0, 0, 0), 1, reselect, redraw);
}
void CRadioPopup::AppendItemWithData(const CString& text, uintptr_t data, bool enabled,
                                     bool reselect, bool redraw) {
  InsertItem(new CRadioPopupItem(this, text, enabled ? 0 : kRadioItemDisabled, 0, data),
             CountItems() + 1, reselect, redraw);
}
void CRadioPopup::PrependItemWithData(const CString& text, uintptr_t data, bool enabled,
                                      bool reselect, bool redraw) {
  InsertItem(new CRadioPopupItem(this, text, enabled ? 0 : kRadioItemDisabled, 0, data), 1,
             reselect, redraw);
}
void CRadioPopup::AppendSeparator(bool reselect, bool redraw) {
  InsertItem(new CRadioPopupItem(this, kRadioItemDisabled | kRadioItemSeparator, 0),
             CountItems() + 1, reselect, redraw);
}
void CRadioPopup::PrependSeparator(bool reselect, bool redraw) {
  InsertItem(new CRadioPopupItem(this, kRadioItemDisabled | kRadioItemSeparator, 0), 1, reselect,
             redraw);
}

// ---- Selection ----

void CRadioPopup::SetSelection(uint32_t number, bool redraw) {
  // A number past the end selects the last item and 0 selects nothing. No change is reported from
  // here; reports come from HandleNotification.
  number = std::min(number, CountItems());
  if (number == fSelection) return;
  fSelection = number;
  SelectInNativeList(number, redraw);
}

// Moves the native highlight and leaves fSelection alone, so callers decide when the value
// changes. A combo box sends no selection notification for kCbSetCurSel, so HandleNotification can
// call this without being entered again.
void CRadioPopup::SelectInNativeList(uint32_t number, bool redraw) {
  if (fNative)
    (void)platform::SendMessageW(fNative, platform::kCbSetCurSel,
                                 number ? platform::WParam(number - 1) : platform::WParam(-1), 0);
  if (redraw)
    UpdateNow();
  else
    Invalidate();
}

uint32_t CRadioPopup::NativeNumber() const {
  if (!fNative) return 0;
  const platform::LResult index = platform::SendMessageW(fNative, platform::kCbGetCurSel, 0, 0);
  // Row 0 is item 1; the native list's negative answer for no selection becomes 0.
  return index < 0 ? 0 : uint32_t(index) + 1;
}

bool CRadioPopup::IsDropped() const {
  return fNative && platform::SendMessageW(fNative, platform::kCbGetDroppedState, 0, 0) != 0;
}

// Searches from the neighbour of the given number, which is itself excluded; up means towards
// higher numbers. If 2 and 3 are separators, 2 upwards finds 4 and downwards finds 1. Answers 0 if
// that side has nothing selectable.
uint32_t CRadioPopup::FindSelectable(uint32_t from, bool up) const {
  if (up) {
    for (uint32_t n = from + 1; n <= CountItems(); ++n)
      if (IsItemSelectable(n)) return n;
  } else {
    // The number is lowered inside the test, so the loop stops at 1 and never tries 0.
    for (uint32_t n = from; n > 1;)
      if (IsItemSelectable(--n)) return n;
  }
  return 0;
}

void CRadioPopup::SetDropDownWidth(int32_t pixels) {
  if (fNative)
    (void)platform::SendMessageW(fNative, platform::kCbSetDroppedWidth,
                                 platform::WParam(std::max(0, pixels)), 0);
}

// ---- Notifications and reports ----

bool CRadioPopup::HandleNotification(uint32_t code) {
  // A dropped list sends kCbnDropDown, then a kCbnSelChange per move, then kCbnSelEndOk or
  // kCbnSelEndCancel, and last kCbnCloseUp. fSelection keeps its old value through the moves and
  // is settled at the end.
  switch (code) {
    case platform::kCbnSelChange: {
      // With the list closed, the choice is judged under kCbnSelEndOk instead.
      if (!IsDropped()) break;
      const uint32_t n = NativeNumber();
      if (gTracking == 0) gTracking = fSelection;
      // If the highlight moves from 2 onto a separator at 3, the search goes up and lands on 4. If
      // nothing selectable lies beyond, gTracking is unchanged and the highlight returns to 2.
      if (ItemByNumber(n) && !IsItemSelectable(n)) {
        // Onward in the direction of movement, else back where it was.
        const uint32_t found = FindSelectable(n, gTracking < n);
        if (found) gTracking = found;
        SelectInNativeList(gTracking, true);
      } else {
        gTracking = n;
      }
      break;
    }
    case platform::kCbnSetFocus:
      (void)BecomeTarget(true);
      break;
    case platform::kCbnDropDown:
      // Remembered so that a cancel can go back to it, even if fSelection is changed while the
      // list is down.
      gDropSelection = fSelection;
      gTracking = 0;
      gCancelled = false;
      break;
    case platform::kCbnCloseUp:
      // If the list dropped at 2 and code set the selection to 5 meanwhile, a cancel returns to 2
      // and reports the change from 5. With kRadio_ReportAll a cancel reports even without a
      // change.
      if (gCancelled) {
        SelectInNativeList(gDropSelection, true);
        if ((fRadioOptions & kRadio_ReportAll) || gDropSelection != fSelection) {
          const uint32_t old = fSelection;
          fSelection = gDropSelection;
          ReportChange(old, old, fSelection, false, true);
        }
      }
      gDropSelection = 0;
      gTracking = 0;
      break;
    case platform::kCbnSelEndOk: {
      const uint32_t c = fSelection;
      uint32_t n = NativeNumber();
      // A disabled row picked in the dropped list counts as no change. With the list closed, a key
      // has stepped onto it, so the step goes on the same way: from 2 over a separator at 3 to 4,
      // or back to 2 if there is nothing further.
      if (ItemByNumber(n) && !IsItemSelectable(n)) {
        if (IsDropped()) {
          n = c;
        } else {
          const uint32_t found = FindSelectable(n, n > c);
          n = found ? found : c;
        }
        SelectInNativeList(n, true);
      }
      if ((fRadioOptions & kRadio_ReportAll) || n != c) {
        // Stored before the report, so whoever receives it can read the new selection from the
        // popup.
        fSelection = n;
        ReportChange(c, c, n, false, true);
      }
      gTracking = 0;
      gCancelled = false;
      break;
    }
    case platform::kCbnSelEndCancel:
      // The highlight may have wandered while the list was down; it returns to the selection still
      // in force.
      if (NativeNumber() != fSelection) SelectInNativeList(fSelection, true);
      gTracking = 0;
      // Left for kCbnCloseUp, which does the rest of the cancel.
      gCancelled = true;
      break;
    default:
      break;
  }
  return false;
}

void CRadioPopup::ReportChange(uint32_t third, uint32_t previous, uint32_t value, bool tracking,
                               bool post) {
  // Equal values are held back unless kRadio_ReportAll is set. A popup without a supervisor or an
  // ID has nobody to tell or no name to tell it under, and stays silent.
  if (!(fRadioOptions & kRadio_ReportAll) && value == previous) return;
  CMessenger* supervisor = GetSupervisor();
  if (!supervisor || GetID().IsNone()) return;
  CValMsg<uint32_t> message(this, GetID(), tracking ? 7 : 2, value, previous, third);
  // An unposted report is passed up at once. HandleNotification posts, so the receiver acts later
  // and not in the middle of the combo box's own notification.
  if (!post) {
    (void)PassValueUp(&message);
    return;
  }
  // Dropped if the popup goes before it arrives; the supervisor's going
  // drops it anyway.
  if (CMessageEvent* event = PostMessageEvent(message, supervisor, kMessageEventToTarget, 0))
    event->SetDropsWithSender(true);
}

// ---- Keys, drawing, native messages ----

platform::LResult CRadioPopup::OnKey(const NativeMessage& m) {
  // Splits the keys between the window and the list. Characters typed on a closed list and keys
  // with Control held go to the base class, which sees to the window's key handling; the others,
  // such as the arrows, work the native list.
  const CKeyboardMessage message(m.message, m.wParam, m.lParam, false);
  if (message.GetModifiers().IsControlDown()) return CSystemControl::OnKey(m);
  const bool dropped = IsDropped();
  if (m.message == platform::kWmKeyDown || m.message == platform::kWmSysKeyDown) {
    // Noted for the character that follows. The Return that closes a list arrives as a character
    // when the list is already up; without this note it would count as typed on a closed list and
    // go to the window as well.
    fDroppedAtKeyDown = dropped;
  } else {
    const bool wasDropped = fDroppedAtKeyDown;
    fDroppedAtKeyDown = false;
    if (m.message == platform::kWmChar && !dropped && !wasDropped) {
      const uint32_t c = message.GetKeyStroke().GetCharacter();
      const uint32_t vk = message.GetKeyStroke().GetVirtualKey();
      // Codes below 32 and 127 are not printable here; everything from 128 up is, such as 233, an
      // accented e.
      const bool printable = (c >= 32 && c <= 126) || c >= 128;
      // Some control codes have two sources: 13 comes from Return but also from Control with M.
      // The virtual key tells them apart, so only the key itself goes to the window.
      if (printable || c == 9 || (c == 13 && vk != 'M') || (c == 3 && vk != 'C') ||
          (c == 27 && vk != 0xDB))
        return CSystemControl::OnKey(m);
    }
  }
  const LResult answer = CallNativeProcedure(m);
  ResetKeyRepeat();
  return answer;
}

platform::LResult CRadioPopup::HandleNativeMessage(uint32_t message, platform::WParam wParam,
                                                   platform::LParam lParam) {
  // The list asks its combo box for colours before it paints, with its own handle in lParam. That
  // makes this a moment to move it; the message then takes its usual course.
  if (message == platform::kWmCtlColorListBox && fNative)
    KeepListOnMonitor(platform::WindowFromParam(uintptr_t(lParam)));
  return CSystemControl::HandleNativeMessage(message, wParam, lParam);
}

void CRadioPopup::KeepListOnMonitor(platform::WindowHandle list) {
  if (!list) return;
  platform::Rect own{}, box{};
  if (!platform::GetWindowRect(fNative, &own) || !platform::GetWindowRect(list, &box)) return;
  CRect area;
  CDesktop* desktop = CDesktop::Instance(true);
  if (!desktop) return;
  // The monitor is chosen by the closed control, not by the list, so the list opens on the screen
  // its control is on.
  const CMonitorInfo* monitor =
      desktop->GetMonitorMostOverlapping(CRect(own.left, own.top, own.right, own.bottom));
  if (monitor)
    area = monitor->fMonitor;
  else
    desktop->GetMonitorBounds(area);
  int32_t left = box.left;
  // On an area from 0 to 1920, a list from 1800 to 2000 is 80 over and moves to 1720. A list wider
  // than the area is held at the left edge, so its start stays visible.
  if (box.right > area.right) left = std::max(area.left, box.left - (box.right - area.right));
  if (left < area.left) left = area.left;
  // Moved only if needed, and sideways only: the top is passed back as it was, and the zero sizes
  // are ignored under kSwpNoSize.
  if (left != box.left)
    (void)platform::SetWindowPos(
        list, platform::WindowHandle(), left, box.top, 0, 0,
        platform::kSwpNoSize | platform::kSwpNoZOrder | platform::kSwpNoActivate);
}

bool CRadioPopup::DrawOwnerItem(platform::LParam record) {
  const auto* item = reinterpret_cast<const platform::DrawItemStruct*>(record);
  // A null record is declined; otherwise the drawing counts as done, even for a row without an
  // item.
  if (!item) return false;
  DrawListItem(*item);
  return true;
}

void CRadioPopup::DrawListItem(const platform::DrawItemStruct& record) {
  CRadioPort port(record.hDC);
  const CRect rect(record.rcItem.left, record.rcItem.top, record.rcItem.right,
                   record.rcItem.bottom);
  // A negative id is the closed box with no row of its own to name, so the selected item is drawn,
  // if there is one.
  CRadioPopupItem* item =
      record.itemId < 0 ? GetSelectedItem() : ItemAtIndex(uint32_t(record.itemId));
  if (item) {
    item->DrawItem(port, rect, record);
    return;
  }
  // With no item, as in an empty list, the background still has to be painted, since an
  // owner-drawn list leaves that to its owner.
  const int32_t saved = platform::SaveDC(record.hDC);
  const bool selected =
      IsViewEnabled() && IsActive() && (record.itemState & platform::kOdsSelected);
  PaintWith(port, rect,
            ToolInk(selected ? &CDrawTools::GetSelectionInk : &CDrawTools::GetWindowInk));
  (void)platform::RestoreDC(record.hDC, saved);
  if (record.itemState & platform::kOdsFocus)
    (void)platform::DrawFocusRect(record.hDC, record.rcItem);
}

void CRadioPopup::Draw(const CDrawArea& area) {
  // The native window paints itself. It is invalidated without erasing, which avoids a flash, and
  // UpdateWindow makes it paint at once, before the base class draws.
  if (fNative) {
    (void)platform::InvalidateRect(fNative, nullptr, false);
    (void)platform::UpdateWindow(fNative);
  }
  CSystemControl::Draw(area);
}

CPoint CRadioPopup::GetPreferredSize() const {
  // Without a window nothing is measured, and the height is left at 0.
  if (!GetWindow()) return CPoint(22, 0);
  CDesktopPort desktop;
  // The popup's own port is preferred; the desktop's serves while there is none.
  CSystemPort& port = GetPort() ? *GetPort() : desktop;
  int32_t widest = 0;
  for (const CRadioPopupItem* item : fItems)
    widest = std::max(widest, port.MeasureText(item->GetText(), GetControlFont(), 0));
  // A widest text of 70 and a line height of 16 give 92 by 24.
  return CPoint(22 + widest, RadioLineHeight(port, GetControlFont()) + 8);
}

// ---- Target queries ----

bool CurrentTargetIsTextEntry() {
  // With no target the cast gives null and the answer is false. A field that is the target but
  // lacks kEditFocused does not count either.
  const auto* field = dynamic_cast<const CEditString*>(GetCurrentTarget());
  return field && (field->GetEditFlags() & kEditFocused);
}

bool CurrentTargetIsTextControl() {
  CMessenger* target = GetCurrentTarget();
  // Wider than CurrentTargetIsTextEntry: an edit field counts whether focused or not, and so does
  // a popup.
  return dynamic_cast<CEditString*>(target) || dynamic_cast<CRadioPopup*>(target);
}

// ---- Builder ----

namespace {
CPaneBuilder<CRadioPopup> gRadioPopupBuilder;
}  // namespace

CPaneBuilder<CRadioPopup>& GetRadioPopupBuilder() { return gRadioPopupBuilder; }

// Fills in just the sizes the layout leaves out, and does so before the base builder goes on with
// the record. A height that is given stays as it is.
void CPaneBuilder<CRadioPopup>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  if (r.width == kLayoutSizeNotGiven)
    r.width = SaturatedLayoutValue(54 + int64_t(ReadPadWidthAttribute(context, 0)));
  if (r.height == kLayoutSizeNotGiven) {
    CDesktopPort desktop;
    // A layout can be read before there is a root or a port, and the font is then measured on the
    // desktop.
    CSystemPort* port = root && root->GetPort() ? root->GetPort() : &desktop;
    // The same line height plus 8 as in GetPreferredSize, with the padding added in 64 bits so
    // that a huge value saturates instead of wrapping.
    r.height = SaturatedLayoutValue(
        int64_t(RadioLineHeight(*port, RadioFont(ReadControlFontAttribute(context)))) + 8 +
        ReadPadHeightAttribute(context, 0));
  }
  CPaneBuilder<CSystemControl>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CRadioPopup>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CRadioPopup(parent, context);
}

}  // namespace Ormund
