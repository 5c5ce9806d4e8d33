/*
 * Combines, shifts and measures rectangles given by top, left, bottom and right edges, in integer
 * and real versions that follow the same rules. Intersections reduce an empty result to the
 * default rectangle, and unions ignore an empty operand.
 */
#include "dng/base/dng_rect.h"

#include <algorithm>
#include <cmath>

dng_rect_int32 IntersectRects(const dng_rect_int32& a,
                              const dng_rect_int32& b) {
  dng_rect_int32 x(std::max(a.t, b.t), std::max(a.l, b.l), std::min(a.b, b.b),
                   std::min(a.r, b.r));
  // Rows 0 to 10 against rows 20 to 30 give top 20 and bottom 10; such crossed edges are not
  // passed on.
  if (x.IsEmpty()) x = dng_rect_int32();
  return x;
}

dng_rect_int32 UnionRects(const dng_rect_int32& a, const dng_rect_int32& b) {
  // An empty rectangle's edges must not enter the min and max, or one lying at 0 would stretch a
  // union with rows 100 to 200 back to row 0.
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return dng_rect_int32(std::min(a.t, b.t), std::min(a.l, b.l),
                        std::max(a.b, b.b), std::max(a.r, b.r));
}

dng_rect_int32 OffsetRectBy(const dng_rect_int32& rect,
                            const dng_point_int32& o) {
  // The sums are plain 32-bit, so the shifted edges must stay within int32_t.
  return dng_rect_int32(rect.t + o.v, rect.l + o.h, rect.b + o.v, rect.r + o.h);
}

dng_rect_int32 OffsetRectByNegative(const dng_rect_int32& rect,
                                    const dng_point_int32& o) {
  return dng_rect_int32(rect.t - o.v, rect.l - o.h, rect.b - o.v, rect.r - o.h);
}

dng_rect_real64 IntersectRealRects(const dng_rect_real64& a,
                                   const dng_rect_real64& b) {
  dng_rect_real64 x(std::max(a.t, b.t), std::max(a.l, b.l), std::min(a.b, b.b),
                    std::min(a.r, b.r));
  if (x.IsEmpty()) x = dng_rect_real64();
  return x;
}

dng_rect_real64 UnionRealRects(const dng_rect_real64& a,
                               const dng_rect_real64& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return dng_rect_real64(std::min(a.t, b.t), std::min(a.l, b.l),
                         std::max(a.b, b.b), std::max(a.r, b.r));
}

double MaxSquaredCornerDistance(const dng_point_real64& p,
                                const dng_rect_real64& rect) {
  auto sq = [&p](double v, double h) {
    const double dv = v - p.v;
    const double dh = h - p.h;
    return dv * dv + dh * dh;
  };
  // The farthest point of a rectangle is always a corner, wherever p lies. From (0, 0), a
  // rectangle reaching (3, 4) gives 25, and MaxCornerDistance takes the single root, 5.
  return std::max(std::max(sq(rect.t, rect.l), sq(rect.b, rect.l)),
                  std::max(sq(rect.b, rect.r), sq(rect.t, rect.r)));
}

double MaxCornerDistance(const dng_point_real64& p,
                         const dng_rect_real64& rect) {
  return std::sqrt(MaxSquaredCornerDistance(p, rect));
}
