/*
 * Pulls one unit at a time from the wide or narrow source and passes printable ASCII through;
 * another unit may become a short replacement string, which later calls drain before the source is
 * read again.
 */
#include "chrel/text/chrel_text_iterator.h"

#include <cstdio>

#include "chrel/text/chrel_code_pages.h"

namespace chrel {

ChrelTextIterator::ChrelTextIterator(const char* narrow, const char16_t* wide,
                                     uint32_t platform, bool formatCodes)
    : fNarrow(reinterpret_cast<const uint8_t*>(narrow)),
      fWide(wide),
      fTable(platform == kChrelPlatformMicrosoft ? kChrelWindows1252
                                                 : kChrelMacRoman),
      fFormatCodes(formatCodes) {}

uint16_t ChrelTextIterator::NextSource() {
  if (fWide) {
    const uint16_t c = *fWide;
    // The pointer stays on the terminator, so later calls keep returning 0.
    if (c) ++fWide;
    return c;
  }
  if (fNarrow) {
    const uint8_t b = *fNarrow;
    if (b) ++fNarrow;
    return fTable[b];  // byte 0 maps to 0 in both tables
  }
  return 0;
}

uint16_t ChrelTextIterator::Next() {
  if (fPending && *fPending) return uint8_t(*fPending++);
  fPending = nullptr;
  const uint16_t c = NextSource();
  if (c == 0 || (c >= 0x20 && c <= 0x7E)) return c;
  if (const char* replacement = ChrelTransliterate(c)) {
    fPending = replacement + 1;
    return uint8_t(replacement[0]);
  }
  if (!fFormatCodes) return c;
  // 0x0A gives "[0A]" and 0x3A9 gives "[3A9]"; the longest, "[FFFF]", takes 7 of the 8 bytes with
  // its NUL.
  std::snprintf(fCode, sizeof fCode, c <= 0xFF ? "[%02X]" : "[%X]",
                unsigned(c));
  fPending = fCode + 1;
  return uint8_t(fCode[0]);
}

}  // namespace chrel
