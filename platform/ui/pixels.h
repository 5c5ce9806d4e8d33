// Pixel values between surfaces of different depths, for the transfer
// code: colours (0xAARRGGBB) to a surface's own values (word, index, bit),
// source values to destination values, whole rows read and written, and
// brush patterns laid out along a row.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/surface.h"

namespace platform::ui_detail {

void ReadValues(const Surface& s, int32_t y, int32_t x0, int32_t n, uint32_t* out);
void WriteValues(Surface& s, int32_t y, int32_t x0, int32_t n, const uint32_t* values);

// Turns colours and source values into the destination's values. 1-bit
// sources stand for the destination DC's text colour (clear bits) and
// background colour (set bits); colour sources become 1 on a 1-bit
// destination where they equal the source DC's background colour.
class ValueConverter {
 public:
  ValueConverter(const Surface& dest, ColorRef textColor, ColorRef backColor,
                 const Surface* source = nullptr, ColorRef sourceBackColor = 0);

  // A colour as the destination stores it (nearest entry for tables).
  uint32_t FromColor(uint32_t color) const;
  // Source values pass unchanged.
  bool Direct() const { return mode_ == Mode::kDirect; }
  uint32_t At(const Surface& source, int32_t y, int32_t x) const;
  void Row(const Surface& source, int32_t y, int32_t x0, int32_t n, uint32_t* out) const;

  uint32_t TextPixel() const { return textPixel_; }
  uint32_t BackPixel() const { return backPixel_; }

 private:
  enum class Mode { kNone, kDirect, kFromMono, kToMono, kTableTo32, kToTable };
  uint32_t Convert(const Surface& source, uint32_t value) const;

  int32_t destBpp_;
  const std::vector<uint32_t>* destTable_;
  Mode mode_ = Mode::kNone;
  uint32_t textPixel_, backPixel_;          // 0x00RRGGBB
  uint32_t textValue_ = 0, backValue_ = 0;  // in the destination's values
  uint32_t sourceBack_ = 0;                 // 0x00RRGGBB
  mutable std::unordered_map<uint32_t, uint32_t> nearest_;
};

// Source pixels as colours 0xAARRGGBB; opaque gives table and 1-bit colours
// alpha 255 (for blending), otherwise 0.
class ColorReader {
 public:
  ColorReader(const Surface& source, const ValueConverter& convert, bool opaque);
  uint32_t Color(int32_t y, int32_t x) const {
    const uint32_t v = source_.Get(x, y);
    switch (bpp_) {
      case 32:
        return v;
      case 8:
        return (*table_)[v] | alpha_;
      default:
        return (v ? back_ : text_) | alpha_;
    }
  }

 private:
  const Surface& source_;
  int32_t bpp_;
  const std::vector<uint32_t>* table_;
  uint32_t text_, back_, alpha_;
};

// A brush along a row: one value, or a tile repeated from an origin (in
// surface coordinates).
class PatternRow {
 public:
  bool IsNull() const { return kind_ == Kind::kNone; }
  void SetSolid(uint32_t value) {
    kind_ = Kind::kSolid;
    solid_ = value;
  }
  void SetTile(const Surface& tile, const ValueConverter& convert, Point origin);
  void Fill(int32_t y, int32_t x0, int32_t n, uint32_t* out) const;

 private:
  enum class Kind { kNone, kSolid, kTile };
  Kind kind_ = Kind::kNone;
  uint32_t solid_ = 0;
  std::vector<uint32_t> tile_;
  int32_t width_ = 0, height_ = 0;
  Point origin_;
};

}  // namespace platform::ui_detail
