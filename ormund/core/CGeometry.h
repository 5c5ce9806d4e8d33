// Points and rectangles: the small value types that drawing and layout pass
// around. Plain values, copied member by member.
//
// Integer arithmetic wraps like the 32-bit machine words the layouts were
// written for; real-to-integer conversions truncate toward zero and give
// INT32_MIN for values that no 32-bit integer holds (NaN included).
#pragma once

#include <cstdint>

namespace Ormund {

namespace geometry_detail {
inline constexpr int32_t Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline constexpr int32_t Sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline constexpr int32_t Neg(int32_t a) { return Sub(0, a); }
}  // namespace geometry_detail

inline constexpr int32_t LargestInt32() { return 0x7FFFFFFF; }
inline constexpr int16_t LargestInt16() { return 0x7FFF; }
inline constexpr int32_t MinInt32(int32_t a, int32_t b) { return a < b ? a : b; }

// Exact conversion of a 32-bit integer to an extended real.
inline constexpr long double IntToReal(int32_t value) { return static_cast<long double>(value); }

// Truncation toward zero; INT32_MIN when the value is out of range or NaN.
int32_t TruncateToInt(double value);

// Applies a function of a double (rounding, ceiling...) and truncates the
// result toward zero.
int32_t ApplyThenTruncateToInt(double value, double (*function)(double));

// The low 16 bits of a 32-bit integer, as a signed 16-bit value.
inline constexpr int16_t LowWord(int32_t value) { return static_cast<int16_t>(value); }

// Real to float, clamped to the largest finite float (infinities and NaN
// pass unchanged).
float ToNearestFloat(double value);

struct CPoint {
  int32_t x = 0;
  int32_t y = 0;

  constexpr CPoint() = default;
  constexpr CPoint(int32_t px, int32_t py) : x(px), y(py) {}

  constexpr void Init(int32_t px, int32_t py) {
    x = px;
    y = py;
  }
  constexpr CPoint& operator+=(const CPoint& p) {
    x = geometry_detail::Add(x, p.x);
    y = geometry_detail::Add(y, p.y);
    return *this;
  }
  constexpr CPoint& operator-=(const CPoint& p) {
    x = geometry_detail::Sub(x, p.x);
    y = geometry_detail::Sub(y, p.y);
    return *this;
  }
  // Each coordinate converted through a function of the coordinate; for
  // integer points the conversion is the identity.
  CPoint Map(double (*function)(double)) const {
    return CPoint(ApplyThenTruncateToInt(x, function), ApplyThenTruncateToInt(y, function));
  }
  constexpr bool operator==(const CPoint&) const = default;
};

struct CRealPoint {
  double x = 0.0;
  double y = 0.0;

  constexpr CRealPoint() = default;
  constexpr CRealPoint(double px, double py) : x(px), y(py) {}
  constexpr bool operator==(const CRealPoint&) const = default;
};

struct CShortRect;
struct CFloatRect;
struct CRealRect;

struct CRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  constexpr CRect() = default;
  constexpr CRect(int32_t l, int32_t t, int32_t r, int32_t b)
      : left(l), top(t), right(r), bottom(b) {}
  explicit CRect(const CShortRect& r);
  explicit CRect(const CFloatRect& r);
  explicit CRect(const CRealRect& r);
  // Conversions that apply a function to each real edge before truncating.
  CRect(const CFloatRect& r, double (*function)(double));
  CRect(const CRealRect& r, double (*function)(double));

  constexpr int32_t Width() const { return geometry_detail::Sub(right, left); }
  constexpr int32_t Height() const { return geometry_detail::Sub(bottom, top); }
  constexpr CPoint GetSize() const { return CPoint(Width(), Height()); }
  // Division truncates toward zero: (0, -3) gives -1.
  constexpr int32_t CenterY() const { return geometry_detail::Add(top, Height() / 2); }

