/*
 * Wraps one drawing-layer region handle as an area value whose contents change inside that same
 * handle. Constructors first make a rectangle region, because the layer combines into a region
 * that already exists; copies, set operations and grids then pass through the private Combine,
 * which turns a refusal into CSystemError. Scaling works on the region's list of rectangles:
 * MapToRect does it, while MapRect and InsetBounds only compute the target bounds.
 */
#include "ormund/drawing/regions/CRegion.h"

#include <vector>

#include "ormund/core/CException.h"
#include "ormund/drawing/SystemGeometry.h"
#include "platform/syserror.h"

namespace Ormund {

namespace {

constexpr uint32_t kNotEnoughStorage = 14;

platform::RegionHandle MakeRectRegion(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  platform::RegionHandle h = platform::CreateRectRgn(left, top, right, bottom);
  if (!h) throw CSystemError(kNotEnoughStorage);
  return h;
}

// A region handle deleted when the scope ends, for the temporaries.
class ScopedRegion {
 public:
  explicit ScopedRegion(platform::RegionHandle h) : fHandle(h) {}
  ~ScopedRegion() {
    if (fHandle) (void)platform::DeleteObject(fHandle);
  }
  ScopedRegion(const ScopedRegion&) = delete;
  ScopedRegion& operator=(const ScopedRegion&) = delete;
  platform::RegionHandle get() const { return fHandle; }

 private:
  platform::RegionHandle fHandle;
};

// Saturates instead of wrapping: 2147483647 + 10, computed in 64 bits, comes back as 2147483647.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

}  // namespace

CRegion::CRegion() : fHandle(MakeRectRegion(0, 0, 0, 0)) {}

CRegion::CRegion(const CRect& rect)
    : fHandle(MakeRectRegion(rect.left, rect.top, rect.right, rect.bottom)) {}

CRegion::CRegion(int32_t left, int32_t top, int32_t right, int32_t bottom)
    : fHandle(MakeRectRegion(left, top, right, bottom)) {}

CRegion::CRegion(const CRegion& other) : CRegion(other.fHandle) {}

CRegion::CRegion(platform::RegionHandle handle) : fHandle(MakeRectRegion(0, 0, 0, 0)) {
  // The destructor does not run when this constructor throws, so the handle made in the
  // initializer is deleted here before the error goes on.
  try {
    Assign(handle);
  } catch (...) {
    Destroy();
    throw;
  }
}

CRegion::CRegion(const CRegion& a, const CRegion& b, platform::CombineMode mode)
    : fHandle(MakeRectRegion(0, 0, 0, 0)) {
  try {
    Combine(a.fHandle, b.fHandle, mode);
  } catch (...) {
    Destroy();
    throw;
  }
}

CRegion::~CRegion() { Destroy(); }

void CRegion::Destroy() {
  if (fHandle) (void)platform::DeleteObject(fHandle);
  // Clearing the handle keeps the destructor from deleting it again after an explicit Destroy.
  fHandle = {};
}

void CRegion::Assign(const CRegion& other) {
  if (&other == this) return;
  Assign(other.fHandle);
}

void CRegion::Assign(platform::RegionHandle handle) {
  if (handle == fHandle) return;
  Combine(handle, {}, platform::CombineMode::kCopy);
}

platform::RegionHandle CRegion::CopyOut(platform::RegionHandle handle) const {
  if (!handle) {
    platform::RegionHandle made = MakeRectRegion(0, 0, 0, 0);
    // The new region has no owner until it is returned, so a refused copy deletes it before
    // raising.
    if (platform::CombineRgn(made, fHandle, {}, platform::CombineMode::kCopy) ==
        platform::RegionKind::kError) {
      (void)platform::DeleteObject(made);
      throw CSystemError(kNotEnoughStorage);
    }
    return made;
  }
  if (platform::CombineRgn(handle, fHandle, {}, platform::CombineMode::kCopy) ==
      platform::RegionKind::kError)
    throw CSystemError(kNotEnoughStorage);
  return handle;
}

// ---- Setting ----

void CRegion::SetEmpty() { SetRectCoords(0, 0, 0, 0); }

void CRegion::SetRect(const CRect& rect) {
  SetRectCoords(rect.left, rect.top, rect.right, rect.bottom);
}

void CRegion::SetRectCoords(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!platform::SetRectRgn(fHandle, left, top, right, bottom))
    throw CSystemError(kNotEnoughStorage);
}

// Only the overlap is cut out: outer 0, 0, 10, 10 with inner 2, 2, 8, 8 leaves a band two wide.
void CRegion::SetFrame(const CRect& outer, const CRect& inner) {
  SetRect(outer);
  CRegion hole(inner);
  Subtract(hole);
}

