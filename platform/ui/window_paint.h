// Painting windows: update regions and the calls that grow, shrink and read
// them, the paint pair, redrawing now, and the DCs of windows and of the
// screen. A window DC draws into its top-level window's framebuffer, clipped
// to what of the window shows (ancestors, clip-siblings, clip-children,
// shapes); inside BeginPaint also to the update region. A class with
// CS_OWNDC gives each window one DC that keeps its state. Screen DCs draw
// through every window's framebuffer where that window shows on screen, and
// into the desktop elsewhere.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/ui/gdi.h"
#include "platform/ui/window_messages.h"

namespace platform {

struct PaintStruct {
  DcHandle hdc;
  bool erase = false;  // the background still needs erasing
  Rect rcPaint;        // client coordinates
};

// Client coordinates; a null rectangle or region is the whole client area.
// Children are invalidated too unless the window clips its children. A null
// window invalidates every top-level window.
bool InvalidateRect(WindowHandle window, const Rect* rect, bool erase);
bool InvalidateRgn(WindowHandle window, RegionHandle region, bool erase);
bool ValidateRect(WindowHandle window, const Rect* rect);
bool ValidateRgn(WindowHandle window, RegionHandle region);
// The update region's kind; with erase, the pending WM_NCPAINT and
// WM_ERASEBKGND are sent first.
RegionKind GetUpdateRgn(WindowHandle window, RegionHandle region, bool erase);
bool GetUpdateRect(WindowHandle window, Rect* rect, bool erase);

// Sends the pending WM_NCPAINT and WM_ERASEBKGND, validates the update
// region and answers a DC clipped to it.
DcHandle BeginPaint(WindowHandle window, PaintStruct* paint);
bool EndPaint(WindowHandle window, const PaintStruct& paint);
// Sends WM_PAINT now to the window and its children that need it.
bool UpdateWindow(WindowHandle window);

inline constexpr uint32_t kRdwInvalidate = 0x0001;
inline constexpr uint32_t kRdwInternalPaint = 0x0002;
inline constexpr uint32_t kRdwErase = 0x0004;
inline constexpr uint32_t kRdwValidate = 0x0008;
inline constexpr uint32_t kRdwNoInternalPaint = 0x0010;
inline constexpr uint32_t kRdwNoErase = 0x0020;
inline constexpr uint32_t kRdwNoChildren = 0x0040;
inline constexpr uint32_t kRdwAllChildren = 0x0080;
inline constexpr uint32_t kRdwUpdateNow = 0x0100;
inline constexpr uint32_t kRdwEraseNow = 0x0200;
inline constexpr uint32_t kRdwFrame = 0x0400;
inline constexpr uint32_t kRdwNoFrame = 0x0800;
// rect and region (client coordinates) may both be null: the whole window.
bool RedrawWindow(WindowHandle window, const Rect* rect, RegionHandle region, uint32_t flags);

// A null window gives a screen DC. Common DCs go back with ReleaseDC.
[[nodiscard]] DcHandle GetDC(WindowHandle window);
// The whole window rectangle, frame included.
[[nodiscard]] DcHandle GetWindowDC(WindowHandle window);
bool ReleaseDC(WindowHandle window, DcHandle dc);
// "DISPLAY" (or a monitor's device name): a screen DC, deleted with
// DeleteDC.
[[nodiscard]] DcHandle CreateDCW(std::u16string_view driver, std::u16string_view device);
// An information context: answers GetDeviceCaps (32 bits, 96 dpi) and draws
// nothing.
[[nodiscard]] DcHandle CreateICW(std::u16string_view driver, std::u16string_view device);
// The window of a window DC, or null.
[[nodiscard]] WindowHandle WindowFromDC(DcHandle dc);

}  // namespace platform
