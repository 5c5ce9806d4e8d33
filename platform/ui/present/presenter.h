// The presenter: the window layer's top-level windows shown on a real
// desktop, and the desktop's input fed back into the window layer. It
// speaks the X11 protocol over the display's socket itself (XWayland
// serves Wayland desktops): an X window per top-level window at its
// rectangle (popups, menus and alerts override-redirect so they stay where
// they are put; others undecorated, since we draw our own frames), the
// framebuffers' damaged rectangles uploaded, pointer, wheel and key events
// turned into hardware input (handed over one at a time, as the window
// layer takes them, so a drag loop sees the button still down), and
// exposure, moves, focus and close requests into the window layer's own
// terms. It takes over the UI
// thread's waits: damage is flushed before each wait (and every 16 ms
// while a loop polls), then it sleeps on the socket until the next timer
// or a post from another thread. The program and its tests link it;
// nothing else does.
#pragma once

#include <cstdint>

#include "platform/ui/window_messages.h"

namespace platform {

// Starts the presenter named by TINTWELL_PRESENTER: "x11" (the default) or
// "none"; "wayland" is not built, so it fails. False when it cannot run
// (no display, refused connection, a screen we cannot draw on); the window
// layer then stays headless.
bool StartPresenter();
// Closes the windows and the connection; the waits go back to the clock.
void StopPresenter();
[[nodiscard]] bool PresenterRunning();

struct PresenterStats {
  uint64_t rectangles = 0;  // damaged rectangles uploaded
  uint64_t imageRequests = 0;
  uint64_t bytesSent = 0;
  uint64_t serverErrors = 0;
};
[[nodiscard]] PresenterStats GetPresenterStats();

// Brings the desktop up to date now: windows made, moved, stacked, shown or
// hidden, and damage uploaded.
void FlushPresenter();
// Flushes and waits until the server has handled everything, taking in the
// events it sent meanwhile (input becomes queued hardware input); repeats
// while events keep coming. False when the connection is gone.
bool SyncPresenter();
// The desktop's id of the window showing a top-level window; 0 when none.
[[nodiscard]] uint32_t PresenterWindowId(WindowHandle window);

}  // namespace platform
