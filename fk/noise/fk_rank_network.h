// The 25-comparator sorting network of nine samples behind the portable rank
// clamp.
#pragma once

#include <cstdint>

namespace fk_filter_kernels {

struct RankComparator {
  uint8_t lo;
  uint8_t hi;
};

inline constexpr RankComparator kSortNine[25] = {
    {0, 3}, {1, 7}, {2, 5}, {4, 8}, {0, 7}, {2, 4}, {3, 8}, {5, 6}, {0, 2},
    {1, 3}, {4, 5}, {7, 8}, {1, 4}, {3, 6}, {5, 7}, {0, 1}, {2, 4}, {3, 5},
    {6, 8}, {2, 3}, {4, 5}, {6, 7}, {1, 2}, {3, 4}, {5, 6}};

}  // namespace fk_filter_kernels
