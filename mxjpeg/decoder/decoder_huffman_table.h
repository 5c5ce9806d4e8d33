// A decoder's Huffman table built from one DHT table: an 8-bit lookup that
// decodes most codes (and, for AC tables, most coefficients with their
// magnitude bits) in one step, and per-length bounds for the longer codes.
#pragma once

#include <cstdint>

namespace MXJPEG {

struct DecoderHuffmanLookupEntry {
  // Plain entry: the symbol. Combined entry: the zero run.
  uint8_t symbol;
  // Plain entry: the code length 1..8. Combined entry: minus the code length
  // plus magnitude bits. 0x7F: no code of up to 8 bits starts here.
  int8_t length;
  int8_t value;   // combined entry: the coefficient, already extended
  uint8_t spare;  // stays 0x7F
};
static_assert(sizeof(DecoderHuffmanLookupEntry) == 4);

// Bits the wide lookup of the sequential block decoder reads at once.
inline constexpr int kWideLookupBits = 10;

// A wide lookup entry: total bits (code and magnitude) in bits 0-7, the
// code length in bits 8-15, the magnitude size in bits 16-23 and the zero
// run in bits 24-31; 0 when no code of up to kWideLookupBits bits starts
// there. A DC entry has run 0 and the symbol as its size.
struct WideLookup {
  static uint32_t Total(uint32_t e) { return e & 0xFF; }
  static uint32_t CodeLength(uint32_t e) { return (e >> 8) & 0xFF; }
  static uint32_t Size(uint32_t e) { return (e >> 16) & 0xFF; }
  static uint32_t Run(uint32_t e) { return e >> 24; }
  static uint32_t Make(int length, int size, int run) {
    return uint32_t(length + size) | uint32_t(length) << 8 |
           uint32_t(size) << 16 | uint32_t(run) << 24;
  }
};

struct DecoderHuffmanTable {
  DecoderHuffmanLookupEntry lookup[256];
  uint32_t wide[1 << kWideLookupBits];  // WideLookup entries
  uint8_t symbols[256];                 // in code order
  uint16_t first[17];    // left-justified first code of each length
  uint16_t maxcode[17];  // exclusive bound; 0xFFFF for the longest length
  uint16_t count[17];    // codes of each length
  uint16_t offset[17];   // index in symbols of each length's first code
  uint8_t shortest = 0;  // 0 when the table holds no code
  uint8_t longest = 0;
  bool defined = false;

  // An empty table: every lookup misses and no length has codes.
  void Clear();
  // No length has codes; the lookups stay as they are.
  void ClearLengths();

  // Builds from the 16 counts and the symbols that follow them. False, with
  // the table left empty, for more than 256 symbols, an overfull code space,
  // or a DC symbol above 15.
  bool Build(bool ac, const uint8_t counts[16], const uint8_t* values);

  // Symbol of the left-justified 16 bits b found by the per-length search
  // from length `from` up; -1 when no length matches. *length gets the
  // code length.
  int32_t Search(uint32_t b, int from, int* length) const {
    for (int l = from; l <= longest; ++l) {
      if (b < maxcode[l]) {
        const uint32_t index = (b >> (16 - l)) - (first[l] >> (16 - l));
        if (index >= count[l]) return -1;
        *length = l;
        return symbols[offset[l] + index];
      }
    }
    return -1;
  }
};

}  // namespace MXJPEG
