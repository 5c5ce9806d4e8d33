// The single-byte code pages of profile texts (Mac Roman and
// Windows-1252, both in their forms before the euro sign) and the table that
// turns non-ASCII characters into short ASCII replacements.
#pragma once

#include <cstdint>

namespace chrel {

// Byte to UTF-16 code point.
extern const uint16_t kChrelMacRoman[256];
extern const uint16_t kChrelWindows1252[256];

// The Mac Roman byte of a code point, or -1 when it has none.
[[nodiscard]] int ChrelMacRomanByte(char16_t codePoint);

struct ChrelTransliteration {
  uint16_t codePoint;
  const char* replacement;
};

inline constexpr int kChrelTransliterationCount = 97;
// Sorted by code point.
extern const ChrelTransliteration
    kChrelTransliterations[kChrelTransliterationCount];

// The ASCII replacement of a code point, or null.
[[nodiscard]] const char* ChrelTransliterate(uint16_t codePoint);

}  // namespace chrel
