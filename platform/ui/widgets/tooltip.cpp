/*
 * Decides when a tip appears, with what text and where, from the messages relayed to it. Relay
 * finds the tool under the pointer with ToolAt and passes it to PointerAt, which hides the old tip
 * and starts kShowTimer. When that fires, Show fetches and measures the text, places the window
 * and starts kHideTimer. Hide undoes this and stops both timers. The steps share TipState, where
 * current is an index into tools and must be corrected whenever a tool is removed.
 */
#include "platform/ui/widgets/tooltip.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/ui/blit.h"
#include "platform/ui/def_window.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/monitors.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets/widget_support.h"
#include "platform/ui/window_paint.h"

namespace platform {
namespace widgets_detail {
namespace {

inline constexpr uintptr_t kShowTimer = 1;
inline constexpr uintptr_t kHideTimer = 2;
inline constexpr int32_t kPadX = 3;  // the frame and two pixels of air
inline constexpr int32_t kPadY = 2;
inline constexpr int32_t kBelowPointer = 20;  // the arrow cursor's height

// text is the tip's own copy, so the caller's string need not outlive the add message. With
// callback set it stays empty until an answer is kept.
struct Tool {
  uint32_t flags = 0;
  WindowHandle window;
  uintptr_t id = 0;
  Rect rect;
  std::u16string text;
  bool callback = false;
  LParam lParam = 0;
};

// text holds what was measured for the last showing, so painting matches the window's size even if
// the tool's text has changed since. The spent flag is cleared when the pointer moves to another
// tool or off the tools.
struct TipState {
  std::vector<Tool> tools;
  int32_t current = -1;  // the tool under the pointer
  bool shown = false;
  bool spent = false;  // popped or clicked: not again until the pointer leaves
  bool active = true;
  int32_t maxWidth = -1;
  int32_t delays[4] = {-1, -1, -1, -1};  // by TTDT_: -1 for the default
  int32_t automatic = -1;                // TTDT_AUTOMATIC's time, the others' base; -1 none
  MessageTime hiddenAt = 0;
  std::u16string text;
};

// With an automatic time of 500 and nothing set singly, the initial delay is 500, the hiding delay
// 5000 and the reshow delay 100. which indexes delays, so it must be 0 to 3.
uint32_t Delay(const TipState& s, uint32_t which) {
  // Delays set one by one stand alone; the defaults come from the
  // automatic time, else the double-click time.
  const uint32_t base = s.automatic >= 0 ? uint32_t(s.automatic) : GetDoubleClickTime();
  if (s.delays[which] >= 0) return uint32_t(s.delays[which]);
  switch (which) {
    case kTtdtAutoPop:
      return base * 10;
    case kTtdtReshow:
      return base / 5;
    default:
      return base;
  }
}

WindowHandle ToolWindow(const Tool& t) {
  return (t.flags & kTtfIdIsHwnd) ? WindowFromParam(t.id) : t.window;
}

// The tool under a relayed message's point, or -1.
int32_t ToolAt(const TipState& s, const Msg& m) {
  // The first match wins, so among overlapping tools the one added earliest is shown.
  for (size_t i = 0; i < s.tools.size(); ++i) {
    const Tool& t = s.tools[i];
    const WindowHandle w = ToolWindow(t);
    if (!IsWindow(w)) continue;
    if (t.flags & kTtfIdIsHwnd) {
      if (m.hwnd == w || IsChild(w, m.hwnd)) return int32_t(i);
      continue;
    }
    if (m.hwnd != w && !IsChild(w, m.hwnd)) continue;
    Point p{XFromLParam(m.lParam), YFromLParam(m.lParam)};
    // The point is relative to the window that got the message, perhaps a child, while the tool's
    // rectangle is relative to w.
    MapWindowPoints(m.hwnd, w, &p, 1);
    if (t.rect.Contains(p.x, p.y)) return int32_t(i);
  }
  return -1;
}

void Hide(WindowHandle h, TipState& s) {
  // The timers are killed even when nothing is shown, since a tip may still be waiting to appear.
  KillTimer(h, kShowTimer);
  KillTimer(h, kHideTimer);
  if (!s.shown) return;
  s.shown = false;
  s.hiddenAt = TickCount64();
  ShowWindow(h, kSwHide);
}

// The tool's text now: its own, or its window's answer.
std::u16string TextOf(WindowHandle h, TipState& s, size_t index) {
  if (!s.tools[index].callback) return s.tools[index].text;
  // A copy, because the window may add or remove tools while it answers, which would leave a
  // reference into the vector dangling.
  const Tool tool = s.tools[index];
  ToolTipDispInfo info;
  info.hdr = NotifyHeader{h, tool.id, kTtnGetDispInfoW};
  info.flags = tool.flags;
  info.lParam = tool.lParam;
  SendMessageW(tool.window, kWmNotify, WParam(tool.id), reinterpret_cast<LParam>(&info));
  std::u16string text;
  // A pointer answer is copied at once. A null one means the buffer, read up to its terminator or
  // to all 80 characters if there is none. The callback marker itself yields no text.
  if (info.text && info.text != kLpstrTextCallback) {
    text = info.text;
  } else if (!info.text) {
    const char16_t* begin = info.buffer;
    text.assign(begin, std::find(begin, begin + std::size(info.buffer), u'\0'));
  }
  // The tools may have changed while the window answered.
  if ((info.flags & kTtfDiSetItem) && index < s.tools.size() &&
      s.tools[index].window == tool.window && s.tools[index].id == tool.id) {
    s.tools[index].text = text;
    s.tools[index].callback = false;
  }
  return text;
}

// Used for both measuring and painting, so the lines break in the same places.
uint32_t TextFormat(WindowHandle h, const TipState& s) {
  uint32_t f = (GetWindowLongPtrW(h, kGwlStyle) & kTtsNoPrefix) ? kDtNoPrefix : kDtHidePrefix;
  return f | (s.maxWidth >= 0 ? kDtWordBreak : kDtSingleLine);
}

void Show(WindowHandle h, TipState& s) {
  KillTimer(h, kShowTimer);
  if (s.current < 0 || s.shown || s.spent || !s.active) return;
  const WindowHandle tw = ToolWindow(s.tools[size_t(s.current)]);
  // Without kTtsAlwaysTip the tip appears only if the tool's top-level window is the active one.
  if (!(GetWindowLongPtrW(h, kGwlStyle) & kTtsAlwaysTip) &&
      GetAncestor(tw, kGaRoot) != GetActiveWindow())
    return;
  std::u16string text = TextOf(h, s, size_t(s.current));
  // The tool's window may have run code in TextOf that destroyed this tip, so that is checked
  // before the state is written.
  if (text.empty() || !IsWindow(h)) return;
  s.text = std::move(text);
  const DcHandle dc = CreateCompatibleDC(DcHandle{});
  const FontHandle old = SelectObject(dc, WidgetFont());
  // With a maximum width the rectangle starts that wide and the text wraps in it; otherwise it
  // grows from zero along a single line.
  Rect r{0, 0, s.maxWidth >= 0 ? s.maxWidth : 0, 0};
  DrawText(dc, s.text, &r, TextFormat(h, s) | kDtCalcRect);
  SelectObject(dc, old);
  DeleteDC(dc);
  const int32_t w = int32_t(r.Width()) + 2 * kPadX, ht = int32_t(r.Height()) + 2 * kPadY;
  Point at;
  GetCursorPos(&at);
  MonitorInfo mi;
  GetMonitorInfoW(MonitorFromPoint(at, kMonitorDefaultToNearest), &mi);
  int32_t x = at.x, y = at.y + kBelowPointer;
  if (x + w > mi.work.right) x = mi.work.right - w;
  // With a work area ending at 1040, a pointer at 1030 and a height of 20, the tip would end at
  // 1070, so it goes above the pointer at 1030 - 20 - 2 = 1008.
  if (y + ht > mi.work.bottom) y = at.y - ht - 2;
  // The left and top limits come last, so a tip larger than the work area keeps its beginning
  // visible.
  x = std::max(x, mi.work.left);
  y = std::max(y, mi.work.top);
  s.shown = true;
  SetWindowPos(h, kHwndTopmost, x, y, w, ht, kSwpNoActivate | kSwpShowWindow);
  InvalidateRect(h, nullptr, false);
  SetTimer(h, kHideTimer, Delay(s, kTtdtAutoPop), nullptr);
}

void PointerAt(WindowHandle h, TipState& s, int32_t tool) {
  if (tool == s.current) {
    // Resting: the wait starts again with each move until the tip shows.
    if (tool >= 0 && !s.shown && !s.spent && s.active)
      SetTimer(h, kShowTimer, std::max(1u, Delay(s, kTtdtInitial)), nullptr);
    return;
  }
  // Read before Hide clears it. Going straight from a tool with a visible tip to another uses the
  // short reshow delay; crossing a gap between them hides the tip first, so the next tool waits
  // the initial delay.
  const bool wasShown = s.shown;
  Hide(h, s);
  s.current = tool;
  s.spent = false;
  if (tool < 0 || !s.active) return;
  const uint32_t delay = wasShown ? Delay(s, kTtdtReshow) : Delay(s, kTtdtInitial);
  if (delay == 0) {
    Show(h, s);
    return;
  }
  SetTimer(h, kShowTimer, delay, nullptr);
}

void Relay(WindowHandle h, TipState& s, const Msg* m) {
  if (!m) return;
  if (m->message == kWmMouseMove) {
    PointerAt(h, s, ToolAt(s, *m));
    return;
  }
  // The mouse range starts just after plain movement, so button releases and the wheel dismiss the
  // tip as well as presses do.
  const bool click = (m->message >= kWmLButtonDown && m->message <= kWmMouseLast) ||
                     (m->message >= kWmNcLButtonDown && m->message <= kWmNcXButtonDblClk) ||
                     (m->message >= kWmKeyFirst && m->message <= kWmKeyLast);
  if (click) {
    Hide(h, s);
    // Off every tool there is nothing to hold back, so the flag is set only with a current tool.
    s.spent = s.current >= 0;
  }
}

void PaintTooltip(WindowHandle h, const TipState& s) {
  PaintStruct ps;
  const DcHandle dc = BeginPaint(h, &ps);
  if (!dc) return;
  Rect r;
  GetClientRect(h, &r);
  FillRect(dc, r, GetSysColorBrush(kColorInfoBk));
  FrameBox(dc, r, kColorInfoText);
  const FontHandle old = SelectObject(dc, WidgetFont());
  SetBkMode(dc, BackgroundMode::kTransparent);
  SetTextColor(dc, GetSysColor(kColorInfoText));
  // The same padding that Show added around the measured text, which leaves exactly that room
  // here.
  Rect text{r.left + kPadX, r.top + kPadY, r.right - kPadX, r.bottom - kPadY};
  DrawText(dc, s.text, &text, TextFormat(h, s));
  SelectObject(dc, old);
  EndPaint(h, ps);
}

LResult Handle(WindowHandle h, TipState& s, uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
    case kWmNcCreate: {
      // Always a popup that stays on top and never takes activation.
      const auto style = uint32_t(GetWindowLongPtrW(h, kGwlStyle));
      // The low 16 bits hold the class's own styles, such as kTtsNoPrefix, and are kept; the rest
      // gives way to a plain popup.
      SetWindowLongPtrW(h, kGwlStyle, (style & 0xFFFF) | kWsPopup);
      SetWindowLongPtrW(
          h, kGwlExStyle,
          GetWindowLongPtrW(h, kGwlExStyle) | kWsExTopmost | kWsExToolWindow | kWsExNoActivate);
      return DefWindowProcW(h, message, wParam, lParam);
    }
    case kWmPaint:
      PaintTooltip(h, s);
      return 0;
    case kWmNcHitTest:
      return kHtTransparent;
    case kWmMouseActivate:
      return kMaNoActivate;
    case kWmTimer:
      if (wParam == kShowTimer) Show(h, s);
      if (wParam == kHideTimer) {
        Hide(h, s);
        // Without this, the next small move on the same tool would bring the tip back after it had
        // timed out.
        s.spent = true;
      }
      return 0;
    case kTtmAddToolW: {
      const auto* info = reinterpret_cast<const ToolInfo*>(lParam);
      if (!info) return 0;
      Tool t;
      t.flags = info->flags;
      t.window = info->window;
      t.id = info->id;
      t.rect = info->rect;
      t.lParam = info->lParam;
      // The marker is not a readable address, so it is recognised before the text is copied.
      t.callback = info->text == kLpstrTextCallback;
      if (info->text && !t.callback) t.text = info->text;
      s.tools.push_back(std::move(t));
      return 1;
    }
    case kTtmDelToolW: {
      const auto* info = reinterpret_cast<const ToolInfo*>(lParam);
      if (!info) return 0;
      for (size_t i = 0; i < s.tools.size(); ++i) {
        // Window and id together identify a tool, and only the first match is removed.
        if (s.tools[i].window != info->window || s.tools[i].id != info->id) continue;
        if (s.current == int32_t(i)) {
          Hide(h, s);
          s.current = -1;
        } else if (s.current > int32_t(i)) {
          // Later tools move down one place on erasing: with current 3 and tool 1 removed, the
          // same tool is now at 2.
          --s.current;
        }
        s.tools.erase(s.tools.begin() + ptrdiff_t(i));
        break;
      }
      return 0;
    }
    case kTtmRelayEvent:
      Relay(h, s, reinterpret_cast<const Msg*>(lParam));
      return 0;
    case kTtmPop:
      Hide(h, s);
      s.spent = s.current >= 0;
      return 0;
    case kTtmActivate:
      s.active = wParam != 0;
      if (!s.active) Hide(h, s);
      return 0;
    case kTtmSetMaxTipWidth: {
      const int32_t old = s.maxWidth;
      s.maxWidth = std::max<int32_t>(-1, int32_t(lParam));
      return old;
    }
    case kTtmGetMaxTipWidth:
      return s.maxWidth;
    case kTtmSetDelayTime: {
      // The low word is read as signed, so 0xFFFF is -1 and restores the default; the longest
      // delay is 32767 ms.
      const int32_t ms = int16_t(LoWord(uintptr_t(lParam)));
      const int32_t v = ms < 0 ? -1 : ms;
      if (wParam == kTtdtAutomatic) {
        s.automatic = v;
        // A new automatic time discards delays set singly before it; those set afterwards override
        // it again.
        s.delays[kTtdtInitial] = s.delays[kTtdtAutoPop] = s.delays[kTtdtReshow] = -1;
      } else if (wParam <= kTtdtInitial) {
        s.delays[wParam] = v;
      }
      return 0;
    }
    case kTtmGetDelayTime:
      // Returns the delay in effect, computed from the base where none was set, not the stored -1.
      return wParam <= kTtdtInitial ? LResult(Delay(s, uint32_t(wParam))) : 0;
    default:
      return DefWindowProcW(h, message, wParam, lParam);
  }
}

}  // namespace

bool RegisterTooltipClass() { return RegisterOnce(kTooltipClass, StatefulProc<TipState, Handle>); }

}  // namespace widgets_detail

bool GetShownTooltipText(WindowHandle tooltip, std::u16string* text) {
  using namespace widgets_detail;
  // The class is checked first because the state is then read as a TipState. text may be null when
  // the caller only asks whether a tip is showing.
  if (GetClassNameW(tooltip) != kTooltipClass || !IsWindowVisible(tooltip)) return false;
  const auto* s = StateOf<TipState>(tooltip);
  if (!s || !s->shown) return false;
  if (text) *text = s->text;
  return true;
}

}  // namespace platform
