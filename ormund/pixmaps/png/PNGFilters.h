// Undoing the PNG row filters (None, Sub, Up, Average, Paeth) in place, one
// row at a time. The bytes left of a row and the row above the first one
// count as zeros; an unknown filter type leaves the row as it is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Ormund::png {

enum Filter : uint8_t { kFilterNone = 0, kFilterSub, kFilterUp, kFilterAverage, kFilterPaeth };

// `row` holds `count` filtered bytes (after the filter-type byte); `above`
// the same count of the previous row's unfiltered bytes, or null for the
// first row of a pass. `bpp` is the bytes of one complete pixel, at least 1.
void UnfilterRow(uint8_t filter, uint8_t* row, const uint8_t* above, size_t count, size_t bpp);

// The Paeth predictor: the neighbour nearest to left + above - upperLeft,
// preferring left, then above, on ties.
inline uint8_t PaethPredictor(int left, int above, int upperLeft) {
  const int pa = above > upperLeft ? above - upperLeft : upperLeft - above;
  const int pb = left > upperLeft ? left - upperLeft : upperLeft - left;
  const int sum = left + above - 2 * upperLeft;
  const int pc = sum < 0 ? -sum : sum;
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(left);
  return static_cast<uint8_t>(pb <= pc ? above : upperLeft);
}

}  // namespace Ormund::png
