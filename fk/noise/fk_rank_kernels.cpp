#include <algorithm>

#include "fk/noise/fk_filter_kernels.h"
#include "fk/noise/fk_rank_network.h"

namespace fk_filter_kernels {

void RankClamp3x3(const int16_t* above, const int16_t* row,
                  const int16_t* below, int16_t* dPtr, uint32_t count,
                  uint32_t rankCode) {
  if (rankCode == 0 || rankCode > 1024) return;
  const uint32_t k = rankCode >> 8;
  const int32_t w = int32_t(rankCode & 255);
  for (uint32_t x = 0; x < count; ++x) {
    int32_t s[9] = {above[int32_t(x) - 1], above[x], above[x + 1],
                    row[int32_t(x) - 1],   row[x],   row[x + 1],
                    below[int32_t(x) - 1], below[x], below[x + 1]};
    for (const RankComparator& c : kSortNine) {
      const int32_t a = s[c.lo];
      const int32_t b = s[c.hi];
      s[c.lo] = std::min(a, b);
      s[c.hi] = std::max(a, b);
    }
    int32_t lower, upper;
    if (w == 0) {
      lower = s[k];
      upper = s[8 - k];
    } else {
      // The arithmetic shift rounds toward minus infinity.
      lower = (s[k] * (256 - w) + s[k + 1] * w + 128) >> 8;
      upper = (s[8 - k] * (256 - w) + s[7 - k] * w + 128) >> 8;
    }
    dPtr[x] = int16_t(std::min(std::max(int32_t(row[x]), lower), upper));
  }
}

}  // namespace fk_filter_kernels
