/*
 * Turns geometry into pixel regions, one pixel row at a time. Polygons are cut by each row into
 * sorted crossings, and the stretches found inside become one-row rectangles. A polyline is first
 * widened into overlapping pieces of one orientation, for a caller to fill as polygons. Boxes,
 * ellipses and rounded rectangles skip polygons: one row function gives the first and last pixel,
 * and both the filled region and the ring are built from it.
 */
#include "platform/ui/outline.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::ui_detail {

namespace {

// A side turned so that y0 < y1; winding remembers its drawn direction, 1 for growing y and -1 for
// falling.
struct Edge {
  double x0, y0, x1, y1;
  int winding;
};

// Converting a double outside int32_t's range is undefined, so it is clamped first; the negated
// test also sends NaN to INT32_MIN.
int32_t ClampToInt(double v) {
  if (!(v > double(INT32_MIN))) return INT32_MIN;
  if (v > double(INT32_MAX)) return INT32_MAX;
  return int32_t(v);
}

}  // namespace

Region FillPolygons(const std::vector<Polygon>& polygons, FillRule rule, const Rect& bounds) {
  std::vector<Edge> edges;
  double minY = INFINITY, maxY = -INFINITY;
  for (const Polygon& poly : polygons) {
    for (size_t i = 0; i < poly.size(); ++i) {
      const PathPoint& a = poly[i];
      const PathPoint& b = poly[(i + 1) % poly.size()];
      if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) ||
          !std::isfinite(b.y) || a.y == b.y)
        continue;
      if (a.y < b.y)
        edges.push_back({a.x, a.y, b.x, b.y, 1});
      else
        edges.push_back({b.x, b.y, a.x, a.y, -1});
      minY = std::min({minY, a.y, b.y});
      maxY = std::max({maxY, a.y, b.y});
    }
  }
  if (edges.empty() || bounds.IsEmpty()) return Region();
  // ceil at both ends fits the half-open rows: sides from y 1.2 to 4 give rows 2 and 3.
  const int64_t firstRow = std::max<int64_t>(bounds.top, ClampToInt(std::ceil(minY)));
  const int64_t endRow = std::min<int64_t>(bounds.bottom, ClampToInt(std::ceil(maxY)));
  std::vector<Rect> rects;
  std::vector<std::pair<double, int>> crossings;
  for (int64_t y = firstRow; y < endRow; ++y) {
    const double fy = double(y);
    crossings.clear();
    for (const Edge& e : edges) {
      // Top ends count, bottom ends do not, so shared vertices count once.
      if (fy < e.y0 || fy >= e.y1) continue;
      crossings.emplace_back(e.x0 + (fy - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.winding);
    }
    std::sort(crossings.begin(), crossings.end());
    int winding = 0;
    // The count after crossing i holds up to crossing i + 1. Two overlapping shapes of one
    // direction count 1, 2, 1, 0 by winding, so the overlap is filled; the alternate count reaches
    // 2 there and leaves it out.
    for (size_t i = 0; i + 1 < crossings.size(); ++i) {
      winding += rule == FillRule::kWinding ? crossings[i].second : 1;
      const bool inside = rule == FillRule::kWinding ? winding != 0 : (winding & 1) != 0;
      if (!inside) continue;
      // Crossings at 1.5 and 4 fill pixels 2 and 3; a piece starting at 4 then neither overlaps
      // nor leaves a gap.
      const int64_t left =
          std::max<int64_t>(bounds.left, ClampToInt(std::ceil(crossings[i].first)));
      const int64_t right =
          std::min<int64_t>(bounds.right, ClampToInt(std::ceil(crossings[i + 1].first)));
      if (left < right)
        rects.push_back(Rect{int32_t(left), int32_t(y), int32_t(right), int32_t(y + 1)});
    }
  }
  return Region::FromRects(rects);
}

namespace {

struct Vec {
  double x, y;
};
Vec Sub(const PathPoint& a, const PathPoint& b) { return {a.x - b.x, a.y - b.y}; }
PathPoint Add(const PathPoint& p, Vec v, double k = 1) { return {p.x + v.x * k, p.y + v.y * k}; }

double SignedArea(const Polygon& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const PathPoint& u = p[i];
    const PathPoint& v = p[(i + 1) % p.size()];
    a += u.x * v.y - v.x * u.y;
  }
  return a / 2;
}

