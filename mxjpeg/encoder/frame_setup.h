// The quantisation and sampling of one frame as the encoder writes it: four
// tables, and per component its sampling factors and table. The content
// path builds it from a quality level 0..12 and the thirteen built-in table
// pairs; the lossless rotation hands over the source's own, turned.
#pragma once

#include <cstdint>

namespace MXJPEG {

inline constexpr int32_t kMaxQualityLevel = 12;

struct FrameSpec {
  uint16_t tables[4][64] = {};  // natural order
  uint8_t tableCount = 0;
  uint8_t componentCount = 0;
  uint8_t h[4] = {}, v[4] = {}, table[4] = {};
};

// The level's luminance and chrominance tables, natural order; the level
// must be 0..12.
const uint16_t* LuminanceTable(int32_t level);
const uint16_t* ChrominanceTable(int32_t level);

// Grey and CMYK: one table, every component 1x1 on it. RGB: luminance and
// chrominance tables, luma 2x2 at levels 0 to 6 (4:2:0) and 1x1 above.
// False for a level outside 0..12 or another component count.
[[nodiscard]] bool BuildFrameSpecForQuality(int32_t level, int32_t components,
                                            FrameSpec* spec);

}  // namespace MXJPEG
