/*
 * Converts rectangles between 32-bit, 16-bit, float and double edges, and moves and intersects the
 * 32-bit ones. Real edges become integers through ApplyThenTruncateToInt, and 16-bit rectangles
 * are reached by way of CRect. Limits therefore differ by target: an out-of-range real edge
 * becomes INT32_MIN in a CRect and then 0 in a CShortRect, whereas narrowing to float clamps
 * finite values.
 */
#include "ormund/core/CGeometry.h"

#include <cfloat>
#include <cmath>

namespace Ormund {

namespace {
// Lets the plain conversions reuse the constructors that take a function, leaving only the
// truncation.
double Identity(double v) { return v; }
}  // namespace

// The bounds are those of the truncated result: 2147483647.9 still gives 2147483647, and
// -2147483648.5 gives INT32_MIN. NaN fails both comparisons, so the negated test catches it too.
int32_t TruncateToInt(double value) {
  // Out of range, the result is the value the machine's own conversion
  // produces (0x80000000) rather than undefined behaviour.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int32_t ApplyThenTruncateToInt(double value, double (*function)(double)) {
  // A null function means plain truncation: -2.7 gives -2, while 2.1 through a ceiling gives 3.
  return TruncateToInt(function ? function(value) : value);
}

// Finite values beyond the float range must not reach the cast, whose result would be undefined,
// so 1e300 stops at FLT_MAX. NaN fails both comparisons and is cast.
float ToNearestFloat(double value) {
  if (value > FLT_MAX) return value == INFINITY ? INFINITY : FLT_MAX;
  if (value < -FLT_MAX) return value == -INFINITY ? -INFINITY : -FLT_MAX;
  return static_cast<float>(value);
}

CRect& CRect::MoveInside(const CRect& c) {
  // The right edge is handled before the left so that the left wins when the rectangle is too
  // wide. In a container from 0 to 100, edges 50 and 200 first move to -50 and 100, then to 0 and
  // 150. Bottom and top follow the same order.
  if (right > c.right) Offset(geometry_detail::Sub(c.right, right), 0);
  if (left < c.left) Offset(geometry_detail::Sub(c.left, left), 0);
  if (bottom > c.bottom) Offset(0, geometry_detail::Sub(c.bottom, bottom));
  if (top < c.top) Offset(0, geometry_detail::Sub(c.top, top));
  return *this;
}

bool CRect::IntersectWith(const CRect& o) {
  if (o.left > left) left = o.left;
  if (o.top > top) top = o.top;
  if (o.right < right) right = o.right;
  if (o.bottom < bottom) bottom = o.bottom;
  // Rectangles that only touch share no area: 0 to 10 and 10 to 20 leave left and right both at
  // 10, so the result is cleared.
  if (HasArea()) return true;
  *this = CRect();
  return false;
}

// --- CRect from the other kinds ---

CRect::CRect(const CShortRect& r) : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}

CRect::CRect(const CFloatRect& r) : CRect(r, Identity) {}
CRect::CRect(const CRealRect& r) : CRect(r, Identity) {}

CRect::CRect(const CFloatRect& r, double (*f)(double))
    : left(ApplyThenTruncateToInt(r.left, f)),
      top(ApplyThenTruncateToInt(r.top, f)),
      right(ApplyThenTruncateToInt(r.right, f)),
      bottom(ApplyThenTruncateToInt(r.bottom, f)) {}

CRect::CRect(const CRealRect& r, double (*f)(double))
    : left(ApplyThenTruncateToInt(r.left, f)),
      top(ApplyThenTruncateToInt(r.top, f)),
      right(ApplyThenTruncateToInt(r.right, f)),
      bottom(ApplyThenTruncateToInt(r.bottom, f)) {}

// --- CShortRect ---

CShortRect::CShortRect(const CRect& r)
    : left(LowWord(r.left)),
      top(LowWord(r.top)),
      right(LowWord(r.right)),
      bottom(LowWord(r.bottom)) {}

CShortRect::CShortRect(const CFloatRect& r) : CShortRect(r, Identity) {}
CShortRect::CShortRect(const CRealRect& r) : CShortRect(r, Identity) {}

CShortRect::CShortRect(const CFloatRect& r, double (*f)(double)) : CShortRect(CRect(r, f)) {}
CShortRect::CShortRect(const CRealRect& r, double (*f)(double)) : CShortRect(CRect(r, f)) {}

// --- CFloatRect ---

CFloatRect::CFloatRect(const CShortRect& r)
    : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}

// A float holds every integer only up to 2^24, so larger edges may be rounded: 16777217 becomes
// 16777216.
CFloatRect::CFloatRect(const CRect& r)
    : left(static_cast<float>(r.left)),
      top(static_cast<float>(r.top)),
      right(static_cast<float>(r.right)),
      bottom(static_cast<float>(r.bottom)) {}

CFloatRect::CFloatRect(const CRealRect& r)
    : left(ToNearestFloat(r.left)),
      top(ToNearestFloat(r.top)),
      right(ToNearestFloat(r.right)),
      bottom(ToNearestFloat(r.bottom)) {}

// --- CRealRect ---

CRealRect::CRealRect(const CShortRect& r)
    : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}
// A double holds every 32-bit integer and every float value exactly, so widening needs no clamping
// or rounding.
CRealRect::CRealRect(const CRect& r) : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}
CRealRect::CRealRect(const CFloatRect& r)
    : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}

}  // namespace Ormund
