/*
 * Runs a combo box as a group of windows: the box, a popup list with its scroll bar and, in the
 * editable form, a subclassed edit field. Items, selection and drop state sit in one ComboState
 * kept for the box, which the list and field procedures look up through its handle. Keys go
 * through MoveSelection to Highlight when the list is down and to Choose when it is closed; both
 * tell the parent. Drop shows the list and captures the mouse, and CloseUp undoes that. A parent
 * may destroy the box during a notification, hence the IsWindow tests after several of them.
 */
#include "platform/ui/widgets/combo_box.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/blit.h"
#include "platform/ui/def_window.h"
#include "platform/ui/focus_rect.h"
#include "platform/ui/frame_control.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/monitors.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets/edit.h"
#include "platform/ui/widgets/scroll_bar.h"
#include "platform/ui/widgets/widget_support.h"
#include "platform/ui/widgets/widgets.h"
#include "platform/ui/window_paint.h"

namespace platform {
namespace widgets_detail {
namespace {

inline constexpr char16_t kListClass[] = u"ComboLBox";
inline constexpr int32_t kEdge = 2;        // the field's sunken edge
inline constexpr int32_t kFieldExtra = 6;  // edge and a pixel of air, above and below
inline constexpr int32_t kDefaultField = 15;
inline constexpr int32_t kDefaultRow = 13;
inline constexpr uintptr_t kEditId = 1001;

// A box that keeps strings fills text and starts data at 0. An owner-drawn box without strings
// stores the caller's value in data and leaves text empty.
struct ComboItem {
  std::u16string text;
  intptr_t data = 0;
};

struct ComboState {
  std::vector<ComboItem> items;
  // Index into items, or -1 for no choice. Inserting and deleting shift it so that it stays on the
  // same item.
  int32_t selected = -1;
  // The first row shown. SetTop and PlaceList hold it between 0 and the count less the visible
  // rows.
  int32_t top = 0;
  WindowHandle list, bar;
  WindowHandle edit;         // the editable form's field
  intptr_t editProc = 0;     // its procedure before ours
  bool settingText = false;  // the box itself writes the field
  int32_t fieldItemHeight = kDefaultField;
  int32_t rowHeight = kDefaultRow;
  int32_t dropHeight = 0;  // the field and the list, as the box was sized
  // The least list width the owner asked for; 0 leaves the width to the box and its items.
  int32_t droppedWidth = 0;
  bool extendedUI = false;
  bool dropped = false;
  // True while CloseUp is at work, so that the capture lost on the way does not begin a second
  // close.
  bool closing = false;
  bool focused = false;
  bool pressedOnCombo = false;  // the press that dropped the list is still down
  // The press that opened the list has since moved over a row, so its release may choose one.
  bool draggedIntoList = false;
  // A press landed on a row; its release over a row accepts the highlight.
  bool pressedInList = false;
  bool swallowUp = false;  // a cancelling press's release goes no further either
  // Movement too small for a whole step, kept for the next wheel message.
  int32_t wheel = 0;
};

int32_t Count(const ComboState& s) { return int32_t(s.items.size()); }
bool OwnerDrawn(WindowHandle h) { return StyleOf(h) & kCbsOwnerDrawFixed; }
// These bits are a number, not flags: the value for a drop-down list includes the bit of the
// editable drop-down, so a plain bit test would accept both.
bool Editable(WindowHandle h) { return (StyleOf(h) & kCbsDropDownList) == kCbsDropDown; }
bool HasStrings(WindowHandle h) { return !OwnerDrawn(h) || (StyleOf(h) & kCbsHasStrings); }
// With the default item height the box is 15 + 6 = 21 pixels tall.
int32_t FieldHeight(const ComboState& s) { return s.fieldItemHeight + kFieldExtra; }

Rect ComboClientOf(WindowHandle h) {
  Rect r;
  GetClientRect(h, &r);
  return r;
}

// In a client area 100 wide with 17-pixel scroll bars the button spans 81 to 98. In a very narrow
// box the left side stops at the edge, so the button shrinks instead of sticking out.
Rect ButtonRect(WindowHandle h) {
  const Rect r = ComboClientOf(h);
  const int32_t w = GetSystemMetrics(kSmCxVScroll);
  return Rect{std::max(r.left + kEdge, r.right - kEdge - w), r.top + kEdge, r.right - kEdge,
              r.bottom - kEdge};
}

// The field's inside, a pixel clear of the edge and the button: 3 to 80 across in a box 100 wide
// with a 17-pixel button.
Rect ItemRect(WindowHandle h) {
  const Rect r = ComboClientOf(h);
  return Rect{r.left + kEdge + 1, r.top + kEdge + 1, ButtonRect(h).left - 1, r.bottom - kEdge - 1};
}

// The list keeps its box's handle in window slot 0, which Create writes once the window exists.
// Messages that come before that, or after the box has gone, get null.
ComboState* ComboOfList(WindowHandle list, WindowHandle* combo) {
  *combo = WindowFromParam(uintptr_t(GetWindowLongPtrW(list, 0)));
  return IsWindow(*combo) ? StateOf<ComboState>(*combo) : nullptr;
}

// ---- The list's geometry ----

int32_t ListRowsWidth(const ComboState& s) {
  Rect r;
  GetClientRect(s.list, &r);
  // The bar lies over the list's client area, so its width comes off only while it shows.
  return int32_t(r.Width()) - (IsWindowVisible(s.bar) ? GetSystemMetrics(kSmCxVScroll) : 0);
}

// Counts whole rows, and at least 1 so that paging and scrolling always have a step.
int32_t VisibleRows(const ComboState& s) {
  Rect r;
  GetClientRect(s.list, &r);
  return std::max(1, int32_t(r.Height()) / s.rowHeight);
}

// The rows the box's height leaves for the list.
int32_t RowsAllowed(const ComboState& s) {
  // The 2 is the list's border, top and bottom. A box made 120 tall with default heights has (120
  // - 21 - 2) / 13 = 7 rows; one made too small still gets 1.
  return std::max(1, (s.dropHeight - FieldHeight(s) - 2) / s.rowHeight);
}

void SyncBar(const ComboState& s) {
  ScrollInfo si;
  si.mask = kSifRange | kSifPage | kSifPos;
  // The range includes both ends, so its maximum is the last index and not the count; an empty
  // list gets 0.
  si.max = std::max(0, Count(s) - 1);
  si.page = uint32_t(VisibleRows(s));
  si.pos = s.top;
  SetScrollInfo(s.bar, kSbCtl, si, true);
}

void SetTop(ComboState& s, int32_t top) {
  // The last page stays full: 20 items with 7 rows visible stop at top 13. Callers can therefore
  // pass values beyond either end.
  top = std::clamp(top, 0, std::max(0, Count(s) - VisibleRows(s)));
  if (top == s.top) return;
  s.top = top;
  SyncBar(s);
  InvalidateRect(s.list, nullptr, false);
}

// Scrolls no further than needed: with 7 rows and top 0, selecting row 9 gives top 9 - 7 + 1 = 3
// and shows it as the last row.
void Reveal(ComboState& s) {
  if (s.selected < 0) return;
  const int32_t rows = VisibleRows(s);
  if (s.selected < s.top) SetTop(s, s.selected);
  if (s.selected >= s.top + rows) SetTop(s, s.selected - rows + 1);
}

// The width a list of the box's own texts needs to show its longest item
// whole, its border and scroll bar included; 0 for items the owner draws.
int32_t WidestRowWidth(WindowHandle h, const ComboState& s, bool bar) {
  if (OwnerDrawn(h) || s.items.empty()) return 0;
  const DcHandle dc = GetDC(s.list);
  if (!dc) return 0;
  const FontHandle old = SelectObject(dc, WidgetFont());
  int32_t widest = 0;
  for (const ComboItem& item : s.items) {
    Size size;
    if (GetTextExtentPoint32(dc, item.text, &size)) widest = std::max(widest, size.cx);
  }
  SelectObject(dc, old);
  ReleaseDC(s.list, dc);
  // DrawRowText's margins, the border and a little air before the edge.
  return widest + 2 + 1 + 2 + 4 + (bar ? GetSystemMetrics(kSmCxVScroll) : 0);
}

// The list's place as it would drop now: under the box, or above it when
// the monitor has no room below and room above; as wide as its longest
// item within the monitor's work area.
Rect DroppedRect(WindowHandle h, const ComboState& s) {
  Rect box;
  GetWindowRect(h, &box);
  // An empty box still drops one blank row. Ten items where 7 rows are allowed make a list 7 * 13
  // + 2 = 93 high.
  const int32_t rows = std::clamp(Count(s), 1, RowsAllowed(s));
  const int32_t height = rows * s.rowHeight + 2;
  MonitorInfo mi;
  GetMonitorInfoW(MonitorFromRect(box, kMonitorDefaultToNearest), &mi);
  const int32_t room = std::max<int32_t>(1, int32_t(mi.work.Width()));
  const int32_t wanted = std::max(
      {int32_t(box.Width()), s.droppedWidth, WidestRowWidth(h, s, Count(s) > RowsAllowed(s))});
  // The work area limits only the growth: a box wider than the monitor keeps its width, so the
  // list is never narrower than its box.
  const int32_t width = std::max(int32_t(box.Width()), std::min(wanted, room));
  // In a work area from 0 to 1000, a 200-wide list for an 80-wide box at 900 would end at 1100, so
  // it starts at 800 instead. The shift stops at the work area's left side, or at the box if that
  // lies further left.
  int32_t x = box.left;
  // A list that grew past the work area's right edge moves left, no
  // further than the box.
  if (width > box.Width() && x + width > mi.work.right)
    x = std::max<int32_t>(mi.work.right - width, std::min<int32_t>(mi.work.left, box.left));
  int32_t y = box.bottom;
  // Goes above only if the whole list fits there. With room on neither side it stays below and
  // runs past the work area.
  if (y + height > mi.work.bottom && box.top - height >= mi.work.top) y = box.top - height;
  return Rect{x, y, x + width, y + height};
}

void PlaceList(WindowHandle h, ComboState& s) {
  const Rect r = DroppedRect(h, s);
  // The list is sized before anything else, because the bar's place and the visible row count are
  // read from its new client area.
  SetWindowPos(s.list, kHwndTopmost, r.left, r.top, int32_t(r.Width()), int32_t(r.Height()),
               kSwpNoActivate);
  Rect client;
  GetClientRect(s.list, &client);
  const bool bar = Count(s) > RowsAllowed(s);
  const int32_t bw = GetSystemMetrics(kSmCxVScroll);
  MoveWindow(s.bar, int32_t(client.Width()) - bw, 0, bw, int32_t(client.Height()), false);
  ShowWindow(s.bar, bar ? kSwShowNA : kSwHide);
  // The old top may be out of range after items were removed or the size changed. SyncBar is
  // called below in any case, since SetTop skips it when top does not move.
  s.top = std::clamp(s.top, 0, std::max(0, Count(s) - VisibleRows(s)));
  Reveal(s);
  SyncBar(s);
  InvalidateRect(s.list, nullptr, false);
}

// ---- Notifications and state changes ----

void Invalidate(WindowHandle h, const ComboState& s) {
  InvalidateRect(h, nullptr, false);
  if (s.dropped) InvalidateRect(s.list, nullptr, false);
}

// The editable form's field shows the item chosen, all of it selected;
// the box's own writing is no edit of the user's.
void ShowInField(ComboState& s) {
  if (!s.edit) return;
  // Without a valid selection the field is emptied.
  const std::u16string text =
      s.selected >= 0 && s.selected < Count(s) ? s.items[size_t(s.selected)].text : u"";
  // Writing the text makes the field send its change notice during the call; FieldNotice drops it
  // while this is set, so the parent hears only of other edits.
  s.settingText = true;
  SetWindowTextW(s.edit, text);
  s.settingText = false;
  SendMessageW(s.edit, kEmSetSel, 0, -1);
}

void Drop(WindowHandle h, ComboState& s, bool byPress) {
  if (s.dropped || !IsWindowEnabled(h)) return;
  // Sent before the list is placed, so the parent can fill the box at this moment. It may also
  // destroy the box or open the list itself, which the next test catches.
  NotifyParent(h, kCbnDropDown);
  if (!IsWindow(h) || s.dropped) return;
  PlaceList(h, s);
  // The owner may still move the list here.
  const DcHandle dc = GetDC(s.list);
  SendMessageW(h, kWmCtlColorListBox, WParam(HandleToParam(dc)), HandleToParam(s.list));
  ReleaseDC(s.list, dc);
  if (!IsWindow(h)) return;
  s.dropped = true;
  s.pressedOnCombo = byPress;
  s.draggedIntoList = false;
  s.pressedInList = false;
  // Shows the list without moving or sizing it, which would undo a move the owner has just made.
  SetWindowPos(s.list, kHwndTopmost, 0, 0, 0, 0,
               kSwpNoMove | kSwpNoSize | kSwpNoActivate | kSwpShowWindow);
  // With the mouse captured, a press outside the list also reaches ListPress, which can then close
  // it.
  SetCapture(s.list);
  InvalidateRect(h, nullptr, false);
}

// Ends a drop; the highlighted item stays selected either way.
void CloseUp(WindowHandle h, ComboState& s, bool accept) {
  if (!s.dropped || s.closing) return;
  // The parent's handler and the loss of capture can both lead back here; this turns the second
  // call away.
  s.closing = true;
  // The drop still counts as open here, so a parent that asks for the dropped state is answered 1.
  NotifyParent(h, accept ? kCbnSelEndOk : kCbnSelEndCancel);
  if (!IsWindow(h)) return;
  s.dropped = false;
  s.pressedOnCombo = s.pressedInList = s.draggedIntoList = false;
  ShowWindow(s.list, kSwHide);
  // The bar holds the mouse during a press on it, so either window may be the one to release. With
  // dropped already false, the list's capture handler does not close again.
  if (GetCapture() == s.list || GetCapture() == s.bar) ReleaseCapture();
  s.closing = false;
  InvalidateRect(h, nullptr, false);
  // Comes last, when the state is settled, because the parent may open the list again or destroy
  // the box in reply.
  NotifyParent(h, kCbnCloseUp);
}

// A move of the highlight in the dropped list.
void Highlight(WindowHandle h, ComboState& s, int32_t index) {
  // Must come before the clamp, whose upper bound would be -1 for an empty list, below its lower
  // bound.
  if (Count(s) == 0) return;
  index = std::clamp(index, 0, Count(s) - 1);
  // Moving the mouse within one row, or pressing a key at the end of the list, ends here and tells
  // the parent nothing.
  if (index == s.selected) return;
  s.selected = index;
  Reveal(s);
  ShowInField(s);
  Invalidate(h, s);
  NotifyParent(h, kCbnSelChange);
}

// A choice made on the closed box.
void Choose(WindowHandle h, ComboState& s, int32_t index) {
  if (Count(s) == 0) return;
  index = std::clamp(index, 0, Count(s) - 1);
  if (index == s.selected) return;
  s.selected = index;
  ShowInField(s);
  InvalidateRect(h, nullptr, false);
  NotifyParent(h, kCbnSelChange);
  // On a closed box no later close will confirm the choice, so the acceptance follows the change
  // at once.
  if (IsWindow(h)) NotifyParent(h, kCbnSelEndOk);
}

void MoveSelection(WindowHandle h, ComboState& s, int32_t index) {
  if (s.dropped)
    Highlight(h, s, index);
  else
    Choose(h, s, index);
}

// Compares both sides through Folded. The length is tested first because the comparison reads as
// many characters of the text as the prefix has.
bool StartsWith(const std::u16string& text, std::u16string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char16_t a, char16_t b) { return Folded(a) == Folded(b); });
}

// The first item after `after` (wrapping; -1: from the start) whose text
// starts with, or is, the text; CB_ERR when none.
LResult Find(const ComboState& s, int32_t after, const char16_t* text, bool exact) {
  if (!text) return kCbErr;
  const std::u16string_view want(text);
  const int32_t n = Count(s);
  const int32_t from = after < 0 || after >= n ? -1 : after;
  // With 5 items and a start at 3 this visits 4, 0, 1, 2 and then 3, so the starting item is tried
  // last. From -1 the first index is (-1 + 1 + 5) % 5 = 0.
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t i = (from + k + n) % n;
    const std::u16string& t = s.items[size_t(i)].text;
    // An empty text matches the first item tried; with exact it matches only an item that is empty
    // too.
    if (StartsWith(t, want) && (!exact || t.size() == want.size())) return i;
  }
  return kCbErr;
}

