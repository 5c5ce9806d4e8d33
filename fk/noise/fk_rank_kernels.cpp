#include <algorithm>
#include <cstddef>
#include <iterator>

#include "fk/noise/fk_filter_kernels.h"
#include "fk/noise/fk_rank_network.h"

namespace fk_filter_kernels {

namespace {

// The network unrolled and the ranks as constants: every index is known, so
// the nine samples stay in registers instead of a stack array that is read
// and written a hundred times a pixel.
template <size_t I = 0>
[[gnu::always_inline]] inline void SortNine(int32_t (&s)[9]) {
  if constexpr (I < std::size(kSortNine)) {
    constexpr RankComparator c = kSortNine[I];
    const int32_t a = s[c.lo];
    const int32_t b = s[c.hi];
    s[c.lo] = std::min(a, b);
    s[c.hi] = std::max(a, b);
    SortNine<I + 1>(s);
  }
}

template <uint32_t K>
void ClampRow(const int16_t* above, const int16_t* row, const int16_t* below,
              int16_t* dPtr, uint32_t count, int32_t w) {
  for (uint32_t x = 0; x < count; ++x) {
    int32_t s[9] = {above[int32_t(x) - 1], above[x], above[x + 1],
                    row[int32_t(x) - 1],   row[x],   row[x + 1],
                    below[int32_t(x) - 1], below[x], below[x + 1]};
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
    dPtr[x] = int16_t(std::min(std::max(int32_t(row[x]), lower), upper));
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
