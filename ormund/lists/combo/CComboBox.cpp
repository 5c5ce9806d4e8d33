/*
 * Wraps the platform's combo box as a pane and keeps a list of owned items beside the native one.
 * The two lists must agree entry for entry: item n in the 1-based numbering is native entry n - 1,
 * and 0 means no item. fSelection holds the accepted selection, while the native one may run ahead
 * as the user moves through the open list; HandleNotification brings them together and reports a
 * change. An editable box also takes over the native edit child's window procedure, so keys typed
 * there pass through EditKeyMessage before the native field sees them.
 */
#include "ormund/lists/combo/CComboBox.h"

#include <algorithm>

#include "ormund/core/CAlertHost.h"
#include "ormund/core/CReporter.h"
#include "ormund/core/OSThrow.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/text/CFontMetrics.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/lists/combo/CComboItem.h"
#include "ormund/panes/native/TextCommands.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/cursors/CCursor.h"
#include "ormund/windows/desktop/CDesktopPort.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/messages/ValueChange.h"
#include "ormund/windows/program/CMessageEvent.h"
#include "ormund/windows/window/CWindow.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/focus_rect.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/widgets/combo_box.h"
#include "platform/ui/widgets/edit.h"
#include "platform/ui/windows.h"

namespace Ormund {

namespace {

// Added to the options in both constructors, so neither a layout text nor a caller can leave them
// out.
constexpr uint32_t kForcedOptions = kView_Target | kView_Bullseye | kView_TabStop;
// Child, clip siblings, border, vertical scroll bar.
constexpr uint32_t kBaseStyle = 0x44A00000;
constexpr uint32_t kEditableStyle = platform::kCbsDropDown | platform::kCbsAutoHScroll;
constexpr uint32_t kCustomStyle = platform::kCbsOwnerDrawFixed | platform::kCbsHasStrings;
constexpr uint32_t kExStyle = 0x204;  // client edge, no parent notify
constexpr int32_t kComboKind = 4;
constexpr uint32_t kErrorNotEnoughMemory = 14;
constexpr uint32_t kCfText = 1;
constexpr uint32_t kIBeamCursor = 25002;
// Framework key codes of the edit shortcuts.
constexpr uint32_t kKeyA = 10, kKeyC = 12, kKeyV = 31, kKeyX = 33;
using platform::kVkDown, platform::kVkLeft, platform::kVkOem4, platform::kVkRight, platform::kVkUp;

// Falls back from the given font to the tools' control font and then to an empty one. The empty
// one is static because the result is a reference that must outlive the call.
const CFontSpec& FontOrControl(const CFontSpec* font) {
  if (font) return *font;
  static const CFontSpec kNone;
  CDrawTools* tools = CDrawTools::Instance(true);
  const CFontSpec* control = tools ? tools->GetUIFont() : nullptr;
  return control ? *control : kNone;
}

int32_t LineHeightOf(CSystemPort& port, const CFontSpec& font) {
  const CFontMetrics m(port, font);
  return m.fAscent + m.fDescent + m.fExternalLeading;
}

bool Is(const CKeyboardMessage& m, CObjID kind) { return m.GetKind() == kind; }

// Enter is character 3 not typed as Ctrl+C; Return 13 not typed as Ctrl+M;
// Escape 27 not typed as Ctrl+[.
bool IsEnterChar(uint32_t c, uint32_t vk) { return c == 3 && vk != 'C'; }
bool IsReturnChar(uint32_t c, uint32_t vk) { return c == 13 && vk != 'M'; }
bool IsEscapeChar(uint32_t c, uint32_t vk) { return c == 27 && vk != kVkOem4; }

}  // namespace

// One record serves every combo box. It is filled on drop-down and read until close-up, so it
// relies on a single list being open at a time.
CComboDropState& ComboDropState() {
  static CComboDropState state;
  return state;
}

// ---- Construction ----

CComboBox::CComboBox(CView* parent, const CQelBuildContext& context)
    : CSystemControl(CPaneParent(parent), context, ReadViewFrameAttributes(context, parent),
                     CRect(), ReadViewOptionsAttribute(context, 0) | kForcedOptions,
                     ReadViewBindingAttribute(context, 0), ReadViewIdAttribute(context),
                     FontOrControl(ReadControlFontAttribute(context))),
      fFlags((ReadComboOptionsAttribute(context, 0) & (kCombo_Editable | kCombo_CustomItems)) |
             kComboExitTab),
      fMaxItems(ReadMaxItemsAttribute(context, 32)),
      fMaxCharacters(ReadMaxCharactersAttribute(context, 0)) {
  // Called from the body because it reads fFlags and fMaxItems, which are set only after the base
  // is constructed.
  CreateNativeControl();
}

CComboBox::CComboBox(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                     CObjID id, uint32_t comboOptions, const CFontSpec& font, int32_t maxItems,
                     int32_t maxCharacters)
    : CSystemControl(CPaneParent(parent), frame, CRect(), options | kForcedOptions, binding, id,
                     font),
      fFlags((comboOptions & (kCombo_Editable | kCombo_CustomItems)) | kComboExitTab),
      fMaxItems(maxItems),
      fMaxCharacters(maxCharacters) {
  CreateNativeControl();
}

CComboBox::~CComboBox() { TearDown(); }

void CComboBox::CreateNativeControl() {
  // Covers both constructors: a count of 0 or less becomes 32, so the list always has room for
  // rows.
  if (fMaxItems < 1) fMaxItems = 32;
  // A field 22 high with 32 items adds 32 * 16 = 512 pixels for the list. The product is made in
  // 64 bits because the item count comes from the caller.
  const int32_t h = GetBounds().Height();
  // The closed field plus maxItems list rows of h - 6 pixels.
  fExtraHeight = SaturatedLayoutValue(int64_t(fMaxItems) * (int64_t(h) - 6));
  // Custom items are drawn by the owner, yet the native list still keeps their strings, which
  // InsertNative supplies.
  const uint32_t style = kBaseStyle | (IsEditable() ? kEditableStyle : platform::kCbsDropDownList) |
                         (HasCustomItems() ? kCustomStyle : 0);
  // On failure the box lives on without a native window, which is why the methods below test
  // fNative before sending anything.
  if (!CreateNativeWindow(platform::kComboBoxClass, style, kExStyle, kComboKind)) return;
  (void)platform::SendMessageW(fNative, platform::kCbSetExtendedUI, 0, 0);
  (void)platform::SendMessageW(fNative, platform::kCbSetItemHeight, platform::WParam(-1), h - 6);
  if (IsEditable()) {
    const platform::WindowHandle child =
        platform::ChildWindowFromPoint(fNative, platform::Point{4, 4});
    // The system answers with the combo box itself when no child lies at the point, so that case
    // must not be taken for the edit field.
    if (child && child != fNative) {
      fEditWindow = child;
      // The procedure that was there is kept: CallEditProcedure passes messages on to it, and
      // TearDown puts it back.
      fEditProcedure = platform::SetWindowLongPtrW(child, platform::kGwlpWndProc,
                                                   platform::ProcToLong(&ComboEditWindowProc));
      (void)platform::SendMessageW(child, platform::kEmSetMargins,
                                   platform::kEcLeftMargin | platform::kEcRightMargin, 0);
    }
  }
  FollowPane();
  SyncNativeState();
}

void CComboBox::TearDown() {
  // The edit child gets its own procedure back before the base tears down, so messages sent during
  // that step no longer come through ComboEditWindowProc.
  if (fEditWindow && fEditProcedure)
    (void)platform::SetWindowLongPtrW(fEditWindow, platform::kGwlpWndProc, fEditProcedure);
  // Cleared, like the item list below, so that a second call, such as the destructor's after an
  // earlier one, neither restores the procedure again nor deletes an item twice.
  fEditWindow = platform::WindowHandle();
  fEditProcedure = 0;
  CSystemControl::TearDown();
  // The items go after the base's tear-down because each native entry carries its item's pointer
  // as data.
  for (CComboItem* item : fItems) delete item;
  fItems.clear();
}

void CComboBox::StoreControlFont(const CFontSpec& font) {
  // The base keeps the font; without a native window nothing is told.
  const platform::WindowHandle native = fNative;
  fNative = platform::WindowHandle();
  CSystemControl::SetControlFont(font);
  fNative = native;
}

// ---- Size and position ----

void CComboBox::AdjustToParentResize(const CRect& deltas) {
  if (!fNative) {
    CSystemControl::AdjustToParentResize(deltas);
    return;
  }
  // The frame and the field height change in two steps, so a visible window is hidden between
  // them; one that was hidden stays hidden. The field height is the bounds less 6 but at least 1,
  // so 22 gives 16 and 5 gives 1.
  const bool shown = platform::IsWindowVisible(fNative);
  if (shown) (void)platform::ShowWindow(fNative, platform::kSwHide);
  CSystemControl::AdjustToParentResize(deltas);
  (void)platform::SendMessageW(fNative, platform::kCbSetItemHeight, platform::WParam(-1),
                               std::max(GetBounds().Height() - 6, 1));
  if (shown) (void)platform::ShowWindow(fNative, platform::kSwShow);
}

int32_t CComboBox::LineHeight() const {
  CDesktopPort desktop;
  CSystemPort& port = GetPort() ? *GetPort() : desktop;
  return LineHeightOf(port, GetControlFont());
}

CPoint CComboBox::SizeForText(const char* sample) const {
  if (!GetWindow()) return CPoint();
  CDesktopPort desktop;
  CSystemPort& port = GetPort() ? *GetPort() : desktop;
  return CPoint(port.MeasureText(CString(sample), GetControlFont(), 1) + 22,
                LineHeightOf(port, GetControlFont()) + (IsEditable() ? 6 : 8));
}

CPoint CComboBox::GetMinimumSize() const { return SizeForText("00"); }

CPoint CComboBox::GetPreferredSize() const { return SizeForText("To Do"); }

// Ends where GetArrowRect begins, so the two together cover the bounds without overlap.
CRect CComboBox::GetFieldRect() const {
  const CRect b = GetBounds();
  return CRect(b.left, b.top, b.right - kComboArrowWidth, b.bottom);
}

CRect CComboBox::GetFieldTextRect() const {
  const CRect f = GetFieldRect();
  return CRect(f.left + 2, f.top + 2, f.right - 2, f.bottom - 2);
}

CRect CComboBox::GetArrowRect() const {
  const CRect b = GetBounds();
  return CRect(b.right - kComboArrowWidth, b.top, b.right, b.bottom);
}

// ---- Drawing and cursor ----

void CComboBox::Draw(const CDrawArea& area) {
  if (fNative) {
    platform::Rect client{};
    if (platform::GetClientRect(fNative, &client)) {
      const CRect b = GetBounds();
      // With bounds from 10 to 40 and a native client 22 high, the strip from 32 to 40 is left
      // over. It is cut down to the area being drawn, and nothing is painted if that leaves it
      // empty.
      if (b.top + client.bottom < b.bottom) {
        // What the shorter native field leaves is the parent's background.
        CRegion below;
        below.SetRect(CRect(b.left, b.top + client.bottom, b.right, b.bottom));
        below.IntersectWith(area.GetRegion());
        if (!below.IsEmpty()) DrawBehind(CDrawArea(area, below));
      }
    }
  }
  CSystemControl::Draw(area);
}

void CComboBox::AdjustCursor(const CMouseEvent& event) {
  // The beam shows only where a click would edit text: in the active, enabled field with the list
  // closed. If the cursor cannot be had, the arrow is set instead.
  if (IsEditable() && IsActive() && IsViewEnabled() &&
      GetFieldTextRect().ContainsPoint(event.GetPoint()) && !IsDroppedDown()) {
    if (CSystemCursor* beam = GetSystemCursor(kIBeamCursor)) {
      beam->Set();
      return;
    }
  }
  GetArrowCursor()->Set();
}

bool CComboBox::DrawOwnerItem(platform::LParam record) {
  const auto* item = reinterpret_cast<const platform::DrawItemStruct*>(record);
  return item && DrawItem(*item);
}

bool CComboBox::DrawItem(const platform::DrawItemStruct& record) {
  CComboPort port(record.hDC);
  const CRect rect(record.rcItem.left, record.rcItem.top, record.rcItem.right,
                   record.rcItem.bottom);
  // A negative id means the record names no list entry, so the selected item is drawn. Other ids
  // are zero-based offsets, not the 1-based indices used elsewhere.
  CComboItem* item =
      record.itemId < 0 ? GetSelectedItem() : GetItemAtOffset(uint32_t(record.itemId));
  if (item) {
    item->DrawForNative(port, rect, record);
    return true;
  }
  // Without an item an editable box reports the record as not drawn, while a plain one paints the
  // background itself so that an empty field is still filled.
  if (IsEditable()) return false;
  CDrawTools* tools = CDrawTools::Instance(true);
  const bool selected =
      IsViewEnabled() && IsActive() && (record.itemState & platform::kOdsSelected);
  // Saving and restoring the device context keeps the painting's settings from reaching the focus
  // rectangle or the native code that goes on using it.
  const int32_t saved = platform::SaveDC(record.hDC);
  if (const CInk* ink =
          tools ? (selected ? tools->GetSelectionInk() : tools->GetWindowInk()) : nullptr)
    port.PaintRect(rect, *ink);
  (void)platform::RestoreDC(record.hDC, saved);
  if (record.itemState & platform::kOdsFocus)
    (void)platform::DrawFocusRect(record.hDC, record.rcItem);
  return true;
}

// ---- Native selection ----

bool CComboBox::IsDroppedDown() const {
  return fNative && platform::SendMessageW(fNative, platform::kCbGetDroppedState, 0, 0) != 0;
}

// Turns the native zero-based answer into a 1-based index: native 4 becomes 5, and the -1 for no
// selection becomes 0, the same as without a window.
uint32_t CComboBox::GetNativeSelection() const {
  if (!fNative) return 0;
  const platform::LResult index = platform::SendMessageW(fNative, platform::kCbGetCurSel, 0, 0);
  return index < 0 ? 0 : uint32_t(index) + 1;
}

// Moves only the native selection; fSelection is the caller's business. The native list sends no
// selection notification for this message, so HandleNotification may call it without being entered
// again.
void CComboBox::SetNativeSelection(uint32_t index, bool redraw) {
  if (fNative)
    (void)platform::SendMessageW(fNative, platform::kCbSetCurSel,
                                 index ? platform::WParam(index - 1) : platform::WParam(-1), 0);
  Redraw(redraw);
}

// An index past the end selects the last item and 0 clears the selection. No message is sent, and
// an index equal to fSelection returns before the native list is touched.
void CComboBox::SetSelection(uint32_t index, bool redraw) {
  index = std::min(index, GetItemCount());
  if (index == fSelection) return;
  fSelection = index;
  SetNativeSelection(index, redraw);
}

// Looks for an exact match through the whole list before trying again without regard to case. With
// items abc and ABC, the text ABC therefore finds 2, not 1. Items that cannot be selected are
// passed over, and 0 means no match.
uint32_t CComboBox::FindItemByText(const CString& text) const {
  for (const bool ignoreCase : {false, true}) {
    for (uint32_t i = 0; i < fItems.size(); ++i) {
      const CComboItem* item = fItems[i];
      if (!item->IsSelectable()) continue;
      const CString itemText = item->GetText();
      if (itemText.Compare(text, !ignoreCase) == 0) return i + 1;
    }
  }
  return 0;
}

// Changes fSelection alone and tells whether it moved. The native selection is left as it is,
// since setting it would replace the text being typed.
bool CComboBox::SyncSelectionToText() {
  uint32_t index = FindItemByText(GetEditText());
  if (!IsItemSelectable(index)) index = 0;
  if (index == fSelection) return false;
  fSelection = index;
  return true;
}

// Walks one way without wrapping. In five items with 3 and 4 not selectable, starting at 3 gives 5
// forwards and 2 backwards. On failure index is left on the last item tried, which is not
// selectable, so callers must use another value.
bool CComboBox::FindSelectableIndex(uint32_t& index, bool backwards) const {
  const uint32_t count = GetItemCount();
  if (count == 0) {
    index = 0;
    return false;
  }
  index = std::clamp<uint32_t>(index, 1, count);
  while (!IsItemSelectable(index)) {
    if (backwards ? index <= 1 : index >= count) return false;
    backwards ? --index : ++index;
  }
  return true;
}

// ---- Items ----

CComboItem* CComboBox::GetItemAtOffset(uint32_t offset) const {
  return offset < fItems.size() ? fItems[offset] : nullptr;
}

CComboItem* CComboBox::GetItem(uint32_t index) const {
  return index ? GetItemAtOffset(index - 1) : nullptr;
}

// Answers 0 both for the first item and for one that is not in the list; GetItemIndex tells the
// two apart.
uint32_t CComboBox::GetItemOffset(const CComboItem* item) const {
  const auto it = std::find(fItems.begin(), fItems.end(), item);
  return it == fItems.end() ? 0 : uint32_t(it - fItems.begin());
}

uint32_t CComboBox::GetItemIndex(const CComboItem* item) const {
  const auto it = std::find(fItems.begin(), fItems.end(), item);
  return it == fItems.end() ? 0 : uint32_t(it - fItems.begin()) + 1;
}

bool CComboBox::IsItemEnabled(uint32_t index) const {
  const CComboItem* item = GetItem(index);
  return item && item->IsEnabled();
}

bool CComboBox::IsItemSeparator(uint32_t index) const {
  const CComboItem* item = GetItem(index);
  return item && item->IsSeparator();
}

bool CComboBox::IsItemSelectable(uint32_t index) const {
  const CComboItem* item = GetItem(index);
  return item && item->IsSelectable();
}

CString CComboBox::GetItemText(uint32_t index) const {
  const CComboItem* item = GetItem(index);
  return item ? item->GetText() : CString();
}

uint32_t CComboBox::GetItemValue(uint32_t index) const {
  const CComboItem* item = GetItem(index);
  return item ? item->GetValue() : 0;
}

// An index outside the list, 0 among them, stands for the typed text, which is empty for a box
// that is not editable.
CString CComboBox::GetTextAt(uint32_t index) const {
  return index >= 1 && index <= GetItemCount() ? GetItemText(index) : GetEditText();
}

void CComboBox::SetItemText(uint32_t index, const CString& text, bool redraw) {
  if (CComboItem* item = GetItem(index)) item->SetText(text, redraw);
}

void CComboBox::SetItemEnabled(uint32_t index, bool enabled, bool redraw) {
  if (CComboItem* item = GetItem(index)) item->SetEnabled(enabled, redraw);
}

void CComboBox::SetItemValue(uint32_t index, uint32_t value) {
  if (CComboItem* item = GetItem(index)) item->SetValue(value);
}

void CComboBox::AppendItem(CComboItem* item, bool update, bool redraw) {
  InsertItem(item, GetItemCount() + 1, update, redraw);
}

void CComboBox::PrependItem(CComboItem* item, bool update, bool redraw) {
  InsertItem(item, 1, update, redraw);
}

void CComboBox::InsertNative(CComboItem* item, uint32_t index, bool atEnd) {
  // A named string, because the native call reads through its pointer while the message is
  // handled.
  const std::u16string text = item->GetText().ToWideString();
  // The answer is the zero-based place of the new entry, which the item pointer is then attached
  // to. An index of -1 appends.
  const platform::LResult at =
      platform::SendMessageW(fNative, platform::kCbInsertString,
                             atEnd ? platform::WParam(-1) : platform::WParam(index - 1),
                             reinterpret_cast<platform::LParam>(text.c_str()));
  if (at == platform::kCbErr || at == platform::kCbErrSpace) OSThrow(kErrorNotEnoughMemory);
  (void)platform::SendMessageW(fNative, platform::kCbSetItemData, platform::WParam(at),
                               reinterpret_cast<platform::LParam>(item));
}

// Takes ownership of the item at once: if either list cannot take it, the item is deleted before
// the exception goes on, so the caller must not delete it. A null item is ignored, and an index
// outside 1 to count + 1 is moved to the nearer end.
void CComboBox::InsertItem(CComboItem* item, uint32_t index, bool update, bool redraw) {
  if (!item) return;
  const uint32_t count = GetItemCount();
  index = std::clamp<uint32_t>(index, 1, count + 1);
  try {
    fItems.insert(fItems.begin() + (index - 1), item);
  } catch (...) {
    delete item;
    throw;
  }
  item->SetOwner(this);
  if (fNative) {
    try {
      InsertNative(item, index, index == count + 1);
    } catch (...) {
      // The two lists must keep agreeing: the item goes again.
      fItems.erase(fItems.begin() + (index - 1));
      delete item;
      throw;
    }
  }
  // Keeps the selection on the same item: with 3 selected, an insertion at 2 makes it 4. A
  // selection of 0 never shifts, because index is at least 1.
  if (fSelection >= index) ++fSelection;
  if (update) ApplySelection(redraw);
}

void CComboBox::RemoveItem(uint32_t index, bool update, bool redraw) {
  if (fItems.empty()) return;
  // Out-of-range indices are moved into the list, so 0 removes the first item and a large one the
  // last.
  index = std::clamp<uint32_t>(index, 1, GetItemCount());
  CComboItem* item = fItems[index - 1];
  fItems.erase(fItems.begin() + (index - 1));
  delete item;
  // Also moves when the selected item itself goes: removing 3 while 3 is selected leaves 2, and
  // removing 1 while 1 is selected leaves 0, no selection.
  if (fSelection >= index) --fSelection;
  if (fNative) (void)platform::SendMessageW(fNative, platform::kCbDeleteString, index - 1, 0);
  if (update) ApplySelection(redraw);
}

void CComboBox::RemoveAllItems(bool update, bool redraw) {
  for (CComboItem* item : fItems) delete item;
  fItems.clear();
  fSelection = 0;
  if (fNative) (void)platform::SendMessageW(fNative, platform::kCbResetContent, 0, 0);
  if (update) ApplySelection(redraw);
}

void CComboBox::ItemChanged(uint32_t index, bool redraw) {
  CComboItem* item = GetItem(index);
  if (!item) return;
  if (fNative) {
    // The native list has no replace: the entry goes and comes back with
    // its item, where it was.
    (void)platform::SendMessageW(fNative, platform::kCbDeleteString, index - 1, 0);
    // At this point the native list is one entry shorter than fItems. For the last of five items
    // the native list holds four, so the entry is appended.
    InsertNative(item, index, index == GetItemCount());
  }
  // Deleting the selected native entry drops the native selection, so it has to be set again.
  if (index == fSelection) SetNativeSelection(index, redraw);
}

void CComboBox::AddTextItem(const CString& text, bool update, bool redraw) {
  InsertItem(new CComboItem(this, text, 0, 0, 0), GetItemCount() + 1, update, redraw);
}

void CComboBox::PrependTextItem(const CString& text, bool update, bool redraw) {
  InsertItem(new CComboItem(this, text, 0, 0, 0), 1, update, redraw);
}

void CComboBox::InsertTextItem(const CString& text, uint32_t index, bool update, bool redraw) {
  InsertItem(new CComboItem(this, text, 0, 0, 0), index, update, redraw);
}

void CComboBox::AddSeparator(bool update, bool redraw) {
  InsertSeparator(GetItemCount() + 1, update, redraw);
}

void CComboBox::PrependSeparator(bool update, bool redraw) { InsertSeparator(1, update, redraw); }

void CComboBox::InsertSeparator(uint32_t index, bool update, bool redraw) {
  InsertItem(new CComboItem(this, kComboItem_Disabled | kComboItem_Separator, 0), index, update,
             redraw);
}

// ---- Edit field ----

CString CComboBox::GetEditText() const { return IsEditable() ? GetNativeText() : CString(); }

// Counts UTF-16 units, so a character outside the basic plane counts as 2 against fMaxCharacters.
int32_t CComboBox::GetEditTextLength() const {
  return int32_t(GetEditText().ToWideString().size());
}

void CComboBox::SetEditText(const CString& text, bool localize, bool redraw) {
  if (!IsEditable()) return;
  CString shown(text);
  if (localize) shown.Localize();
  // Setting the text can bring an edit-change notification back into this box. The flags keep
  // EditTextChanged and CommitEdit from sending messages for it, though fSelection still follows
  // the text. They must be cleared on both ways out, or later typing would go unreported.
  fFlags |= kComboQuietChange | kComboQuietCommit;
  try {
    if (fNative) (void)platform::SetWindowTextW(fNative, shown.ToWideString());
  } catch (...) {
    fFlags &= ~(kComboQuietChange | kComboQuietCommit);
    throw;
  }
  fFlags &= ~(kComboQuietChange | kComboQuietCommit);
  SelectAllText();
  if (IsShown()) Redraw(redraw);
}

void CComboBox::GetEditSelection(uint32_t& start, uint32_t& end) const {
  // Set first, so that a box without an edit field reports an empty selection at 0.
  start = end = 0;
  if (!IsEditable() || !fNative) return;
  (void)platform::SendMessageW(fNative, platform::kCbGetEditSel,
                               reinterpret_cast<platform::WParam>(&start),
                               reinterpret_cast<platform::LParam>(&end));
}

void CComboBox::SetEditSelection(int32_t start, int32_t end) {
  if (!IsEditable() || !fNative) return;
  // Both ends travel in one value, 16 bits each: 2 to 5 becomes 0x00050002. An end of -1 becomes
  // 0xFFFF in the upper half, which the native field takes as the end of the text.
  const uint32_t packed = (uint32_t(end) << 16) | (uint32_t(start) & 0xFFFF);
  (void)platform::SendMessageW(fNative, platform::kCbSetEditSel, 0, platform::LParam(packed));
}

bool CComboBox::HasEditSelection() const {
  uint32_t start = 0, end = 0;
  GetEditSelection(start, end);
  return start != end;
}

// A limit below 1 means no limit. With a limit of 10 and 10 characters in the field, typing is
// refused, but with 3 of them selected the count is 7 and it is allowed.
bool CComboBox::CanInsertCharacter() const {
  if (!IsEditable()) return false;
  if (fMaxCharacters < 1) return true;
  int32_t n = GetEditTextLength();
  uint32_t start = 0, end = 0;
  GetEditSelection(start, end);
  // A typed character replaces the selection.
  if (end > start) n = std::max(0, n - int32_t(end - start));
  return n < fMaxCharacters;
}

bool CComboBox::CanPaste() const {
  return IsEditable() && platform::IsClipboardFormatAvailable(kCfText);
}

void CComboBox::Cut() {
  // HasEditSelection is false without a native window, so Cut, Copy and Clear need no test of
  // their own; Paste needs no selection and therefore makes one.
  if (IsEditable() && HasEditSelection())
    (void)platform::SendMessageW(fNative, platform::kWmCut, 0, 0);
}

void CComboBox::Copy() {
  if (IsEditable() && HasEditSelection())
    (void)platform::SendMessageW(fNative, platform::kWmCopy, 0, 0);
}

void CComboBox::Paste() {
  if (IsEditable() && fNative) (void)platform::SendMessageW(fNative, platform::kWmPaste, 0, 0);
}

void CComboBox::Clear() {
  if (IsEditable() && HasEditSelection())
    (void)platform::SendMessageW(fNative, platform::kWmClear, 0, 0);
}

// ---- Editing state and messages ----

bool CComboBox::IsEditing() const { return IsEditable() && (fFlags & kComboEditing); }

// Acts only on a real change, so repeated calls from the target and activation handlers begin or
// end editing once. The flag changes before the hook runs, so IsEditing already gives the new
// state there.
void CComboBox::SetEditing(bool on) {
  if (!IsEditable()) return;
  if (on && !(fFlags & kComboEditing)) {
    fFlags |= kComboEditing;
    EditingBegan();
  } else if (!on && (fFlags & kComboEditing)) {
    fFlags &= ~kComboEditing;
    EditingEnded();
  }
}

void CComboBox::EditingBegan() {
  if (GetID().IsNone()) return;
  CValueMessage message(this, GetID(), kValueEditBegan);
  (void)PassValueUp(&message);
}

void CComboBox::EditTextChanged() {
  // Taken before the sync, which overwrites fSelection, so that the message can name the previous
  // selection.
  const uint32_t old = fSelection;
  const bool changed = SyncSelectionToText();
  // Tested after the sync on purpose: a quiet change or a box without an ID sends nothing, but its
  // selection must still match the text.
  if ((fFlags & kComboQuietChange) || GetID().IsNone()) return;
  CValueMessage message(this, GetID(), kValueDone);
  (void)PassValueUp(&message);
  if (changed) NotifySelectionChanged(old, old, fSelection, false, false);
}

// Brings the selection in step with the text and reports the end of editing. The answer is true on
// each path, so in HandleEditKeyCommand the command always follows the commit.
bool CComboBox::CommitEdit() {
  const uint32_t old = fSelection;
  const bool changed = SyncSelectionToText();
  if ((fFlags & kComboQuietCommit) || GetID().IsNone()) return true;
  CValueMessage message(this, GetID(), kValueEditEnded);
  (void)PassValueUp(&message);
  if (changed) NotifySelectionChanged(old, old, fSelection, false, false);
  return true;
}

bool CComboBox::SendCommand() {
  // False tells HandleEditKeyCommand that nobody took the command, and the key then goes to the
  // window.
  if (GetID().IsNone()) return false;
  CCommandMessage command(this, GetID());
  return PassCommandUp(&command);
}

void CComboBox::NotifySelectionChanged(uint32_t start, uint32_t previous, uint32_t now,
                                       bool tracking, bool post) {
  CMessenger* supervisor = GetSupervisor();
  // Callers may pass an unchanged selection: equal values send nothing, and neither does a box
  // without a supervisor or an ID.
  if (!supervisor || previous == now || GetID().IsNone()) return;
  CValMsg<uint32_t> message(this, GetID(), tracking ? 7 : 2, now, previous, start);
  // The immediate form runs the receivers before returning. HandleNotification asks for the posted
  // form, so that receivers do not run in the middle of the native control's own notification.
  if (!post) {
    (void)PassValueUp(&message);
    return;
  }
  // Dropped when the box goes before it arrives.
  if (CMessageEvent* event = PostMessageEvent(message, supervisor, kMessageEventToTarget, 0))
    event->SetDropsWithSender(true);
}

void CComboBox::OnBecameTarget() {
  CSystemControl::OnBecameTarget();
  // Editing needs the box to be both the target and active. These can come in either order, so
  // this handler and OnViewActivated each test the other condition, while losing one of them is
  // enough to end editing.
  if (IsActive()) SetEditing(true);
}

void CComboBox::OnStoppedBeingTarget() {
  SetEditing(false);
  CSystemControl::OnStoppedBeingTarget();
}

void CComboBox::OnViewActivated() {
  CSystemControl::OnViewActivated();
  if (IsCurrentTarget()) SetEditing(true);
}

void CComboBox::OnViewDeactivated() {
  SetEditing(false);
  CSystemControl::OnViewDeactivated();
}

// ---- Notifications ----

bool CComboBox::HandleNotification(uint32_t code) {
  CComboDropState& drop = ComboDropState();
  switch (code) {
    case platform::kCbnDropDown:
      // Remembered so that a cancelled list can return to it at close-up, even if fSelection
      // changed while the list was open.
      drop.dropSelection = int32_t(fSelection);
      drop.lastListSelection = 0;
      drop.cancelled = false;
      break;
    case platform::kCbnSelChange: {
      // Moves in a closed box are left to the kCbnSelEndOk case; here only the highlight in the
      // open list is steered, and fSelection stays.
      if (!IsDroppedDown()) break;
      uint32_t i = GetNativeSelection();
      // The first move after opening has no earlier highlight, so its direction is judged from the
      // accepted selection.
      if (drop.lastListSelection == 0) drop.lastListSelection = fSelection;
      if (GetItem(i) && !IsItemSelectable(i)) {
        // Onward in the direction of movement, else back to the last shown.
        uint32_t n = i;
        // Moving from 2 to a separator at 3 goes on to 4, and moving from 4 up to 3 goes on to 2.
        // If nothing selectable lies that way, the highlight returns to where it was.
        const bool down = drop.lastListSelection < i;
        const bool found = FindSelectableIndex(n, !down);
        i = found ? n : drop.lastListSelection;
        SetNativeSelection(i, true);
      }
      drop.lastListSelection = i;
      break;
    }
    case platform::kCbnSelEndOk: {
      const uint32_t c = fSelection;
      uint32_t i = GetNativeSelection();
      if (GetItem(i) && !IsItemSelectable(i)) {
        // In an open list, choosing an item that cannot be selected keeps the old selection. In a
        // closed box the keys move the selection, so the search steps over such an item in the
        // direction of travel and keeps the old one only if it finds nothing.
        if (IsDroppedDown()) {
          i = c;
        } else {
          uint32_t n = i;
          i = FindSelectableIndex(n, !(c < i)) ? n : c;
        }
        SetNativeSelection(i, true);
      }
      if (i != c) {
        fSelection = i;
        NotifySelectionChanged(c, c, i, false, true);
      }
      drop.lastListSelection = 0;
      drop.cancelled = false;
      break;
    }
    case platform::kCbnSelEndCancel:
      // The native list may still show the item last highlighted, so it is set back. The cancelled
      // flag then leaves the final restoring to kCbnCloseUp.
      if (GetNativeSelection() != fSelection) SetNativeSelection(fSelection, true);
      drop.lastListSelection = 0;
      drop.cancelled = true;
      break;
    case platform::kCbnCloseUp:
      if (drop.cancelled) {
        const uint32_t b = fSelection;
        const auto restored = uint32_t(std::max(drop.dropSelection, 0));
        SetNativeSelection(restored, true);
        // Reports only if the accepted selection really differs from the one at drop-down.
        if (b != restored) {
          fSelection = restored;
          NotifySelectionChanged(b, b, restored, false, true);
        }
      }
      drop.dropSelection = 0;
      drop.lastListSelection = 0;
      break;
    case platform::kCbnSetFocus:
      (void)BecomeTarget(true);
      break;
    case platform::kCbnEditChange:
      // While the list is open, the text can change just because the highlight moves, so it is not
      // taken as typing.
      if (!IsDroppedDown()) EditTextChanged();
      break;
    default:
      break;
  }
  return false;
}

// ---- Keys ----

platform::LResult CComboBox::OnKey(const NativeMessage& m) {
  const CKeyboardMessage message(m.message, m.wParam, m.lParam, false);
  const bool control = message.GetModifiers().IsControlDown();
  bool toFramework = control;
  if (m.message == platform::kWmKeyDown) {
    // The key that closes the list is followed by its character once the list is already closed.
    // Remembering the state at key-down keeps that character, such as Return, from also counting
    // as a command.
    fKeyDownWhileDropped = IsDroppedDown();
  } else {
    if (!control && !IsDroppedDown() && !fKeyDownWhileDropped && m.message == platform::kWmChar) {
      const uint32_t c = message.GetKeyStroke().GetCharacter();
      const uint32_t vk = message.GetKeyStroke().GetVirtualKey();
      // Leaves out the control characters below 32 and 127; Tab, Return, Enter and Escape are let
      // in one by one below.
      const bool printable = (c >= 32 && c <= 126) || c >= 128;
      toFramework =
          printable || c == 9 || IsReturnChar(c, vk) || IsEnterChar(c, vk) || IsEscapeChar(c, vk);
    }
    // Any message other than a key-down uses the memory up, so it covers just the first one that
    // follows.
    fKeyDownWhileDropped = false;
  }
  if (toFramework) return CSystemControl::OnKey(m);
  const LResult answer = CallNativeProcedure(m);
  ResetKeyRepeat();
  return answer;
}

bool CComboBox::AcceptsKey(const CKeyboardMessage& message) const {
  return Is(message, FrameworkIDs().fKeyChar);
}

// The constructors switch on only the Tab exit; the other exits need their flag set elsewhere.
// Arrows are tested on key-down because they type no character, the rest on the character.
bool CComboBox::IsExitKey(const CKeyboardMessage& message) const {
  const CFrameworkIDs& ids = FrameworkIDs();
  const CKeyStroke& key = message.GetKeyStroke();
  if (Is(message, ids.fKeyDown)) {
    const uint32_t vk = key.GetVirtualKey();
    return ((fFlags & kComboExitHorizontal) && (vk == kVkLeft || vk == kVkRight)) ||
           ((fFlags & kComboExitVertical) && (vk == kVkUp || vk == kVkDown));
  }
  if (!Is(message, ids.fKeyChar)) return false;
  const uint32_t c = key.GetCharacter(), vk = key.GetVirtualKey();
  return ((fFlags & kComboExitTab) && c == '\t') ||
         ((fFlags & kComboExitEnter) && IsEnterChar(c, vk)) ||
         ((fFlags & kComboExitReturn) && c == 13) || ((fFlags & kComboExitEscape) && c == 27) ||
         ((fFlags & kComboExitRefused) && !AcceptsKey(message));
}

bool CComboBox::HandleEditKeyCommand(const CKeyboardMessage& message, bool& passToWindow) {
  passToWindow = false;
  const CModifierKeys control(kModControl);
  if (message.MatchesKeyCommand(kKeyX, control, false)) {
    Cut();
    return true;
  }
  if (message.MatchesKeyCommand(kKeyC, control, false)) {
    Copy();
    return true;
  }
  if (message.MatchesKeyCommand(kKeyV, control, false)) {
    // The shortcut counts as handled even with nothing to paste, so it does not travel on to the
    // window.
    if (CanPaste()) Paste();
    return true;
  }
  if (message.MatchesKeyCommand(kKeyA, control, false)) {
    SelectAllText();
    return true;
  }
  if (!Is(message, FrameworkIDs().fKeyChar)) return false;
  const uint32_t c = message.GetKeyStroke().GetCharacter();
  const uint32_t vk = message.GetKeyStroke().GetVirtualKey();
  // The commit comes before the command, so a receiver of the command finds the selection in step
  // with the text. The window gets the key only if the command is not taken. With the list open
  // neither test passes, and the key stays with the native control.
  if ((IsEnterChar(c, vk) || c == 13) && !IsDroppedDown() && CommitEdit())
    passToWindow = !SendCommand();
  else if (c == 27 && !IsDroppedDown())
    passToWindow = true;
  return passToWindow;
}

platform::LResult CComboBox::EditKeyMessage(const NativeMessage& m) {
  const CKeyboardMessage message(m.message, m.wParam, m.lParam, false);
  bool passToWindow = false;
  bool handled = false;
  // An exit key or a field not being edited skips the checks below, and the key goes straight to
  // the window.
  if (IsEditing() && !IsExitKey(message)) {
    handled = HandleEditKeyCommand(message, passToWindow);
    if (!handled && !passToWindow) {
      const CModifierKeys keys = message.GetModifiers();
      // Control alone belongs to the window's commands once the edit shortcuts have been tried.
      // With Option down too, the key stays here, since that pair can type characters.
      if (keys.IsControlDown() && !keys.IsOptionDown()) {
        passToWindow = true;
      } else if (Is(message, FrameworkIDs().fKeyChar)) {
        const uint32_t c = message.GetKeyStroke().GetCharacter();
        if (!AcceptsKey(message)) {
          passToWindow = true;
        } else if (c >= 32 && c != 127 && !CanInsertCharacter()) {
          WarningBeep();
          handled = true;
        }
      }
    }
  } else {
    passToWindow = true;
  }
  // Must come before the test of handled: HandleEditKeyCommand answers true for Escape and also
  // asks for the key to be passed on.
  if (passToWindow) {
    native_panes::SendKeyToWindow(*this, m);
    return 0;
  }
  if (handled) return 0;
  return CallEditProcedure(m);
}

platform::LResult CComboBox::CallEditProcedure(const NativeMessage& m) {
  // Messages that arrive before the procedure is stored or after TearDown have nowhere to go and
  // are answered with 0.
  if (!fEditWindow || !fEditProcedure) return 0;
  return platform::CallWindowProcW(fEditProcedure, fEditWindow, m.message, m.wParam, m.lParam);
}

platform::LResult CComboBox::EditMessageSwitch(const NativeMessage& m) {
  switch (m.message) {
    case platform::kWmSetCursor:
      return EditSetCursor(m);
    case platform::kWmKeyDown:
    case platform::kWmKeyUp:
    case platform::kWmChar:
    case platform::kWmDeadChar:
      return EditKeyMessage(m);
    case platform::kWmSysKeyDown:
    case platform::kWmSysKeyUp:
    case platform::kWmSysChar:
    case platform::kWmSysDeadChar:
      return EditSysKeyMessage(m);
    case platform::kWmSetFocus:
      return EditSetFocus(m);
    case platform::kWmKillFocus:
      return EditKillFocus(m);
    default:
      return EditOtherMessage(m);
  }
}

platform::LResult CComboBox::ComboEditWindowProc(platform::WindowHandle window, uint32_t message,
                                                 platform::WParam wParam, platform::LParam lParam) {
  LResult answer = 0;
  // Runs as a system callback, which a C++ exception must not leave. If one is reported, or the
  // parent is not a combo box, the answer stays 0.
  RunReportingExceptions([&] {
    auto* box = dynamic_cast<CComboBox*>(FromNativeHandle(platform::GetParent(window)));
    if (box) answer = box->EditMessageSwitch(NativeMessage{message, wParam, lParam});
  });
  return answer;
}

// ---- Commands and menus ----

bool CComboBox::DoCommand(CCommandMessage* message) {
  // Text commands are tried only while the field is being edited; null messages and commands not
  // taken go to the base.
  if (!message || !IsEditing()) return CSystemControl::DoCommand(message);
  return DoTextCommand(*this, message->GetKind()) || CSystemControl::DoCommand(message);
}

bool CComboBox::DoMenu(CMenuMessage* message) {
  if (!message || !IsEditing()) return CSystemControl::DoMenu(message);
  const CFrameworkIDs& ids = FrameworkIDs();
  const CObjID kind = message->GetKind();
  auto is = [&](const CCommandID& c) { return kind == CCommandMessage::KindOf(c); };
  // Select All and the Edit menu stay enabled throughout editing, Cut, Copy and Clear need a
  // selection, and Paste needs text on the clipboard.
  if (kind == ids.fMenuEdit || is(ids.fSelectAll))
    message->SetItemEnabled(true);
  else if (is(ids.fCut) || is(ids.fCopy) || is(ids.fClear))
    message->SetItemEnabled(HasEditSelection());
  else if (is(ids.fPaste))
    message->SetItemEnabled(CanPaste());
  else
    return CSystemControl::DoMenu(message);
  return true;
}

// ---- Builder ----

namespace {
CPaneBuilder<CComboBox> gComboBoxBuilder;
}  // namespace

CPaneBuilder<CComboBox>& ComboBoxBuilder() { return gComboBoxBuilder; }

void CPaneBuilder<CComboBox>::AdjustProperties(CView* root, CQelBuildContext& context) {
  // Fills in only sizes the layout text left out, and does so before the base's step, which then
  // finds them set. Without padding the width is 22 + 32 = 54.
  CQelLayoutRecord& r = context.GetLayoutRecord();
  if (r.width == kLayoutSizeNotGiven)
    r.width = SaturatedLayoutValue(22 + int64_t(ReadPadWidthAttribute(context, 0)) + 32);
  if (r.height == kLayoutSizeNotGiven) {
    CDesktopPort desktop;
    CSystemPort* port = root && root->GetPort() ? root->GetPort() : &desktop;
    const bool editable = ReadComboOptionsAttribute(context, 0) & kCombo_Editable;
    r.height = SaturatedLayoutValue(
        int64_t(LineHeightOf(*port, FontOrControl(ReadControlFontAttribute(context)))) +
        (editable ? 6 : 8) + ReadPadHeightAttribute(context, 0));
  }
  CPaneBuilder<CSystemControl>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CComboBox>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CComboBox(parent, context);
}

}  // namespace Ormund
