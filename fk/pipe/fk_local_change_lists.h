// Areas whose local-correction amounts changed, one list per local
// parameter. Stages driven by local corrections add their parameters'
// lists when the pipe forwards a list of changed areas.
#pragma once

#include <cstdint>
#include <vector>

#include "dng/base/dng_rect.h"

// A list of rectangles, in order; stages replace entries in place.
using fk_area_list = std::vector<dng_rect_int32>;

inline constexpr uint32_t kLocalParameterCount = 8;

struct fk_local_change_lists {
  fk_area_list fLists[kLocalParameterCount];
};
