// The column-pattern filter of one camera's one-plane raw data: a pattern
// of period 7 is measured row by row and removed while the data is scaled
// from the camera's white level to the full 16-bit range.
#pragma once

#include <cstdint>

class dng_host;
class dng_image;

// True when `dst` holds the filtered, scaled image; false when the filter
// did not run (`dst` untouched). `dst` may share `src`'s pixels.
[[nodiscard]] bool NotchFilterA2(dng_host& host, const dng_image& src,
                                 dng_image& dst, uint32_t whiteLevel);
