/*
 * Cuts an image into a grid of scratch tiles and hands them out one at a time. One constructor
 * picks the tile size and makes a tile for each slot, the other fills its slots with the source's
 * tiles. AcquireTile pins a tile, swaps in a private copy when a shared one is to be written, and
 * describes its memory to the caller, who ends with ReleaseTile. AcquireTile and the area queries
 * use the slots under fMutex.
 */
#include "fk/pipe/fk_tile_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dng/base/dng_exceptions.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/runtime/fk_scratch.h"

namespace {

constexpr int32_t kTileListMutexLevel = 39;

uint32_t CeilDiv(uint32_t a, uint32_t b) { return (a + b - 1) / b; }

}  // namespace

fk_tile_list::fk_tile_list(const dng_point_int32& imageSize, uint32_t planes,
                           uint32_t sampleSize, dng_memory_allocator& allocator)
    : fMutex("fk_tile_list", kTileListMutexLevel),
      fRows(uint32_t(std::max(imageSize.v, 0))),
      fColumns(uint32_t(std::max(imageSize.h, 0))),
      fPlanes(planes),
      fSampleSize(sampleSize) {
  if (fRows == 0 || fColumns == 0 || planes == 0 || sampleSize == 0)
    ThrowProgramError("empty tile list");
  // Close to square tiles of about one scratch block each.
  const uint32_t pixels =
      std::max<uint32_t>(1, ScratchBlockSize() / (planes * sampleSize));
  const uint32_t side = uint32_t(std::sqrt(double(pixels)) + 0.5);
  // The shorter image side is split into a whole number of tiles and the other tile side takes
  // what the block has left. With 10000 pixels per block, 2-byte samples and an image of 250 x
  // 1000, side is 100, down is 3, the height is 84 and the width 119, cut to 112 so that a row
  // fills whole 16-byte units.
  if (fRows < fColumns) {
    const uint32_t down = std::max<uint32_t>(1, (fRows + side / 2) / side);
    fTileHeight = CeilDiv(fRows, down);
    fTileWidth = ((pixels / fTileHeight) * sampleSize) / 16 * 16 / sampleSize;
  } else {
    const uint32_t across = std::max<uint32_t>(1, (fColumns + side / 2) / side);
    fTileWidth =
        (CeilDiv(fColumns, across) * sampleSize + 15) / 16 * 16 / sampleSize;
    // The width was rounded up to 16 bytes, so the height is worked out from the rounded width to
    // stay within the pixel budget.
    fTileHeight = pixels / std::max<uint32_t>(fTileWidth, 1);
  }
  fTileWidth = std::clamp<uint32_t>(fTileWidth, 1, fColumns);
  fTileHeight = std::clamp<uint32_t>(fTileHeight, 1, fRows);
  fTilesAcross = CeilDiv(fColumns, fTileWidth);
  fTilesDown = CeilDiv(fRows, fTileHeight);
  fTileCount = fTilesAcross * fTilesDown;

  fTiles = allocator.NewBlock(fTileCount * uint32_t(sizeof(fk_scratch_tile*)));
  std::memset(fTiles->Data(), 0, fTiles->ByteCount());

  fk_scratch_tile* first = nullptr;
  fk_scratch_tile* previous = nullptr;
  try {
    // This lock ends with the try block, so it is gone before AppendTileChain or ReleaseAllTiles
    // runs; the latter makes a lock of its own.
    fk_scratch_lock lock(false);
    for (uint32_t i = 0; i < fTilesDown; ++i)
      for (uint32_t j = 0; j < fTilesAcross; ++j) {
        // Tiles in the last row and column hold only what is left of the image: 250 rows in tiles
        // of 84 leave 250 - 168 = 82 for the third.
        const uint32_t rows = std::min(fTileHeight, fRows - i * fTileHeight);
        const uint32_t cols = std::min(fTileWidth, fColumns - j * fTileWidth);
        const uint32_t rowBytes = (cols * sampleSize + 15) / 16 * 16;
        auto* tile = new fk_scratch_tile(
            lock, allocator, rowBytes * rows * planes, rows * planes, cols,
            sampleSize, rowBytes, previous);
        Slot(i, j) = tile;
        if (!first) first = tile;
        previous = tile;
      }
  } catch (...) {
    // The chain is not listed yet: unlink it, then drop every tile.
    AppendTileChain(first, previous);
    // The destructor does not run when a constructor throws, so the tiles made so far must be
    // given back here.
    ReleaseAllTiles();
    throw;
  }
  AppendTileChain(first, previous);
}

