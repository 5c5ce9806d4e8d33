// The value limits shared by the one-dimensional tables: entries are floats
// in -1 .. 2; fixed-point entries are in units of 2^-20 and limited to
// -1/64 .. 1 + 1/64.
#pragma once

#include <cmath>
#include <cstdint>

namespace chrel {

inline constexpr int32_t kChrelFixedOne = 1 << 20;

inline float ChrelLimitEntry(double x) {
  return float(x < -1 ? -1 : (x > 2 ? 2 : x));
}

inline double ChrelFixedToEntry(int32_t v) {
  v = v < -16384 ? -16384 : (v > 1064960 ? 1064960 : v);
  return v * (1.0 / kChrelFixedOne);
}

// Rounded half away from zero.
inline int32_t ChrelEntryToFixed(float entry) {
  return int32_t(std::lround(double(entry) * kChrelFixedOne));
}

}  // namespace chrel
