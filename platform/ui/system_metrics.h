// The system's colours, metrics and user settings as the framework reads
// them: one neutral colour scheme of our own (31 entries, changeable with
// SetSysColors, with a brush per colour that follows the changes), a fixed
// 1920 x 1080 screen with the usual sizes of icons, scroll bars and
// frames, and the two settings asked for (wheel lines, work area).
#pragma once

#include <cstdint>

#include "platform/ui/gdi.h"

namespace platform {

// Colour indices (0..30).
enum SysColor : int32_t {
  kColorScrollBar = 0,
  kColorBackground = 1,
  kColorActiveCaption = 2,
  kColorInactiveCaption = 3,
  kColorMenu = 4,
  kColorWindow = 5,
  kColorWindowFrame = 6,
  kColorMenuText = 7,
  kColorWindowText = 8,
  kColorCaptionText = 9,
  kColorActiveBorder = 10,
  kColorInactiveBorder = 11,
  kColorAppWorkspace = 12,
  kColorHighlight = 13,
  kColorHighlightText = 14,
  kColorBtnFace = 15,
  kColorBtnShadow = 16,
  kColorGrayText = 17,
  kColorBtnText = 18,
  kColorInactiveCaptionText = 19,
  kColorBtnHighlight = 20,
  kColor3dDkShadow = 21,
  kColor3dLight = 22,
  kColorInfoText = 23,
  kColorInfoBk = 24,
  kColorHotLight = 26,
  kColorGradientActiveCaption = 27,
  kColorGradientInactiveCaption = 28,
  kColorMenuHilight = 29,
  kColorMenuBar = 30,
};
inline constexpr int32_t kSysColorCount = 31;

// 0 for an index outside 0..30.
[[nodiscard]] ColorRef GetSysColor(int32_t index);
// Changes count colours at once; nothing changes (false, last error 87)
// when an index is outside 0..30.
bool SetSysColors(int32_t count, const int32_t* indices, const ColorRef* colors);
// Called after SetSysColors changed colours; the window layer tells its
// windows from here.
using SysColorChangeHook = void (*)();
void SetSysColorChangeHook(SysColorChangeHook hook);
// A stock brush of the colour, which DeleteObject leaves alone and
// SetSysColors recolours; null for a bad index.
[[nodiscard]] BrushHandle GetSysColorBrush(int32_t index);
// Puts the scheme back as it was at start (for tests).
void ResetSysColors();

enum SystemMetric : int32_t {
  kSmCxScreen = 0,
  kSmCyScreen = 1,
  kSmCxVScroll = 2,
  kSmCyHScroll = 3,
  kSmCyCaption = 4,
  kSmCxBorder = 5,
  kSmCyBorder = 6,
  kSmCxDlgFrame = 7,
  kSmCyDlgFrame = 8,
  kSmCyVThumb = 9,  // a scroll bar's thumb when no page sets its length
  kSmCxHThumb = 10,
  kSmCxIcon = 11,
  kSmCyIcon = 12,
  kSmCxCursor = 13,
  kSmCyCursor = 14,
  kSmCyMenu = 15,
  kSmCxFullScreen = 16,
  kSmCyFullScreen = 17,
  kSmMousePresent = 19,
  kSmCyVScroll = 20,
  kSmCxHScroll = 21,
  kSmSwapButton = 23,
  kSmCxMin = 28,
  kSmCyMin = 29,
  kSmCxFrame = 32,
  kSmCyFrame = 33,
  kSmCxDoubleClick = 36,
  kSmCyDoubleClick = 37,
  kSmCMouseButtons = 43,
  kSmCxMinimized = 57,  // a minimised child window's caption bar
  kSmCxSmIcon = 49,
  kSmCySmIcon = 50,
  kSmCxDrag = 68,
  kSmCyDrag = 69,
  kSmMouseWheelPresent = 75,
  kSmXVirtualScreen = 76,
  kSmYVirtualScreen = 77,
  kSmCxVirtualScreen = 78,
  kSmCyVirtualScreen = 79,
  kSmCMonitors = 80,
};
// 0 for a metric not kept.
[[nodiscard]] int32_t GetSystemMetrics(int32_t metric);

// The settings read: each action fills its own type of value; a wrong type
// or an unknown action fails with last error 87.
inline constexpr uint32_t kSpiGetWorkArea = 0x0030;
inline constexpr uint32_t kSpiGetWheelScrollLines = 0x0068;
bool SystemParametersInfo(uint32_t action, uint32_t param, uint32_t* value);
bool SystemParametersInfo(uint32_t action, uint32_t param, Rect* value);

}  // namespace platform
