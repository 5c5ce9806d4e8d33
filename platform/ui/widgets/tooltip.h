// Tooltips ("tooltips_class32"): a window that knows tools (a rectangle of
// a window, or a whole window) and, fed the mouse messages of their
// windows (TTM_RELAYEVENT), shows a tool's text once the pointer rests on
// it for the initial delay, hides it when the pointer leaves the tool, on a
// click or key relayed, on TTM_POP, and by itself after the automatic
// hiding delay. A tool without a text of its own asks its window for one
// each time it shows (WM_NOTIFY, TTN_GETDISPINFOW; TTF_DI_SETITEM keeps
// the answer). The tip is a topmost popup under the pointer, framed, in the
// info colours, wrapping at the maximum tip width; it never takes
// activation, and clicks go through it to the windows beneath. Whatever
// style it is made with, it is a popup. Timers run on the message clock.
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/geometry.h"
#include "platform/ui/window_messages.h"

namespace platform {

inline constexpr char16_t kTooltipClass[] = u"tooltips_class32";

// Styles: show even while the tool's window is inactive; keep '&'.
inline constexpr uint32_t kTtsAlwaysTip = 0x1;
inline constexpr uint32_t kTtsNoPrefix = 0x2;

// ToolInfo flags.
inline constexpr uint32_t kTtfIdIsHwnd = 0x1;  // id is the tool's window (HandleToParam)
inline constexpr uint32_t kTtfTransparent = 0x100;
// TTN_GETDISPINFOW's answer: keep the text and ask no more.
inline constexpr uint32_t kTtfDiSetItem = 0x8000;

// Messages.
inline constexpr uint32_t kTtmActivate = 0x0401;        // wParam on
inline constexpr uint32_t kTtmSetDelayTime = 0x0403;    // wParam which, low word of lParam ms
inline constexpr uint32_t kTtmRelayEvent = 0x0407;      // lParam const Msg*
inline constexpr uint32_t kTtmGetDelayTime = 0x0415;    // wParam which
inline constexpr uint32_t kTtmSetMaxTipWidth = 0x0418;  // lParam pixels (-1: none); the old
inline constexpr uint32_t kTtmGetMaxTipWidth = 0x0419;
inline constexpr uint32_t kTtmPop = 0x041C;
inline constexpr uint32_t kTtmAddToolW = 0x0432;  // lParam const ToolInfo*
inline constexpr uint32_t kTtmDelToolW = 0x0433;  // lParam const ToolInfo* (window, id)

// TTM_SETDELAYTIME's delays; a negative time restores the default.
// TTDT_AUTOMATIC sets them all from one: the initial delay, ten times it
// for the automatic hiding, a fifth for the reshow.
inline constexpr uint32_t kTtdtAutomatic = 0;
inline constexpr uint32_t kTtdtReshow = 1;
inline constexpr uint32_t kTtdtAutoPop = 2;
inline constexpr uint32_t kTtdtInitial = 3;

// A tool's text comes from its window at each showing.
inline const char16_t* const kLpstrTextCallback =
    reinterpret_cast<const char16_t*>(static_cast<intptr_t>(-1));

struct ToolInfo {
  uint32_t flags = 0;
  WindowHandle window;  // the window whose client area holds the tool
  uintptr_t id = 0;     // the caller's, or the tool window with TTF_IDISHWND
  Rect rect;            // the window's client coordinates
  const void* instance = nullptr;
  const char16_t* text = nullptr;  // or kLpstrTextCallback
  LParam lParam = 0;
};

// TTN_GETDISPINFOW (WM_NOTIFY to the tool's window, wParam the tool id):
// the window answers with text pointing at its own text or at buffer.
inline constexpr int32_t kTtnGetDispInfoW = -530;
struct ToolTipDispInfo {
  NotifyHeader hdr;  // from the tooltip, id the tool id
  const char16_t* text = nullptr;
  char16_t buffer[80] = {};
  const void* instance = nullptr;
  uint32_t flags = 0;  // the tool's flags; add kTtfDiSetItem to keep the text
  LParam lParam = 0;
};

// The text a tooltip shows now; false while it is hidden.
bool GetShownTooltipText(WindowHandle tooltip, std::u16string* text);

namespace widgets_detail {
bool RegisterTooltipClass();
}  // namespace widgets_detail

}  // namespace platform
