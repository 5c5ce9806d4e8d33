// A tile-stored pixmap for the engine tests: tiles of a given size on a
// grid that starts at the pixmap's origin, created zeroed on first lock,
// with their lock counts, touches and modified flags kept for inspection.
#pragma once

#include <cstddef>
#include <map>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "ormund/pixmaps/raster/CTiledPixmap.h"

namespace twtest {

// Keeps a pixmap's samples in separate tiles, held in a map keyed by column, row and plane.
// LockTile and At both go through TileAt, which makes a missing tile, while unlocking, touching
// and marking dirty throw when the tile does not exist. Coordinates are split into a tile number
// and a place inside that tile, both measured from bounds_, and ByteOffset turns the place into an
// address. Tests read the recorded counts back through TotalLocks and tiles.
class TiledTestPixmap : public Ormund::CTiledPixmap {
 public:
  struct Tile {
    std::vector<uint8_t> bytes;
    int locks = 0;
    int touches = 0;
    bool dirty = false;
  };
  using Key = std::tuple<int32_t, int32_t, int32_t>;  // column, row, plane

  TiledTestPixmap(int32_t depth, const Ormund::CRect& bounds, int32_t planes, int32_t tileWidth,
                  int32_t tileHeight)
      : depth_(depth),
        bounds_(bounds),
        planes_(planes),
        tileWidth_(tileWidth),
        tileHeight_(tileHeight) {}

  void GetOrigin(Ormund::CPoint& o) const override { o = {bounds_.left, bounds_.top}; }
  void SetOrigin(const Ormund::CPoint& o) override { SetOrigin(o.x, o.y); }
  // Tiles are keyed by grid position, not by coordinates, so their contents move along with the
  // origin.
  void SetOrigin(int32_t x, int32_t y) override {
    bounds_ = Ormund::CRect(x, y, x + bounds_.Width(), y + bounds_.Height());
  }
  void GetBounds(Ormund::CRect& b) const override { b = bounds_; }
  void GetSize(Ormund::CPoint& s) const override { s = {bounds_.Width(), bounds_.Height()}; }
  using Ormund::CPixmap::GetBounds;
  using Ormund::CPixmap::GetOrigin;
  using Ormund::CPixmap::GetSize;
  using Ormund::CPixmap::SetSize;
  // The old grid no longer fits, so the tiles go with their counts; pointers from earlier locks
  // must not be used after this.
  void SetSize(int32_t w, int32_t h) override {
    bounds_.right = bounds_.left + w;
    bounds_.bottom = bounds_.top + h;
    tiles_.clear();
  }
  int32_t GetWidth() const override { return bounds_.Width(); }
  int32_t GetHeight() const override { return bounds_.Height(); }
  int32_t GetPlaneCount() const override { return planes_; }
  int32_t GetDepth() const override { return depth_; }
  int32_t GetBytesPerPixel() const override { return depth_ / 8; }
  int64_t GetRowBits() const override { return int64_t{GetRowBytes()} * 8; }
  // Bytes in one row of a tile, not of the whole pixmap: 16 pixels of 32 bits give 64.
  int32_t GetRowBytes() const override { return tileWidth_ * depth_ / 8; }
  int64_t GetPlaneStrideBits() const override { return 0; }
  int64_t GetPlaneStrideBytes() const override { return 0; }
  int32_t GetTileWidth() const override { return tileWidth_; }
  int32_t GetTileHeight() const override { return tileHeight_; }
  int32_t GetLeft(int32_t column) const override { return bounds_.left + column * tileWidth_; }
  int32_t GetTop(int32_t row) const override { return bounds_.top + row * tileHeight_; }
  // Division rounds toward zero, so x must not lie left of the bounds. With left 10 and tiles 16
  // wide, x = 30 falls in column 1, which starts at 26, at local x 4.
  int32_t GetTileColumn(int32_t x) const override { return (x - bounds_.left) / tileWidth_; }
  int32_t GetTileRow(int32_t y) const override { return (y - bounds_.top) / tileHeight_; }
  int32_t ToLocalX(int32_t x) const override { return (x - bounds_.left) % tileWidth_; }
  int32_t ToLocalY(int32_t y) const override { return (y - bounds_.top) % tileHeight_; }
  int64_t BitOffset(int32_t x, int32_t y) const override {
    return int64_t{y} * GetRowBytes() * 8 + int64_t{x} * depth_;
  }
  int64_t ByteOffset(int32_t x, int32_t y) const override {
    return int64_t{y} * GetRowBytes() + int64_t{x} * (depth_ / 8);
  }

  uint8_t* LockTile(int32_t column, int32_t row, int32_t plane, bool touch) override {
    // Checked before TileAt, so a refused lock neither creates a tile nor raises a count. With a
    // limit of 2, two calls pass and the third throws.
    if (failLocksAfter_ >= 0 && lockCalls_++ >= failLocksAfter_)
      throw std::runtime_error("tile unavailable");
    Tile& tile = TileAt(column, row, plane);
    ++tile.locks;
    if (touch) ++tile.touches;
    return tile.bytes.data();
  }
  void UnlockTile(int32_t column, int32_t row, int32_t plane) override {
    Tile& tile = tiles_.at({column, row, plane});
    if (tile.locks <= 0) throw std::logic_error("unlocked more than locked");
    --tile.locks;
  }
  void TouchTile(int32_t column, int32_t row, int32_t plane) override {
    ++tiles_.at({column, row, plane}).touches;
  }
  void MarkTileDirty(int32_t column, int32_t row, int32_t plane) override {
    tiles_.at({column, row, plane}).dirty = true;
  }

  // The first byte of the sample at (x, y) in the pixmap's coordinates.
  uint8_t* At(int32_t x, int32_t y, int32_t plane) {
    // Takes no lock, so looking at samples leaves the counts as they were.
    Tile& tile = TileAt(GetTileColumn(x), GetTileRow(y), plane);
    return tile.bytes.data() + ByteOffset(ToLocalX(x), ToLocalY(y));
  }
  int TotalLocks() const {
    int n = 0;
    for (const auto& [key, tile] : tiles_) n += tile.locks;
    return n;
  }
  const std::map<Key, Tile>& tiles() const { return tiles_; }
  // Locks after this many succeed throw.
  void FailLocksAfter(int count) {
    failLocksAfter_ = count;
    lockCalls_ = 0;
  }

 private:
  Tile& TileAt(int32_t column, int32_t row, int32_t plane) {
    // Map nodes stay where they are, so pointers handed out earlier remain valid while other tiles
    // are added.
    Tile& tile = tiles_[{column, row, plane}];
    if (tile.bytes.empty()) tile.bytes.assign(size_t(GetRowBytes()) * size_t(tileHeight_), 0);
    return tile;
  }

  int32_t depth_;
  Ormund::CRect bounds_;
  int32_t planes_;
  int32_t tileWidth_;
  int32_t tileHeight_;
  std::map<Key, Tile> tiles_;
  // Negative means that no lock is made to fail.
  int failLocksAfter_ = -1;
  int lockCalls_ = 0;
};

}  // namespace twtest
