/*
 * Draws a stand-alone scroll bar, turns mouse and keyboard input into scroll notices for the
 * parent, and offers functions that reach the bar by message. Handle receives each window message
 * together with that window's BarState. A press runs through Press, then Move and Repeat, then
 * Release, with PartAt choosing the part and Notify telling the parent. Painting and hit testing
 * both take their geometry from LayoutOf. New ranges, pages and positions go through SetInfo and
 * Normalise; a press changes only trackPos, so pos waits for the parent's answer.
 */
#include "platform/ui/widgets/scroll_bar.h"

#include <algorithm>

#include "platform/syserror.h"
#include "platform/ui/blit.h"
#include "platform/ui/def_window.h"
#include "platform/ui/frame_control.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/widgets/widget_support.h"
#include "platform/ui/window_paint.h"

namespace platform {
namespace widgets_detail {
namespace {

inline constexpr uintptr_t kRepeatTimer = 1;

enum class Part : uint8_t { kNone, kLineUp, kPageUp, kThumb, kPageDown, kLineDown };

// Normalise restores min <= max, page within the range and pos within [min, MaxPos] after each
// change. trackPos and grab have meaning only while pressed is kThumb; otherwise they hold
// leftovers from the last drag.
struct BarState {
  int32_t min = 0;
  int32_t max = 0;
  uint32_t page = 0;
  int32_t pos = 0;
  bool arrowsDisabled = false;  // SIF_DISABLENOSCROLL with nothing to scroll
  Part pressed = Part::kNone;
  bool hot = false;  // the pointer is over the pressed part
  int32_t trackPos = 0;
  int32_t grab = 0;  // the pointer's offset into the thumb
  uint8_t key = 0;   // the key scrolling now
};

bool Vertical(WindowHandle h) { return GetWindowLongPtrW(h, kGwlStyle) & kSbsVert; }

// The bar's extent along its axis, and its thickness.
struct Axis {
  int32_t length = 0;
  int32_t thickness = 0;
};
Axis AxisOf(WindowHandle h) {
  Rect r;
  GetClientRect(h, &r);
  return Vertical(h) ? Axis{int32_t(r.Height()), int32_t(r.Width())}
                     : Axis{int32_t(r.Width()), int32_t(r.Height())};
}

int32_t Along(WindowHandle h, LParam lParam) {
  return Vertical(h) ? YFromLParam(lParam) : XFromLParam(lParam);
}

// The highest position the page lets the thumb reach.
int32_t MaxPos(const BarState& s) {
  // The last page must end on max, so with max 100 and page 10 the top is 100 - 9 = 91. Pages 0
  // and 1 both give max itself. The 64-bit arithmetic keeps extreme ranges from overflowing.
  const int64_t top = int64_t(s.max) - std::max<int64_t>(int64_t(s.page) - 1, 0);
  return int32_t(std::max<int64_t>(top, s.min));
}

// True when at least two positions exist. For the range 0 to 99, page 99 still leaves positions 0
// and 1, while page 100 covers everything and leaves one.
bool CanScroll(const BarState& s) {
  return s.max > s.min && int64_t(s.page) <= int64_t(s.max) - s.min;
}

struct Layout {
  int32_t arrow = 0;       // each arrow's length
  int32_t thumbStart = 0;  // offsets along the axis
  int32_t thumbEnd = 0;    // equal to thumbStart: no thumb
};

// Takes pos apart from the state so that a drag can be laid out at trackPos. With length 200,
// thickness 16, range 0 to 99 and page 10, the arrows are 16, the trough 168 and the thumb 168 *
// 10 / 100 = 16, if the minimum is no larger. Position 45 of a travel of 90 then gives offset 45 *
// 152 / 90 = 76, so the thumb covers 92 to 108.
Layout LayoutOf(WindowHandle h, const BarState& s, int32_t pos) {
  const Axis a = AxisOf(h);
  Layout l;
  // In a bar too short for two square arrows they share the length: length 20 and thickness 16
  // give 10 each and no trough.
  l.arrow = std::max(0, std::min(a.thickness, a.length / 2));
  const int32_t trough = a.length - 2 * l.arrow;
  if (!CanScroll(s) || s.arrowsDisabled) return l;
  const int32_t minimum = GetSystemMetrics(Vertical(h) ? kSmCyVThumb : kSmCxHThumb) / 2;
  const int64_t span = int64_t(s.max) - s.min + 1;
  // Page 0 says nothing about proportion, so the thumb takes the system's size instead.
  int32_t thumb = s.page ? int32_t(int64_t(trough) * s.page / span)
                         : GetSystemMetrics(Vertical(h) ? kSmCyVThumb : kSmCxHThumb);
  thumb = std::max(thumb, minimum);
  // A thumb that does not fit is left out: both ends stay 0, which PartAt and the painting read as
  // no thumb.
  if (thumb > trough) return l;
  const int64_t travel = int64_t(MaxPos(s)) - s.min;
  const int32_t offset =
      travel > 0 ? int32_t((int64_t(pos) - s.min) * (trough - thumb) / travel) : 0;
  // The range can change during a drag while trackPos stays as it was, so the clamp is what keeps
  // the thumb inside the trough.
  l.thumbStart = l.arrow + std::clamp(offset, 0, trough - thumb);
  l.thumbEnd = l.thumbStart + thumb;
  return l;
}

int32_t ShownPos(const BarState& s) { return s.pressed == Part::kThumb ? s.trackPos : s.pos; }

// The arrows are tested before the thumb's existence, so they still answer in a bar whose thumb
// does not fit. Each part includes its first offset and excludes its end.
Part PartAt(WindowHandle h, const BarState& s, int32_t at) {
  const Axis a = AxisOf(h);
  const Layout l = LayoutOf(h, s, ShownPos(s));
  if (at < l.arrow) return Part::kLineUp;
  if (at >= a.length - l.arrow) return Part::kLineDown;
  if (l.thumbEnd == l.thumbStart) return Part::kNone;
  if (at < l.thumbStart) return Part::kPageUp;
  if (at >= l.thumbEnd) return Part::kPageDown;
  return Part::kThumb;
}

// The default stands for kLineDown: Press and Repeat deal with kNone and kThumb before they call
// this.
uint16_t CodeOf(Part p) {
  switch (p) {
    case Part::kLineUp:
      return kSbLineUp;
    case Part::kPageUp:
      return kSbPageUp;
    case Part::kPageDown:
      return kSbPageDown;
    default:
      return kSbLineDown;
  }
}

// The position travels in a signed 16-bit word; it is kept inside it
// rather than wrapped.
void Notify(WindowHandle h, uint16_t code, int32_t pos = 0) {
  // The send is synchronous, and a parent that answers with SetScrollPos re-enters Handle on the
  // same BarState. Callers therefore finish their state changes first and do not touch the state
  // afterwards.
  const WindowHandle parent = GetParent(h);
  if (!parent) return;
  const int32_t word = std::clamp(pos, -32768, 32767);
  SendMessageW(parent, Vertical(h) ? kWmVScroll : kWmHScroll, MakeWParam(code, word),
               HandleToParam(h));
}

Rect Span(WindowHandle h, int32_t from, int32_t to) {
  const Axis a = AxisOf(h);
  return Vertical(h) ? Rect{0, from, a.thickness, to} : Rect{from, 0, to, a.thickness};
}

void PaintScrollBar(WindowHandle h, const BarState& s) {
  PaintStruct ps;
  const DcHandle dc = BeginPaint(h, &ps);
  if (!dc) return;
  const Axis a = AxisOf(h);
  const bool vertical = Vertical(h);
  const bool enabled = IsWindowEnabled(h) && !s.arrowsDisabled;
  const Layout l = LayoutOf(h, s, ShownPos(s));
  const uint32_t inactive = enabled ? 0 : kDfcsInactive;
  // A held part looks pushed only while the pointer is on it, so sliding off an arrow raises it
  // without ending the press.
  auto pushed = [&](Part p) { return s.pressed == p && s.hot ? kDfcsPushed | kDfcsFlat : 0; };
  Rect up = Span(h, 0, l.arrow);
  Rect down = Span(h, a.length - l.arrow, a.length);
  DrawFrameControl(dc, &up, kDfcScroll,
                   (vertical ? kDfcsScrollUp : kDfcsScrollLeft) | inactive | pushed(Part::kLineUp));
  DrawFrameControl(
      dc, &down, kDfcScroll,
      (vertical ? kDfcsScrollDown : kDfcsScrollRight) | inactive | pushed(Part::kLineDown));
  const Rect trough = Span(h, l.arrow, a.length - l.arrow);
  FillRect(dc, trough, GetSysColorBrush(kColorScrollBar));
  // LayoutOf knows arrowsDisabled but not whether the window is enabled, so a disabled window
  // would still get a thumb without the second test.
  if (l.thumbEnd > l.thumbStart && enabled) {
    if (s.pressed == Part::kPageUp && s.hot)
      FillRect(dc, Span(h, l.arrow, l.thumbStart), GetSysColorBrush(kColor3dDkShadow));
    if (s.pressed == Part::kPageDown && s.hot)
      FillRect(dc, Span(h, l.thumbEnd, a.length - l.arrow), GetSysColorBrush(kColor3dDkShadow));
    const Rect thumb = Span(h, l.thumbStart, l.thumbEnd);
    FillRect(dc, thumb, GetSysColorBrush(kColorBtnFace));
    DrawRaisedEdge(dc, thumb);
  }
  EndPaint(h, ps);
}

// Leaves the capture and the end notice to the caller, because some callers get here after the
// capture has already gone.
void StopPress(WindowHandle h, BarState& s) {
  s.pressed = Part::kNone;
  s.hot = false;
  KillTimer(h, kRepeatTimer);
  InvalidateRect(h, nullptr, false);
}

// The inverse of LayoutOf, rounded to the nearest position. In the layout example, a pointer at 96
// with grab 4 gives offset 96 - 4 - 16 = 76, and (76 * 90 + 76) / 152 = 45.
int32_t TrackPosAt(WindowHandle h, const BarState& s, int32_t at) {
  const Axis a = AxisOf(h);
  // Only the thumb's length is used here, and that does not depend on the position, so s.min
  // serves as well as any.
  const Layout l = LayoutOf(h, s, s.min);
  const int32_t thumb = l.thumbEnd - l.thumbStart;
  const int32_t room = a.length - 2 * l.arrow - thumb;
  if (room <= 0) return s.trackPos;
  const int64_t travel = int64_t(MaxPos(s)) - s.min;
  const int64_t offset = std::clamp<int64_t>(at - s.grab - l.arrow, 0, room);
  return int32_t(s.min + (offset * travel + room / 2) / room);
}

void Press(WindowHandle h, BarState& s, LParam lParam) {
  // Focus is taken before the arrowsDisabled test, so a bar with nothing to scroll can still be
  // focused by a click.
  if (GetWindowLongPtrW(h, kGwlStyle) & kWsTabStop) SetFocus(h);
  if (s.arrowsDisabled) return;
  const int32_t at = Along(h, lParam);
  const Part part = PartAt(h, s, at);
  if (part == Part::kNone) return;
  s.pressed = part;
  s.hot = true;
  // The capture keeps moves and the button release coming here after the pointer leaves the bar.
  SetCapture(h);
  InvalidateRect(h, nullptr, false);
  if (part == Part::kThumb) {
    s.trackPos = s.pos;
    // Remembering where the thumb was gripped keeps it from jumping under the pointer: a press at
    // 96 on a thumb starting at 92 stores 4.
    s.grab = at - LayoutOf(h, s, s.pos).thumbStart;
    return;
  }
  // Started before the notice, since the parent may end the press while handling it and StopPress
  // must then find a timer to kill.
  SetTimer(h, kRepeatTimer, kScrollFirstRepeat, nullptr);
  Notify(h, CodeOf(part));
}

void Move(WindowHandle h, BarState& s, LParam lParam) {
  if (s.pressed == Part::kNone) return;
  const int32_t at = Along(h, lParam);
  if (s.pressed == Part::kThumb) {
    const int32_t pos = TrackPosAt(h, s, at);
    // Several pixels can map to one position; the parent hears only of changes.
    if (pos == s.trackPos) return;
    // Stored before the notice, so a parent that asks for kSifTrackPos while handling it gets the
    // full 32-bit value even when the message word was clamped.
    s.trackPos = pos;
    InvalidateRect(h, nullptr, false);
    Notify(h, kSbThumbTrack, pos);
    return;
  }
  // A page area holds only while the pointer is on it (the thumb moving
  // under the pointer ends it); an arrow while the pointer is on the arrow.
  const bool hot = PartAt(h, s, at) == s.pressed;
  if (hot != s.hot) {
    s.hot = hot;
    InvalidateRect(h, nullptr, false);
  }
}

void Release(WindowHandle h, BarState& s) {
  if (s.pressed == Part::kNone) return;
  const bool thumb = s.pressed == Part::kThumb;
  const int32_t pos = s.trackPos;
  // The press is cleared before the capture is released. Otherwise the kWmCaptureChanged that
  // follows would find it still active and send a second kSbEndScroll. From here the thumb is
  // drawn at pos again, so it springs back unless the parent sets the new position.
  StopPress(h, s);
  if (GetCapture() == h) ReleaseCapture();
  if (thumb) Notify(h, kSbThumbPosition, pos);
  Notify(h, kSbEndScroll);
}

void Repeat(WindowHandle h, BarState& s) {
  if (s.pressed == Part::kNone || s.pressed == Part::kThumb) {
    KillTimer(h, kRepeatTimer);
    return;
  }
  // Setting the same timer id replaces the first delay of 400 ms with the steady 50 ms.
  SetTimer(h, kRepeatTimer, kScrollRepeat, nullptr);
  if (s.pressed == Part::kPageUp || s.pressed == Part::kPageDown) {
    // The pointer may sit still while the thumb comes to it.
    Point p;
    GetCursorPos(&p);
    ScreenToClient(h, &p);
    s.hot = PartAt(h, s, Vertical(h) ? p.y : p.x) == s.pressed;
  }
  // The timer runs on while the pointer is off the part, so scrolling resumes when it comes back.
  if (s.hot) Notify(h, CodeOf(s.pressed));
}

// Arrow keys of both directions work whatever the bar's orientation. On false, code is left
// untouched and Handle passes the key on.
bool KeyCode(uint8_t vk, uint16_t* code) {
  switch (vk) {
    case kVkUp:
    case kVkLeft:
      *code = kSbLineUp;
      return true;
    case kVkDown:
    case kVkRight:
      *code = kSbLineDown;
      return true;
    case kVkPrior:
      *code = kSbPageUp;
      return true;
    case kVkNext:
      *code = kSbPageDown;
      return true;
    case kVkHome:
      *code = kSbTop;
      return true;
    case kVkEnd:
      *code = kSbBottom;
      return true;
    default:
      return false;
  }
}

// The order matters, as each step relies on the one before. Range 0 to 9 with page 50 and pos 7
// becomes page 10, then MaxPos is 9 - 9 = 0 and pos drops to 0. The page is narrowed only when it
// exceeds the span, so the cast cannot lose bits.
void Normalise(BarState& s) {
  if (s.max < s.min) s.max = s.min;
  const int64_t span = int64_t(s.max) - s.min + 1;
  if (int64_t(s.page) > span) s.page = uint32_t(span);
  s.pos = std::clamp(s.pos, s.min, MaxPos(s));
}

// Fields outside the mask keep their values, and a null info just reads the position. The result
// is the position after normalising, which may differ from the one asked for.
LResult SetInfo(WindowHandle h, BarState& s, bool redraw, const ScrollInfo* info) {
  if (!info) return s.pos;
  if (info->mask & kSifRange) {
    s.min = info->min;
    s.max = info->max;
  }
  if (info->mask & kSifPage) s.page = info->page;
  // During a drag this does not move the drawn thumb, which follows trackPos until the button is
  // released.
  if (info->mask & kSifPos) s.pos = info->pos;
  Normalise(s);
  // arrowsDisabled changes only under this flag; calls without it, such as SetScrollPos, leave it
  // as it is.
  if (info->mask & kSifDisableNoScroll) {
    const bool off = !CanScroll(s);
    if (off && s.pressed != Part::kNone) {
      StopPress(h, s);
      if (GetCapture() == h) ReleaseCapture();
    }
    // The arrows turn grey or back, so the bar is redrawn even if the caller asked for no redraw.
    if (off != s.arrowsDisabled) redraw = true;
    s.arrowsDisabled = off;
  }
  if (redraw) InvalidateRect(h, nullptr, false);
  return s.pos;
}

LResult Handle(WindowHandle h, BarState& s, uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
    case kWmPaint:
      PaintScrollBar(h, s);
      return 0;
    case kWmGetDlgCode:
      // Asks a dialog to leave the arrow keys to the bar instead of moving the focus with them.
      return kDlgcWantArrows;
    case kWmSize:
    case kWmSetFocus:
    case kWmKillFocus:
      InvalidateRect(h, nullptr, false);
      return 0;
    case kWmEnable:
      if (!wParam && s.pressed != Part::kNone) StopPress(h, s);
      return DefaultAndRedraw(h, message, wParam, lParam);
    case kWmLButtonDown:
    case kWmLButtonDblClk:
      Press(h, s, lParam);
      return 0;
    case kWmMouseMove:
      Move(h, s, lParam);
      return 0;
    case kWmLButtonUp:
      Release(h, s);
      return 0;
    case kWmTimer:
      if (wParam == kRepeatTimer) Repeat(h, s);
      return 0;
    case kWmCancelMode:
    case kWmCaptureChanged:
      // Someone else took the pointer: the gesture ends where it is.
      if (s.pressed != Part::kNone) {
        StopPress(h, s);
        Notify(h, kSbEndScroll);
      }
      return 0;
    case kWmKeyDown: {
      uint16_t code = 0;
      if (!KeyCode(uint8_t(wParam), &code)) return DefWindowProcW(h, message, wParam, lParam);
      // The key is swallowed here, so keyboard scrolling cannot mix with a press in progress.
      if (s.arrowsDisabled || s.pressed != Part::kNone) return 0;
      // A held key arrives as repeated key-downs, each sending its own code; only the release of
      // the last key recorded here sends kSbEndScroll.
      s.key = uint8_t(wParam);
      Notify(h, code);
      return 0;
    }
    case kWmKeyUp:
      if (s.key && uint8_t(wParam) == s.key) {
        s.key = 0;
        Notify(h, kSbEndScroll);
      }
      return 0;
    case kSbmSetScrollInfo:
      return SetInfo(h, s, wParam != 0, reinterpret_cast<const ScrollInfo*>(lParam));
    case kSbmGetScrollInfo: {
      auto* info = reinterpret_cast<ScrollInfo*>(lParam);
      if (!info) return 0;
      if (info->mask & kSifRange) {
        info->min = s.min;
        info->max = s.max;
      }
      if (info->mask & kSifPage) info->page = s.page;
      if (info->mask & kSifPos) info->pos = s.pos;
      // Without a drag this equals the set position.
      if (info->mask & kSifTrackPos) info->trackPos = ShownPos(s);
      return 1;
    }
    case kSbmSetPos: {
      const int32_t old = s.pos;
      ScrollInfo info;
      info.mask = kSifPos;
      info.pos = int32_t(intptr_t(wParam));
      SetInfo(h, s, lParam != 0, &info);
      return old;
    }
    case kSbmGetPos:
      return s.pos;
    case kSbmSetRange:
    case kSbmSetRangeRedraw: {
      // Read before SetInfo, because a narrower range can pull the position in.
      const int32_t old = s.pos;
      ScrollInfo info;
      info.mask = kSifRange;
      info.min = int32_t(intptr_t(wParam));
      info.max = int32_t(lParam);
      SetInfo(h, s, message == kSbmSetRangeRedraw, &info);
      return old;
    }
    case kSbmGetRange:
      // Either pointer may be null when the caller wants only one end.
      if (auto* lo = reinterpret_cast<int32_t*>(wParam)) *lo = s.min;
      if (auto* hi = reinterpret_cast<int32_t*>(lParam)) *hi = s.max;
      return 0;
    default:
      return DefWindowProcW(h, message, wParam, lParam);
  }
}

}  // namespace

// kCsDblClks makes the second press of a quick pair arrive as kWmLButtonDblClk, which Handle
// treats as another press, so fast clicking loses no steps.
bool RegisterScrollBarClass() {
  return RegisterOnce(kScrollBarClass, StatefulProc<BarState, Handle>, {kCsDblClks, {}, {}});
}

}  // namespace widgets_detail

