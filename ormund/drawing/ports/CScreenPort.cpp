/*
 * Converts between device, local and screen coordinates by plain shifts. Device and screen differ
 * by the screen offset, local and screen by that offset less the port's origin. Both are fetched
 * anew for each conversion, so a moved window or origin counts at once, but a result goes stale
 * when either changes.
 */
#include "ormund/drawing/ports/CScreenPort.h"

namespace Ormund {

namespace {

// Points and rectangles moved by an offset, or back.
template <class T>
T Moved(T value, const CPoint& by) {
  // The value is the function's own copy, so the caller's point or rectangle is not touched.
  value += by;
  return value;
}
template <class T>
T MovedBack(T value, const CPoint& by) {
  value -= by;
  return value;
}

}  // namespace

CScreenPort::~CScreenPort() = default;

void CScreenPort::GetScreenBounds(CRect& out) {
  GetBounds(out);
  // GetBounds answers in device coordinates, so the origin plays no part here.
  out += GetScreenOffsetPoint();
}

CPoint CScreenPort::GetScreenOffsetPoint() {
  CPoint offset;
  GetScreenOffset(offset);
  return offset;
}

CPoint CScreenPort::GetLocalToScreenOffset() {
  CPoint offset;
  GetScreenOffset(offset);
  CPoint origin;
  GetOrigin(origin);
  // Offset (100, 50) and origin (10, 0) give (90, 50), so local (15, 5) is (105, 55) on the
  // screen.
  offset -= origin;
  return offset;
}

CPoint CScreenPort::DeviceToScreen(const CPoint& p) { return Moved(p, GetScreenOffsetPoint()); }
CRect CScreenPort::DeviceToScreen(const CRect& r) { return Moved(r, GetScreenOffsetPoint()); }
// Regions are moved in place, unlike points and rectangles, which come back as new values.
void CScreenPort::DeviceToScreen(CRegion& region) { region.OffsetByPoint(GetScreenOffsetPoint()); }
CPoint CScreenPort::ScreenToDevice(const CPoint& p) { return MovedBack(p, GetScreenOffsetPoint()); }
CRect CScreenPort::ScreenToDevice(const CRect& r) { return MovedBack(r, GetScreenOffsetPoint()); }
void CScreenPort::ScreenToDevice(CRegion& region) {
  region.OffsetByNegatedPoint(GetScreenOffsetPoint());
}

CPoint CScreenPort::LocalToScreen(const CPoint& p) { return Moved(p, GetLocalToScreenOffset()); }
CRect CScreenPort::LocalToScreen(const CRect& r) { return Moved(r, GetLocalToScreenOffset()); }
void CScreenPort::LocalToScreen(CRegion& region) { region.OffsetByPoint(GetLocalToScreenOffset()); }
CPoint CScreenPort::ScreenToLocal(const CPoint& p) {
  return MovedBack(p, GetLocalToScreenOffset());
}
CRect CScreenPort::ScreenToLocal(const CRect& r) { return MovedBack(r, GetLocalToScreenOffset()); }
void CScreenPort::ScreenToLocal(CRegion& region) {
  region.OffsetByNegatedPoint(GetLocalToScreenOffset());
}

}  // namespace Ormund
