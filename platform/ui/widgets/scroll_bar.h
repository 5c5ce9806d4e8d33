// Stand-alone scroll bars ("ScrollBar", the bar itself the control): a
// range, a page and a position set through SetScrollInfo, two arrows, two
// page areas and a thumb whose length follows the page. A press on an
// arrow or a page area scrolls at once and again while held (after a first
// delay, then steadily; a page area stops once the thumb reaches the
// pointer); the thumb is dragged; the arrow keys, Page Up, Page Down, Home
// and End scroll a focused bar. Each step goes to the parent as
// WM_VSCROLL (SBS_VERT) or WM_HSCROLL: the code in the low word of wParam,
// for the thumb codes the position in the high word, the bar in lParam;
// the end of a press or key gives SB_ENDSCROLL. The bar only reports:
// the parent sets the new position (SetScrollPos), except that a dragged
// thumb follows the pointer until it is let go. Disabled (the window, or
// SIF_DISABLENOSCROLL with nothing to scroll) it draws grey arrows, no
// thumb, and sends nothing. UI thread only.
#pragma once

#include <cstdint>

#include "platform/ui/window_messages.h"

namespace platform {

inline constexpr char16_t kScrollBarClass[] = u"ScrollBar";

// Styles.
inline constexpr uint32_t kSbsHorz = 0x0;
inline constexpr uint32_t kSbsVert = 0x1;

// Which bar the calls address: only stand-alone bars (SB_CTL) are ours.
inline constexpr int32_t kSbHorz = 0;
inline constexpr int32_t kSbVert = 1;
inline constexpr int32_t kSbCtl = 2;

// Scroll codes.
inline constexpr uint16_t kSbLineUp = 0;
inline constexpr uint16_t kSbLineDown = 1;
inline constexpr uint16_t kSbPageUp = 2;
inline constexpr uint16_t kSbPageDown = 3;
inline constexpr uint16_t kSbThumbPosition = 4;
inline constexpr uint16_t kSbThumbTrack = 5;
inline constexpr uint16_t kSbTop = 6;
inline constexpr uint16_t kSbBottom = 7;
inline constexpr uint16_t kSbEndScroll = 8;
inline constexpr uint16_t kSbLineLeft = kSbLineUp;
inline constexpr uint16_t kSbLineRight = kSbLineDown;
inline constexpr uint16_t kSbPageLeft = kSbPageUp;
inline constexpr uint16_t kSbPageRight = kSbPageDown;

// What a ScrollInfo carries.
inline constexpr uint32_t kSifRange = 0x1;
inline constexpr uint32_t kSifPage = 0x2;
inline constexpr uint32_t kSifPos = 0x4;
inline constexpr uint32_t kSifDisableNoScroll = 0x8;
inline constexpr uint32_t kSifTrackPos = 0x10;
inline constexpr uint32_t kSifAll = kSifRange | kSifPage | kSifPos | kSifTrackPos;

struct ScrollInfo {
  uint32_t mask = 0;
  int32_t min = 0;
  int32_t max = 0;
  uint32_t page = 0;
  int32_t pos = 0;
  int32_t trackPos = 0;  // read only: the dragged thumb's position
};

// The bar's own messages (what the calls below send).
inline constexpr uint32_t kSbmSetPos = 0x00E0;  // wParam position, lParam redraw
inline constexpr uint32_t kSbmGetPos = 0x00E1;
inline constexpr uint32_t kSbmSetRange = 0x00E2;  // wParam min, lParam max
inline constexpr uint32_t kSbmGetRange = 0x00E3;  // wParam int32_t* min, lParam int32_t* max
inline constexpr uint32_t kSbmSetRangeRedraw = 0x00E6;
inline constexpr uint32_t kSbmSetScrollInfo = 0x00E9;  // wParam redraw, lParam ScrollInfo*
inline constexpr uint32_t kSbmGetScrollInfo = 0x00EA;  // lParam ScrollInfo*

// A held arrow or page area scrolls again after the first delay, then at
// the repeat interval (milliseconds of the message clock).
inline constexpr uint32_t kScrollFirstRepeat = 400;
inline constexpr uint32_t kScrollRepeat = 50;

// The range is normalised (max not below min), the page kept within the
// range, the position within [min, max - page + 1]. SIF_DISABLENOSCROLL
// disables a bar that has nothing to scroll and enables one that has.
// The position after the change; 0 for anything but SB_CTL on a bar.
int32_t SetScrollInfo(WindowHandle window, int32_t bar, const ScrollInfo& info, bool redraw);
// Fills what the mask asks; false for anything but SB_CTL on a bar.
bool GetScrollInfo(WindowHandle window, int32_t bar, ScrollInfo* info);
// The previous position.
int32_t SetScrollPos(WindowHandle window, int32_t bar, int32_t pos, bool redraw);
[[nodiscard]] int32_t GetScrollPos(WindowHandle window, int32_t bar);

namespace widgets_detail {
bool RegisterScrollBarClass();
}  // namespace widgets_detail

}  // namespace platform
