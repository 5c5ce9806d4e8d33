// Regions as y-banded rectangles: the area type behind clip regions, update
// regions and window shapes. A region is kept canonical (bands sorted top to
// bottom, spans within a band sorted and apart, equal neighbouring bands
// merged), so two regions covering the same pixels hold the same rectangles.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/geometry.h"

namespace platform {

// What a region operation leaves: the answers of the region calls.
enum class RegionKind : int32_t {
  kError = 0,
  kNull = 1,     // covers nothing
  kSimple = 2,   // one rectangle
  kComplex = 3,  // more than one
};

enum class CombineMode : int32_t {
  kAnd = 1,
  kOr = 2,
  kXor = 3,
  kDiff = 4,
  kCopy = 5,
};

class Region {
 public:
  Region() = default;
  explicit Region(const Rect& r);
  // The union of any rectangles, in any order, overlapping or not.
  [[nodiscard]] static Region FromRects(const std::vector<Rect>& rects);
  [[nodiscard]] static Region Combine(const Region& a, const Region& b, CombineMode mode);
  // This region becomes the combination of a and b, either of which may be
  // this region; its storage is kept when the result fits.
  void SetCombination(const Region& a, const Region& b, CombineMode mode);

  [[nodiscard]] RegionKind Kind() const;
  [[nodiscard]] bool IsEmpty() const { return rects_.empty(); }
  [[nodiscard]] Rect Bounds() const;
  // Banded rectangles, top to bottom, left to right.
  [[nodiscard]] const std::vector<Rect>& Rects() const { return rects_; }
  [[nodiscard]] bool Contains(int32_t x, int32_t y) const;
  [[nodiscard]] bool Intersects(const Rect& r) const;

  void SetRect(const Rect& r);
  void SetEmpty() { rects_.clear(); }
  // Edges saturate at the 32-bit range.
  void Offset(int32_t dx, int32_t dy);
  void IntersectWith(const Region& other) { SetCombination(*this, other, CombineMode::kAnd); }
  void IntersectWith(const Rect& r);

  friend bool operator==(const Region&, const Region&) = default;

 private:
  std::vector<Rect> rects_;
};

}  // namespace platform
