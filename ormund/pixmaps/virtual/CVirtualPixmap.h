// The pixmap whose planes are cut into virtual-heap tiles, and its tile
// table. Tiles are acquired from the heap when first locked (or all at once
// with AllocateAll) and given back when the table shrinks or goes away.
// The pixel-process engine locks them one piece at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "ormund/pixmaps/raster/CTiledPixmap.h"

namespace Ormund {

class CVirtualHeap;
struct CVirtualTile;

class CVirtualTileArray {
 public:
  explicit CVirtualTileArray(int32_t tileClass);
  CVirtualTileArray(const CVirtualTileArray&) = delete;
  CVirtualTileArray& operator=(const CVirtualTileArray&) = delete;
  // Gives every tile back, last first.
  ~CVirtualTileArray();

  uint32_t GetCount() const { return uint32_t(tiles_.size()); }
  int32_t GetTileClass() const { return tileClass_; }
  // Growing adds empty entries; shrinking gives the tiles beyond back.
  void SetCount(uint32_t count);
  void AllocateAll();
  CVirtualTile* GetTile(uint32_t index) const { return tiles_[index]; }
  void SetTile(uint32_t index, CVirtualTile* tile) { tiles_[index] = tile; }

  uint8_t* Lock(uint32_t index, bool touch);
  void Unlock(uint32_t index, bool dirty, bool touch);
  void Touch(uint32_t index);
  void MarkDirty(uint32_t index);
  void WriteBack(uint32_t index);

 private:
  CVirtualHeap& heap_;
  int32_t tileClass_;
  std::vector<CVirtualTile*> tiles_;
};

class CVirtualPixmap : public CTiledPixmap {
 public:
  // A tile class with bit 0x80 is a preset p (0 to 4): square tiles of
  // 64 << p pixels at any depth. Interleaved keeps a tile's planes next to
  // each other in the table.
  static constexpr int32_t kPreset = 0x80;

  CVirtualPixmap(int32_t depthLog2, int32_t width, int32_t height, int32_t planeCount,
                 int32_t tileClass, bool interleaved, bool allocateNow);
  ~CVirtualPixmap() override;

  // Pixels of one tile of a class at a depth: 2^(11 + class - depthLog2),
  // as wide as high or twice as wide.
  static CPoint TileSize(int32_t tileClass, int32_t depthLog2);

  using CPixmap::GetBounds;
  using CPixmap::GetOrigin;
  using CPixmap::GetSize;
  using CPixmap::SetSize;
  void GetOrigin(CPoint& origin) const override { origin = CPoint(left_, top_); }
  void SetOrigin(const CPoint& origin) override { SetOrigin(origin.x, origin.y); }
  void SetOrigin(int32_t x, int32_t y) override;
  void GetBounds(CRect& bounds) const override;
  void GetSize(CPoint& size) const override { size = CPoint(width_, height_); }
  // A new tiling and every tile acquired; on failure the old size stays.
  void SetSize(int32_t width, int32_t height) override;

  int32_t GetWidth() const override { return width_; }
  int32_t GetHeight() const override { return height_; }
  int32_t GetPlaneCount() const override { return planeCount_; }
  int32_t GetDepth() const override { return depth_; }
  int32_t GetBytesPerPixel() const override { return depth_ / 8; }
  int64_t GetRowBits() const override { return tileRowBits_; }
  int32_t GetRowBytes() const override { return tileRowBits_ / 8; }
  int64_t GetPlaneStrideBits() const override { return 0; }
  int64_t GetPlaneStrideBytes() const override { return 0; }
  int32_t GetTileWidth() const override { return tileWidth_; }
  int32_t GetTileHeight() const override { return tileHeight_; }
  int32_t GetLeft(int32_t column) const override { return left_ + column * tileWidth_; }
  int32_t GetTop(int32_t row) const override { return top_ + row * tileHeight_; }
  int32_t GetTileColumn(int32_t x) const override { return (x - left_) / tileWidth_; }
  int32_t GetTileRow(int32_t y) const override { return (y - top_) / tileHeight_; }
  int32_t ToLocalX(int32_t x) const override { return (x - left_) % tileWidth_; }
  int32_t ToLocalY(int32_t y) const override { return (y - top_) % tileHeight_; }
  int64_t BitOffset(int32_t x, int32_t y) const override;
  int64_t ByteOffset(int32_t x, int32_t y) const override;

  uint8_t* LockTile(int32_t column, int32_t row, int32_t plane, bool touch) override;
  void UnlockTile(int32_t column, int32_t row, int32_t plane) override;
  void TouchTile(int32_t column, int32_t row, int32_t plane) override;
  void MarkTileDirty(int32_t column, int32_t row, int32_t plane) override;
  void WriteBack(int32_t column, int32_t row, int32_t plane);
  void AllocateAll() { tiles_.AllocateAll(); }

  int32_t GetTilesAcross() const { return tilesAcross_; }
  int32_t GetTilesDown() const { return tilesDown_; }
  int32_t GetTileClass() const { return tiles_.GetTileClass(); }
  uint32_t TileIndex(int32_t column, int32_t row, int32_t plane) const;
  const CVirtualTileArray& GetTiles() const { return tiles_; }

 private:
  void Tile(int32_t width, int32_t height);

  CVirtualTileArray tiles_;
  int32_t left_ = 0, top_ = 0;
  int32_t depthLog2_, depth_;
  int32_t planeCount_;
  int32_t width_ = 0, height_ = 0;
  int32_t tilesAcross_ = 0, tilesDown_ = 0;
  int32_t tileWidth_, tileHeight_;
  int32_t tileRowBits_;
  int32_t columnStride_ = 0, rowStride_ = 0, planeStride_ = 0;
  bool interleaved_;
};

}  // namespace Ormund
