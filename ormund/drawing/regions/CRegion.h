// The framework's area value: update regions, clip regions, hit areas and
// window shapes. A region owns exactly one drawing-layer region handle from
// construction to destruction and copies deeply. Operations that make, set
// or combine the handle and are refused raise CSystemError 14; a move the
// layer refuses raises CSystemError 0.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "platform/ui/gdi.h"

namespace Ormund {

// Rounds a double to a whole value; callers choose how (nearest, floor...).
using RoundingFunction = double (*)(double);

class CRegion {
 public:
  // An empty region (the rectangle 0, 0, 0, 0).
  CRegion();
  explicit CRegion(const CRect& rect);
  CRegion(int32_t left, int32_t top, int32_t right, int32_t bottom);
  CRegion(const CRegion& other);
  // A copy of the handle's contents; the handle stays the caller's.
  explicit CRegion(platform::RegionHandle handle);
  // The combination of a and b (a clip intersected with a rectangle...).
  CRegion(const CRegion& a, const CRegion& b, platform::CombineMode mode);
  ~CRegion();

  CRegion& operator=(const CRegion& other) {
    Assign(other);
    return *this;
  }
  void Assign(const CRegion& other);
  void Assign(platform::RegionHandle handle);
  // Copies the contents into handle and returns it; with a null handle a new
  // one, which the caller owns.
  platform::RegionHandle CopyOut(platform::RegionHandle handle = {}) const;
  void Destroy();
  platform::RegionHandle GetHandle() const { return fHandle; }

  // ---- Setting ----
  void SetEmpty();
  void SetRect(const CRect& rect);
  void AssignRect(const CRect& rect) { SetRect(rect); }
  void SetRectCoords(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // The outer rectangle less the inner one.
  void SetFrame(const CRect& outer, const CRect& inner);
  // columns x rows cells of cellSize, gap apart, the first at origin.
  void SetGrid(const CPoint& origin, int32_t columns, int32_t rows, const CPoint& cellSize,
               const CPoint& gap);

  // ---- Combining in place; each answers whether the result is not empty ----
  bool Unite(const CRegion& other);
  bool Intersect(const CRegion& other);
  bool Subtract(const CRegion& other);
  bool ExclusiveOr(const CRegion& other);
  CRegion& operator|=(const CRegion& other) {
    Unite(other);
    return *this;
  }
  CRegion& operator-=(const CRegion& other) {
    Subtract(other);
    return *this;
  }
  CRegion& IntersectWith(const CRegion& other) {
    Intersect(other);
    return *this;
  }
  // This region becomes a less b.
  void AssignDifference(const CRegion& a, const CRegion& b);

  // ---- Moving and scaling ----
  void Offset(int32_t dx, int32_t dy);
  void OffsetByPoint(const CPoint& p) { Offset(p.x, p.y); }
  void OffsetByNegatedPoint(const CPoint& p);
  // Moves the region so that the point at fractions (fx, fy) of its bounds
  // lands on point.
  void MoveToAnchor(const CPoint& point, double fx, double fy, RoundingFunction round);
  // Scales and moves the region so that its bounds become rect; a rect
  // without area empties it.
  void MapToRect(const CRect& rect);
  // Maps the bounds from the frame of `from` into the frame of `to`, then
  // scales the region into them.
  void MapRect(const CRect& from, const CRect& to, RoundingFunction round);
  void InsetBounds(int32_t dx, int32_t dy);
  // A one-pixel band along the edge, inside or outside the region.
  void MakeOutline(bool inside);

  // ---- Tests and bounds ----
  bool IsEmpty() const;
  bool IsNotEmpty() const { return !IsEmpty(); }
  bool IsRectangular() const;
  bool IsComplex() const { return !IsRectangular(); }
  bool Equals(const CRegion& other) const;
  bool ContainsPoint(const CPoint& p) const;
  bool IntersectsRect(const CRect& rect) const;
  CRect GetBoundsRect() const;
  void GetBoundsRect(platform::Rect& out) const;

 private:
  friend bool UniteRegions(const CRegion&, const CRegion&, CRegion&);
  friend bool IntersectRegions(const CRegion&, const CRegion&, CRegion&);
  friend bool SubtractRegions(const CRegion&, const CRegion&, CRegion&);
  friend bool ExclusiveOrRegions(const CRegion&, const CRegion&, CRegion&);

  [[nodiscard]] platform::RegionKind Kind() const;
  bool Combine(platform::RegionHandle a, platform::RegionHandle b, platform::CombineMode mode);

  platform::RegionHandle fHandle;
};

// The combinations into a third region; each answers whether the result is
// not empty. result may be a or b.
bool UniteRegions(const CRegion& a, const CRegion& b, CRegion& result);
bool IntersectRegions(const CRegion& a, const CRegion& b, CRegion& result);
bool SubtractRegions(const CRegion& a, const CRegion& b, CRegion& result);
bool ExclusiveOrRegions(const CRegion& a, const CRegion& b, CRegion& result);

}  // namespace Ormund
