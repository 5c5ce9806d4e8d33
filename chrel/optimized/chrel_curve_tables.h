// 16-bit curve tables and node placement shared by the grid-based optimised
// transforms: 256- and 1025-entry curves on the 15-bit scale (32768 = 1.0),
// their lookup, slope limiting and inversion, the 8-bit stored forms, and the
// lists of grid nodes (uniform, along an axis curve, or at fixed over-range
// positions).
#pragma once

#include <array>
#include <cstdint>

namespace chrel {

inline constexpr int kCurve256Size = 256;
inline constexpr int kCurve1025Size = 1025;
using ChrelCurve256 = std::array<uint16_t, kCurve256Size>;
using ChrelCurve1025 = std::array<uint16_t, kCurve1025Size>;

// Reads a 256-entry curve at a 15-bit argument (0..32768).
[[nodiscard]] uint32_t ChrelCurve256Lookup(uint32_t v, const uint16_t* curve);
// Reads a 1025-entry curve at a 15-bit argument (0..32768).
[[nodiscard]] uint32_t ChrelCurve1025Lookup(const uint16_t* curve, uint32_t v);

void ChrelCurve256Identity(uint16_t* curve);
[[nodiscard]] bool ChrelCurve256IsIncreasing(const uint16_t* curve);
// Bounds neighbour steps to 129/factor .. 129*factor with the ends pinned
// to 0 and 32768.
void ChrelCurve256LimitSlope(uint16_t* curve, int factor);

void ChrelCurve256To1025(const uint16_t* curve, uint16_t* out);
void ChrelCurve1025MakeIncreasing(uint16_t* curve);
// Replaces the curve by its inverse, in place.
void ChrelCurve1025Invert(uint16_t* curve);
void ChrelCurve256Inverse1025(const uint16_t* curve, uint16_t* out);

[[nodiscard]] constexpr uint8_t ChrelTo8Bit(uint32_t v) {
  return static_cast<uint8_t>((v * 255 + 16384) >> 15);
}
// a and b keep 16384 as their zero; 8-bit forms are 128 + value.
[[nodiscard]] constexpr uint8_t ChrelTo8BitAB(uint32_t v) {
  const uint32_t r = (v + 64) >> 7;
  return static_cast<uint8_t>(r > 255 ? 255 : r);
}
[[nodiscard]] constexpr uint32_t ChrelLuma15(uint32_t r, uint32_t g,
                                             uint32_t b) {
  return (4915 * r + 9667 * g + 1802 * b + 8192) >> 14;
}

// Node k of n uniform nodes on the 15-bit scale (rounded; 9 nodes: k*4096).
[[nodiscard]] uint32_t ChrelUniformNode(int k, int n);
// n nodes where the axis curve whose 1025-entry inverse is given reaches
// equal steps.
void ChrelAxisNodes(const uint16_t* inverse1025, int n, uint16_t* nodes);

inline constexpr int kOverRangeNodes = 32;
inline constexpr int kOverRangeBreakpoints = 9;
// The breakpoints the over-range kernels read, and the 32 input values
// (-1 .. 6) they place the nodes at.
void ChrelOverRangeBreakpoints(float* breakpoints);
void ChrelOverRangePositions(const float* breakpoints, float* positions);

// Axis curves from 256 sampled values. Neutral axes (lightness, gray, the
// output curve) fall back to the identity when not increasing, then are
// slope-limited with factor 2.
void ChrelNeutralAxisCurve(const uint16_t* samples, uint16_t* curve);
// An ink's curve from the 15-bit L, a, b of 256 pixels where that ink runs
// through the identity entries: distance from full ink, scaled so that no
// ink is 0 and full ink 32768; the identity when the ink changes nothing,
// is not farthest at no ink, or is not increasing. Slope factor 8.
void ChrelInkAxisCurve(const uint16_t (*lab)[3], uint16_t* curve);

}  // namespace chrel
