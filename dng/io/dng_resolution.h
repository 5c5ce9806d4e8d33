// Pixel density of a written image as TIFF stores it.
#pragma once

#include <cstdint>

#include "dng/base/dng_rational.h"

class dng_resolution {
 public:
  dng_ratio_u32 fXResolution;
  dng_ratio_u32 fYResolution;
  uint16_t fResolutionUnit = 0;  // 2 inch, 3 centimetre
};