// Pieces of opposite orientation would cancel to winding 0 where they overlap and leave a hole, so
// each is turned to positive area.
void AddPositive(std::vector<Polygon>& out, Polygon p) {
  const double area = SignedArea(p);
  if (area == 0) return;
  if (area < 0) std::reverse(p.begin(), p.end());
  out.push_back(std::move(p));
}

}  // namespace

std::vector<Polygon> WidenPolyline(const std::vector<PathPoint>& input, const StrokeStyle& style) {
  std::vector<Polygon> out;
  // Repeated points make no segment.
  std::vector<PathPoint> pts;
  for (const PathPoint& p : input)
    if (pts.empty() || p.x != pts.back().x || p.y != pts.back().y) pts.push_back(p);
  if (pts.size() < 2 || !(style.width > 0)) return out;
  const double hw = style.width / 2;
  const size_t last = pts.size() - 1;
  std::vector<Vec> dirs, normals;
  for (size_t i = 0; i < last; ++i) {
    const Vec d = Sub(pts[i + 1], pts[i]);
    const double len = std::hypot(d.x, d.y);
    dirs.push_back({d.x / len, d.y / len});
    normals.push_back({-d.y / len * hw, d.x / len * hw});
  }
  for (size_t i = 0; i < last; ++i) {
    const Vec u = dirs[i], n = normals[i];
    // Square caps reach half the width past the open ends only.
    const double e0 = (i == 0 && style.squareCaps) ? hw : 0;
    const double e1 = (i + 1 == last && style.squareCaps) ? hw : 0;
    const PathPoint a = Add(pts[i], u, -e0), b = Add(pts[i + 1], u, e1);
    AddPositive(out, {Add(a, n), Add(b, n), Add(b, n, -1), Add(a, n, -1)});
  }
  for (size_t i = 1; i < last; ++i) {
    const Vec u1 = dirs[i - 1], u2 = dirs[i], n1 = normals[i - 1], n2 = normals[i];
    const double cross = u1.x * u2.y - u1.y * u2.x;
    // cross is the sine of the turn. Going straight on and turning exactly back both give 0 and
    // get no join.
    if (std::fabs(cross) < 1e-12) continue;
    // The gap opens on the side away from the turn.
    const double s = cross > 0 ? -1 : 1;
    const PathPoint& p = pts[i];
    const PathPoint a = Add(p, n1, s), b = Add(p, n2, s);
    const double denom = hw * hw + (n1.x * n2.x + n1.y * n2.y);
    // Mitre length over line width, sqrt(2 / (1 + cos)) of the turn: 1.41 at a right angle,
    // growing without bound toward a reversal, where the limit switches to the bevel.
    const double ratio = denom > 0 ? std::sqrt(2 * hw * hw / denom) : INFINITY;
    if (style.miterJoins && ratio <= style.miterLimit) {
      // With hw 1, normals (0, 1) and (-1, 0) and s -1, k is -1 and the tip lies at p + (1, -1),
      // where the two outer edges meet.
      const double k = s * hw * hw / denom;
      const PathPoint tip{p.x + (n1.x + n2.x) * k, p.y + (n1.y + n2.y) * k};
      AddPositive(out, {p, a, tip, b});
    } else {
      AddPositive(out, {p, a, b});
    }
  }
  return out;
}