// ---- Keys and the mouse ----

bool HandleNavigation(WindowHandle h, ComboState& s, uint8_t vk) {
  // A page is one row less than the view, so one row stays in sight: 7 rows move by 6. A closed
  // box uses the rows its list is allowed.
  const int32_t page = std::max(1, (s.dropped ? VisibleRows(s) : RowsAllowed(s)) - 1);
  // This is -1 for an empty box; Highlight and Choose return before they use it.
  const int32_t last = Count(s) - 1;
  const int32_t sel = s.selected;
  switch (vk) {
    case kVkUp:
    case kVkLeft:
      MoveSelection(h, s, std::max(0, sel - 1));
      return true;
    case kVkDown:
    case kVkRight:
      // From no selection (-1) this picks row 0. Moves past the last item are clamped by Highlight
      // or Choose.
      MoveSelection(h, s, sel + 1);
      return true;
    case kVkHome:
      MoveSelection(h, s, 0);
      return true;
    case kVkEnd:
      MoveSelection(h, s, last);
      return true;
    case kVkPrior:
      MoveSelection(h, s, std::max(0, sel - page));
      return true;
    case kVkNext:
      // No selection counts as row 0 here, so with a page of 6 the first press goes to row 6 and
      // not 5.
      MoveSelection(h, s, std::max(0, sel) + page);
      return true;
    default:
      return false;
  }
}