fk_tile_list::fk_tile_list(fk_tile_list& source,
                           dng_memory_allocator& allocator)
    : fMutex("fk_tile_list", kTileListMutexLevel),
      fRows(source.fRows),
      fColumns(source.fColumns),
      fPlanes(source.fPlanes),
      fSampleSize(source.fSampleSize),
      fTileHeight(source.fTileHeight),
      fTileWidth(source.fTileWidth),
      fTilesAcross(source.fTilesAcross),
      fTilesDown(source.fTilesDown),
      fTileCount(source.fTileCount) {
  fTiles = allocator.NewBlock(fTileCount * uint32_t(sizeof(fk_scratch_tile*)));
  std::memset(fTiles->Data(), 0, fTiles->ByteCount());
  // The scratch lock comes first and the list mutex second. Reversing them could deadlock against
  // a thread that holds the scratch lock and waits for the mutex.
  fk_scratch_lock lock;
  dng_mutex_guard guard(source.fMutex);
  for (uint32_t i = 0; i < fTilesDown; ++i)
    for (uint32_t j = 0; j < fTilesAcross; ++j) {
      fk_scratch_tile* tile = source.Slot(i, j);
      tile->AddSharedReference();
      Slot(i, j) = tile;
    }
}

fk_tile_list::~fk_tile_list() { ReleaseAllTiles(); }

fk_tile_list* fk_tile_list::Clone(dng_memory_allocator& allocator) {
  return new fk_tile_list(*this, allocator);
}

void fk_tile_list::Release() {
  // The decrement is atomic, so exactly one releasing thread sees zero and deletes the list.
  if (--fRefCount == 0) delete this;
}

fk_scratch_tile*& fk_tile_list::Slot(uint32_t i, uint32_t j) const {
  return static_cast<fk_scratch_tile**>(fTiles->Data())[j + i * fTilesAcross];
}

fk_scratch_tile* fk_tile_list::TileAt(uint32_t i, uint32_t j) const {
  return Slot(i, j);
}

bool fk_tile_list::TouchedTiles(const dng_rect_int32& area, uint32_t& i0,
                                uint32_t& i1, uint32_t& j0,
                                uint32_t& j1) const {
  const dng_rect_int32 a = IntersectRects(
      area, dng_rect_int32(0, 0, int32_t(fRows), int32_t(fColumns)));
  // The outputs stay unset on false, so callers must return without using them.
  if (a.IsEmpty()) return false;
  i0 = uint32_t(a.t) / fTileHeight;
  // Bottom and right are exclusive, hence the -1: rows 80 to 168 with tiles 84 high touch tile
  // rows 0 and 1, not 2.
  i1 = uint32_t(a.b - 1) / fTileHeight;
  j0 = uint32_t(a.l) / fTileWidth;
  j1 = uint32_t(a.r - 1) / fTileWidth;
  return true;
}

fk_scratch_tile* fk_tile_list::AcquireTile(fk_scratch_lock& lock,
                                           dng_pixel_buffer& buffer,
                                           const dng_rect_int32& area,
                                           bool forWriting,
                                           dng_memory_allocator& allocator) {
  if (area.t < 0 || area.l < 0 || uint32_t(area.t) >= fRows ||
      uint32_t(area.l) >= fColumns)
    ThrowProgramError("tile area outside the store");
  const uint32_t i = uint32_t(area.t) / fTileHeight;
  const uint32_t j = uint32_t(area.l) / fTileWidth;
  const uint32_t tileTop = i * fTileHeight;
  const uint32_t tileLeft = j * fTileWidth;
  const uint32_t tileWidth = std::min(fTileWidth, fColumns - tileLeft);
  if (uint32_t(area.b) > std::min(tileTop + fTileHeight, fRows) ||
      uint32_t(area.r) > tileLeft + tileWidth)
    ThrowProgramError("tile area crosses a tile edge");

  fk_scratch_tile* tile = nullptr;
  bool shared = false;
  {
    dng_mutex_guard guard(fMutex);
    tile = Slot(i, j);
    // The reference is taken while the mutex is held, so the tile stays alive even if another
    // thread replaces the slot afterwards.
    tile->AddReference();
    shared = tile->IsShared();
  }
  bool acquired = false;
  try {
    if (forWriting && shared) {
      // Copied outside the list's mutex; Clone leaves the copy acquired
      // for writing, which becomes the caller's one acquisition.
      fk_scratch_tile* copy = tile->Clone(lock, allocator);
      // A copy that is constant was not acquired by Clone; acquired then stays false and the
      // common Acquire below handles it.
      const bool copyAcquired = !copy->IsConstant();
      dng_mutex_guard guard(fMutex);
      fk_scratch_tile*& slot = Slot(i, j);
      if (slot->IsShared() && slot == tile) {
        ReleaseScratchTileRef(lock, tile);  // ours
        ReleaseScratchTileRef(lock, slot);  // the list's
        slot = copy;
        // The slot keeps the copy's first reference; this second one belongs to the caller and
        // goes in ReleaseTile.
        copy->AddReference();
        tile = copy;
        acquired = copyAcquired;
      } else {
        // The other holder let go meanwhile: the tile is ours alone.
        if (copyAcquired) copy->Release(lock);
        ReleaseScratchTileRef(lock, copy);
      }
    }
    if (!acquired) tile->Acquire(lock, allocator, forWriting);
  } catch (...) {
    ReleaseScratchTileRef(lock, tile);
    throw;
  }

  // Must match the row size the constructor gave the tile. Edge tiles can be narrower: 100 columns
  // of 2 bytes take 200 bytes, padded to 208, so the plane step is 104 samples.
  const uint32_t planeStep =
      (fSampleSize * tileWidth + 15) / 16 * 16 / fSampleSize;
  buffer.fArea = area;
  buffer.fPlane = 0;
  buffer.fPlanes = fPlanes;
  buffer.fPixelSize = fSampleSize;
  buffer.fColStep = 1;
  buffer.fPlaneStep = int32_t(planeStep);
  // Planes are interleaved by row: one image row holds a padded line of each plane in turn.
  buffer.fRowStep = int32_t(planeStep * fPlanes);
  buffer.fData = static_cast<uint8_t*>(tile->Data()) +
                 size_t(fSampleSize) *
                     ((size_t(area.t) - tileTop) * size_t(buffer.fRowStep) +
                      size_t(area.l) - tileLeft);
  buffer.fDirty = forWriting;
  return tile;
}

