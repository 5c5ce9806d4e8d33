// The window queries a window port stands on: the client rectangle, where
// the client area lies on the screen, the window's rectangle and its shape.
// The window layer answers them; until one is installed every query fails,
// so ports answer zero rectangles and plain shapes.
#pragma once

#include "ormund/core/CGeometry.h"
#include "ormund/drawing/regions/CRegion.h"
#include "platform/ui/handles.h"

namespace Ormund {

class CWindowQueries {
 public:
  virtual ~CWindowQueries();
  // Client coordinates: top-left 0, 0.
  virtual bool GetClientRect(platform::WindowHandle window, CRect& out) = 0;
  // The screen point of the client area's (0, 0).
  virtual bool GetClientOrigin(platform::WindowHandle window, CPoint& out) = 0;
  // Screen coordinates.
  virtual bool GetWindowRect(platform::WindowHandle window, CRect& out) = 0;
  // The shape relative to the window's corner; false without one.
  virtual bool GetWindowRegion(platform::WindowHandle window, CRegion& out) = 0;
};

// Null: no window layer.
void SetWindowQueries(CWindowQueries* queries);
CWindowQueries* GetWindowQueries();

}  // namespace Ormund