LResult KeyDown(WindowHandle h, ComboState& s, uint32_t message, WParam wParam, LParam lParam) {
  const auto vk = uint8_t(wParam);
  if (vk == kVkF4) {
    // With the extended interface F4 does nothing, and a plain Down opens the list instead.
    if (s.extendedUI) return 0;
    if (s.dropped)
      CloseUp(h, s, true);
    else
      Drop(h, s, false);
    return 0;
  }
  // Enter and Escape are used only while the list is down; on a closed box they go on to the
  // default procedure.
  if (s.dropped && vk == kVkReturn) {
    CloseUp(h, s, true);
    return 0;
  }
  if (s.dropped && vk == kVkEscape) {
    CloseUp(h, s, false);
    return 0;
  }
  // Has to come before HandleNavigation, which would take Down as a move of the selection.
  if (!s.dropped && s.extendedUI && vk == kVkDown) {
    Drop(h, s, false);
    return 0;
  }
  if (HandleNavigation(h, s, vk)) return 0;
  return DefWindowProcW(h, message, wParam, lParam);
}

void Press(WindowHandle h, ComboState& s, LParam lParam) {
  SetFocus(s.edit ? s.edit : h);
  // Moving the focus notifies the parent, which may destroy or disable the box in reply.
  if (!IsWindow(h) || !IsWindowEnabled(h)) return;
  // The editable form drops its list from the button only.
  if (s.edit && !ButtonRect(h).Contains(XFromLParam(lParam), YFromLParam(lParam))) return;
  Drop(h, s, true);
}

