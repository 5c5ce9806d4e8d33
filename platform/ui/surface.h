// Surfaces: the pixel stores everything in the drawing layer lands in, owned
// by us rather than by a display. 1-bit and 8-bit surfaces have a colour
// table; 32-bit pixels are bytes B, G, R, A (read as one little-endian word
// 0xAARRGGBB). Rows are padded (to 4 bytes, or 2 for plain 1-bit bitmaps)
// and run top-down unless the surface was made bottom-up. Every drawing
// call adds what it touched to the damage rectangle, which a presenter takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/geometry.h"

namespace platform {

class Surface {
 public:
  // Null on an unsupported depth, a size outside 1..2^30 per side or a store
  // over 2^31 bytes, and when memory runs out (last error 87 or 14).
  // colors: the colour table as 0x00RRGGBB, padded with black to 2^depth
  // entries; ignored for 32 bits.
  [[nodiscard]] static std::shared_ptr<Surface> Create(int32_t width, int32_t height,
                                                       int32_t bitsPerPixel, int32_t rowAlignment,
                                                       bool bottomUp,
                                                       const std::vector<uint32_t>& colors);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t BitsPerPixel() const { return bpp_; }
  int32_t RowBytes() const { return rowBytes_; }
  bool BottomUp() const { return bottomUp_; }
  Rect Bounds() const { return Rect{0, 0, width_, height_}; }
  // The store as the system hands it out: the first row in memory first.
  uint8_t* Bits() { return bits_.get(); }
  const uint8_t* Bits() const { return bits_.get(); }
  size_t ByteSize() const { return size_t(rowBytes_) * size_t(height_); }
  // Row y counted from the top, whatever the memory order.
  uint8_t* Row(int32_t y) { return bits_.get() + RowOffset(y); }
  const uint8_t* Row(int32_t y) const { return bits_.get() + RowOffset(y); }

  // 0x00RRGGBB per entry; empty for 32 bits.
  const std::vector<uint32_t>& ColorTable() const { return colors_; }
  void SetColorTable(const std::vector<uint32_t>& colors);

  // A pixel's value in the surface's own form: the word, the index, the bit.
  uint32_t Get(int32_t x, int32_t y) const;
  void Set(int32_t x, int32_t y, uint32_t value);
  // A pixel as 0xAARRGGBB (the colour table's entries have alpha 0).
  uint32_t GetColor(int32_t x, int32_t y) const;

  // Surfaces nothing may draw into (the stock 1 x 1 bitmap).
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

  Rect Damage() const { return damage_; }
  void AddDamage(const Rect& r) { damage_ = Union(damage_, Intersect(r, Bounds())); }
  // The damage so far, cleared.
  Rect TakeDamage() {
    const Rect d = damage_;
    damage_ = Rect{};
    return d;
  }

 private:
  Surface() = default;
  size_t RowOffset(int32_t y) const {
    return size_t(bottomUp_ ? height_ - 1 - y : y) * size_t(rowBytes_);
  }

  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bpp_ = 0;
  int32_t rowBytes_ = 0;
  bool bottomUp_ = false;
  bool readOnly_ = false;
  std::unique_ptr<uint8_t[]> bits_;
  std::vector<uint32_t> colors_;
  Rect damage_;
};

// 0x00bbggrr colour values as the drawing calls take them; a high byte of
// 0x02 (palette-relative) is accepted and means the same colour.
using ColorRef = uint32_t;

[[nodiscard]] constexpr ColorRef Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return ColorRef(r) | (ColorRef(g) << 8) | (ColorRef(b) << 16);
}
// The colour as a pixel 0x00RRGGBB (alpha 0, as drawing colours leave it).
[[nodiscard]] constexpr uint32_t ColorRefToPixel(ColorRef c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
[[nodiscard]] constexpr ColorRef PixelToColorRef(uint32_t p) {
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

// The entry of a colour table nearest to a colour (squared distance, first
// of equals).
[[nodiscard]] uint32_t NearestIndex(const std::vector<uint32_t>& table, uint32_t pixel);

}  // namespace platform
