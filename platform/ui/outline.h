// Outlines for the drawing layer: polygons filled by their pixel centres
// (a pixel (x, y) is inside when the point (x, y) is, left and top edges
// in, right and bottom edges out), polylines widened into polygons with
// caps and joins, and the pixel spans of rectangles, ellipses and rounded
// rectangles with the outline ring a one-pixel pen draws around them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/objects.h"
#include "platform/ui/region.h"

namespace platform::ui_detail {

using Polygon = std::vector<PathPoint>;

enum class FillRule { kAlternate, kWinding };

// The pixels inside the polygons, limited to bounds (so far-off
// coordinates cost nothing).
[[nodiscard]] Region FillPolygons(const std::vector<Polygon>& polygons, FillRule rule,
                                  const Rect& bounds);

struct StrokeStyle {
  double width = 1;
  bool squareCaps = true;  // else flat
  bool miterJoins = true;  // else bevel
  double miterLimit = 10;
};
// The outline of an open polyline stroked with the style, as polygons of
// one orientation (fill them with the winding rule).
[[nodiscard]] std::vector<Polygon> WidenPolyline(const std::vector<PathPoint>& points,
                                                 const StrokeStyle& style);

enum class ShapeKind { kRectangle, kEllipse, kRoundRect };
// A shape in a box (right and bottom out); corner sizes for rounded
// rectangles only.
struct Shape {
  ShapeKind kind = ShapeKind::kRectangle;
  Rect box;
  int32_t cornerWidth = 0;
  int32_t cornerHeight = 0;
};
// The shape's pixels within limit.
[[nodiscard]] Region ShapeRegion(const Shape& shape, const Rect& limit);
// The shape's pixels with an outside neighbour (left, right, up or down)
// within limit: the ring a one-pixel pen draws.
[[nodiscard]] Region ShapeOutline(const Shape& shape, const Rect& limit);

}  // namespace platform::ui_detail
