/*
 * Presents a rectangle of a shared, reference-counted tile store as an image with its own origin,
 * flips and axis swap. Requests arrive in image coordinates and pass through ToStore before they
 * reach the store; FromStore carries store rectangles back. The repeating tile is derived from
 * bounds, offset and orientation, so a change to any of these must end with ComputeRepeatingTile.
 * Tile and constant-area calls on the store are made while an fk_scratch_lock is held.
 */
#include "fk/pipe/fk_image.h"

#include <algorithm>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/base/dng_tile_iterator.h"
#include "fk/pipe/fk_tile_list.h"
#include "fk/runtime/fk_scratch.h"

namespace {

// Floor and ceiling to a multiple of `step`, also for negative values.
int32_t FloorTo(int64_t v, int64_t step) {
  // Integer division rounds towards zero, so negatives are rounded by magnitude: -5 with step 4
  // gives -((5 + 3) / 4) = -2, hence -8.
  const int64_t q = v >= 0 ? v / step : -((-v + step - 1) / step);
  return int32_t(q * step);
}

int32_t CeilTo(int64_t v, int64_t step) { return -FloorTo(-v, step); }

}  // namespace

fk_image::fk_image(const dng_rect_int32& bounds, uint32_t planes,
                   uint32_t pixelType, dng_memory_allocator& allocator)
    : dng_image(bounds, planes, pixelType),
      fAllocator(&allocator),
      fStore(new fk_tile_list(bounds.Size(), planes,
                              PixelTypeByteSize(pixelType), allocator)) {
  ComputeRepeatingTile();
}

fk_image::fk_image(const fk_image& other)
    : dng_image(other.fBounds, other.fPlanes, other.fPixelType),
      fAllocator(other.fAllocator),
      fOffset(other.fOffset),
      fOrientation(other.fOrientation),
      fRepeatingTile(other.fRepeatingTile),
      fStore(other.fStore) {
  // Both views now own a reference; the destructor of each gives one back.
  fStore->AddRef();
}

// Takes over the reference the caller holds on `store`, so it adds none; Clone hands over its
// fresh copy this way.
fk_image::fk_image(const fk_image& other, fk_tile_list* store)
    : dng_image(other.fBounds, other.fPlanes, other.fPixelType),
      fAllocator(other.fAllocator),
      fOffset(other.fOffset),
      fOrientation(other.fOrientation),
      fRepeatingTile(other.fRepeatingTile),
      fStore(store) {}

fk_image::~fk_image() { fStore->Release(); }

std::unique_ptr<dng_image> fk_image::Clone() const {
  fk_tile_list* copy = fStore->Clone(*fAllocator);
  return std::unique_ptr<dng_image>(new fk_image(*this, copy));
}

dng_point_int32 fk_image::StoreFrameSize() const {
  const dng_point_int32 s = fBounds.Size();
  return fOrientation.SwapsAxes() ? dng_point_int32(s.h, s.v) : s;
}

dng_rect_int32 fk_image::ToStore(const dng_rect_int32& rect) const {
  const dng_point_int32 s = StoreFrameSize();
  dng_rect_int32 r = OffsetRectByNegative(rect, fBounds.TopLeft());
  if (fOrientation.SwapsAxes()) r = dng_rect_int32(r.l, r.t, r.r, r.b);
  // Rectangles are half-open, so a flip exchanges the edges: with s.v = 10, rows 2 to 5 become 5
  // to 8. The axes are swapped before this because s and both flips are in store axes.
  if (fOrientation.FlipsVertically())
    r = dng_rect_int32(s.v - r.b, r.l, s.v - r.t, r.r);
  if (fOrientation.FlipsHorizontally())
    r = dng_rect_int32(r.t, s.h - r.r, r.b, s.h - r.l);
  return OffsetRectBy(r, fOffset);
}

