#include "ormund/drawing/ports/CScreenPort.h"

namespace Ormund {

CScreenPort::~CScreenPort() = default;

void CScreenPort::GetScreenBounds(CRect& out) {
  GetBounds(out);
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
  offset -= origin;
  return offset;
}

CPoint CScreenPort::DeviceToScreen(const CPoint& p) {
  CPoint out = p;
  out += GetScreenOffsetPoint();
  return out;
}

CRect CScreenPort::DeviceToScreen(const CRect& r) {
  CRect out = r;
  out += GetScreenOffsetPoint();
  return out;
}

void CScreenPort::DeviceToScreen(CRegion& region) { region.OffsetByPoint(GetScreenOffsetPoint()); }

CPoint CScreenPort::ScreenToDevice(const CPoint& p) {
  CPoint out = p;
  out -= GetScreenOffsetPoint();
  return out;
}

CRect CScreenPort::ScreenToDevice(const CRect& r) {
  CRect out = r;
  out -= GetScreenOffsetPoint();
  return out;
}

void CScreenPort::ScreenToDevice(CRegion& region) {
  region.OffsetByNegatedPoint(GetScreenOffsetPoint());
}

CPoint CScreenPort::LocalToScreen(const CPoint& p) {
  CPoint out = p;
  out += GetLocalToScreenOffset();
  return out;
}

CRect CScreenPort::LocalToScreen(const CRect& r) {
  CRect out = r;
  out += GetLocalToScreenOffset();
  return out;
}

void CScreenPort::LocalToScreen(CRegion& region) { region.OffsetByPoint(GetLocalToScreenOffset()); }

CPoint CScreenPort::ScreenToLocal(const CPoint& p) {
  CPoint out = p;
  out -= GetLocalToScreenOffset();
  return out;
}

CRect CScreenPort::ScreenToLocal(const CRect& r) {
  CRect out = r;
  out -= GetLocalToScreenOffset();
  return out;
}

void CScreenPort::ScreenToLocal(CRegion& region) {
  region.OffsetByNegatedPoint(GetLocalToScreenOffset());
}

}  // namespace Ormund
