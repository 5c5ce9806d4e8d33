/*
 * Allocates pixel stores of 1, 8 or 32 bits, reads and writes their pixels, and matches colours to
 * table entries. Create checks the format, zeroes the store and sets up the table; Get and Set
 * then compute addresses without testing x and y, which must lie inside Bounds. GetColor adds the
 * table lookup to Get.
 */
#include "platform/ui/surface.h"

#include <bit>
#include <cstring>
#include <new>

#include "platform/syserror.h"

namespace platform {

static_assert(std::endian::native == std::endian::little,
              "32-bit pixels are read as little-endian words");

std::shared_ptr<Surface> Surface::Create(int32_t width, int32_t height, int32_t bpp,
                                         int32_t rowAlignment, bool bottomUp,
                                         const std::vector<uint32_t>& colors) {
  constexpr int32_t kMaxSide = 1 << 30;
  constexpr int64_t kMaxBytes = int64_t(1) << 31;
  if ((bpp != 1 && bpp != 8 && bpp != 32) || width < 1 || height < 1 || width > kMaxSide ||
      height > kMaxSide || (rowAlignment != 2 && rowAlignment != 4)) {
    SetLastError(kErrorInvalidParameter);
    return nullptr;
  }
  // Bits are rounded up to bytes, then to the alignment: 17 pixels of 1 bit need 3 bytes and take
  // 4, while 10 pixels need 2 and take 2 or 4.
  const int64_t rowBytes =
      ((int64_t(width) * bpp + 7) / 8 + rowAlignment - 1) / rowAlignment * rowAlignment;
  if (rowBytes * height > kMaxBytes) {
    SetLastError(kErrorOutOfMemory);
    return nullptr;
  }
  std::shared_ptr<Surface> s(new (std::nothrow) Surface());
  if (!s) {
    SetLastError(kErrorOutOfMemory);
    return nullptr;
  }
  s->width_ = width;
  s->height_ = height;
  s->bpp_ = bpp;
  s->rowBytes_ = static_cast<int32_t>(rowBytes);
  s->bottomUp_ = bottomUp;
  // Zeroed like a new system bitmap; memset, not a value-initialising new,
  // which unoptimised or instrumented builds zero a byte at a time.
  const size_t bytes = size_t(rowBytes * height);
  s->bits_.reset(new (std::nothrow) uint8_t[bytes]);
  if (!s->bits_) {
    SetLastError(kErrorOutOfMemory);
    return nullptr;
  }
  std::memset(s->bits_.get(), 0, bytes);
  if (bpp <= 8) s->SetColorTable(colors);
  return s;
}

void Surface::SetColorTable(const std::vector<uint32_t>& colors) {
  if (bpp_ > 8) return;
  // The table gets 2^bpp entries whatever was passed, so any value Get returns is a valid index in
  // GetColor. Missing entries are black, surplus ones are ignored.
  colors_.assign(size_t(1) << bpp_, 0);
  for (size_t i = 0; i < colors.size() && i < colors_.size(); ++i)
    colors_[i] = colors[i] & 0xFFFFFF;
}

uint32_t Surface::Get(int32_t x, int32_t y) const {
  const uint8_t* row = Row(y);
  switch (bpp_) {
    case 32: {
      uint32_t v;
      std::memcpy(&v, row + size_t(x) * 4, 4);
      return v;
    }
    case 8:
      return row[x];
    default:
      // The leftmost pixel sits in the highest bit: x = 10 is byte 1, shifted right by 5.
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
  }
}

void Surface::Set(int32_t x, int32_t y, uint32_t value) {
  uint8_t* row = Row(y);
  switch (bpp_) {
    case 32:
      std::memcpy(row + size_t(x) * 4, &value, 4);
      break;
    case 8:
      row[x] = static_cast<uint8_t>(value);
      break;
    default: {
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      // Just the lowest bit of value counts, and the other seven pixels in the byte are kept.
      row[x >> 3] = (value & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
    }
  }
}

uint32_t Surface::GetColor(int32_t x, int32_t y) const {
  const uint32_t v = Get(x, y);
  return bpp_ == 32 ? v : colors_[v];
}

uint32_t NearestIndex(const std::vector<uint32_t>& table, uint32_t pixel) {
  uint32_t best = 0;
  int64_t bestDistance = INT64_MAX;
  const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  for (uint32_t i = 0; i < table.size(); ++i) {
    const int dr = int((table[i] >> 16) & 0xFF) - r;
    const int dg = int((table[i] >> 8) & 0xFF) - g;
    const int db = int(table[i] & 0xFF) - b;
    const int64_t d = int64_t(dr) * dr + int64_t(dg) * dg + int64_t(db) * db;
    // The strict comparison keeps the first of equal entries. An empty table yields 0, so callers
    // must not index with the result unchecked.
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
      if (d == 0) break;
    }
  }
  return best;
}

}  // namespace platform
