// Rectangles. Bottom and right are exclusive.
#pragma once

#include <cstdint>

#include "dng/base/dng_point.h"

class dng_rect_int32 {
 public:
  int32_t t = 0;
  int32_t l = 0;
  int32_t b = 0;
  int32_t r = 0;

  dng_rect_int32() = default;
  dng_rect_int32(int32_t top, int32_t left, int32_t bottom, int32_t right)
      : t(top), l(left), b(bottom), r(right) {}

  bool IsEmpty() const { return t >= b || l >= r; }
  bool NotEmpty() const { return !IsEmpty(); }
  bool IsZero() const { return t == 0 && l == 0 && b == 0 && r == 0; }

  // Height and width, each at least 0; computed in 64 bits so that far
  // apart edges do not overflow.
  uint32_t H() const { return t < b ? uint32_t(int64_t(b) - t) : 0; }
  uint32_t W() const { return l < r ? uint32_t(int64_t(r) - l) : 0; }

  // (height, width), each clamped at 0.
  dng_point_int32 Size() const {
    return dng_point_int32(int32_t(H()), int32_t(W()));
  }

  dng_point_int32 TopLeft() const { return dng_point_int32(t, l); }

  bool operator==(const dng_rect_int32& o) const {
    return t == o.t && l == o.l && b == o.b && r == o.r;
  }
  bool operator!=(const dng_rect_int32& o) const { return !(*this == o); }
};

// Overlap of two rectangles; all zeros when they do not overlap.
dng_rect_int32 IntersectRects(const dng_rect_int32& a, const dng_rect_int32& b);

// Smallest rectangle holding both; an empty operand is ignored.
dng_rect_int32 UnionRects(const dng_rect_int32& a, const dng_rect_int32& b);

dng_rect_int32 OffsetRectBy(const dng_rect_int32& rect,
                            const dng_point_int32& offset);
dng_rect_int32 OffsetRectByNegative(const dng_rect_int32& rect,
                                    const dng_point_int32& offset);

class dng_rect_real64 {
 public:
  double t = 0.0;
  double l = 0.0;
  double b = 0.0;
  double r = 0.0;

  dng_rect_real64() = default;
  dng_rect_real64(double top, double left, double bottom, double right)
      : t(top), l(left), b(bottom), r(right) {}

  bool IsEmpty() const { return b <= t || r <= l; }
  bool NotEmpty() const { return !IsEmpty(); }
  bool IsZero() const { return t == 0.0 && l == 0.0 && b == 0.0 && r == 0.0; }

  double H() const { return b > t ? b - t : 0.0; }
  double W() const { return r > l ? r - l : 0.0; }

  bool operator==(const dng_rect_real64& o) const {
    return t == o.t && l == o.l && b == o.b && r == o.r;
  }
  bool operator!=(const dng_rect_real64& o) const { return !(*this == o); }
};

dng_rect_real64 IntersectRealRects(const dng_rect_real64& a,
                                   const dng_rect_real64& b);
dng_rect_real64 UnionRealRects(const dng_rect_real64& a,
                               const dng_rect_real64& b);

// Largest squared distance from `point` to a corner of `rect`, and its
// square root (the radius that reaches every pixel of the rectangle).
double MaxSquaredCornerDistance(const dng_point_real64& point,
                                const dng_rect_real64& rect);
double MaxCornerDistance(const dng_point_real64& point,
                         const dng_rect_real64& rect);