  constexpr bool HasArea() const { return left < right && top < bottom; }
  constexpr bool ContainsPoint(const CPoint& p) const {
    return left <= p.x && p.x < right && top <= p.y && p.y < bottom;
  }

  constexpr CRect& Offset(int32_t dx, int32_t dy) {
    left = geometry_detail::Add(left, dx);
    right = geometry_detail::Add(right, dx);
    top = geometry_detail::Add(top, dy);
    bottom = geometry_detail::Add(bottom, dy);
    return *this;
  }
  constexpr CRect& operator+=(const CPoint& p) { return Offset(p.x, p.y); }
  constexpr CRect& operator-=(const CPoint& p) {
    return Offset(geometry_detail::Neg(p.x), geometry_detail::Neg(p.y));
  }
  constexpr CRect& AddEdges(const CRect& r) {
    left = geometry_detail::Add(left, r.left);
    top = geometry_detail::Add(top, r.top);
    right = geometry_detail::Add(right, r.right);
    bottom = geometry_detail::Add(bottom, r.bottom);
    return *this;
  }
  constexpr CRect& SubtractEdges(const CRect& r) {
    left = geometry_detail::Sub(left, r.left);
    top = geometry_detail::Sub(top, r.top);
    right = geometry_detail::Sub(right, r.right);
    bottom = geometry_detail::Sub(bottom, r.bottom);
    return *this;
  }
  constexpr CRect& InsetByMargins(const CRect& margins) {
    left = geometry_detail::Add(left, margins.left);
    top = geometry_detail::Add(top, margins.top);
    right = geometry_detail::Sub(right, margins.right);
    bottom = geometry_detail::Sub(bottom, margins.bottom);
    return *this;
  }

  // Moves the rectangle, keeping its size, into the container. A rectangle
  // larger than the container lines up with its left or top edge.
  CRect& MoveInside(const CRect& container);

  // Keeps the common part; without area all four edges become 0 and the
  // result is false.
  bool IntersectWith(const CRect& other);

  constexpr bool Equals(const CRect& r) const {
    return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
  }
  constexpr bool NotEquals(const CRect& r) const { return !Equals(r); }
  constexpr bool operator==(const CRect& r) const { return Equals(r); }
};

struct CShortRect {
  int16_t left = 0;
  int16_t top = 0;
  int16_t right = 0;
  int16_t bottom = 0;

  constexpr CShortRect() = default;
  constexpr CShortRect(int16_t l, int16_t t, int16_t r, int16_t b)
      : left(l), top(t), right(r), bottom(b) {}
  // Keeps the low 16 bits of each edge (40000 becomes -25536).
  explicit CShortRect(const CRect& r);
  explicit CShortRect(const CFloatRect& r);
  explicit CShortRect(const CRealRect& r);
  CShortRect(const CFloatRect& r, double (*function)(double));
  CShortRect(const CRealRect& r, double (*function)(double));

  constexpr bool operator==(const CShortRect&) const = default;
};

struct CFloatRect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;

  constexpr CFloatRect() = default;
  constexpr CFloatRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
  explicit CFloatRect(const CShortRect& r);
  explicit CFloatRect(const CRect& r);
  explicit CFloatRect(const CRealRect& r);

  constexpr bool operator==(const CFloatRect&) const = default;
};

struct CRealRect {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;

  constexpr CRealRect() = default;
  constexpr CRealRect(double l, double t, double r, double b)
      : left(l), top(t), right(r), bottom(b) {}
  explicit CRealRect(const CShortRect& r);
  explicit CRealRect(const CRect& r);
  explicit CRealRect(const CFloatRect& r);

  constexpr bool operator==(const CRealRect&) const = default;
};

inline constexpr CShortRect kZeroShortRect{};
inline constexpr CFloatRect kZeroFloatRect{};
inline constexpr CRealRect kZeroRealRect{};
inline constexpr CShortRect kLargestShortRect{0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF};
inline constexpr CRect kLargestRect{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};

}  // namespace Ormund
