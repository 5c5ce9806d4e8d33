#include <cstddef>
#include <iterator>

#include "fk/noise/fk_filter_kernels.h"
#include "fk/noise/fk_rank_network.h"

namespace fk_filter_kernels {

namespace {

// The network unrolled and the ranks as constants: every index is known, so
// the nine samples stay in registers instead of a stack array that is read
// and written a hundred times a pixel. Minimum and maximum are taken by
// value: std::min's references would take the samples' addresses and keep
// them in memory.
template <size_t I = 0>
[[gnu::always_inline]] inline void SortNine(int32_t (&s)[9]) {
  if constexpr (I < std::size(kSortNine)) {
    constexpr RankComparator c = kSortNine[I];
    const int32_t a = s[c.lo];
    const int32_t b = s[c.hi];
    s[c.lo] = a < b ? a : b;
    s[c.hi] = a < b ? b : a;
    SortNine<I + 1>(s);
  }
}

// The three columns of the window slide along the row: each position reads
// only the column that enters it.
template <uint32_t K>
void ClampRow(const int16_t* above, const int16_t* row, const int16_t* below,
              int16_t* dPtr, uint32_t count, int32_t w) {
  if (count == 0) return;
  int32_t a0 = above[-1], a1 = above[0];
  int32_t r0 = row[-1], r1 = row[0];
  int32_t b0 = below[-1], b1 = below[0];
  for (uint32_t x = 0; x < count; ++x) {
    const int32_t a2 = above[x + 1], r2 = row[x + 1], b2 = below[x + 1];
    int32_t s[9] = {a0, a1, a2, r0, r1, r2, b0, b1, b2};
    SortNine(s);
    int32_t lower, upper;
    if (w == 0) {
      lower = s[K];
      upper = s[8 - K];
    } else {
      // The arithmetic shift rounds toward minus infinity.
      lower = (s[K] * (256 - w) + s[K + 1] * w + 128) >> 8;
      upper = (s[8 - K] * (256 - w) + s[7 - K] * w + 128) >> 8;
    }
    const int32_t held = r1 < lower ? lower : r1;
    dPtr[x] = int16_t(held < upper ? held : upper);
    a0 = a1;
    a1 = a2;
    r0 = r1;
    r1 = r2;
    b0 = b1;
    b1 = b2;
  }
}

}  // namespace

void RankClamp3x3(const int16_t* above, const int16_t* row,
                  const int16_t* below, int16_t* dPtr, uint32_t count,
                  uint32_t rankCode) {
  if (rankCode == 0 || rankCode > 1024) return;
  const int32_t w = int32_t(rankCode & 255);
  switch (rankCode >> 8) {
    case 0:
      return ClampRow<0>(above, row, below, dPtr, count, w);
    case 1:
      return ClampRow<1>(above, row, below, dPtr, count, w);
    case 2:
      return ClampRow<2>(above, row, below, dPtr, count, w);
    case 3:
      return ClampRow<3>(above, row, below, dPtr, count, w);
    default:  // 1024: the median
      return ClampRow<4>(above, row, below, dPtr, count, w);
  }
}

}  // namespace fk_filter_kernels
