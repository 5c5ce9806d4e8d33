#include "fk/lens/warp/fk_warp_shapes.h"

#include <algorithm>
#include <cmath>

#include "fk/lens/warp/fk_warp_transform.h"

dng_point_real64 MapPoint(const fk_warp_transform& transform, bool forward,
                          const dng_point_real64& point) {
  return forward ? transform.MapSrcToDst(point) : transform.MapDstToSrc(point);
}

dng_md5_fingerprint TransformDigest(const fk_warp_transform& transform) {
  return transform.Fingerprint();
}

dng_rect_int32 CircleBounds(const fk_warp_circle& circle) {
  return dng_rect_int32(int32_t(std::floor(circle.fRow - circle.fRadius)),
                        int32_t(std::floor(circle.fCol - circle.fRadius)),
                        int32_t(std::ceil(circle.fRow + circle.fRadius)),
                        int32_t(std::ceil(circle.fCol + circle.fRadius)));
}

dng_rect_int32 ExpandRect(const dng_rect_int32& rect) {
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
