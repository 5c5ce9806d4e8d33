// The tiled sample store of an engine image: a grid of scratch tiles of
// about one scratch block each, so that large images page to the scratch
// file piece by piece. Each tile is a constant or allocated samples; lists
// made by Clone share tiles until one side writes (copy on write). The
// store is reference counted; its mutex "fk_tile_list" (level 39) is taken
// inside the scratch lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_mutex.h"
#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"

class dng_pixel_buffer;
class fk_scratch_lock;
class fk_scratch_tile;

class fk_tile_list {
 public:
  // A new list with one reference; every tile new (no content yet).
  fk_tile_list(const dng_point_int32& imageSize, uint32_t planes,
               uint32_t sampleSize, dng_memory_allocator& allocator);
  // Same geometry, every tile shared with `source`.
  fk_tile_list(fk_tile_list& source, dng_memory_allocator& allocator);
  fk_tile_list(const fk_tile_list&) = delete;
  fk_tile_list& operator=(const fk_tile_list&) = delete;

  // A new list (one reference) sharing this one's tiles.
  fk_tile_list* Clone(dng_memory_allocator& allocator);

  void AddRef() { ++fRefCount; }
  // Drops a reference; the last one destroys the list.
  void Release();
  uint32_t ReferenceCount() const { return fRefCount; }

  // The tile holding the area's top-left pixel, acquired (copied first
  // when writing to a shared tile) and described in `buffer` for the area,
  // which must lie inside that tile. The caller gives the returned tile
  // back with ReleaseTile.
  fk_scratch_tile* AcquireTile(fk_scratch_lock& lock, dng_pixel_buffer& buffer,
                               const dng_rect_int32& area, bool forWriting,
                               dng_memory_allocator& allocator);
  static void ReleaseTile(fk_scratch_lock& lock, fk_scratch_tile* tile);

  // True when every tile the area touches holds the same constant.
  bool GetConstant(fk_scratch_lock& lock, const dng_rect_int32& area,
                   uint32_t& value);
  // Sets every tile the area touches to the constant.
  void FillConstant(fk_scratch_lock& lock, uint32_t value,
                    const dng_rect_int32& area);
  bool AllConstant(const dng_rect_int32& area);
  bool AllHaveContent(const dng_rect_int32& area);

  // Drops the list's reference of every tile.
  void ReleaseAllTiles();

  dng_point_int32 ImageSize() const {
    return {int32_t(fRows), int32_t(fColumns)};
  }
  dng_point_int32 TileSize() const {
    return {int32_t(fTileHeight), int32_t(fTileWidth)};
  }
  uint32_t TilesAcross() const { return fTilesAcross; }
  uint32_t TilesDown() const { return fTilesDown; }
  uint32_t Planes() const { return fPlanes; }
  uint32_t SampleSize() const { return fSampleSize; }
  // The tile at tile row i, column j (for tests and copies).
  fk_scratch_tile* TileAt(uint32_t i, uint32_t j) const;

 private:
  ~fk_tile_list();

  fk_scratch_tile*& Slot(uint32_t i, uint32_t j) const;
  // Tile rows and columns an area touches, clipped to the grid.
  bool TouchedTiles(const dng_rect_int32& area, uint32_t& i0, uint32_t& i1,
                    uint32_t& j0, uint32_t& j1) const;

  std::atomic<uint32_t> fRefCount{1};
  dng_mutex fMutex;
  uint32_t fRows = 0;
  uint32_t fColumns = 0;
  uint32_t fPlanes = 0;
  uint32_t fSampleSize = 0;
  uint32_t fTileHeight = 0;
  uint32_t fTileWidth = 0;
  uint32_t fTilesAcross = 0;
  uint32_t fTilesDown = 0;
  uint32_t fTileCount = 0;
  std::unique_ptr<dng_memory_block> fTiles;
};
