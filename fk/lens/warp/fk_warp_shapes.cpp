/*
 * Carries circles and ellipses through a lens warp by mapping points of their outline and fitting
 * the same kind of shape to the results. Circles go forward from a centre and four rim points, and
 * the reverse direction repeats that forward mapping until the radius matches. Ellipses go either
 * way from a denser set of samples. No state is kept between calls.
 */
#include "fk/lens/warp/fk_warp_shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fk/lens/warp/fk_warp_transform.h"

dng_point_real64 MapPoint(const fk_warp_transform& transform, bool forward,
                          const dng_point_real64& point) {
  return forward ? transform.MapSrcToDst(point) : transform.MapDstToSrc(point);
}

dng_md5_fingerprint TransformDigest(const fk_warp_transform& transform) {
  return transform.Fingerprint();
}

dng_rect_int32 CircleBounds(const fk_warp_circle& circle) {
  // Rounds outward so the rectangle covers the whole circle: centre 10 with radius 2.5 spans 7 to
  // 13.
  return dng_rect_int32(int32_t(std::floor(circle.fRow - circle.fRadius)),
                        int32_t(std::floor(circle.fCol - circle.fRadius)),
                        int32_t(std::ceil(circle.fRow + circle.fRadius)),
                        int32_t(std::ceil(circle.fCol + circle.fRadius)));
}

dng_rect_int32 ExpandRect(const dng_rect_int32& rect) {
  // Half the size goes on each side, so 0..100 becomes -50..150, and an inverted rectangle gets no
  // margin. The difference is taken in 64 bits to avoid overflow, but the results must still fit
  // int32.
  const int64_t hh = std::max<int64_t>(0, (int64_t(rect.b) - rect.t) / 2);
  const int64_t hw = std::max<int64_t>(0, (int64_t(rect.r) - rect.l) / 2);
  return dng_rect_int32(int32_t(rect.t - hh), int32_t(rect.l - hw),
                        int32_t(rect.b + hh), int32_t(rect.r + hw));
}

fk_warp_circle MapCircle(const fk_warp_transform& transform,
                         const fk_warp_circle& circle) {
  // Offsets in relative units scaled so that the radius, in units of the
  // longer side, is the same length both ways.
  const double a = transform.AspectRatio();
  // With a = 1.5 a radius of 0.1 becomes 0.15 vertically and 0.1 horizontally, both 300 pixels in
  // a 3000 x 2000 image.
  const double fv = a >= 1 ? a : 1;
  const double fh = a >= 1 ? 1 : 1 / a;
  const dng_point_real64 c =
      transform.MapSrcToDst(dng_point_real64(circle.fRow, circle.fCol));
  const double dv = circle.fRadius * fv;
  const double dh = circle.fRadius * fh;
  const dng_point_real64 rim[4] = {
      dng_point_real64(circle.fRow - dv, circle.fCol),
      dng_point_real64(circle.fRow + dv, circle.fCol),
      dng_point_real64(circle.fRow, circle.fCol - dh),
      dng_point_real64(circle.fRow, circle.fCol + dh)};
  double sum = 0;
  for (const dng_point_real64& p : rim) {
    const dng_point_real64 m = transform.MapSrcToDst(p);
    sum += std::hypot((m.v - c.v) / fv, (m.h - c.h) / fh);
  }
  return fk_warp_circle{c.v, c.h, sum * 0.25};
}

fk_warp_circle FitCircle(const fk_warp_transform& transform,
                         const fk_warp_circle& circle) {
  const dng_point_real64 c =
      transform.MapDstToSrc(dng_point_real64(circle.fRow, circle.fCol));
  double factor = 1;
  // Each round scales the source radius by wanted over mapped radius. A uniform 2x enlargement
  // gives q = 0.5, then q = 1, which ends the loop.
  for (int i = 0; i < 10; ++i) {
    const fk_warp_circle mapped =
        MapCircle(transform, fk_warp_circle{c.v, c.h, circle.fRadius * factor});
    // A zero radius (or a warp that collapses the circle) has no factor.
    if (!(mapped.fRadius > 0)) break;
    const double q = circle.fRadius / mapped.fRadius;
    if (std::abs(q - 1) < 1e-10) break;
    factor *= q;
  }
  return fk_warp_circle{c.v, c.h, circle.fRadius * factor};
}

fk_warp_ellipse MapEllipse(const fk_warp_transform& transform, bool forward,
                           const fk_warp_ellipse& ellipse) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Each extreme keeps the other coordinate of the point that set it.
  dng_point_real64 minRow(kInf, 0), maxRow(-kInf, 0);
  dng_point_real64 minCol(0, kInf), maxCol(0, -kInf);
  auto take = [&](double y, double x) {
    const dng_point_real64 m =
        MapPoint(transform, forward,
                 dng_point_real64(ellipse.fRow + y, ellipse.fCol + x));
    // NaN positions (no real boundary there) never win.
    if (m.v < minRow.v) minRow = m;
    if (m.v > maxRow.v) maxRow = m;
    if (m.h < minCol.h) minCol = m;
    if (m.h > maxCol.h) maxCol = m;
  };
  const double b = ellipse.fSkew;
  // The normalised boundary is x^2 - 2bxy + y^2 = 1 - b^2, so the skew must lie within [-1, 1] or
  // the root below is NaN.
  const double rest = 1.0 - b * b;
  for (int32_t i = -19; i <= 19; ++i) {
    const double e = 0.05 * i;
    // The two boundary solutions of the other coordinate at offset e.
    const double root = std::sqrt(rest * (1.0 - e * e));
    for (double s : {-1.0, 1.0}) {
      const double other = b * e + s * root;
      take(e * ellipse.fRadiusV, other * ellipse.fRadiusH);
      // Swapping the axes samples the extremes that e, ending at 0.95, doesn't reach. With b =
      // 0.6, e = 0.6 gives other = 0.36 + 0.64 = 1, exactly the edge.
      take(other * ellipse.fRadiusV, e * ellipse.fRadiusH);
    }
  }
  fk_warp_ellipse r;
  r.fRow = (minRow.v + maxRow.v) * 0.5;
  r.fCol = (minCol.h + maxCol.h) * 0.5;
  r.fRadiusV = (maxRow.v - minRow.v) * 0.5;
  r.fRadiusH = (maxCol.h - minCol.h) * 0.5;
  // Where one normalised coordinate is 1 the other equals the skew, and at -1 its negative, hence
  // the flipped differences. The centre and radii must be set first.
  const double skew =
      ((maxCol.v - r.fRow) / r.fRadiusV + (maxRow.h - r.fCol) / r.fRadiusH +
       (r.fCol - minRow.h) / r.fRadiusH + (r.fRow - minCol.v) / r.fRadiusV) *
      0.25;
  // The limit keeps 1 - b * b above zero if the result is mapped again.
  r.fSkew = std::clamp(skew, -0.95, 0.95);
  return r;
}
