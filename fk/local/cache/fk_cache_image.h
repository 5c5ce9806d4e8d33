// The float plane a cached render keeps: a fixed grid of tiles over its
// bounds, each absent until stored, then either one constant value
// (no pixel memory) or a block of pixels. A tile is stored only once it
// is complete and is not changed after, except when a longer paint stroke
// takes the image over and paints its new dabs in.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "dng/image/dng_pixel_buffer.h"

class fk_cache_image {
 public:
  fk_cache_image(const dng_rect_int32& bounds, const dng_point_int32& tileSize);
  fk_cache_image(const fk_cache_image&) = delete;
  fk_cache_image& operator=(const fk_cache_image&) = delete;

  const dng_rect_int32& Bounds() const { return fBounds; }
  const dng_point_int32& TileSize() const { return fTileSize; }

  // The grid tiles (clipped to the bounds) that meet `area`, row by row.
  [[nodiscard]] std::vector<dng_rect_int32> TilesOver(
      const dng_rect_int32& area) const;

  // What a stored tile holds; `stored` false when it is absent.
  struct tile {
    bool stored = false;
    bool constant = false;
    float value = 0.0f;
    const float* pixels = nullptr;  // rows of the tile's width
  };
  // `area` must be one of TilesOver's tiles.
  [[nodiscard]] tile Tile(const dng_rect_int32& area) const;
  void StoreConstant(const dng_rect_int32& area, float value);
  void StorePixels(const dng_rect_int32& area,
                   std::unique_ptr<dng_memory_block> block);
  // A stored tile made writable in place (a constant one gets pixels):
  // only while no render reads the image.
  float* OpenStored(const dng_rect_int32& area, dng_memory_allocator& allocator,
                    bool& wasConstant);

  // Samples held in pixel tiles.
  [[nodiscard]] int64_t PixelSamples() const;

 private:
  struct slot {
    bool stored = false;
    bool constant = false;
    float value = 0.0f;
    std::unique_ptr<dng_memory_block> block;
  };
  size_t IndexOf(const dng_rect_int32& area) const;

  dng_rect_int32 fBounds;
  dng_point_int32 fTileSize;
  int32_t fAcross = 0;
  int32_t fDown = 0;
  mutable std::mutex fMutex;
  std::vector<slot> fSlots;
};

// A one-plane float buffer over `area` whose rows are `area` wide.
[[nodiscard]] dng_pixel_buffer FloatTileBuffer(const dng_rect_int32& area,
                                               void* data);
