// Monitors: the screens the desktop spans, with their work areas (less the
// task bar). One 1920 x 1080 screen with a 1040-pixel-high work area unless
// a test or the presenter sets others; the first one given is the primary
// monitor. The system metrics of the screen and the work area follow the
// primary monitor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/window_messages.h"

namespace platform {

// A monitor's handle: 1 + its index while the monitor list stays.
struct MonitorHandle {
  uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(const MonitorHandle&, const MonitorHandle&) = default;
};

inline constexpr uint32_t kMonitorInfoPrimary = 0x1;

struct MonitorInfo {
  Rect monitor;
  Rect work;
  uint32_t flags = 0;
  std::u16string device;  // "\\.\DISPLAY1", ...
};

// The monitors now; never empty.
[[nodiscard]] std::vector<MonitorInfo> GetMonitors();
// Replaces the monitors (an empty list puts the default one back); the
// first becomes the primary monitor.
void SetMonitors(const std::vector<MonitorInfo>& monitors);
// The desktop changed while windows show (a monitor plugged in or out, a
// new resolution, a new work area): the monitors are replaced, maximised
// top-level windows take their monitor's new work area, and, with
// `bringBack` (nothing else on the desktop does it), a shown window that no
// monitor meets any more comes onto the nearest one. When a monitor's
// rectangle changed, every top-level window then gets WM_DISPLAYCHANGE
// (32 bits per pixel, the primary monitor's width and height).
void DisplayChanged(const std::vector<MonitorInfo>& monitors, bool bringBack);

using MonitorEnumProc = bool (*)(MonitorHandle monitor, DcHandle dc, const Rect& rect, LParam data);
// Every monitor meeting the clip (screen coordinates, when given); stops
// when the callback answers false. The DC is accepted and not used to clip.
bool EnumDisplayMonitors(DcHandle dc, const Rect* clip, MonitorEnumProc callback, LParam data);
bool GetMonitorInfoW(MonitorHandle monitor, MonitorInfo* info);

inline constexpr uint32_t kMonitorDefaultToNull = 0;
inline constexpr uint32_t kMonitorDefaultToPrimary = 1;
inline constexpr uint32_t kMonitorDefaultToNearest = 2;
[[nodiscard]] MonitorHandle MonitorFromPoint(Point point, uint32_t flags);
// The monitor the rectangle overlaps most.
[[nodiscard]] MonitorHandle MonitorFromRect(const Rect& rect, uint32_t flags);
[[nodiscard]] MonitorHandle MonitorFromWindow(WindowHandle window, uint32_t flags);

}  // namespace platform
