// The screen port of a window's client area: its bounds are the client
// rectangle, its device (0, 0) lies where the client area's corner is on
// the screen, and it answers the window's shape in device coordinates.
// Every framework window is one; the window supplies its handle and DC.
#pragma once

#include "ormund/core/CGeometry.h"
#include "ormund/drawing/ports/CScreenPort.h"
#include "ormund/drawing/regions/CRegion.h"
#include "platform/ui/handles.h"

namespace Ormund {

class CWindowPort : public CScreenPort {
 public:
  CWindowPort() = default;
  ~CWindowPort() override;

  // The client rectangle (top-left 0, 0); zero when the window cannot say.
  void GetBounds(CRect& out) override;
  // The client rectangle moved by the origin.
  void GetLocalBounds(CRect& out) override;
  // Where the client area's (0, 0) lies on the screen.
  void GetScreenOffset(CPoint& out) override;
  void Scroll(const CRect& rect, int32_t dx, int32_t dy, CRegion& update) override;

  virtual platform::WindowHandle GetHWND() = 0;
  // The window's shape in device coordinates, clipped to the client
  // rectangle; the client rectangle when the window has no shape of its
  // own.
  virtual void GetWindowShape(CRegion& out);
};

}  // namespace Ormund