namespace {

// Refuses kSbHorz and kSbVert even for a valid window, and sets the last error.
bool IsControlBar(WindowHandle window, int32_t bar) {
  if (bar == kSbCtl && IsWindow(window)) return true;
  SetLastError(kErrorInvalidParameter);
  return false;
}

}  // namespace

// Passing the address of info works because the send returns only after the bar has read it. 0 is
// also a possible position, so the result alone does not reveal a failure.
int32_t SetScrollInfo(WindowHandle window, int32_t bar, const ScrollInfo& info, bool redraw) {
  if (!IsControlBar(window, bar)) return 0;
  return int32_t(SendMessageW(window, kSbmSetScrollInfo, redraw, reinterpret_cast<LParam>(&info)));
}

// The caller sets info->mask first; fields it does not name stay unchanged.
bool GetScrollInfo(WindowHandle window, int32_t bar, ScrollInfo* info) {
  if (!info || !IsControlBar(window, bar)) return false;
  return SendMessageW(window, kSbmGetScrollInfo, 0, reinterpret_cast<LParam>(info)) != 0;
}

int32_t SetScrollPos(WindowHandle window, int32_t bar, int32_t pos, bool redraw) {
  if (!IsControlBar(window, bar)) return 0;
  // Widening through intptr_t keeps the sign, and Handle narrows it the same way, so negative
  // positions survive the trip.
  return int32_t(SendMessageW(window, kSbmSetPos, WParam(intptr_t(pos)), redraw));
}

int32_t GetScrollPos(WindowHandle window, int32_t bar) {
  if (!IsControlBar(window, bar)) return 0;
  return int32_t(SendMessageW(window, kSbmGetPos, 0, 0));
}

}  // namespace platform
