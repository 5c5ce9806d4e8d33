// What the presenter tells a window manager about our windows, and what it
// reads back: how a window is made (a popup, a window that may be sized, a
// tool window), whose window it belongs to (transient-for), whether it
// blocks that window (modal), how small it may be sized, and the states
// the manager keeps in _NET_WM_STATE (maximised, full screen, no task-bar
// button), changed by request once the window is mapped. Without a window
// manager none of this has an effect. Kept apart so Xlib's macros meet none of our names.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;

namespace platform::present_detail {

// The SDL window flags beyond hidden and borderless (we draw our frames).
// Owned: a window of another of ours (a dialog, an alert, a prompt).
[[nodiscard]] uint32_t WindowFlagsFor(bool popup, bool sizable, bool toolWindow, bool owned);

// The window belongs to its owner: the window manager keeps it above the
// owner and hides and shows it with it.
void TieToOwner(SDL_Window* window, SDL_Window* owner);
// The least size a window manager may give a window that may be sized.
void LimitSize(SDL_Window* window, int32_t width, int32_t height);

// The atoms below are interned once, for the display the presenter uses;
// before that (and for another display) the calls do nothing.
void X11InternAtoms(void* display);

struct NetWmState {
  bool maximized = false;  // in both directions
  bool fullscreen = false;
  bool modal = false;
  bool skipTaskbar = false;
};
[[nodiscard]] NetWmState X11ReadNetWmState(void* display, uint32_t window);

enum class NetWmStateKind : uint8_t { kMaximized, kModal, kSkipTaskbar };
// Adds or removes a state: before the window is first mapped in its
// property, afterwards by asking the window manager (which owns it then).
void X11ChangeNetWmState(void* display, uint32_t window, bool mapped, NetWmStateKind kind, bool on);

// Where each window stands in the server's stacking, from the bottom: the
// place among the screen's top-level windows of the one that holds it (a
// window manager's frame, or the window itself), -1 where it has none.
// The window manager keeps that order, and may change it on its own.
[[nodiscard]] std::vector<int> X11StackingPlaces(void* display,
                                                 const std::vector<uint32_t>& windows);
// Where a window is on the screen and how large, as the server has it now
// (a window manager may keep another size than the one asked for).
[[nodiscard]] bool X11WindowPlace(void* display, uint32_t window, int32_t* x, int32_t* y,
                                  int32_t* width, int32_t* height);

}  // namespace platform::present_detail
