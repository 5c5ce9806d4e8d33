// Resampling positions in 32.32 fixed point: a signed 64-bit value whose
// high 32 bits are the whole pixel index and low 32 bits the fraction.
// The zoom and skew stages step through their source with these, so the
// inner loops stay integer.
#pragma once

#include <cmath>
#include <cstdint>

// x times 2^32, rounded half away from zero.
inline int64_t RealToFixed32(double x) {
  return int64_t(std::round(x * 4294967296.0));
}

inline double FixedToReal32(int64_t x) {
  return double(x) * (1.0 / 4294967296.0);
}

inline int64_t FixedMin(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t FixedMax(int64_t a, int64_t b) { return a > b ? a : b; }
inline int64_t FixedPin(int64_t low, int64_t value, int64_t high) {
  return FixedMax(low, FixedMin(value, high));
}
inline int64_t FixedAbs(int64_t x) { return x < 0 ? -x : x; }