dng_rect_int32 fk_image::FromStore(const dng_rect_int32& rect) const {
  const dng_point_int32 s = StoreFrameSize();
  // Undoes ToStore's steps in reverse order. The two must change together, since FillConstant goes
  // through both to place its strips.
  dng_rect_int32 r = OffsetRectByNegative(rect, fOffset);
  if (fOrientation.FlipsHorizontally())
    r = dng_rect_int32(r.t, s.h - r.r, r.b, s.h - r.l);
  if (fOrientation.FlipsVertically())
    r = dng_rect_int32(s.v - r.b, r.l, s.v - r.t, r.r);
  if (fOrientation.SwapsAxes()) r = dng_rect_int32(r.l, r.t, r.r, r.b);
  return OffsetRectBy(r, fBounds.TopLeft());
}

void fk_image::ComputeRepeatingTile() {
  const dng_point_int32 size = fStore->TileSize();
  dng_rect_int32 tile = FromStore(dng_rect_int32(0, 0, size.v, size.h));
  const int32_t h = int32_t(tile.H());
  const int32_t w = int32_t(tile.W());
  // Whole tiles up and left until the tile starts at or before the bounds.
  if (tile.t > fBounds.t) {
    // A flipped view has store tile 0 at its far edge: with 1000 rows and 256-row tiles it covers
    // rows 744 to 1000, n is (744 + 255) / 256 = 3, and the tile moves up to start at -24.
    const int32_t n = (tile.t - fBounds.t + h - 1) / h;
    tile.t -= n * h;
    tile.b -= n * h;
  }
  if (tile.l > fBounds.l) {
    const int32_t n = (tile.l - fBounds.l + w - 1) / w;
    tile.l -= n * w;
    tile.r -= n * w;
  }
  fRepeatingTile = tile;
}

void fk_image::TrimTo(const dng_rect_int32& r) {
  // Even an unchanged rectangle goes on when its corner is not (0, 0), since trimming also moves
  // the origin there.
  if (r == fBounds && r.t == 0 && r.l == 0) return;
  // Must come before SetBounds, because ToStore works from the old bounds.
  const dng_rect_int32 store = ToStore(r);
  fOffset = store.TopLeft();
  SetBounds(dng_rect_int32(0, 0, int32_t(r.H()), int32_t(r.W())));
  ComputeRepeatingTile();
}

void fk_image::RotateBy(const dng_image_orientation& orientation) {
  if (orientation.Code() == dng_image_orientation::kNormal) return;
  if (orientation.SwapsAxes()) {
    const dng_rect_int32 b = fBounds;
    // The corner stays and the sides are exchanged. Together with the toggled axis swap below this
    // leaves StoreFrameSize unchanged, so fOffset stays valid.
    SetBounds(
        dng_rect_int32(b.t, b.l, b.t + int32_t(b.W()), b.l + int32_t(b.H())));
  }
  fOrientation = fOrientation.Compose(orientation);
  ComputeRepeatingTile();
}

void fk_image::AcquireTile(dng_tile_buffer& tile, const dng_rect_int32& area,
                           bool dirty) const {
  const dng_rect_int32 store = ToStore(area);
  fk_scratch_lock lock;
  fk_scratch_tile* t =
      fStore->AcquireTile(lock, tile, store, dirty, *fAllocator);
  tile.fRefData = reinterpret_cast<uintptr_t>(t);
  // Turn the store-frame view into image coordinates.
  uint8_t* data = static_cast<uint8_t*>(tile.fData);
  const ptrdiff_t size = ptrdiff_t(tile.fPixelSize);
  if (fOrientation.FlipsHorizontally()) {
    // Mirrored columns are walked backwards from the last one: a 4-column area starts 3 steps in,
    // with its step negated.
    data += ptrdiff_t(store.W() - 1) * tile.fColStep * size;
    tile.fColStep = -tile.fColStep;
  }
  if (fOrientation.FlipsVertically()) {
    data += ptrdiff_t(store.H() - 1) * tile.fRowStep * size;
    tile.fRowStep = -tile.fRowStep;
  }
  // Has to follow the flips, which still work on store rows and columns.
  if (fOrientation.SwapsAxes()) std::swap(tile.fRowStep, tile.fColStep);
  tile.fData = data;
  tile.fArea = area;
  tile.fPixelType = fPixelType;
}

