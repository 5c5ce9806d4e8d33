// The default window procedure: what a window does with a message its own
// procedure passes on. It measures and draws our non-client area (frame,
// caption, caption buttons), answers hit tests, runs the size-move loop for
// caption and border drags within the window's size limits, carries out
// system commands (Alt+F4 closes), chooses the cursor (the parent first,
// then the class cursor, the arrow or a sizing arrow outside the client),
// keeps the keyboard-cue state, and turns WM_WINDOWPOSCHANGED into
// WM_MOVE and WM_SIZE.
#pragma once

#include "platform/ui/window_messages.h"

namespace platform {

LResult DefWindowProcW(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);

// The hit-test code of a screen point for the window's own geometry (what
// WM_NCHITTEST answers by default).
[[nodiscard]] int32_t DefaultHitTest(WindowHandle window, Point screen);

}  // namespace platform