namespace {

using Span = std::pair<int64_t, int64_t>;  // first, last; first > last: empty

// The ellipse filling a w x h box, row y (0..h-1): pixel centres inside.
Span EllipseRow(int64_t w, int64_t h, int64_t y) {
  if (w <= 0 || h <= 0 || y < 0 || y >= h) return {1, 0};
  const double a = double(w) / 2, b = double(h) / 2;
  // Distance of the row's centre from the middle, in half heights. In a 4 x 4 box row 0 gives
  // -0.75, a half width of 1.32 and pixels 1 to 2; row 1 spans 0 to 3.
  const double dy = (double(y) + 0.5 - b) / b;
  const double q = 1 - dy * dy;
  const double hw = a * std::sqrt(std::max(q, 0.0));
  // Mirror the left end so the shape is exactly symmetric.
  // Every row of the box keeps at least its middle pixel(s), so a narrow
  // ellipse still reaches its top and bottom.
  const int64_t first = std::min<int64_t>(int64_t(std::ceil(a - hw - 0.5 - 1e-9)), (w - 1) / 2);
  return {first, w - 1 - first};
}

Span ShapeRow(const Shape& s, int64_t y) {
  const Rect& b = s.box;
  const int64_t w = b.Width(), h = b.Height();
  const int64_t ry = y - b.top;
  if (w <= 0 || h <= 0 || ry < 0 || ry >= h) return {1, 0};
  Span span{0, w - 1};
  if (s.kind == ShapeKind::kEllipse) {
    span = EllipseRow(w, h, ry);
  } else if (s.kind == ShapeKind::kRoundRect) {
    // Corner sizes are the full axes of an ellipse, held within the box so that opposite corners
    // can't overlap.
    const int64_t cw = std::min<int64_t>(std::max(s.cornerWidth, 0), w);
    const int64_t ch = std::min<int64_t>(std::max(s.cornerHeight, 0), h);
    if (cw >= 2 && ch >= 2) {
      // Corner rows take the corner ellipse's row, split at its middle.
      const int64_t cornerRows = ch / 2;
      // Stays -1 on the straight rows. With h 10 and ch 4, rows 0 and 1 use ellipse rows 0 and 1,
      // and rows 8 and 9 use 2 and 3.
      int64_t ey = -1;
      if (ry < cornerRows)
        ey = ry;
      else if (ry >= h - cornerRows)
        ey = ch - (h - ry);
      if (ey >= 0) {
        const Span e = EllipseRow(cw, ch, ey);
        if (e.first > e.second) return e;
        span = {e.first, (w - cw) + e.second};
      }
    }
  }
  return {span.first + b.left, span.second + b.left};
}

void AddSpan(std::vector<Rect>& rects, int64_t y, int64_t first, int64_t last, const Rect& limit) {
  first = std::max<int64_t>(first, limit.left);
  last = std::min<int64_t>(last, int64_t(limit.right) - 1);
  if (first <= last)
    rects.push_back(Rect{int32_t(first), int32_t(y), int32_t(last + 1), int32_t(y + 1)});
}

// Calls row(y, span) for each row of the shape within limit; returns the
// region of the pieces it adds.
template <class Row>
Region ForShapeRows(const Shape& shape, const Rect& limit, Row&& row) {
  std::vector<Rect> rects;
  const int64_t top = std::max(shape.box.top, limit.top);
  const int64_t bottom = std::min(shape.box.bottom, limit.bottom);
  for (int64_t y = top; y < bottom; ++y) row(rects, y, ShapeRow(shape, y));
  return Region::FromRects(rects);
}

}  // namespace

Region ShapeRegion(const Shape& shape, const Rect& limit) {
  return ForShapeRows(shape, limit, [&](std::vector<Rect>& rects, int64_t y, const Span& s) {
    AddSpan(rects, y, s.first, s.second, limit);
  });
}

Region ShapeOutline(const Shape& shape, const Rect& limit) {
  return ForShapeRows(shape, limit, [&](std::vector<Rect>& rects, int64_t y, const Span& s) {
    if (s.first > s.second) return;
    // The neighbours come from the whole shape, not from limit, so a shape cut by limit gets no
    // false edge along the cut.
    const Span up = ShapeRow(shape, y - 1), down = ShapeRow(shape, y + 1);
    // Inner pixels have all four neighbours in the shape.
    const int64_t inFirst = std::max({s.first + 1, up.first, down.first});
    const int64_t inLast = std::min({s.second - 1, up.second, down.second});
    const bool upEmpty = up.first > up.second, downEmpty = down.first > down.second;
    // Next to an empty row every pixel is ring. Otherwise a row 0 to 9 with 1 to 8 above and 0 to
    // 9 below has 1 to 8 inside and leaves 0 and 9.
    if (upEmpty || downEmpty || inFirst > inLast) {
      AddSpan(rects, y, s.first, s.second, limit);
    } else {
      AddSpan(rects, y, s.first, inFirst - 1, limit);
      AddSpan(rects, y, inLast + 1, s.second, limit);
    }
  });
}

}  // namespace platform::ui_detail
