// The DCT encode filter's built-in data: the quantisation base tables and
// their caps, the forward DCT's output scales, and the Huffman code
// sets the quality factor chooses from. Quantisation data is in
// zigzag order.
#pragma once

#include <array>
#include <cstdint>

namespace MXJPEG::dct_encode {

using QuantTable = std::array<uint8_t, 64>;

// Base table by index 0..7 (A B B C D A E F).
const QuantTable& BaseTable(int32_t index);
const QuantTable& LuminanceCap();
const QuantTable& ChrominanceCap();

// Scale of the forward DCT's output at natural position k, in units of
// 2^-18: 262144 × s_row × s_col with s = (1, √2 cos(iπ/16)).
int32_t OutputScale(int32_t k);

struct HuffmanSpec {
  std::array<uint8_t, 16> bits;  // codes of length 1..16
  const uint8_t* symbols;
  int32_t count;
};

inline constexpr int32_t kDCSpecCount = 8;
inline constexpr int32_t kACSpecCount = 10;

const HuffmanSpec& DCSpec(int32_t index);
const HuffmanSpec& ACSpec(int32_t index);

}  // namespace MXJPEG::dct_encode
