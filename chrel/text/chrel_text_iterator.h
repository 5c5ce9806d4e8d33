// Reads a profile text one character at a time as 16-bit values: single-byte
// text through its platform's code page, or UTF-16 text, with characters
// outside printable ASCII replaced by their ASCII transliteration or, when
// code formatting is on, by their code in brackets ("[3A9]").
#pragma once

#include <cstdint>

namespace chrel {

inline constexpr uint32_t kChrelPlatformMicrosoft = 0x4D534654;  // 'MSFT'
inline constexpr uint32_t kChrelPlatformApple = 0x4150504C;      // 'APPL'

class ChrelTextIterator {
 public:
  // A wide text, when given, is read and the narrow one ignored. Narrow
  // bytes go through Windows-1252 for 'MSFT', else through Mac Roman.
  ChrelTextIterator(const char* narrow, const char16_t* wide, uint32_t platform,
                    bool formatCodes);

  // The next value; 0 at the end of the text (and on every later call).
  uint16_t Next();

 private:
  uint16_t NextSource();

  const uint8_t* fNarrow;
  const char16_t* fWide;
  const uint16_t* fTable;
  const char* fPending = nullptr;
  bool fFormatCodes;
  char fCode[8] = {};
};

}  // namespace chrel