void Wheel(WindowHandle h, ComboState& s, WParam wParam) {
  s.wheel += WheelDelta(wParam);
  // A step is one full notch, 120 units. Three moves of 50 add up to 150, which gives one step and
  // leaves 30; division toward zero makes this work the same in both directions. An open list
  // scrolls three rows a step and keeps its selection, while a closed box changes its selection by
  // one item.
  const int32_t steps = s.wheel / kWheelDelta;
  s.wheel -= steps * kWheelDelta;
  if (!steps) return;
  if (s.dropped)
    SetTop(s, s.top - steps * 3);
  else if (Count(s) > 0)
    Choose(h, s, std::max(0, s.selected - steps));
}

// ---- Drawing ----

void SendDrawItem(WindowHandle h, const ComboState& s, DcHandle dc, int32_t index, const Rect& rc,
                  uint32_t state) {
  const WindowHandle parent = GetParent(h);
  if (!parent) return;
  DrawItemStruct dis;
  dis.ctlType = kOdtComboBox;
  dis.ctlId = uint32_t(GetWindowLongPtrW(h, kGwlpId));
  dis.itemId = index;
  dis.itemAction = kOdaDrawEntire;
  dis.itemState = state | (IsWindowEnabled(h) ? 0 : kOdsDisabled);
  dis.hwndItem = h;
  dis.hDC = dc;
  dis.rcItem = rc;
  // The field of a box without a selection is drawn as item -1, so the index is tested before the
  // lookup.
  dis.itemData = index >= 0 && index < Count(s) ? s.items[size_t(index)].data : 0;
  // The structure lives on this stack frame, so it has to be sent and not posted: the parent
  // finishes with it before the call returns.
  SendMessageW(parent, kWmDrawItem, WParam(dis.ctlId), reinterpret_cast<LParam>(&dis));
}

void DrawRowText(DcHandle dc, const Rect& rc, const std::u16string& text, bool selected,
                 bool enabled) {
  FillRect(dc, rc, GetSysColorBrush(selected ? kColorHighlight : kColorWindow));
  SetBkMode(dc, BackgroundMode::kTransparent);
  // Disabled wins over selected for the text colour, though the background still follows the
  // selection.
  SetTextColor(dc, GetSysColor(!enabled   ? kColorGrayText
                               : selected ? kColorHighlightText
                                          : kColorWindowText));
  // WidestRowWidth adds these margins of 2 and 1 to its measure, so the two must change together.
  Rect t{rc.left + 2, rc.top, rc.right - 1, rc.bottom};
  // An ampersand in an item is shown as it stands, not taken as an accelerator mark, and text too
  // long for the row ends in an ellipsis.
  DrawText(dc, text, &t, kDtSingleLine | kDtVCenter | kDtNoPrefix | kDtEndEllipsis);
}

void PaintCombo(WindowHandle h, const ComboState& s) {
  PaintStruct ps;
  const DcHandle dc = BeginPaint(h, &ps);
  if (!dc) return;
  const bool enabled = IsWindowEnabled(h);
  const Rect r = ComboClientOf(h);
  FillRect(dc, r, GetSysColorBrush(enabled ? kColorWindow : kColorBtnFace));
  DrawSunkenEdge(dc, r);
  Rect button = ButtonRect(h);
  DrawFrameControl(dc, &button, kDfcScroll,
                   kDfcsScrollComboBox | (s.dropped ? kDfcsPushed | kDfcsFlat : 0) |
                       (enabled ? 0 : kDfcsInactive));
  const Rect item = ItemRect(h);
  const bool lit = s.focused && enabled;
  const FontHandle old = SelectObject(dc, WidgetFont());
  if (s.edit) {
    // The field is the edit child's.
  } else if (OwnerDrawn(h)) {
    // kOdsComboBoxEdit lets the parent tell the field from a row of the list, as both come through
    // the same message.
    SendDrawItem(h, s, dc, s.selected, item,
                 kOdsComboBoxEdit | (lit ? kOdsSelected | kOdsFocus : 0));
  } else {
    const std::u16string text =
        s.selected >= 0 && s.selected < Count(s) ? s.items[size_t(s.selected)].text : u"";
    DrawRowText(dc, item, text, lit, enabled);
    if (lit && ShowsFocus(h)) DrawFocusRect(dc, item);
  }
  SelectObject(dc, old);
  EndPaint(h, ps);
}