void fk_tile_list::ReleaseTile(fk_scratch_lock& lock, fk_scratch_tile* tile) {
  if (!tile) return;
  // The acquisition ends first, while the reference still keeps the tile alive.
  tile->Release(lock);
  ReleaseScratchTileRef(lock, tile);
}

bool fk_tile_list::GetConstant(fk_scratch_lock& lock,
                               const dng_rect_int32& area, uint32_t& value) {
  uint32_t i0, i1, j0, j1;
  if (!TouchedTiles(area, i0, i1, j0, j1)) return false;
  dng_mutex_guard guard(fMutex);
  bool first = true;
  for (uint32_t i = i0; i <= i1; ++i)
    for (uint32_t j = j0; j <= j1; ++j) {
      uint32_t v = 0;
      if (!Slot(i, j)->GetConstant(lock, v)) return false;
      if (first) {
        // Written even when a later tile makes the answer false, so callers may use value only on
        // true.
        value = v;
        first = false;
      } else if (v != value) {
        return false;
      }
    }
  return true;
}

void fk_tile_list::FillConstant(fk_scratch_lock& lock, uint32_t value,
                                const dng_rect_int32& area) {
  uint32_t i0, i1, j0, j1;
  if (!TouchedTiles(area, i0, i1, j0, j1)) return;
  dng_mutex_guard guard(fMutex);
  for (uint32_t i = i0; i <= i1; ++i)
    for (uint32_t j = j0; j <= j1; ++j) Slot(i, j)->SetConstant(lock, value);
}

bool fk_tile_list::AllConstant(const dng_rect_int32& area) {
  uint32_t i0, i1, j0, j1;
  if (!TouchedTiles(area, i0, i1, j0, j1)) return false;
  dng_mutex_guard guard(fMutex);
  for (uint32_t i = i0; i <= i1; ++i)
    for (uint32_t j = j0; j <= j1; ++j)
      if (!Slot(i, j)->IsConstant()) return false;
  return true;
}

bool fk_tile_list::AllHaveContent(const dng_rect_int32& area) {
  uint32_t i0, i1, j0, j1;
  if (!TouchedTiles(area, i0, i1, j0, j1)) return false;
  dng_mutex_guard guard(fMutex);
  for (uint32_t i = i0; i <= i1; ++i)
    for (uint32_t j = j0; j <= j1; ++j)
      if (!Slot(i, j)->HasContent()) return false;
  return true;
}

void fk_tile_list::ReleaseAllTiles() {
  if (!fTiles) return;
  fk_scratch_lock lock;
  fk_scratch_tile** tiles = static_cast<fk_scratch_tile**>(fTiles->Data());
  for (uint32_t k = 0; k < fTileCount; ++k) {
    ReleaseScratchTileRef(lock, tiles[k]);
    // Cleared so that the destructor, after an explicit call, does not drop the same references
    // again.
    tiles[k] = nullptr;
  }
}
