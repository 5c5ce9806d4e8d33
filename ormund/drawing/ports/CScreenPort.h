// A drawing port whose device coordinates have a place on the screen: it
// answers where its bounds lie on the screen and turns points, rectangles
// and regions between device, local and screen coordinates. Window ports
// and the desktop port are screen ports.
#pragma once

#include "ormund/core/CGeometry.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/regions/CRegion.h"

namespace Ormund {

class CScreenPort : public CSystemPort {
 public:
  CScreenPort() = default;
  ~CScreenPort() override;

  // GetBounds moved by the screen offset.
  virtual void GetScreenBounds(CRect& out);
  virtual CPoint GetScreenOffsetPoint();
  // Screen offset minus origin: added to a local coordinate it gives the
  // screen coordinate.
  virtual CPoint GetLocalToScreenOffset();

  CPoint DeviceToScreen(const CPoint& p);
  CRect DeviceToScreen(const CRect& r);
  void DeviceToScreen(CRegion& region);
  CPoint ScreenToDevice(const CPoint& p);
  CRect ScreenToDevice(const CRect& r);
  void ScreenToDevice(CRegion& region);

  CPoint LocalToScreen(const CPoint& p);
  CRect LocalToScreen(const CRect& r);
  void LocalToScreen(CRegion& region);
  CPoint ScreenToLocal(const CPoint& p);
  CRect ScreenToLocal(const CRect& r);
  void ScreenToLocal(CRegion& region);
};

}  // namespace Ormund