void PaintList(WindowHandle list, WindowHandle h, const ComboState& s) {
  PaintStruct ps;
  const DcHandle dc = BeginPaint(list, &ps);
  if (!dc) return;
  Rect r;
  GetClientRect(list, &r);
  const int32_t width = ListRowsWidth(s);
  // The list answers the erase message without painting, so this fill is what clears the space
  // below the last item.
  FillRect(dc, Rect{0, 0, width, int32_t(r.Height())}, GetSysColorBrush(kColorWindow));
  const FontHandle old = SelectObject(dc, WidgetFont());
  // Rounds up so that a partly visible last row is painted too: a height of 95 gives (95 + 12) /
  // 13 = 8, where VisibleRows counts 7.
  const int32_t shown = (int32_t(r.Height()) + s.rowHeight - 1) / s.rowHeight;
  for (int32_t i = s.top; i < Count(s) && i < s.top + shown; ++i) {
    const int32_t y = (i - s.top) * s.rowHeight;
    const Rect row{0, y, width, y + s.rowHeight};
    const bool sel = i == s.selected;
    if (OwnerDrawn(h))
      SendDrawItem(h, s, dc, i, row, sel ? kOdsSelected | kOdsFocus : 0);
    else
      DrawRowText(dc, row, s.items[size_t(i)].text, sel, true);
  }
  SelectObject(dc, old);
  EndPaint(list, ps);
}

// ---- The list's procedure ----

int32_t RowAt(const ComboState& s, Point client) {
  Rect r;
  GetClientRect(s.list, &r);
  // The captured mouse also reports points outside the list. The bar's strip counts as outside,
  // and so, below, does blank space after the last item.
  if (client.x < 0 || client.x >= ListRowsWidth(s) || client.y < 0 || client.y >= r.Height())
    return -1;
  const int32_t i = s.top + client.y / s.rowHeight;
  return i < Count(s) ? i : -1;
}

void ListScroll(ComboState& s, WParam wParam) {
  const int32_t rows = VisibleRows(s);
  ScrollInfo si;
  si.mask = kSifTrackPos;
  switch (LoWord(wParam)) {
    case kSbLineUp:
      SetTop(s, s.top - 1);
      break;
    case kSbLineDown:
      SetTop(s, s.top + 1);
      break;
    case kSbPageUp:
      SetTop(s, s.top - rows);
      break;
    case kSbPageDown:
      SetTop(s, s.top + rows);
      break;
    case kSbThumbTrack:
    case kSbThumbPosition:
      // Asks the bar for the thumb's position, because the message itself has only 16 bits for it.
      GetScrollInfo(s.bar, kSbCtl, &si);
      SetTop(s, si.trackPos);
      break;
    case kSbTop:
      SetTop(s, 0);
      break;
    case kSbBottom:
      // Past the end on purpose; SetTop brings it back to the last full page.
      SetTop(s, Count(s));
      break;
    case kSbEndScroll:
      // The bar had the pointer for its press; the list takes it back.
      if (s.dropped) SetCapture(s.list);
      break;
    default:
      break;
  }
}

void ListPress(WindowHandle list, WindowHandle h, ComboState& s, WParam wParam, LParam lParam) {
  const Point client{XFromLParam(lParam), YFromLParam(lParam)};
  const int32_t row = RowAt(s, client);
  if (row >= 0) {
    // Set before Highlight, which notifies the parent and comes last here.
    s.pressedInList = true;
    Highlight(h, s, row);
    return;
  }
  // The list holds the mouse, so a press over its bar arrives here and is passed on by hand in the
  // bar's own coordinates.
  Point screen = client;
  ClientToScreen(list, &screen);
  Rect bar;
  if (IsWindowVisible(s.bar) && GetWindowRect(s.bar, &bar) && bar.Contains(screen.x, screen.y)) {
    Point at = screen;
    ScreenToClient(s.bar, &at);
    SendMessageW(s.bar, kWmLButtonDown, wParam, PointToLParam(at));
    return;
  }
  Rect box;
  GetWindowRect(h, &box);
  // A click on the box itself takes the highlight; anywhere else cancels,
  // and the click (its release too) goes no further.
  const bool onBox = box.Contains(screen.x, screen.y);
  CloseUp(h, s, onBox);
  // CloseUp has just released the mouse. If the button is still down its release is yet to come,
  // so the list takes the mouse once more to swallow it; if it is already up there is nothing to
  // wait for.
  if (!onBox && IsWindow(list) && GetAsyncKeyState(kVkLButton) < 0) {
    s.swallowUp = true;
    SetCapture(list);
  }
}

LResult ListProc(WindowHandle list, uint32_t message, WParam wParam, LParam lParam) {
  WindowHandle h;
  ComboState* s = ComboOfList(list, &h);
  if (!s) return DefWindowProcW(list, message, wParam, lParam);
  switch (message) {
    case kWmPaint:
      PaintList(list, h, *s);
      return 0;
    case kWmEraseBkgnd:
      return 1;
    case kWmMouseActivate:
      // A click in the list must not take activation away from the window the box is in.
      return kMaNoActivate;
    case kWmMouseMove: {
      const int32_t row = RowAt(*s, Point{XFromLParam(lParam), YFromLParam(lParam)});
      if (row < 0 || !s->dropped) return 0;
      if (s->pressedOnCombo) s->draggedIntoList = true;
      Highlight(h, *s, row);
      return 0;
    }
    case kWmLButtonDown:
    case kWmLButtonDblClk:
      if (s->dropped) ListPress(list, h, *s, wParam, lParam);
      return 0;
    case kWmLButtonUp: {
      if (!s->dropped) {
        // This is the release of the press that cancelled the drop; it ends here and the mouse is
        // given back.
        if (s->swallowUp && GetCapture() == list) ReleaseCapture();
        s->swallowUp = false;
        return 0;
      }
      const int32_t row = RowAt(*s, Point{XFromLParam(lParam), YFromLParam(lParam)});
      // Accepts either a press and release on rows, or one drag from the box into the list. The
      // release of a click that merely opened the list is neither, so the list stays open.
      const bool take = row >= 0 && (s->pressedInList || (s->pressedOnCombo && s->draggedIntoList));
      s->pressedOnCombo = s->pressedInList = false;
      if (take) CloseUp(h, *s, true);
      return 0;
    }
    case kWmVScroll:
      ListScroll(*s, wParam);
      return 0;
    case kWmCaptureChanged:
      s->swallowUp = false;
      // Losing the mouse cancels the drop, except to the list's own bar, which needs it for a
      // press, or when CloseUp is giving it up itself.
      if (s->dropped && !s->closing && WindowFromParam(uintptr_t(lParam)) != s->bar)
        CloseUp(h, *s, false);
      return 0;
    case kWmCancelMode:
      CloseUp(h, *s, false);
      return 0;
    case kLbGetTopIndex:
      return s->top;
    case kLbGetItemHeight:
      return s->rowHeight;
    default:
      return DefWindowProcW(list, message, wParam, lParam);
  }
}

