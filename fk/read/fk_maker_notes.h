// Pieces the maker-note parsers share: a reader confined to one tag's
// value (a maker note is outside data, so no read may stray past the value
// the directory gave), and the few steps one maker's data needs in more
// than one place (Canon focus distance, the Nikon cipher).
#pragma once

#include <cstdint>
#include <vector>

#include "dng/base/dng_rect.h"
#include "dng/color/dng_matrix.h"
#include "dng/io/dng_stream.h"

class fk_exif;

// Reads inside the value of one tag or record. Any read that would pass
// the value's end fails as end of file; the maker-note dispatch turns that
// into "tag not consumed".
class fk_tag_value {
 public:
  // `size` bytes of value at `offset` of `stream`.
  fk_tag_value(dng_stream& stream, uint64_t offset, uint64_t size)
      : fStream(stream), fOffset(offset), fSize(size) {}
  // `count` values of TIFF type `tagType`.
  fk_tag_value(dng_stream& stream, uint64_t offset, uint32_t tagType,
               uint32_t count);

  uint64_t Size() const { return fSize; }
  bool Has(uint64_t at, uint64_t bytes) const {
    return at <= fSize && bytes <= fSize - at;
  }

  uint8_t Byte(uint64_t at);
  uint16_t U16(uint64_t at);  // at a byte position
  int16_t S16(uint64_t at) { return int16_t(U16(at)); }
  uint32_t U32(uint64_t at);
  float F32(uint64_t at);
  void Bytes(uint64_t at, void* data, uint32_t count);

  // 16-bit word `index` counted from the value's start.
  uint16_t Word(uint64_t index) { return U16(index * 2); }
  int16_t SWord(uint64_t index) { return int16_t(Word(index)); }

  // The first min(size, limit) bytes.
  std::vector<uint8_t> Head(uint32_t limit);

  dng_stream& Stream() { return fStream; }

 private:
  void SeekTo(uint64_t at, uint64_t bytes);

  dng_stream& fStream;
  uint64_t fOffset;
  uint64_t fSize;
};

// A three-entry camera neutral.
dng_vector NeutralVector(double red, double green, double blue);

// An area stored as four 16-bit words: left, top, right, bottom.
dng_rect_int32 ReadCornerWords(dng_stream& stream);

// True for an empty text and one of nothing but '0' characters, which
// cameras write for "no serial number".
bool IsEmptyOrZeros(const char* text);

// The focus distance Canon stores as two 16-bit words (about 1/101.7 m per
// step); 0xFFFF in either means infinity. Does nothing once the record has
// a focus distance.
void ParseCanonFocusDistance(fk_exif& exif, uint32_t upper, uint32_t lower);

// Deciphers bytes [start, count) of `data` in place with the two Nikon
// keys (a missing key, -1, acts as 0xFF).
void DecryptNikonBlock(uint8_t* data, uint32_t count, uint32_t start,
                       int32_t serialKey, int32_t countKey);