void CRegion::SetGrid(const CPoint& origin, int32_t columns, int32_t rows, const CPoint& cellSize,
                      const CPoint& gap) {
  if (columns <= 0 || rows <= 0) {
    SetEmpty();
    return;
  }
  platform::RegionData data;
  data.rects.reserve(size_t(columns) * size_t(rows));
  // Positions are computed in 64 bits and clamped last, since column times step can pass the
  // 32-bit range. With cells 10 wide, a gap of 2 and origin 5, column 3 runs from 41 to 51.
  const int64_t stepX = int64_t(cellSize.x) + gap.x;
  const int64_t stepY = int64_t(cellSize.y) + gap.y;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < columns; ++j) {
      const int64_t left = origin.x + j * stepX;
      const int64_t top = origin.y + i * stepY;
      data.rects.push_back(platform::Rect{Clamp32(left), Clamp32(top), Clamp32(left + cellSize.x),
                                          Clamp32(top + cellSize.y)});
    }
  }
  // The scope deletes this temporary on return and also when Combine throws.
  ScopedRegion grid(platform::ExtCreateRegion(nullptr, data));
  if (!grid.get()) throw CSystemError(kNotEnoughStorage);
  Combine(grid.get(), {}, platform::CombineMode::kCopy);
}

// ---- Combining ----

bool CRegion::Combine(platform::RegionHandle a, platform::RegionHandle b,
                      platform::CombineMode mode) {
  // fHandle may be destination and operand at once, which the in-place operations rely on. An
  // empty result is a success that answers false; only kError raises.
  const platform::RegionKind kind = platform::CombineRgn(fHandle, a, b, mode);
  if (kind == platform::RegionKind::kError) throw CSystemError(kNotEnoughStorage);
  return kind != platform::RegionKind::kNull;
}

bool CRegion::Unite(const CRegion& other) {
  return Combine(fHandle, other.fHandle, platform::CombineMode::kOr);
}
bool CRegion::Intersect(const CRegion& other) {
  return Combine(fHandle, other.fHandle, platform::CombineMode::kAnd);
}
bool CRegion::Subtract(const CRegion& other) {
  return Combine(fHandle, other.fHandle, platform::CombineMode::kDiff);
}
bool CRegion::ExclusiveOr(const CRegion& other) {
  return Combine(fHandle, other.fHandle, platform::CombineMode::kXor);
}

void CRegion::AssignDifference(const CRegion& a, const CRegion& b) {
  Combine(a.fHandle, b.fHandle, platform::CombineMode::kDiff);
}

bool UniteRegions(const CRegion& a, const CRegion& b, CRegion& result) {
  return result.Combine(a.GetHandle(), b.GetHandle(), platform::CombineMode::kOr);
}
bool IntersectRegions(const CRegion& a, const CRegion& b, CRegion& result) {
  return result.Combine(a.GetHandle(), b.GetHandle(), platform::CombineMode::kAnd);
}
bool SubtractRegions(const CRegion& a, const CRegion& b, CRegion& result) {
  return result.Combine(a.GetHandle(), b.GetHandle(), platform::CombineMode::kDiff);
}
bool ExclusiveOrRegions(const CRegion& a, const CRegion& b, CRegion& result) {
  return result.Combine(a.GetHandle(), b.GetHandle(), platform::CombineMode::kXor);
}

// ---- Moving and scaling ----

void CRegion::Offset(int32_t dx, int32_t dy) {
  if (platform::OffsetRgn(fHandle, dx, dy) == platform::RegionKind::kError) throw CSystemError(0);
}

void CRegion::OffsetByNegatedPoint(const CPoint& p) {
  // Negation wraps like the machine words the coordinates are.
  Offset(int32_t(0u - uint32_t(p.x)), int32_t(0u - uint32_t(p.y)));
}

void CRegion::MoveToAnchor(const CPoint& point, double fx, double fy, RoundingFunction round) {
  const CRect b = GetBoundsRect();
  // For bounds 10, 20, 30, 60 with fractions 0.5 and 1, the anchor is 20, 60. Bringing it to the
  // point 100, 100 moves the region by 80, 40, so its bounds become 90, 60, 110, 100.
  const int32_t ax = ApplyThenTruncateToInt(b.left + double(b.Width()) * fx, round);
  const int32_t ay = ApplyThenTruncateToInt(b.top + double(b.Height()) * fy, round);
  Offset(int32_t(int64_t(point.x) - ax), int32_t(int64_t(point.y) - ay));
}

void CRegion::MapToRect(const CRect& rect) {
  if (!rect.HasArea()) {
    SetEmpty();
    return;
  }
  // An empty region has no width or height to divide by below, so it stays empty whatever rect is.
  if (IsEmpty()) return;
  const CRect b = GetBoundsRect();
  platform::XForm scale;
  // Bounds 10, 10, 30, 20 mapped to 0, 0, 40, 40 give factors 2 and 4. The differences are taken
  // in 64 bits because two far-apart int32_t edges can overflow one.
  scale.m11 = float(double(int64_t(rect.right) - rect.left) / double(int64_t(b.right) - b.left));
  scale.m22 = float(double(int64_t(rect.bottom) - rect.top) / double(int64_t(b.bottom) - b.top));
  platform::RegionHandle scaled{};
  try {
    // Scaling is about 0, 0, so the region goes there first; otherwise its distance from the
    // origin would be scaled too. The last Offset then places it at rect's corner.
    Offset(int32_t(0u - uint32_t(b.left)), int32_t(0u - uint32_t(b.top)));
    platform::RegionData data;
    if (!platform::GetRegionData(fHandle, data) || data.rects.empty())
      throw CSystemError(platform::GetLastError());
    scaled = platform::ExtCreateRegion(&scale, data);
    if (!scaled) throw CSystemError(kNotEnoughStorage);
    Combine(scaled, {}, platform::CombineMode::kCopy);
    Offset(rect.left, rect.top);
    (void)platform::DeleteObject(scaled);
  } catch (...) {
    // The region may already be moved or replaced when a step fails, so it is emptied rather than
    // left half mapped. The result of that is ignored so that the first error is the one raised.
    if (scaled) (void)platform::DeleteObject(scaled);
    (void)platform::SetRectRgn(fHandle, 0, 0, 0, 0);
    throw;
  }
}

