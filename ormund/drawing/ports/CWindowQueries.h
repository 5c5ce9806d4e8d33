// The window queries a window port stands on: the client rectangle, where
// the client area lies on the screen, the window's rectangle and its shape.
// The platform window layer answers them unless other answers are
// installed; a window it does not know gets zero rectangles and a plain
// shape.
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

// Null: the platform window layer again.
void SetWindowQueries(CWindowQueries* queries);
CWindowQueries* GetWindowQueries();

}  // namespace Ormund