// ---- Items ----

LResult Insert(WindowHandle h, ComboState& s, int32_t at, LParam lParam) {
  // An index of -1 appends, and the count itself is a valid place too, just after the last item.
  if (at < -1 || at > Count(s)) return kCbErr;
  if (at < 0) at = Count(s);
  ComboItem item;
  try {
    if (HasStrings(h)) {
      if (const auto* text = reinterpret_cast<const char16_t*>(lParam)) item.text = text;
    } else {
      item.data = lParam;
    }
    s.items.insert(s.items.begin() + at, std::move(item));
  } catch (const std::bad_alloc&) {
    // Lack of memory becomes an error code instead of an exception leaving the window procedure.
    // The selection has not been touched yet.
    return kCbErrSpace;
  }
  // An item put at or before the selected one pushes it down: with 2 selected, inserting at 2
  // makes it 3, still the same item. No selection stays -1.
  if (s.selected >= at) ++s.selected;
  if (s.dropped) PlaceList(h, s);
  return at;
}

// Sends no kCbnSelChange, unlike Highlight and Choose. An index out of range clears the selection
// and answers kCbErr, so clearing with -1 answers that as well.
LResult SetCurSel(WindowHandle h, ComboState& s, int32_t index) {
  const bool valid = index >= 0 && index < Count(s);
  s.selected = valid ? index : -1;
  if (s.dropped) Reveal(s);
  ShowInField(s);
  Invalidate(h, s);
  return valid ? index : kCbErr;
}

// Asks the parent twice, as item -1 for the field and item 0 for the rows. The present heights are
// filled in first, so a parent that does not answer keeps them. Answers are held to 1 to 255; a
// row height of 0 would make VisibleRows divide by zero.
void MeasureItems(WindowHandle h, ComboState& s) {
  const WindowHandle parent = GetParent(h);
  if (!OwnerDrawn(h) || !parent) return;
  for (int32_t item : {-1, 0}) {
    MeasureItemStruct mis;
    mis.ctlType = kOdtComboBox;
    mis.ctlId = uint32_t(GetWindowLongPtrW(h, kGwlpId));
    mis.itemId = item;
    mis.itemHeight = uint32_t(item < 0 ? s.fieldItemHeight : s.rowHeight);
    SendMessageW(parent, kWmMeasureItem, WParam(mis.ctlId), reinterpret_cast<LParam>(&mis));
    const int32_t height = std::clamp<int32_t>(int32_t(mis.itemHeight), 1, 255);
    (item < 0 ? s.fieldItemHeight : s.rowHeight) = height;
  }
}

// The editable form's field, subclassed: the keys that work the list
// reach the box.
LResult EditProc(WindowHandle edit, uint32_t message, WParam wParam, LParam lParam) {
  const WindowHandle h = GetParent(edit);
  ComboState* s = IsWindow(h) ? StateOf<ComboState>(h) : nullptr;
  // Until Create has stored the field's earlier procedure there is nothing to pass messages on to,
  // so the default one answers.
  if (!s || !s->editProc) return DefWindowProcW(edit, message, wParam, lParam);
  const intptr_t old = s->editProc;
  switch (message) {
    case kWmKeyDown: {
      const auto vk = uint8_t(wParam);
      // Left, Right, Home and End are not in this set: the field needs them for its caret. Enter
      // and Escape go to the box only while the list is down.
      const bool list = vk == kVkF4 || vk == kVkUp || vk == kVkDown || vk == kVkPrior ||
                        vk == kVkNext || (s->dropped && (vk == kVkReturn || vk == kVkEscape));
      if (list) return KeyDown(h, *s, message, wParam, lParam);
      break;
    }
    case kWmSysKeyDown:
      // Alt with Up or Down opens or closes the list in the box's own handler.
      if (wParam == kVkDown || wParam == kVkUp) return SendMessageW(h, message, wParam, lParam);
      break;
    case kWmChar:
      if (s->dropped && (wParam == u'\r' || wParam == 0x1B)) return 0;
      break;
    case kWmGetDlgCode:
      // While the list is down the field asks for all keys, so that a dialog does not take Enter
      // and Escape for its own buttons.
      return CallWindowProcW(old, edit, message, wParam, lParam) |
             (s->dropped ? kDlgcWantAllKeys : 0);
    case kWmMouseWheel:
      Wheel(h, *s, wParam);
      return 0;
    default:
      break;
  }
  return CallWindowProcW(old, edit, message, wParam, lParam);
}

// What the editable form's field tells the box.
void FieldNotice(WindowHandle h, ComboState& s, uint16_t code) {
  switch (code) {
    case kEnChange:
      if (s.settingText) return;
      NotifyParent(h, kCbnEditUpdate);
      if (IsWindow(h)) NotifyParent(h, kCbnEditChange);
      return;
    case kEnSetFocus:
      s.focused = true;
      InvalidateRect(h, nullptr, false);
      NotifyParent(h, kCbnSetFocus);
      return;
    case kEnKillFocus:
      // The box hands the focus straight back to its field, so going there is no loss to report.
      if (GetFocus() == h) return;
      s.focused = false;
      CloseUp(h, s, false);
      if (!IsWindow(h)) return;
      InvalidateRect(h, nullptr, false);
      NotifyParent(h, kCbnKillFocus);
      return;
    default:
      return;
  }
}

