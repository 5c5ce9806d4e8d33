// An 8 x 8 one-bit fill pattern and its form as the rows of a monochrome
// bitmap with 16-bit rows, from which pattern brushes are made.
#pragma once

#include <array>
#include <cstdint>

namespace Ormund {

struct CPattern {
  // Rows 0 to 3 and rows 4 to 7, each row one byte from the most
  // significant byte down; a set bit is a pixel of the pattern.
  uint32_t upper = 0;
  uint32_t lower = 0;

  constexpr CPattern() = default;
  constexpr CPattern(uint32_t rows0to3, uint32_t rows4to7) : upper(rows0to3), lower(rows4to7) {}

  uint8_t Row(int index) const;
  void SetRow(int index, uint8_t bits);

  // The bitmap marks pattern pixels with 0: each row's first byte is the
  // complemented pattern row, its second byte all ones.
  void ToBitmapRows(uint16_t rows[8]) const;
  std::array<uint16_t, 8> ToBitmapRows() const;
  void FromBitmapRows(const uint16_t rows[8]);

  constexpr bool operator==(const CPattern&) const = default;
};

}  // namespace Ormund
