/*
 * Divides an image's bounds into a fixed grid and keeps the state of each tile in an array ordered
 * row by row. TilesOver hands out clipped tile rectangles, and callers pass those same rectangles
 * back to read or store a tile, because IndexOf finds the slot from the top-left corner. One mutex
 * guards the slots, while the bounds, tile size and grid counts stay fixed after construction and
 * are read without it.
 */
#include "fk/local/cache/fk_cache_image.h"

#include <algorithm>
#include <utility>

#include "dng/base/dng_exceptions.h"

namespace {

// Rounds towards minus infinity, where plain division rounds towards zero: with b = 256, a = -1
// gives -1 and a = -257 gives -2. b must be positive.
int32_t FloorDiv(int32_t a, int32_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

dng_pixel_buffer FloatTileBuffer(const dng_rect_int32& area, void* data) {
  dng_pixel_buffer b;
  b.fArea = area;
  b.fPlanes = 1;
  b.fRowStep = area.W();
  b.fColStep = 1;
  // Rows of one plane: scratch shaped like it lays planes row by row.
  b.fPlaneStep = area.W();
  b.fPixelType = kPixelType_real32;
  b.fPixelSize = 4;
  b.fData = data;
  return b;
}

fk_cache_image::fk_cache_image(const dng_rect_int32& bounds,
                               const dng_point_int32& tileSize)
    : fBounds(bounds),
      fTileSize(tileSize.v > 0 && tileSize.h > 0 ? tileSize
                                                 : dng_point_int32(256, 256)) {
  // Empty bounds leave both counts at zero, so there are no slots and TilesOver returns nothing.
  if (bounds.NotEmpty()) {
    // Rounded up so that a partial last tile gets a slot: 600 columns in tiles of 256 give 855 /
    // 256 = 3.
    fAcross = (bounds.W() + fTileSize.h - 1) / fTileSize.h;
    fDown = (bounds.H() + fTileSize.v - 1) / fTileSize.v;
  }
  fSlots.resize(size_t(fAcross) * size_t(fDown));
}

std::vector<dng_rect_int32> fk_cache_image::TilesOver(
    const dng_rect_int32& area) const {
  std::vector<dng_rect_int32> tiles;
  const dng_rect_int32 a = IntersectRects(area, fBounds);
  if (a.IsEmpty()) return tiles;
  const int32_t i0 = FloorDiv(a.t - fBounds.t, fTileSize.v);
  // The bottom edge is exclusive, so the last row inside picks the tile: an edge at 512 gives 511
  // / 256 = 1, not 2.
  const int32_t i1 = FloorDiv(a.b - 1 - fBounds.t, fTileSize.v);
  const int32_t j0 = FloorDiv(a.l - fBounds.l, fTileSize.h);
  const int32_t j1 = FloorDiv(a.r - 1 - fBounds.l, fTileSize.h);
  for (int32_t i = i0; i <= i1; ++i)
    for (int32_t j = j0; j <= j1; ++j)
      tiles.push_back(
          IntersectRects(dng_rect_int32(fBounds.t + i * fTileSize.v,
                                        fBounds.l + j * fTileSize.h,
                                        fBounds.t + (i + 1) * fTileSize.v,
                                        fBounds.l + (j + 1) * fTileSize.h),
                         fBounds));
  return tiles;
}

size_t fk_cache_image::IndexOf(const dng_rect_int32& area) const {
  const int32_t i = (area.t - fBounds.t) / fTileSize.v;
  const int32_t j = (area.l - fBounds.l) / fTileSize.h;
  if (area.IsEmpty() || i < 0 || j < 0 || i >= fDown || j >= fAcross)
    ThrowProgramError("not a tile of the cached image");
  return size_t(i) * size_t(fAcross) + size_t(j);
}

fk_cache_image::tile fk_cache_image::Tile(const dng_rect_int32& area) const {
  const size_t k = IndexOf(area);
  std::lock_guard<std::mutex> lock(fMutex);
  const slot& s = fSlots[k];
  tile t;
  t.stored = s.stored;
  t.constant = s.constant;
  t.value = s.value;
  t.pixels = s.block ? static_cast<const float*>(s.block->Data()) : nullptr;
  return t;
}

void fk_cache_image::StoreConstant(const dng_rect_int32& area, float value) {
  const size_t k = IndexOf(area);
  // Declared before the lock, so it is destroyed after the lock is released and the old pixels are
  // freed outside the mutex.
  std::unique_ptr<dng_memory_block> old;
  std::lock_guard<std::mutex> lock(fMutex);
  slot& s = fSlots[k];
  old = std::move(s.block);
  s.stored = true;
  s.constant = true;
  s.value = value;
}

void fk_cache_image::StorePixels(const dng_rect_int32& area,
                                 std::unique_ptr<dng_memory_block> block) {
  const size_t k = IndexOf(area);
  std::unique_ptr<dng_memory_block> old;
  std::lock_guard<std::mutex> lock(fMutex);
  slot& s = fSlots[k];
  old = std::move(s.block);
  s.block = std::move(block);
  s.stored = true;
  s.constant = false;
  s.value = 0.0f;
}

float* fk_cache_image::OpenStored(const dng_rect_int32& area,
                                  dng_memory_allocator& allocator,
                                  bool& wasConstant) {
  const size_t k = IndexOf(area);
  std::lock_guard<std::mutex> lock(fMutex);
  slot& s = fSlots[k];
  wasConstant = false;
  // An absent tile is reported as null and stays absent, so the caller can leave it to be rendered
  // whole later.
  if (!s.stored) return nullptr;
  if (s.constant) {
    // Four bytes for each float sample.
    s.block = allocator.NewBlock(uint32_t(area.W()) * uint32_t(area.H()) * 4u);
    float* p = static_cast<float*>(s.block->Data());
    std::fill(p, p + size_t(area.W()) * area.H(), s.value);
    s.constant = false;
    wasConstant = true;
  }
  return static_cast<float*>(s.block->Data());
}

// Constant tiles own no block and so add nothing to the sum.
int64_t fk_cache_image::PixelSamples() const {
  std::lock_guard<std::mutex> lock(fMutex);
  int64_t n = 0;
  for (const slot& s : fSlots)
    if (s.block) n += int64_t(s.block->ByteCount()) / 4;
  return n;
}
