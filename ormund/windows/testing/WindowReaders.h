// What tests read of the framework's windows without reaching into them:
// the framework window of a native handle, and every framework window of
// the thread with its title, flags, saved placement and rectangles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ormund/core/CGeometry.h"
#include "ormund/windows/window/CWindowState.h"
#include "platform/ui/handles.h"

namespace Ormund {

class CWindow;

namespace testing {

struct WindowRecord {
  CWindow* window = nullptr;
  platform::WindowHandle handle;
  std::string title;
  int32_t style = 0;
  uint32_t flags = 0;
  bool visible = false;
  bool enabled = false;
  bool minimized = false;
  bool maximized = false;
  CWindowState placement;
  CRect frame;   // screen
  CRect client;  // screen
};

// The framework window of a native handle, or none.
CWindow* WindowOf(platform::WindowHandle handle);
// The framework windows among the thread's top-level windows, front first.
std::vector<WindowRecord> FrameworkWindows();
WindowRecord ReadWindow(CWindow& window);

}  // namespace testing
}  // namespace Ormund
