/*
 * Does the arithmetic behind the placement of grid nodes, mostly in integers on a scale where
 * 32768 is 1.0. Sampled values enter through ChrelNeutralAxisCurve or ChrelInkAxisCurve, which
 * leave an increasing, slope-limited 256-entry curve. ChrelCurve256Inverse1025 turns such a curve
 * into its 1025-entry inverse, and ChrelAxisNodes reads that at equal steps to get the nodes. The
 * over-range functions stand apart and work in floating point. No state is kept between calls;
 * results go to arrays the caller supplies.
 */
#include "chrel/optimized/chrel_curve_tables.h"

#include <algorithm>
#include <cstdlib>

namespace chrel {

// The product v * 255 holds the entry index above bit 15 and the fraction below it: v = 16384
// gives index 127 and fraction 16384, halfway between entries 127 and 128.
uint32_t ChrelCurve256Lookup(uint32_t v, const uint16_t* curve) {
  const uint32_t p = v * 255;
  const uint32_t i = p >> 15;
  // The ends sit exactly on an entry; 32768 must not read entry 256.
  if (v == 0 || v >= 32768) return curve[std::min<uint32_t>(i, 255)];
  const uint32_t f = p & 32767;
  const int32_t step = int32_t(curve[i + 1]) - int32_t(curve[i]);
  return uint32_t(int32_t(curve[i]) + ((step * int32_t(f) + 16384) >> 15));
}

uint32_t ChrelCurve1025Lookup(const uint16_t* curve, uint32_t v) {
  // Entries lie 32 apart: v = 48 gives entry 1 and fraction 16, halfway to entry 2. The last entry
  // is returned directly because it has no right neighbour.
  const uint32_t i = std::min<uint32_t>(v >> 5, 1024);
  const uint32_t f = v & 31;
  if (f == 0 || i == 1024) return curve[i];
  const int32_t step = int32_t(curve[i + 1]) - int32_t(curve[i]);
  return uint32_t(int32_t(curve[i]) + ((step * int32_t(f) + 16) >> 5));
}

// Steps are 128 or 129, and entry 255 comes out as exactly 32768.
void ChrelCurve256Identity(uint16_t* curve) {
  for (int i = 0; i < kCurve256Size; ++i)
    curve[i] = static_cast<uint16_t>((1 + 257 * i) >> 1);
}

// Equal neighbours pass, so a flat run counts as increasing.
bool ChrelCurve256IsIncreasing(const uint16_t* curve) {
  for (int i = 1; i < kCurve256Size; ++i)
    if (curve[i] < curve[i - 1]) return false;
  return true;
}

namespace {

// v lowered to hi, then raised to lo: lo wins where the bounds cross.
int32_t Limit(int32_t lo, int32_t v, int32_t hi) {
  return std::max(lo, std::min(v, hi));
}

}  // namespace

// The factor must be at least 2: with 1, the smallest step of 129 taken 255 times gives 32895 and
// overshoots 32768. Factor 2 allows steps of 64 to 258.
void ChrelCurve256LimitSlope(uint16_t* curve, int factor) {
  const int32_t minStep = 129 / factor;
  const int32_t maxStep = 129 * factor;
  int32_t forward[kCurve256Size];
  int32_t backward[kCurve256Size];
  forward[0] = 0;
  for (int i = 1; i < kCurve256Size; ++i) {
    // Besides the step from the previous entry, the bounds keep 32768 reachable in the steps left.
    // With factor 2, entry 254 has to lie between 32510 and 32704.
    const int32_t left = 255 - i;
    forward[i] = Limit(
        std::max(forward[i - 1] + minStep, 32768 - maxStep * left), curve[i],
        std::min(forward[i - 1] + maxStep, 32768 - minStep * left));
  }
  backward[255] = 32768;
  for (int i = 254; i >= 0; --i) {
    backward[i] =
        Limit(std::max(backward[i + 1] - maxStep, minStep * i), curve[i],
              std::min(backward[i + 1] - minStep, maxStep * i));
  }
  // Each pass pushes its corrections in its own direction, and the mean balances them. Both passes
  // keep the step bounds and the ends 0 and 32768, so the mean does too.
  for (int i = 0; i < kCurve256Size; ++i)
    curve[i] = static_cast<uint16_t>((forward[i] + backward[i]) >> 1);
}

void ChrelCurve256To1025(const uint16_t* curve, uint16_t* out) {
  for (int i = 0; i < kCurve1025Size; ++i)
    out[i] =
        static_cast<uint16_t>(ChrelCurve256Lookup(32 * uint32_t(i), curve));
}

void ChrelCurve1025MakeIncreasing(uint16_t* curve) {
  for (int i = 1; i < kCurve1025Size; ++i)
    if (curve[i] < curve[i - 1]) curve[i] = curve[i - 1];
}

// Entry j becomes the argument at which the old curve reaches 32 * j. The copy is needed because
// the curve is overwritten while still being read. As both y and t never fall, s only moves
// forward and one sweep is enough.
void ChrelCurve1025Invert(uint16_t* curve) {
  ChrelCurve1025 t;
  std::copy(curve, curve + kCurve1025Size, t.begin());
  ChrelCurve1025MakeIncreasing(t.data());
  uint32_t s = 0;
  for (uint32_t j = 0; j < kCurve1025Size; ++j) {
    const uint32_t y = 32 * j;
    while (s < 1023 && y >= t[s + 1]) ++s;
    uint32_t result;
    // True only past the curve's last value; the next test holds only below its first. Otherwise
    // t[s] <= y < t[s + 1], so span cannot be zero.
    if (y >= t[s + 1]) {
      result = 32 * (s + 1);
    } else if (y < t[s]) {
      result = 32 * s;
    } else {
      const uint32_t span = uint32_t(t[s + 1]) - t[s];
      result = 32 * s + ((y - t[s]) * 32 + span / 2) / span;
    }
    curve[j] = static_cast<uint16_t>(result);
  }
}

void ChrelCurve256Inverse1025(const uint16_t* curve, uint16_t* out) {
  ChrelCurve256To1025(curve, out);
  ChrelCurve1025Invert(out);
}

// n must be at least 2. For 32 nodes, node 1 is (32768 + 15) / 31 = 1057.
uint32_t ChrelUniformNode(int k, int n) {
  if (n == 9) return uint32_t(k) * 4096;
  return (uint32_t(k) * 32768 + uint32_t(n - 1) / 2) / uint32_t(n - 1);
}

void ChrelAxisNodes(const uint16_t* inverse1025, int n, uint16_t* nodes) {
  for (int k = 0; k < n; ++k)
    nodes[k] = static_cast<uint16_t>(
        ChrelCurve1025Lookup(inverse1025, ChrelUniformNode(k, n)));
}

void ChrelOverRangeBreakpoints(float* b) {
  const float values[kOverRangeBreakpoints] = {
      0.0f,       3.0f / 31,  19.0f / 31, 23.0f / 31, 25.0f / 31,
      27.0f / 31, 29.0f / 31, 1.0f,       1.0f};
  std::copy(values, values + kOverRangeBreakpoints, b);
}

void ChrelOverRangePositions(const float* b, float* positions) {
  for (int i = 0; i < kOverRangeNodes; ++i) {
    // x is formed as the breakpoints are, so a node on one compares equal.
    const float x = float(i) / 31.0f;
    // j stops at 6 because breakpoints 7 and 8 are equal and would give a zero divisor. Node 11
    // lies midway between 3/31 and 19/31, so j = 1, f = 0.5 and the position is 0.5; node 31 gives
    // 6.
    int j = 0;
    for (int m = 1; m <= 6; ++m)
      if (b[m] <= x) j = m;
    const double f = (double(x) - b[j]) / (double(b[j + 1]) - b[j]);
    const double p = (j + f) / 7.0;
    positions[i] = static_cast<float>(7.0 * p - 1.0);
  }
}

void ChrelNeutralAxisCurve(const uint16_t* samples, uint16_t* curve) {
  std::copy(samples, samples + kCurve256Size, curve);
  // An inverting profile would fold the grid's axis back on itself.
  if (!ChrelCurve256IsIncreasing(curve)) ChrelCurve256Identity(curve);
  ChrelCurve256LimitSlope(curve, 2);
}

void ChrelInkAxisCurve(const uint16_t (*lab)[3], uint16_t* curve) {
  uint32_t dist[kCurve256Size];
  for (int i = 0; i < kCurve256Size; ++i) {
    dist[i] = 0;
    for (int c = 0; c < 3; ++c)
      dist[i] += uint32_t(std::abs(int32_t(lab[i][c]) - int32_t(lab[255][c])));
  }
  // A zero distance at no ink would be a divisor of zero below. With dist[0] = 20000, a distance
  // of 5000 becomes 32768 - 8192 = 24576. The product is formed in 64 bits because it can exceed
  // 32. Entries written before the loop gives up are replaced by the identity.
  bool identity = dist[0] == 0;
  for (int i = 0; i < kCurve256Size && !identity; ++i) {
    if (dist[i] > dist[0])
      identity = true;
    else
      curve[i] = uint16_t(32768 - uint64_t(dist[i]) * 32768 / dist[0]);
  }
  if (identity || !ChrelCurve256IsIncreasing(curve))
    ChrelCurve256Identity(curve);
  ChrelCurve256LimitSlope(curve, 8);
}

}  // namespace chrel