bool Create(WindowHandle h, ComboState& s, const CreateStruct* cs) {
  s.dropHeight = cs ? cs->cy : 0;
  // Comes before any sizing, because FieldHeight depends on the height an owner may give here.
  MeasureItems(h, s);
  // A popup, not a child, so that it can reach beyond the box and its parent. It starts hidden at
  // 1 by 1, and PlaceList sizes it at each drop.
  s.list = CreateWindowExW(kWsExTopmost | kWsExToolWindow | kWsExNoActivate, kListClass, u"",
                           kWsPopup | kWsBorder, 0, 0, 1, 1, h, 0, nullptr, nullptr);
  if (!s.list) return false;
  // From here on ListProc can find the box's state.
  SetWindowLongPtrW(s.list, 0, HandleToParam(h));
  s.bar = CreateWindowExW(0, kScrollBarClass, u"", kWsChild | kSbsVert, 0, 0, 1, 1, s.list, 0,
                          nullptr, nullptr);
  if (!s.bar) return false;
  Rect r;
  GetWindowRect(h, &r);
  // The window shrinks to its field. The position handler sees exactly FieldHeight and so leaves
  // dropHeight, saved above, as it was.
  SetWindowPos(h, WindowHandle{}, 0, 0, int32_t(r.Width()), FieldHeight(s),
               kSwpNoMove | kSwpNoZOrder | kSwpNoActivate);
  if (!Editable(h)) return true;
  const Rect item = ItemRect(h);
  s.edit = CreateWindowExW(
      0, kEditClass, u"",
      kWsChild | kWsVisible | ((StyleOf(h) & kCbsAutoHScroll) ? kEsAutoHScroll : 0), item.left,
      item.top, int32_t(item.Width()), int32_t(item.Height()), h, kEditId, nullptr, nullptr);
  if (!s.edit) return false;
  s.editProc = SetWindowLongPtrW(s.edit, kGwlpWndProc, ProcToLong(EditProc));
  return true;
}

