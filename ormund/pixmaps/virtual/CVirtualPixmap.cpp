/*
 * Lays a pixmap out as a grid of equal tiles per plane and maps column, row and plane to a slot in
 * a tile array. The array fills a slot from the heap on first lock or through AllocateAll, and
 * passes the other calls on, ignoring empty slots. Callers lock a tile, reach pixels with the
 * offset functions, mark it dirty if changed, and unlock it.
 */
#include "ormund/pixmaps/virtual/CVirtualPixmap.h"

#include "ormund/pixmaps/virtual/CVirtualHeap.h"

namespace Ormund {

namespace {

// Preset n gives square tiles of 64 << n pixels a side at every depth, since the depth added here
// is subtracted again in TileSize. Preset 1 at 8 bits (depthLog2 3) is class 2 + 3 + 1 = 6, or 16
// KiB: 128 x 128.
int32_t ClassOf(int32_t tileClass, int32_t depthLog2) {
  if (tileClass & CVirtualPixmap::kPreset) return 2 * (tileClass & 0x7F) + depthLog2 + 1;
  return tileClass;
}

}  // namespace

// ---- CVirtualTileArray ---------------------------------------------------------------

CVirtualTileArray::CVirtualTileArray(int32_t tileClass)
    : heap_(*GetVirtualHeap(true)), tileClass_(tileClass) {
  heap_.Register(this);
}

CVirtualTileArray::~CVirtualTileArray() {
  SetCount(0);
  heap_.Unregister(this);
}

// Shrinking releases tiles from the end with their contents; growing adds empty slots.
void CVirtualTileArray::SetCount(uint32_t count) {
  while (tiles_.size() > count) {
    if (CVirtualTile* tile = tiles_.back()) heap_.ReleaseTile(tile);
    tiles_.pop_back();
  }
  tiles_.resize(count, nullptr);
}

void CVirtualTileArray::AllocateAll() {
  uint32_t missing = 0;
  for (CVirtualTile* tile : tiles_) missing += tile == nullptr;
  if (missing == 0) return;
  // Asking for the whole number lets the files grow in one go instead of batch by batch.
  heap_.Refill(tileClass_, missing);
  for (CVirtualTile*& tile : tiles_)
    if (!tile) tile = heap_.AcquireTile(tileClass_, 1);
}

uint8_t* CVirtualTileArray::Lock(uint32_t index, bool touch) {
  // A new tile is neither resident nor saved: it has no content yet.
  if (!tiles_[index]) tiles_[index] = heap_.AcquireTile(tileClass_, 1);
  return heap_.Lock(tiles_[index], touch);
}

void CVirtualTileArray::Unlock(uint32_t index, bool dirty, bool touch) {
  if (CVirtualTile* tile = tiles_[index]) heap_.Unlock(tile, dirty, touch);
}

void CVirtualTileArray::Touch(uint32_t index) {
  if (CVirtualTile* tile = tiles_[index]) heap_.Touch(tile);
}

void CVirtualTileArray::MarkDirty(uint32_t index) {
  if (CVirtualTile* tile = tiles_[index]) heap_.MarkDirty(tile);
}

void CVirtualTileArray::WriteBack(uint32_t index) {
  if (CVirtualTile* tile = tiles_[index]) heap_.WriteBack(tile);
}

// ---- CVirtualPixmap ------------------------------------------------------------------

CPoint CVirtualPixmap::TileSize(int32_t tileClass, int32_t depthLog2) {
  // A tile holds 2^(11 + class) bits, so e is the log2 of its pixels. When e is odd the width gets
  // the extra factor of 2: class 5 at 8 bits gives e = 13, or 128 x 64.
  const int32_t e = 11 + tileClass - depthLog2;
  return CPoint(1 << ((e + 1) / 2), 1 << (e / 2));
}

CVirtualPixmap::CVirtualPixmap(int32_t depthLog2, int32_t width, int32_t height, int32_t planeCount,
                               int32_t tileClass, bool interleaved, bool allocateNow)
    : tiles_(ClassOf(tileClass, depthLog2)),
      depthLog2_(depthLog2),
      depth_(1 << depthLog2),
      planeCount_(planeCount),
      interleaved_(interleaved) {
  // The tile size must be known before Tile divides by it.
  const CPoint tile = TileSize(tiles_.GetTileClass(), depthLog2);
  tileWidth_ = tile.x;
  tileHeight_ = tile.y;
  tileRowBits_ = depth_ * tileWidth_;
  Tile(width, height);
  if (allocateNow) tiles_.AllocateAll();
}

CVirtualPixmap::~CVirtualPixmap() = default;

void CVirtualPixmap::Tile(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  // Rounded up: 1000 pixels across tiles of 128 take 8.
  tilesAcross_ = width > 0 ? (width + tileWidth_ - 1) / tileWidth_ : 0;
  tilesDown_ = height > 0 ? (height + tileHeight_ - 1) / tileHeight_ : 0;
  // With 8 tiles across, 6 down and 3 planes, column 2, row 1, plane 1 is slot 6 + 24 + 1 = 31
  // interleaved, and 2 + 8 + 48 = 58 by plane.
  if (interleaved_) {
    columnStride_ = planeCount_;
    rowStride_ = tilesAcross_ * planeCount_;
    planeStride_ = 1;
  } else {
    columnStride_ = 1;
    rowStride_ = tilesAcross_;
    planeStride_ = tilesAcross_ * tilesDown_;
  }
  tiles_.SetCount(uint32_t(tilesAcross_) * uint32_t(tilesDown_) * uint32_t(planeCount_));
}

void CVirtualPixmap::SetOrigin(int32_t x, int32_t y) {
  left_ = x;
  top_ = y;
}

void CVirtualPixmap::GetBounds(CRect& bounds) const {
  bounds = CRect(left_, top_, left_ + width_, top_ + height_);
}

// Widening a one-plane pixmap from 8 to 9 tiles moves slot 8 from the start of row 1 to the end of
// row 0, so callers must redraw.
void CVirtualPixmap::SetSize(int32_t width, int32_t height) {
  if (width == width_ && height == height_) return;
  const int32_t oldWidth = width_, oldHeight = height_;
  // Tiles keep their index; their pixels are not laid out anew.
  Tile(width, height);
  try {
    tiles_.AllocateAll();
  } catch (...) {
    // Going back to the old count releases the tiles a failed growth had added.
    Tile(oldWidth, oldHeight);
    throw;
  }
}

// x and y count from the tile's own corner, not the pixmap's.
int64_t CVirtualPixmap::BitOffset(int32_t x, int32_t y) const {
  return int64_t{y} * tileRowBits_ + int64_t{x} * depth_;
}

// For depths of 8 bits and more; below that depth_ / 8 is 0 and BitOffset is needed. In a
// 128-pixel tile at 8 bits, (5, 2) is byte 261.
int64_t CVirtualPixmap::ByteOffset(int32_t x, int32_t y) const {
  return int64_t{y} * (tileRowBits_ / 8) + int64_t{x} * (depth_ / 8);
}

uint32_t CVirtualPixmap::TileIndex(int32_t column, int32_t row, int32_t plane) const {
  return uint32_t(column * columnStride_ + row * rowStride_ + plane * planeStride_);
}

uint8_t* CVirtualPixmap::LockTile(int32_t column, int32_t row, int32_t plane, bool touch) {
  return tiles_.Lock(TileIndex(column, row, plane), touch);
}

// Unlocks as unchanged, so a writer calls MarkTileDirty before this: once unlocked the tile may be
// evicted, and marking it then does nothing.
void CVirtualPixmap::UnlockTile(int32_t column, int32_t row, int32_t plane) {
  tiles_.Unlock(TileIndex(column, row, plane), false, false);
}

void CVirtualPixmap::TouchTile(int32_t column, int32_t row, int32_t plane) {
  tiles_.Touch(TileIndex(column, row, plane));
}

void CVirtualPixmap::MarkTileDirty(int32_t column, int32_t row, int32_t plane) {
  tiles_.MarkDirty(TileIndex(column, row, plane));
}

void CVirtualPixmap::WriteBack(int32_t column, int32_t row, int32_t plane) {
  tiles_.WriteBack(TileIndex(column, row, plane));
}

}  // namespace Ormund
