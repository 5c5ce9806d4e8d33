// Framework points and rectangles as the drawing layer's own. Coordinates
// pass unchanged: the conversion is a separate step only so that every
// place where framework values meet the drawing layer is easy to find.
#pragma once

#include "ormund/core/CGeometry.h"
#include "platform/ui/geometry.h"

namespace Ormund {

inline platform::Rect ToSystemRect(const CRect& r) {
  return platform::Rect{r.left, r.top, r.right, r.bottom};
}
inline CRect FromSystemRect(const platform::Rect& r) {
  return CRect(r.left, r.top, r.right, r.bottom);
}
inline platform::Point ToSystemPoint(const CPoint& p) { return platform::Point{p.x, p.y}; }
inline CPoint FromSystemPoint(const platform::Point& p) { return CPoint(p.x, p.y); }

}  // namespace Ormund