LResult Handle(WindowHandle h, ComboState& s, uint32_t message, WParam wParam, LParam lParam) {
  // Worked out for every message, but it has a meaning only for those that carry an item index in
  // wParam.
  const auto index = int32_t(intptr_t(wParam));
  const bool valid = index >= 0 && index < Count(s);
  switch (message) {
    case kWmNcCalcSize:
      return 0;  // the box draws its own edge: the client is the window
    case kWmNcHitTest:
      return kHtClient;  // whatever border or bar its style names
    case kWmCreate:
      // An answer of -1 makes the creation of the window fail.
      return Create(h, s, reinterpret_cast<const CreateStruct*>(lParam)) ? 0 : -1;
    case kWmDestroy:
      if (IsWindow(s.list)) DestroyWindow(s.list);
      // The bar is a child of the list and goes with it, so both handles are cleared together.
      s.list = s.bar = WindowHandle{};
      s.dropped = false;
      return 0;
    case kWmWindowPosChanging: {
      // A new height is the height of field and list; the window stays
      // the field's.
      auto* pos = reinterpret_cast<WindowPos*>(lParam);
      // A resize to 150 with a 21-pixel field stores 150 for the list's room and gives the window
      // 21. A height equal to the field's is not taken as a new total.
      if (pos && !(pos->flags & kSwpNoSize) && pos->cy != FieldHeight(s)) {
        s.dropHeight = pos->cy;
        pos->cy = FieldHeight(s);
      }
      return DefWindowProcW(h, message, wParam, lParam);
    }
    case kWmPaint:
      PaintCombo(h, s);
      return 0;
    case kWmGetDlgCode:
      // Arrows and characters are asked for so that a dialog does not use them to move between
      // controls; the rest only while the list is down.
      return kDlgcWantArrows | kDlgcWantChars | (s.dropped ? kDlgcWantAllKeys : 0);
    case kWmSetFocus:
      // An editable box does not keep the focus itself. The field's own notice then sets focused
      // and tells the parent.
      if (s.edit) {
        SetFocus(s.edit);
        SendMessageW(s.edit, kEmSetSel, 0, -1);
        return 0;
      }
      s.focused = true;
      InvalidateRect(h, nullptr, false);
      NotifyParent(h, kCbnSetFocus);
      return 0;
    case kWmKillFocus:
      if (s.edit) return 0;  // the field's own notice tells
      s.focused = false;
      CloseUp(h, s, false);
      if (!IsWindow(h)) return 0;
      InvalidateRect(h, nullptr, false);
      NotifyParent(h, kCbnKillFocus);
      return 0;
    case kWmEnable:
      if (!wParam) CloseUp(h, s, false);
      if (s.edit) EnableWindow(s.edit, wParam != 0);
      return DefaultAndRedraw(h, message, wParam, lParam);
    case kWmUpdateUIState:
      return DefaultAndRedraw(h, message, wParam, lParam);
    case kWmSize:
      if (s.edit) {
        const Rect item = ItemRect(h);
        MoveWindow(s.edit, item.left, item.top, int32_t(item.Width()), int32_t(item.Height()),
                   true);
      }
      InvalidateRect(h, nullptr, false);
      return 0;
    case kWmCommand:
      if (s.edit && WindowFromParam(uintptr_t(lParam)) == s.edit) FieldNotice(h, s, HiWord(wParam));
      return 0;
    case kWmSetText:
    case kWmGetText:
    case kWmGetTextLength:
    case kWmSetFont:
      // In the editable form the field holds the text, so requests for text and font are answered
      // there.
      if (s.edit) return SendMessageW(s.edit, message, wParam, lParam);
      return DefWindowProcW(h, message, wParam, lParam);
    case kWmLButtonDown:
    case kWmLButtonDblClk:
      Press(h, s, lParam);
      return 0;
    case kWmMouseWheel:
      Wheel(h, s, wParam);
      return 0;
    case kWmKeyDown:
      return KeyDown(h, s, message, wParam, lParam);
    case kWmSysKeyDown:
      if (wParam == kVkDown || wParam == kVkUp) {
        if (s.dropped)
          CloseUp(h, s, true);
        else
          Drop(h, s, false);
        return 0;
      }
      return DefWindowProcW(h, message, wParam, lParam);
    case kWmChar: {
      // Space and control characters start no search.
      if (wParam <= 0x20 || Count(s) == 0) return 0;
      const char16_t letter[] = {char16_t(wParam), 0};
      // Starting after the selection lets repeated presses of one letter step through the items
      // that begin with it, and round to the first again.
      const LResult at = Find(s, s.selected, letter, false);
      if (at >= 0) MoveSelection(h, s, int32_t(at));
      return 0;
    }
    case kWmCtlColorListBox: {
      const WindowHandle parent = GetParent(h);
      // Drop sends this to the box, which passes it on so that the parent can adjust the list
      // before it shows.
      return parent ? SendMessageW(parent, message, wParam, lParam) : 0;
    }
    case kCbAddString:
      return Insert(h, s, -1, lParam);
    case kCbInsertString:
      return Insert(h, s, index, lParam);
    case kCbDeleteString:
      if (!valid) return kCbErr;
      s.items.erase(s.items.begin() + index);
      // A deleted selection becomes -1, which the next test leaves alone. A selection further down
      // moves up with its item: 4 becomes 3 when 2 is deleted.
      if (s.selected == index) s.selected = -1;
      if (s.selected > index) --s.selected;
      if (s.dropped) PlaceList(h, s);
      Invalidate(h, s);
      return Count(s);
    case kCbResetContent:
      s.items.clear();
      s.selected = -1;
      s.top = 0;
      if (s.dropped) PlaceList(h, s);
      Invalidate(h, s);
      return kCbOkay;
    case kCbGetCount:
      return Count(s);
    case kCbGetCurSel:
      return s.selected;
    case kCbSetCurSel:
      return SetCurSel(h, s, index);
    case kCbGetLbText: {
      if (!valid) return kCbErr;
      const std::u16string& t = s.items[size_t(index)].text;
      if (auto* out = reinterpret_cast<char16_t*>(lParam)) {
        // The caller's buffer must hold the text and one more character for the terminator;
        // kCbGetLbTextLen answers the length without it.
        std::copy(t.begin(), t.end(), out);
        out[t.size()] = 0;
      }
      return LResult(t.size());
    }
    case kCbGetLbTextLen:
      return valid ? LResult(s.items[size_t(index)].text.size()) : kCbErr;
    case kCbFindString:
    case kCbFindStringExact:
      return Find(s, index, reinterpret_cast<const char16_t*>(lParam),
                  message == kCbFindStringExact);
    case kCbGetItemData:
      return valid ? s.items[size_t(index)].data : kCbErr;
    case kCbSetItemData:
      if (!valid) return kCbErr;
      s.items[size_t(index)].data = lParam;
      Invalidate(h, s);
      return kCbOkay;
    case kCbShowDropDown:
      if (wParam)
        Drop(h, s, false);
      else
        CloseUp(h, s, false);
      return 1;
    case kCbGetDroppedState:
      return s.dropped ? 1 : 0;
    case kCbGetDroppedControlRect:
      if (auto* out = reinterpret_cast<Rect*>(lParam)) *out = DroppedRect(h, s);
      return 1;
    case kCbSetItemHeight: {
      const auto height = int32_t(lParam);
      // Zero has to be refused, because the row height is used as a divisor.
      if (height < 1 || height > 255) return kCbErr;
      if (index == -1) {
        // Saved and put back so that the room for field and list together stays the same. With a
        // total of 120, an item height of 28 makes the field 34 and leaves (120 - 34 - 2) / 13 = 6
        // rows in place of 7.
        const int32_t total = s.dropHeight;
        s.fieldItemHeight = height;
        Rect r;
        GetWindowRect(h, &r);
        SetWindowPos(h, WindowHandle{}, 0, 0, int32_t(r.Width()), FieldHeight(s),
                     kSwpNoMove | kSwpNoZOrder | kSwpNoActivate);
        s.dropHeight = total;
      } else {
        s.rowHeight = height;
      }
      if (s.dropped) PlaceList(h, s);
      Invalidate(h, s);
      return kCbOkay;
    }
    case kCbGetItemHeight:
      return index == -1 ? s.fieldItemHeight : s.rowHeight;
    case kCbSetExtendedUI:
      s.extendedUI = wParam != 0;
      return kCbOkay;
    case kCbGetExtendedUI:
      return s.extendedUI ? 1 : 0;
    case kCbSetDroppedWidth:
      // A negative width counts as 0. The answer is never below the box's own client width.
      s.droppedWidth = std::max(0, index);
      if (s.dropped) PlaceList(h, s);
      return std::max(s.droppedWidth, int32_t(ComboClientOf(h).Width()));
    case kCbGetDroppedWidth:
      return std::max(s.droppedWidth, int32_t(ComboClientOf(h).Width()));
    case kCbGetEditSel:
      if (!s.edit) return kCbErr;  // a drop-down list has no edit field
      return SendMessageW(s.edit, kEmGetSel, wParam, lParam);
    case kCbSetEditSel: {
      if (!s.edit) return kCbErr;
      // Each half is read as a signed 16-bit number, so 0xFFFF becomes -1, which has a special
      // meaning for kEmSetSel.
      const int32_t from = int16_t(LoWord(uintptr_t(lParam)));
      const int32_t to = int16_t(HiWord(uintptr_t(lParam)));
      SendMessageW(s.edit, kEmSetSel, WParam(intptr_t(from)), LParam(to));
      return 1;
    }
    case kWmCut:
    case kWmCopy:
    case kWmPaste:
    case kWmClear:
      // The editable form's field does the clipboard work; a list has none.
      return s.edit ? SendMessageW(s.edit, message, wParam, lParam) : 0;
    case kCbLimitText:
      if (!s.edit) return kCbErr;
      SendMessageW(s.edit, kEmLimitText, wParam, 0);
      return 1;
    default:
      return DefWindowProcW(h, message, wParam, lParam);
  }
}

}  // namespace

bool RegisterComboBoxClass() {
  // Creating a box needs the list's class as well, so failing to register either one fails the
  // whole.
  return RegisterOnce(kListClass, ListProc) &&
         RegisterOnce(kComboBoxClass, StatefulProc<ComboState, Handle>, {kCsDblClks, {}, {}});
}

}  // namespace widgets_detail

bool GetComboBoxInfo(WindowHandle combo, ComboBoxInfo* info) {
  using namespace widgets_detail;
  // The class is checked before StateOf, which would otherwise read another kind of window's state
  // as a ComboState.
  if (!info || GetClassNameW(combo) != kComboBoxClass) return false;
  const ComboState* s = StateOf<ComboState>(combo);
  if (!s) return false;
  info->item = ItemRect(combo);
  info->button = ButtonRect(combo);
  info->dropped = s->dropped;
  info->combo = combo;
  info->edit = s->edit;
  info->list = s->list;
  return true;
}

}  // namespace platform