void CRegion::MapRect(const CRect& from, const CRect& to, RoundingFunction round) {
  const CRect b = GetBoundsRect();
  // From 0, 0, 100, 100 to 0, 0, 50, 200, the bounds 10, 10, 30, 30 become 5, 20, 15, 60. A from
  // rectangle without width or height sends both edges to the same value, so the target has no
  // area and MapToRect empties the region.
  const int64_t fromWidth = int64_t(from.right) - from.left;
  const int64_t fromHeight = int64_t(from.bottom) - from.top;
  const double toWidth = double(int64_t(to.right) - to.left);
  const double toHeight = double(int64_t(to.bottom) - to.top);
  auto mapX = [&](int32_t x) {
    if (fromWidth == 0) return to.left;
    return ApplyThenTruncateToInt(
        to.left + double(int64_t(x) - from.left) * toWidth / double(fromWidth), round);
  };
  auto mapY = [&](int32_t y) {
    if (fromHeight == 0) return to.top;
    return ApplyThenTruncateToInt(
        to.top + double(int64_t(y) - from.top) * toHeight / double(fromHeight), round);
  };
  MapToRect(CRect(mapX(b.left), mapY(b.top), mapX(b.right), mapY(b.bottom)));
}

// Scales the whole region into the smaller bounds, holes included, rather than trimming its edge.
// Bounds 0, 0, 100, 50 with 10 and 5 become 10, 5, 90, 45; negative values enlarge.
void CRegion::InsetBounds(int32_t dx, int32_t dy) {
  const CRect b = GetBoundsRect();
  MapToRect(CRect(Clamp32(int64_t(b.left) + dx), Clamp32(int64_t(b.top) + dy),
                  Clamp32(int64_t(b.right) - dx), Clamp32(int64_t(b.bottom) - dy)));
}

void CRegion::MakeOutline(bool inside) {
  static constexpr int32_t kMoves[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
  if (inside) {
    // The region less its erosion: what stays inside under all four moves.
    CRegion eroded(*this);
    // A 4 by 4 square keeps a 2 by 2 core, so its inside outline is the other 12 pixels.
    for (const auto& m : kMoves) {
      CRegion moved(*this);
      moved.Offset(m[0], m[1]);
      eroded.Intersect(moved);
    }
    Subtract(eroded);
  } else {
    // The moves are straight only, so the outside outline of a 4 by 4 square is four strips of 4
    // pixels without the corners.
    CRegion grown;
    for (const auto& m : kMoves) {
      CRegion moved(*this);
      moved.Offset(m[0], m[1]);
      grown.Unite(moved);
    }
    AssignDifference(grown, *this);
  }
}

// ---- Tests and bounds ----

platform::RegionKind CRegion::Kind() const {
  // No box asked for: the bounds cost a pass over a complex region.
  return platform::GetRgnBox(fHandle, nullptr);
}

bool CRegion::IsEmpty() const {
  // A region without a handle covers nothing either.
  const platform::RegionKind kind = Kind();
  return kind == platform::RegionKind::kNull || kind == platform::RegionKind::kError;
}

bool CRegion::IsRectangular() const {
  // An empty region counts as rectangular. kError does not, so a region without a handle is
  // complex here although IsEmpty answers true.
  const platform::RegionKind kind = Kind();
  return kind == platform::RegionKind::kSimple || kind == platform::RegionKind::kNull;
}

bool CRegion::Equals(const CRegion& other) const {
  return platform::EqualRgn(fHandle, other.fHandle);
}

bool CRegion::ContainsPoint(const CPoint& p) const {
  return platform::PtInRegion(fHandle, p.x, p.y);
}

bool CRegion::IntersectsRect(const CRect& rect) const {
  return platform::RectInRegion(fHandle, ToSystemRect(rect));
}

CRect CRegion::GetBoundsRect() const {
  platform::Rect box;
  GetBoundsRect(box);
  return FromSystemRect(box);
}

void CRegion::GetBoundsRect(platform::Rect& out) const {
  out = platform::Rect{};
  if (platform::GetRgnBox(fHandle, &out) == platform::RegionKind::kError) out = platform::Rect{};
}

}  // namespace Ormund
