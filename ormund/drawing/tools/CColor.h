// The framework's colour: red in bits 16 to 23, green in 8 to 15, blue in 0
// to 7, and a high byte that is 0xFF for colours made from components or
// from system colours while a colour made from a plain 32-bit value keeps
// that value as given. Drawing ignores the high byte.
#pragma once

#include <cstdint>

#include "platform/ui/surface.h"

namespace Ormund {

class CStream;

class CColor {
 public:
  constexpr CColor() = default;
  // The value as given; the flag is accepted for old callers and ignored.
  constexpr explicit CColor(uint32_t value, bool /*ignored*/ = false) : fValue(value) {}

  static constexpr CColor ConstructFromRGB(uint32_t red, uint32_t green, uint32_t blue) {
    return CColor(0xFF000000u | (red & 0xFFu) << 16 | (green & 0xFFu) << 8 | (blue & 0xFFu));
  }
  // From a drawing-layer value 0x00bbggrr (system colours).
  static constexpr CColor FromGdi(platform::ColorRef v) {
    return CColor(0xFF000000u | (v & 0xFFu) << 16 | (v & 0xFF00u) | ((v >> 16) & 0xFFu));
  }

  constexpr uint32_t GetValue() const { return fValue; }
  constexpr uint32_t GetRed() const { return (fValue >> 16) & 0xFFu; }
  constexpr uint32_t GetGreen() const { return (fValue >> 8) & 0xFFu; }
  constexpr uint32_t GetBlue() const { return fValue & 0xFFu; }
  // Replace one component; every other bit, the high byte too, stays.
  constexpr void SetRed(uint32_t c) { fValue = (fValue & ~0x00FF0000u) | (c & 0xFFu) << 16; }
  constexpr void SetGreen(uint32_t c) { fValue = (fValue & ~0x0000FF00u) | (c & 0xFFu) << 8; }
  constexpr void SetBlue(uint32_t c) { fValue = (fValue & ~0x000000FFu) | (c & 0xFFu); }

  // The palette-relative drawing-layer value; the high byte is dropped.
  constexpr platform::ColorRef ToGdi() const {
    return 0x02000000u | GetBlue() << 16 | GetGreen() << 8 | GetRed();
  }

  // Four bytes, swapped when the stream says so.
  void Read(CStream& stream);
  void Write(CStream& stream) const;

  constexpr bool operator==(const CColor&) const = default;

 private:
  uint32_t fValue = 0;
};

// A palette-relative drawing-layer value from three components.
constexpr platform::ColorRef MakePaletteRGB(uint32_t red, uint32_t green, uint32_t blue) {
  return 0x02000000u | (blue & 0xFFu) << 16 | (green & 0xFFu) << 8 | (red & 0xFFu);
}

inline constexpr CColor kBlackColor{0x00000000u};
inline constexpr CColor kWhiteColor{0x00FFFFFFu};

}  // namespace Ormund
