// Cursors: the system's standard cursors by their ids, cursors loaded from
// resources in the icon-directory form (type 2, hotspots in place of planes
// and depth), the current cursor and its show count. The pointer's
// position lives with the input (platform/ui/input.h).
#pragma once

#include <cstdint>

#include "platform/resources.h"
#include "platform/ui/gdi.h"

namespace platform {

inline constexpr uint32_t kIdcArrow = 32512;
inline constexpr uint32_t kIdcIBeam = 32513;
inline constexpr uint32_t kIdcWait = 32514;
inline constexpr uint32_t kIdcCross = 32515;
inline constexpr uint32_t kIdcUpArrow = 32516;
inline constexpr uint32_t kIdcSizeNWSE = 32642;
inline constexpr uint32_t kIdcSizeNESW = 32643;
inline constexpr uint32_t kIdcSizeWE = 32644;
inline constexpr uint32_t kIdcSizeNS = 32645;
inline constexpr uint32_t kIdcSizeAll = 32646;
inline constexpr uint32_t kIdcNo = 32648;
inline constexpr uint32_t kIdcHand = 32649;
inline constexpr uint32_t kIdcAppStarting = 32650;

// A null module gives the system cursor of a standard id (one shared
// cursor per id, which DestroyCursor leaves alone); otherwise the cursor
// resource of that name (type "#12" or "CURSOR"). Null with last error
// 1814 when missing, 13 when damaged.
[[nodiscard]] CursorHandle LoadCursorW(const CResourceTable* module, const ResourceKey& name);
bool DestroyCursor(CursorHandle cursor);

// The previous cursor.
CursorHandle SetCursor(CursorHandle cursor);
[[nodiscard]] CursorHandle GetCursor();
// The new show count; the cursor shows while it is 0 or more.
int32_t ShowCursor(bool show);

struct CursorDetails {
  uint32_t id = 0;  // the standard or resource id; 0 for a named resource
  Point hotspot;
  int32_t width = 0;
  int32_t height = 0;
  bool system = false;
  IconHandle image;  // the picture, owned by the cursor (null for system ones)
};
bool GetCursorDetails(CursorHandle cursor, CursorDetails* details);

}  // namespace platform
