// Points: integer pixel positions and real-valued positions.
#pragma once

#include <cstdint>

// A pixel position: row (v) and column (h).
class dng_point_int32 {
 public:
  int32_t v = 0;
  int32_t h = 0;

  dng_point_int32() = default;
  dng_point_int32(int32_t vv, int32_t hh) : v(vv), h(hh) {}

  bool operator==(const dng_point_int32& p) const {
    return v == p.v && h == p.h;
  }
  bool operator!=(const dng_point_int32& p) const { return !(*this == p); }
};

class dng_point_real64 {
 public:
  double v = 0.0;
  double h = 0.0;

  dng_point_real64() = default;
  dng_point_real64(double vv, double hh) : v(vv), h(hh) {}

  bool operator==(const dng_point_real64& p) const {
    return v == p.v && h == p.h;
  }
  bool operator!=(const dng_point_real64& p) const { return !(*this == p); }
};
