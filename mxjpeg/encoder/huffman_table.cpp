/*
 * Turns symbol counts into code sizes, codes and a table of ready-made AC entries. Build takes a
 * size per symbol, then a histogram of those sizes; only the histogram is cut to 16 bits, and
 * codes are dealt from it to symbols sorted by their uncut sizes. The counts are left unchanged.
 */
#include "mxjpeg/encoder/huffman_table.h"

#include <bit>

namespace MXJPEG {

HuffmanTable::HuffmanTable() { fCounts[256] = 1; }

void HuffmanTable::GenerateCodeSizes() {
  uint32_t counts[257];
  for (int i = 0; i < 257; ++i) {
    counts[i] = fCounts[i];
    fLinks[i] = -1;
    fSizes[i] = 0;
  }
  for (;;) {
    // The rarest symbol, and the next rarest; on equal counts the higher
    // symbol number.
    int c1 = -1, c2 = -1;
    uint32_t v1 = UINT32_MAX, v2 = UINT32_MAX;
    for (int i = 0; i < 257; ++i)
      if (counts[i] && counts[i] <= v1) {
        v1 = counts[i];
        c1 = i;
      }
    for (int i = 0; i < 257; ++i)
      if (counts[i] && counts[i] <= v2 && i != c1) {
        v2 = counts[i];
        c2 = i;
      }
    if (c2 < 0) break;
    counts[c1] += counts[c2];
    counts[c2] = 0;
    int k = c1;
    for (;;) {
      ++fSizes[k];
      if (fLinks[k] < 0) break;
      k = fLinks[k];
    }
    // Hangs c2's chain on the tail of c1's. Every symbol in either chain moves one level deeper,
    // so each size grows by one.
    fLinks[k] = int16_t(c2);
    for (k = c2;; k = fLinks[k]) {
      ++fSizes[k];
      if (fLinks[k] < 0) break;
    }
  }
}

void HuffmanTable::LimitCodeLengths() {
  for (int i = 32; i > 16; --i) {
    while (fBits[i] > 0) {
      int j = i - 2;
      while (fBits[j] == 0) --j;
      // One of the two symbols takes their shared prefix at i - 1; the other joins a symbol moved
      // down from j at j + 1. Symbol count and code space stay the same.
      fBits[i] -= 2;
      fBits[i - 1] += 1;
      fBits[j + 1] += 2;
      fBits[j] -= 1;
    }
  }
  // The reserved symbol's code goes from the longest length in use.
  int i = 16;
  while (i > 0 && fBits[i] == 0) --i;
  if (i > 0) --fBits[i];
}

void HuffmanTable::Build() {
  GenerateCodeSizes();
  for (int32_t& b : fBits) b = 0;
  for (int i = 0; i < 257; ++i)
    if (fSizes[i]) ++fBits[fSizes[i] > 32 ? 32 : fSizes[i]];
  LimitCodeLengths();
  fValueCount = 0;
  for (int length = 1; length <= 32; ++length)
    for (int s = 0; s < 256; ++s)
      if (fSizes[s] == length) fValues[fValueCount++] = uint8_t(s);
  for (int s = 0; s < 256; ++s) fLengths[s] = 0, fCodes[s] = 0;
  uint32_t code = 0;
  int k = 0;
  for (int length = 1; length <= 16; ++length) {
    for (int n = 0; n < fBits[length] && k < fValueCount; ++n, ++k) {
      fCodes[fValues[k]] = uint16_t(code++);
      fLengths[fValues[k]] = uint8_t(length);
    }
    code <<= 1;
  }
  for (int run = 0; run < 16; ++run)
    for (int value = -kSmallValue; value < kSmallValue; ++value) {
      const uint32_t magnitude = uint32_t(value < 0 ? -value : value);
      const int size = int(std::bit_width(magnitude));
      const int symbol = run << 4 | size;
      // For -3 the size is 2 and the extra bits are -4 & 3 = 00.
      const uint32_t extra =
          uint32_t(value < 0 ? value - 1 : value) & ((1u << size) - 1u);
      const uint32_t length = uint32_t(fLengths[symbol] + size);
      const uint64_t bits = uint64_t(fCodes[symbol]) << size | extra;
      // A zero length is kept apart because shifting by 64 is undefined.
      fSmall[run][value + kSmallValue] =
          (length ? bits << (64 - length) : 0) | length;
    }
}

}  // namespace MXJPEG
