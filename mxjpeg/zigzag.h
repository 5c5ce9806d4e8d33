// The zigzag order of JPEG coefficients (T.81 Figure A.6), shared by the
// decoder, the encoder and the rotator.
#pragma once

#include <cstdint>

namespace MXJPEG {

// kZigZag[k] is the natural (row-major) index of zigzag position k. Sixteen
// spare entries map to 63 so that a run past the end stays inside a block.
inline constexpr uint8_t kZigZag[64 + 16] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// The index of zigzag position k in a block stored transposed (column by
// column), as the SSE2 forward DCT leaves it.
struct ZigZagTransposed {
  uint8_t index[64] = {};
  constexpr ZigZagTransposed() {
    for (int z = 0; z < 64; ++z)
      index[z] = uint8_t(kZigZag[z] % 8 * 8 + kZigZag[z] / 8);
  }
};
inline constexpr ZigZagTransposed kZigZagTransposed;

}  // namespace MXJPEG
