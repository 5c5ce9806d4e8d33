// The encoder's Huffman table: symbol counts from the image's own
// statistics, code sizes by repeated merging of the two rarest symbols,
// lengths limited to 16 bits, and canonical codes. A reserved symbol 256
// counted once keeps the all-ones code from every real symbol.
#pragma once

#include <cstdint>

namespace MXJPEG {

class HuffmanTable {
 public:
  HuffmanTable();

  void Count(int32_t symbol) { ++fCounts[symbol]; }
  uint32_t CountOf(int32_t symbol) const { return fCounts[symbol]; }
  // The counts by symbol, for kernels built for other processors.
  uint32_t* Counts() { return fCounts; }

  // Code sizes, limited lengths, HUFFVAL and the codes.
  void Build();

  // BITS[1..16] and HUFFVAL as a DHT segment carries them.
  int32_t Bits(int32_t length) const { return fBits[length]; }
  const uint8_t* Values() const { return fValues; }
  int32_t ValueCount() const { return fValueCount; }
  uint16_t Code(int32_t symbol) const { return fCodes[symbol]; }
  uint8_t Length(int32_t symbol) const { return fLengths[symbol]; }

  // AC values within +-kSmallValue (but not 0) after `run` (0..15) zeros:
  // the symbol's code followed by the value's category bits, left-aligned
  // in the high 32 bits, and their length in the low 8 bits.
  static constexpr int32_t kSmallValue = 32;
  uint64_t SmallValue(int32_t run, int32_t value) const {
    return fSmall[run][value + kSmallValue];
  }
  // The same entries as one array (run * 2 * kSmallValue + value +
  // kSmallValue), and the codes and lengths by symbol.
  const uint64_t* SmallValues() const { return &fSmall[0][0]; }
  const uint16_t* Codes() const { return fCodes; }
  const uint8_t* Lengths() const { return fLengths; }

  bool present = false;

 private:
  void GenerateCodeSizes();
  void LimitCodeLengths();

  uint32_t fCounts[257] = {};
  uint8_t fSizes[257] = {};
  int16_t fLinks[257] = {};
  int32_t fBits[33] = {};  // 1..32 while building, 1..16 after
  uint8_t fValues[256] = {};
  int32_t fValueCount = 0;
  uint16_t fCodes[256] = {};
  uint8_t fLengths[256] = {};
  uint64_t fSmall[16][2 * kSmallValue] = {};
};

}  // namespace MXJPEG
