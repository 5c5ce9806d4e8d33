// What the presenter tells a window manager about our windows, and what it
// reads back: how a window is made (a popup, a window that may be sized, a
// tool window), whose window it belongs to (transient-for), whether it
// blocks that window (modal), how small it may be sized, and the states
// the manager keeps in _NET_WM_STATE (maximised, full screen), changed by
// request once the window is mapped. Without a window manager none of this
// has an effect. Kept apart so Xlib's macros meet none of our names.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace platform::present_detail {

// The SDL window flags beyond hidden and borderless (we draw our frames).
[[nodiscard]] uint32_t WindowFlagsFor(bool popup, bool sizable, bool toolWindow);

// The window belongs to its owner: the window manager keeps it above the
// owner and hides and shows it with it.
void TieToOwner(SDL_Window* window, SDL_Window* owner);
// The least size a window manager may give a window that may be sized.
void LimitSize(SDL_Window* window, int32_t width, int32_t height);

struct NetWmState {
  bool maximized = false;  // in both directions
  bool fullscreen = false;
  bool modal = false;
};
[[nodiscard]] NetWmState X11ReadNetWmState(void* display, uint32_t window);

enum class NetWmStateKind : uint8_t { kMaximized, kModal };
// Adds or removes a state: before the window is first mapped in its
// property, afterwards by asking the window manager (which owns it then).
void X11ChangeNetWmState(void* display, uint32_t window, bool mapped, NetWmStateKind kind, bool on);

}  // namespace platform::present_detail
