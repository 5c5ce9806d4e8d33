// Points and rectangles in the drawing layer's integer coordinates: signed
// 32-bit, rectangles half-open (right and bottom edges are outside).
#pragma once

#include <algorithm>
#include <cstdint>

namespace platform {

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  [[nodiscard]] bool IsEmpty() const { return left >= right || top >= bottom; }
  [[nodiscard]] int64_t Width() const { return int64_t(right) - left; }
  [[nodiscard]] int64_t Height() const { return int64_t(bottom) - top; }
  [[nodiscard]] bool Contains(int32_t x, int32_t y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The common part; an empty rectangle when they do not meet.
[[nodiscard]] inline Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  return r.IsEmpty() ? Rect{} : r;
}

// The smallest rectangle holding both; an empty one counts as nothing.
[[nodiscard]] inline Rect Union(const Rect& a, const Rect& b) {
  if (a.IsEmpty()) return b.IsEmpty() ? Rect{} : b;
  if (b.IsEmpty()) return a;
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// Coordinates saturate at the 32-bit range instead of wrapping.
[[nodiscard]] inline int32_t AddClamped(int32_t a, int64_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

[[nodiscard]] inline Rect Offset(const Rect& r, int64_t dx, int64_t dy) {
  return Rect{AddClamped(r.left, dx), AddClamped(r.top, dy), AddClamped(r.right, dx),
              AddClamped(r.bottom, dy)};
}

}  // namespace platform
