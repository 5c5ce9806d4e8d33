#include "source/app/PChartSampler.h"

#include <algorithm>
#include <cmath>

#include "ormund/windows/identifiers/FrameworkIDs.h"

namespace Project {

using Ormund::CRealPoint;

namespace {

int32_t RoundHalfAway(double x) { return int32_t(std::lround(x)); }

}  // namespace

// ---- Geometry ----

bool ChartCornersInOrder(const CRealPoint& c0, const CRealPoint& c1,
                         const CRealPoint& c2, const CRealPoint& c3,
                         const dng_image_orientation& orientation) {
  const int odd = int(orientation.SwapsAxes()) +
                  int(orientation.FlipsHorizontally()) +
                  int(orientation.FlipsVertically());
  const float s = (odd % 2) ? -1.0f : 1.0f;
  // (x, y) hold (vertical, horizontal).
  auto cross = [](const CRealPoint& a, const CRealPoint& b,
                  const CRealPoint& c) {
    return (float(a.y) - float(b.y)) * (float(c.x) - float(b.x)) -
           (float(c.y) - float(b.y)) * (float(a.x) - float(b.x));
  };
  return !(s * cross(c0, c1, c2) < 0.0f || s * cross(c1, c2, c3) < 0.0f ||
           s * cross(c2, c3, c0) < 0.0f || s * cross(c3, c0, c1) < 0.0f);
}

std::optional<std::vector<CRealPoint>> ChartPatchGrid(
    const CRealPoint& c0, const CRealPoint& c1, const CRealPoint& c2,
    const CRealPoint& c3, int32_t rows, int32_t columns) {
  constexpr double kTiny = 0.00001;
  // Horizontal and vertical positions of the corners.
  const double x1 = c1.y, y1 = c1.x, x2 = c2.y, y2 = c2.x, x3 = c3.y, y3 = c3.x;
  const double det = x2 * (y1 - y3) + x1 * (y3 - y2) + x3 * (y2 - y1);
  if (std::fabs(det) < kTiny || rows < 2 || columns < 2) return std::nullopt;

  // The unit square's (0, 0), (1, 0), (1, 1), (0, 1) go to c0, c3, c2, c1:
  // u runs along the columns, v along the rows.
  const double px[4] = {c0.y, c3.y, c2.y, c1.y};
  const double py[4] = {c0.x, c3.x, c2.x, c1.x};
  const double sx = px[0] - px[1] + px[2] - px[3];
  const double sy = py[0] - py[1] + py[2] - py[3];
  const double dx1 = px[1] - px[2], dx2 = px[3] - px[2];
  const double dy1 = py[1] - py[2], dy2 = py[3] - py[2];
  const double d = dx1 * dy2 - dx2 * dy1;  // -det, not tiny
  const double g = (sx * dy2 - dx2 * sy) / d;
  const double h = (dx1 * sy - sx * dy1) / d;
  const double a = px[1] - px[0] + g * px[1];
  const double b = px[3] - px[0] + h * px[3];
  const double c = px[0];
  const double dd = py[1] - py[0] + g * py[1];
  const double e = py[3] - py[0] + h * py[3];
  const double f = py[0];

  std::vector<CRealPoint> points;
  points.reserve(size_t(rows) * size_t(columns));
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < columns; ++j) {
      const float u = std::clamp(float(j) / float(columns - 1), 0.0f, 1.0f);
      const float v = std::clamp(float(i) / float(rows - 1), 0.0f, 1.0f);
      const double w = g * u + h * v + 1.0;
      if (std::fabs(w) < kTiny) return std::nullopt;
      const double x = (a * u + b * v + c) / w;
      const double y = (dd * u + e * v + f) / w;
      points.emplace_back(y, x);
    }
  }
  return points;
}

bool IsNeutral(const dng_vector& color, int32_t tolerance) {
  if (color.Count() == 0) return true;
  int32_t low = RoundHalfAway(color[0] * 255.0);
  int32_t high = low;
  for (uint32_t i = 1; i < color.Count(); ++i) {
    const int32_t v = RoundHalfAway(color[i] * 255.0);
    low = std::min(low, v);
    high = std::max(high, v);
  }
  return high - low <= tolerance;
}

bool ConfirmationProceeds(Ormund::CObjID answer) {
  // A box closed without a button answers none, which is no consent.
  return answer == Ormund::FrameworkIDs().fAlertOk;
}

}  // namespace Project
