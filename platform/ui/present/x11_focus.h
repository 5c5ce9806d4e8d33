// The X calls SDL does not make for us, on SDL's own display connection:
// the connection's descriptor to sleep on, the input focus set and read
// without raising a window, and a protocol-error handler that counts errors
// instead of ending the program (a request about a window another client or
// a race has just destroyed is no reason to lose the user's work). Kept apart so Xlib's macros meet
// none of our names.
#pragma once

#include <cstdint>

namespace platform::present_detail {

[[nodiscard]] int X11ConnectionFd(void* display);
// Gives the window the keyboard (focus reverts to none when it unmaps).
void X11SetFocus(void* display, uint32_t window);
// The window that has the keyboard now: 0 for none, 1 for the pointer's
// root, else its id.
[[nodiscard]] uint32_t X11FocusWindow(void* display);

// Whether a window manager runs on the display's first screen (it owns
// the screen's manager selection).
[[nodiscard]] bool X11WindowManagerRunning(void* display);
// Maps or unmaps a window; with no window manager there is nobody else to
// do it for a minimised window.
void X11MapWindow(void* display, uint32_t window);
void X11UnmapWindow(void* display, uint32_t window);
// Raises a window without activating it: a window manager is asked to.
void X11RaiseWindow(void* display, uint32_t window);

// Whether an X event (an XEvent that SDL passed on) is the pointer moving
// with a button held; where to on the screen in *x, *y.
[[nodiscard]] bool X11ButtonMotion(const void* event, int32_t* x, int32_t* y);

// Installs the counting handler; Uninstall puts the previous one back.
void X11InstallErrorCounter();
void X11UninstallErrorCounter();
[[nodiscard]] uint64_t X11ErrorCount();

}  // namespace platform::present_detail
