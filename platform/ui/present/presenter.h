// The presenter: the window layer's top-level windows shown on a real
// desktop, and the desktop's input fed back into the window layer. It runs
// over SDL2 (its X11 video driver, whatever SDL_VIDEODRIVER says; XWayland
// serves Wayland desktops, since the program places its windows itself):
// an SDL window per top-level window at its rectangle, borderless (we draw
// our own frames), menus,
// lists and tips as popup-menu windows so they stay where they are put
// (every popup where no window manager runs); under a window manager
// dialogs, alerts and the about box are windows of their owner, and the
// manager's sizes and states reach the window layer (x11_wm.h);
// the framebuffers' damaged rectangles copied into the window surfaces;
// mouse, wheel, keys (scan codes to virtual keys) and the layout's typed
// text (every layout, dead keys, Compose and input methods) turned into
// hardware input, handed over one event at a time as the window layer
// takes them; exposure, moves, focus and close requests in the window
// layer's terms; the monitors with their work areas as RandR has them,
// followed as they change (x11_monitors.h), and the DPI;
// our cursors as colour cursors; and the desktop's clipboard. It takes
// over the UI thread's waits: damage is flushed before each wait (and
// every 16 ms while a loop polls), then it sleeps on SDL's queue until the
// next timer or a post from another thread. The program and its tests
// link it; nothing else does.
#pragma once

#include <cstdint>

#include "platform/ui/window_messages.h"

namespace platform {

// Starts the presenter named by TINTWELL_PRESENTER: "sdl" (the default;
// "x11" is taken as the same) or "none"; "wayland" is not built, so it
// fails. False when it cannot run (no display, refused connection); the
// window layer then stays headless.
bool StartPresenter();
// Closes the windows and the display; the waits go back to the clock.
void StopPresenter();
[[nodiscard]] bool PresenterRunning();

struct PresenterStats {
  uint64_t rectangles = 0;  // damaged rectangles uploaded
  uint64_t imageRequests = 0;
  uint64_t bytesSent = 0;  // pixel bytes copied to the desktop
  uint64_t serverErrors = 0;
};
[[nodiscard]] PresenterStats GetPresenterStats();

// Brings the desktop up to date now: windows made, moved, stacked, shown or
// hidden, and damage uploaded.
void FlushPresenter();
// Flushes and takes in what the desktop sent meanwhile (input becomes
// queued hardware input), until it is quiet. False when the display is gone.
bool SyncPresenter();
// The desktop's id of the window showing a top-level window (the X window);
// 0 when none.
[[nodiscard]] uint32_t PresenterWindowId(WindowHandle window);

}  // namespace platform