void fk_image::ReleaseTile(dng_tile_buffer& tile) const {
  // fRefData is zeroed below, so releasing the same buffer again does nothing.
  if (!tile.fRefData) return;
  fk_scratch_lock lock;
  fk_tile_list::ReleaseTile(lock,
                            reinterpret_cast<fk_scratch_tile*>(tile.fRefData));
  tile.fRefData = 0;
}

void fk_image::ReadPixels(dng_pixel_buffer& buffer) const {
  // Added in 64 bits so that a huge fPlane cannot wrap round and pass the test.
  if (uint64_t(buffer.fPlane) + buffer.fPlanes > fPlanes)
    ThrowProgramError("Planes outside the image");
  // Walking on the repeating tile's grid makes each piece map into a single store tile.
  dng_tile_walker walker(fRepeatingTile, buffer.fArea);
  dng_rect_int32 tile;
  while (walker.NextTile(tile)) {
    uint32_t value = 0;
    // A constant tile needs no pixel memory when the types agree.
    if (buffer.fPixelType == fPixelType && GetConstantArea(tile, value)) {
      buffer.FillConstant(tile, buffer.fPlane, buffer.fPlanes, value);
      continue;
    }
    dng_const_tile_buffer tileBuffer(*this, tile);
    buffer.CopyAreaFrom(tileBuffer, tile, buffer.fPlane, buffer.fPlane,
                        buffer.fPlanes);
  }
}

void fk_image::FillConstant(uint32_t value, const dng_rect_int32& area) {
  const dng_rect_int32 a = IntersectRects(area, fBounds);
  if (a.IsEmpty()) return;
  const dng_point_int32 tile = fStore->TileSize();
  const dng_point_int32 storeSize = fStore->ImageSize();
  const dng_rect_int32 s = ToStore(a);
  // Whole store tiles only; the store's partial last tiles count as whole.
  dng_rect_int32 whole(CeilTo(s.t, tile.v), CeilTo(s.l, tile.h),
                       s.b == storeSize.v ? s.b : FloorTo(s.b, tile.v),
                       s.r == storeSize.h ? s.r : FloorTo(s.r, tile.h));
  // With 256-row tiles, rows 10 to 200 round to 256 and 0, which leaves no whole tile, so the base
  // class writes the samples.
  if (whole.IsEmpty()) {
    dng_image::FillConstant(value, a);
    return;
  }
  {
    // The inner braces end the lock before the strips are filled, as AcquireTile takes one itself.
    fk_scratch_lock lock;
    fStore->FillConstant(lock, value, whole);
  }
  const dng_rect_int32 w = FromStore(whole);
  // Top and bottom strips span the full width and the side strips only the rows between them, so
  // no sample is filled twice.
  const dng_rect_int32 strips[4] = {
      {a.t, a.l, w.t, a.r},
      {w.t, a.l, w.b, w.l},
      {w.t, w.r, w.b, a.r},
      {w.b, a.l, a.b, a.r},
  };
  for (const dng_rect_int32& strip : strips)
    if (strip.NotEmpty()) dng_image::FillConstant(value, strip);
}

bool fk_image::IsConstantArea(const dng_rect_int32& area) const {
  uint32_t value = 0;
  return GetConstantArea(area, value);
}

bool fk_image::GetConstantArea(const dng_rect_int32& area,
                               uint32_t& value) const {
  fk_scratch_lock lock;
  return fStore->GetConstant(lock, ToStore(area), value);
}

dng_rect_int32 fk_image::RoundToRepeatingGrid(
    const dng_rect_int32& area) const {
  const dng_rect_int32& t = fRepeatingTile;
  const int64_t h = t.H(), w = t.W();
  // Distances from the tile's corner are rounded, in 64 bits so that the subtraction cannot
  // overflow. With 256-row tiles starting at -24, rows 0 to 300 grow to -24 to 488.
  return dng_rect_int32(t.t + FloorTo(int64_t(area.t) - t.t, h),
                        t.l + FloorTo(int64_t(area.l) - t.l, w),
                        t.t + CeilTo(int64_t(area.b) - t.t, h),
                        t.l + CeilTo(int64_t(area.r) - t.l, w));
}
