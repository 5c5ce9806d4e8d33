// What a presenter needs of the window layer: the top-level windows in
// z-order with their screen rectangles, state and framebuffers, and a hook
// that wakes a presenter sleeping on its display when another thread posts.
// The presenter itself (platform/ui/present/) shows them on a real desktop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/surface.h"
#include "platform/ui/window_messages.h"

namespace platform {

struct PresentedWindow {
  WindowHandle window;
  WindowHandle owner;
  Rect rect;           // screen coordinates
  bool shown = false;  // visible and not minimised
  // Visible but minimised: iconified on the desktop; rect is then the
  // window layer's parking place, not a place to show.
  bool minimized = false;
  // Popups (menus, boxes, tool tips) stay exactly where they are put.
  bool popup = false;
  // A popup that is a window of its own to a window manager, above its
  // owner: one with a caption (dialogs, alerts, prompts) or one that takes
  // the activation (the about box); menus, lists and tips are topmost or
  // never active.
  bool managedPopup = false;
  bool sizable = false;     // a sizing border
  bool toolWindow = false;  // no task-bar button
  bool topmost = false;
  bool maximized = false;
  bool enabled = true;
  // Shows what the layered-window calls gave it (ComposeLayeredWindow).
  bool layered = false;
  std::u16string title;
  // Whole-window pixels; replaced by a new surface when the size changes.
  std::shared_ptr<Surface> framebuffer;
};

// Every top-level window of the UI thread, top of the z-order first.
[[nodiscard]] std::vector<PresentedWindow> PresentedWindows();

// What a layered top-level window shows: its layer blended over the
// windows beneath it, black where none is (a desktop without a compositor
// shows nothing else through). Null for a window that is not layered.
[[nodiscard]] std::shared_ptr<Surface> ComposeLayeredWindow(WindowHandle window);
// Counts the changes of every layered window's layer.
[[nodiscard]] uint64_t LayeredWindowsGeneration();

// Called on the posting thread after every post and quit; null removes it.
// Must be cheap and thread-safe.
using PostWakeHook = void (*)();
void SetPostWakeHook(PostWakeHook hook);

}  // namespace platform
