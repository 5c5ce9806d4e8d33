/*
 * Moves pixel values between surfaces of 32, 8 and 1 bits per pixel. ReadValues and WriteValues
 * unpack a row piece to one uint32_t per pixel and pack it again. In between, ValueConverter turns
 * source values into the destination's by a mode chosen once in its constructor, and PatternRow
 * supplies a solid value or a repeating tile that is already converted.
 */
#include "platform/ui/pixels.h"

#include <cstring>

namespace platform::ui_detail {

void ReadValues(const Surface& s, int32_t y, int32_t x0, int32_t n, uint32_t* out) {
  const uint8_t* row = s.Row(y);
  switch (s.BitsPerPixel()) {
    case 32:
      std::memcpy(out, row + size_t(x0) * 4, size_t(n) * 4);
      break;
    case 8:
      for (int32_t i = 0; i < n; ++i) out[i] = row[x0 + i];
      break;
    default:
      for (int32_t i = 0; i < n; ++i) {
        const int32_t x = x0 + i;
        // The leftmost pixel is the highest bit: x 10 is bit 5 of byte 1.
        out[i] = (row[x >> 3] >> (7 - (x & 7))) & 1;
      }
  }
}

void WriteValues(Surface& s, int32_t y, int32_t x0, int32_t n, const uint32_t* values) {
  uint8_t* row = s.Row(y);
  switch (s.BitsPerPixel()) {
    case 32:
      std::memcpy(row + size_t(x0) * 4, values, size_t(n) * 4);
      break;
    case 8:
      for (int32_t i = 0; i < n; ++i) row[x0 + i] = static_cast<uint8_t>(values[i]);
      break;
    default:
      for (int32_t i = 0; i < n; ++i) {
        const int32_t x = x0 + i;
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
        // Changes the one bit and keeps the others, as the byte may hold pixels outside the piece.
        row[x >> 3] = (values[i] & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
      }
  }
}

// Keeps a pointer to dest's colour table, so that table must outlive the converter.
ValueConverter::ValueConverter(const Surface& dest, ColorRef textColor, ColorRef backColor,
                               const Surface* source, ColorRef sourceBackColor)
    : destBpp_(dest.BitsPerPixel()),
      destTable_(&dest.ColorTable()),
      textPixel_(ColorRefToPixel(textColor & 0xFFFFFF)),
      backPixel_(ColorRefToPixel(backColor & 0xFFFFFF)),
      sourceBack_(ColorRefToPixel(sourceBackColor & 0xFFFFFF)) {
  textValue_ = FromColor(textPixel_);
  backValue_ = FromColor(backPixel_);
  if (!source) return;
  const int32_t sb = source->BitsPerPixel();
  // Equal depths come first, so mono to mono copies bits. Two 8-bit surfaces need equal tables,
  // since an index could otherwise mean another colour; they fall through to kToTable.
  if (sb == destBpp_ && (sb != 8 || source->ColorTable() == dest.ColorTable()))
    mode_ = Mode::kDirect;
  else if (sb == 1)
    mode_ = Mode::kFromMono;
  else if (destBpp_ == 1)
    mode_ = Mode::kToMono;
  else if (destBpp_ == 32)
    mode_ = Mode::kTableTo32;
  else
    mode_ = Mode::kToTable;
}

uint32_t ValueConverter::FromColor(uint32_t color) const {
  if (destBpp_ == 32) return color;
  const uint32_t rgb = color & 0xFFFFFF;
  const auto it = nearest_.find(rgb);
  if (it != nearest_.end()) return it->second;
  // The table search runs once for each colour; the result is cached, so even const calls change
  // nearest_.
  const uint32_t index = NearestIndex(*destTable_, rgb);
  nearest_.emplace(rgb, index);
  return index;
}

uint32_t ValueConverter::Convert(const Surface& source, uint32_t v) const {
  switch (mode_) {
    case Mode::kDirect:
      return v;
    case Mode::kFromMono:
      // A set bit takes the background colour and a clear one the text colour.
      return v ? backValue_ : textValue_;
    case Mode::kToMono: {
      const uint32_t color = source.BitsPerPixel() == 32 ? v : source.ColorTable()[v];
      // Only an exact match with the source background gives 1, whatever the high byte holds.
      return (color & 0xFFFFFF) == sourceBack_ ? 1u : 0u;
    }
    case Mode::kTableTo32:
      return source.ColorTable()[v];
    case Mode::kToTable:
      return FromColor(source.BitsPerPixel() == 32 ? v : source.ColorTable()[v]);
    case Mode::kNone:
      break;
  }
  return 0;
}

uint32_t ValueConverter::At(const Surface& source, int32_t y, int32_t x) const {
  return Convert(source, source.Get(x, y));
}

void ValueConverter::Row(const Surface& source, int32_t y, int32_t x0, int32_t n,
                         uint32_t* out) const {
  // out first receives the raw source values and is then converted in place.
  ReadValues(source, y, x0, n, out);
  if (mode_ == Mode::kDirect) return;
  for (int32_t i = 0; i < n; ++i) out[i] = Convert(source, out[i]);
}

ColorReader::ColorReader(const Surface& source, const ValueConverter& convert, bool opaque)
    : source_(source),
      bpp_(source.BitsPerPixel()),
      table_(&source.ColorTable()),
      text_(convert.TextPixel()),
      back_(convert.BackPixel()),
      alpha_(opaque ? 0xFF000000u : 0u) {}

void PatternRow::SetTile(const Surface& tile, const ValueConverter& convert, Point origin) {
  kind_ = Kind::kTile;
  width_ = tile.Width();
  height_ = tile.Height();
  origin_ = origin;
  // Converting the whole tile here leaves Fill with plain copies, and later changes to the tile
  // surface don't show.
  tile_.resize(size_t(width_) * size_t(height_));
  for (int32_t y = 0; y < height_; ++y)
    for (int32_t x = 0; x < width_; ++x) {
      const uint32_t v = tile.Get(x, y);
      uint32_t color;
      if (tile.BitsPerPixel() == 1)
        color = v ? convert.BackPixel() : convert.TextPixel();
      else
        color = tile.BitsPerPixel() == 32 ? v : tile.ColorTable()[v];
      tile_[size_t(y) * size_t(width_) + size_t(x)] = convert.FromColor(color);
    }
}

void PatternRow::Fill(int32_t y, int32_t x0, int32_t n, uint32_t* out) const {
  if (kind_ == Kind::kSolid) {
    std::fill_n(out, n, solid_);
    return;
  }
  // With neither a solid value nor a tile, out is left untouched.
  if (kind_ != Kind::kTile) return;
  // % keeps the sign of its left operand, so left of or above the origin m is added: -3 with m 8
  // gives 5.
  const auto wrap = [](int64_t v, int32_t m) { return int32_t(((v % m) + m) % m); };
  const uint32_t* row =
      tile_.data() + size_t(wrap(int64_t(y) - origin_.y, height_)) * size_t(width_);
  int32_t tx = wrap(int64_t(x0) - origin_.x, width_);
  for (int32_t i = 0; i < n; ++i) {
    out[i] = row[tx];
    if (++tx == width_) tx = 0;
  }
}

}  // namespace platform::ui_detail
