/*
 * Keeps the list of monitors and finds the one that a point, rectangle or window belongs to. The
 * list is a single static that starts with a default screen and is replaced by SetMonitors;
 * nothing here locks it. Handles are positions in it plus one, so after a replacement an old
 * handle may name another monitor. Lookups try for a real hit first and leave the flags to
 * Fallback.
 */
#include "platform/ui/monitors.h"

#include <algorithm>

#include "platform/syserror.h"
#include "platform/ui/windows.h"

namespace platform {

namespace {

std::vector<MonitorInfo> DefaultMonitors() {
  MonitorInfo m;
  m.monitor = Rect{0, 0, 1920, 1080};
  m.work = Rect{0, 0, 1920, 1040};
  m.flags = kMonitorInfoPrimary;
  m.device = u"\\\\.\\DISPLAY1";
  return {m};
}

std::vector<MonitorInfo>& Monitors() {
  static std::vector<MonitorInfo> monitors = DefaultMonitors();
  return monitors;
}

int64_t OverlapArea(const Rect& a, const Rect& b) {
  const Rect r = Intersect(a, b);
  return r.IsEmpty() ? 0 : r.Width() * r.Height();
}

int64_t DistanceSquared(const Rect& r, Point p) {
  // Right and bottom edges lie outside the rectangle, hence the + 1: with right at 1920, x = 1919
  // is 0 away and x = 1920 is 1 away.
  const int64_t dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - r.right + 1 : 0;
  const int64_t dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - r.bottom + 1 : 0;
  return dx * dx + dy * dy;
}

MonitorHandle Fallback(uint32_t flags, Point near) {
  if (flags == kMonitorDefaultToPrimary) return MonitorHandle{1};
  if (flags == kMonitorDefaultToNearest) {
    const auto& ms = Monitors();
    size_t best = 0;
    // A strict comparison, so the earlier monitor wins a tie.
    for (size_t i = 1; i < ms.size(); ++i)
      if (DistanceSquared(ms[i].monitor, near) < DistanceSquared(ms[best].monitor, near)) best = i;
    return MonitorHandle{uint32_t(best + 1)};
  }
  return MonitorHandle{};
}

}  // namespace

std::vector<MonitorInfo> GetMonitors() { return Monitors(); }

void SetMonitors(const std::vector<MonitorInfo>& monitors) {
  Monitors() = monitors.empty() ? DefaultMonitors() : monitors;
  auto& ms = Monitors();
  for (size_t i = 0; i < ms.size(); ++i) {
    // Position decides the primary monitor; the flag the caller passed is overridden.
    ms[i].flags =
        i == 0 ? (ms[i].flags | kMonitorInfoPrimary) : (ms[i].flags & ~kMonitorInfoPrimary);
    if (ms[i].work.IsEmpty()) ms[i].work = ms[i].monitor;
    if (ms[i].device.empty()) {
      const std::string n = "\\\\.\\DISPLAY" + std::to_string(i + 1);
      ms[i].device.assign(n.begin(), n.end());
    }
  }
}

bool EnumDisplayMonitors(DcHandle, const Rect* clip, MonitorEnumProc callback, LParam data) {
  if (!callback) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  // A copy, so the callback may call SetMonitors without upsetting the loop.
  const auto ms = Monitors();
  for (size_t i = 0; i < ms.size(); ++i) {
    Rect r = ms[i].monitor;
    if (clip) {
      // The callback gets the clipped part, not the whole monitor.
      r = Intersect(r, *clip);
      if (r.IsEmpty()) continue;
    }
    if (!callback(MonitorHandle{uint32_t(i + 1)}, DcHandle{}, r, data)) return false;
  }
  return true;
}

bool GetMonitorInfoW(MonitorHandle monitor, MonitorInfo* info) {
  const auto& ms = Monitors();
  // Id 0 is refused first, so id - 1 below cannot wrap.
  if (!monitor || monitor.id > ms.size() || !info) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  *info = ms[monitor.id - 1];
  return true;
}

MonitorHandle MonitorFromPoint(Point point, uint32_t flags) {
  const auto& ms = Monitors();
  for (size_t i = 0; i < ms.size(); ++i)
    if (ms[i].monitor.Contains(point.x, point.y)) return MonitorHandle{uint32_t(i + 1)};
  return Fallback(flags, point);
}

MonitorHandle MonitorFromRect(const Rect& rect, uint32_t flags) {
  const auto& ms = Monitors();
  size_t best = 0;
  int64_t bestArea = 0;
  for (size_t i = 0; i < ms.size(); ++i) {
    const int64_t a = OverlapArea(ms[i].monitor, rect);
    // Touching edges give area 0 and do not count as a hit.
    if (a > bestArea) {
      bestArea = a;
      best = i;
    }
  }
  if (bestArea > 0) return MonitorHandle{uint32_t(best + 1)};
  // The centre stands for the rectangle; the 64-bit sum keeps large coordinates from overflowing.
  return Fallback(flags, Point{int32_t((int64_t(rect.left) + rect.right) / 2),
                               int32_t((int64_t(rect.top) + rect.bottom) / 2)});
}

MonitorHandle MonitorFromWindow(WindowHandle window, uint32_t flags) {
  Rect r;
  // Without a rectangle there is no nearest monitor, so that flag also gives the first one.
  if (!GetWindowRect(window, &r))
    return flags == kMonitorDefaultToNull ? MonitorHandle{} : MonitorHandle{1};
  if (IsIconic(window)) {
    WindowPlacement p;
    // A minimised window is judged by the place it would be restored to.
    if (GetWindowPlacement(window, &p)) r = p.normalPosition;
  }
  return MonitorFromRect(r, flags);
}

}  // namespace platform
