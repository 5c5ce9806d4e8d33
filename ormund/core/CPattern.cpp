/*
 * Reads and replaces single rows of a pattern packed into two 32-bit words, and converts all eight
 * rows to and from bitmap rows through those two accessors.
 */
#include "ormund/core/CPattern.h"

namespace Ormund {

uint8_t CPattern::Row(int index) const {
  const uint32_t word = index < 4 ? upper : lower;
  return static_cast<uint8_t>(word >> (24 - 8 * (index & 3)));
}

void CPattern::SetRow(int index, uint8_t bits) {
  uint32_t& word = index < 4 ? upper : lower;
  // Row 5 lies in the lower word at shift 24 - 8 * 1 = 16.
  const int shift = 24 - 8 * (index & 3);
  word = (word & ~(0xFFu << shift)) | (static_cast<uint32_t>(bits) << shift);
}

void CPattern::ToBitmapRows(uint16_t rows[8]) const {
  for (int i = 0; i < 8; ++i) rows[i] = static_cast<uint16_t>(0xFF00u | (~Row(i) & 0xFFu));
}

std::array<uint16_t, 8> CPattern::ToBitmapRows() const {
  std::array<uint16_t, 8> rows;
  ToBitmapRows(rows.data());
  return rows;
}

void CPattern::FromBitmapRows(const uint16_t rows[8]) {
  for (int i = 0; i < 8; ++i) SetRow(i, static_cast<uint8_t>(~rows[i] & 0xFFu));
}

}  // namespace Ormund
