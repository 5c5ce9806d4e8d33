// Rationals as stored in TIFF RATIONAL and SRATIONAL fields.
#pragma once

#include <cstdint>

class dng_ratio_u32 {
 public:
  uint32_t n = 0;
  uint32_t d = 0;

  dng_ratio_u32() = default;
  dng_ratio_u32(uint32_t num, uint32_t den) : n(num), d(den) {}

  // n / d; 0 when d is 0.
  double AsReal64() const { return d ? double(n) / double(d) : 0.0; }

  // Stores x over `denominator`; 0 picks one: 1 for x >= 32768, 32768 for
  // x >= 1, else 2^30. Negative x stores 0.
  void AssignReal64(double x, uint32_t denominator = 0);

  // Divides both terms by f while both divide evenly and d stays >= f.
  void ReduceByFactor(uint32_t f);

  bool operator==(const dng_ratio_u32& o) const { return n == o.n && d == o.d; }
  bool operator!=(const dng_ratio_u32& o) const { return !(*this == o); }
};

class dng_ratio_s32 {
 public:
  int32_t n = 0;
  int32_t d = 0;

  dng_ratio_s32() = default;
  dng_ratio_s32(int32_t num, int32_t den) : n(num), d(den) {}

  double AsReal64() const { return d ? double(n) / double(d) : 0.0; }

  // As for dng_ratio_u32, with the thresholds applied to |x|.
  void AssignReal64(double x, uint32_t denominator = 0);

  void ReduceByFactor(uint32_t f);

  bool operator==(const dng_ratio_s32& o) const { return n == o.n && d == o.d; }
  bool operator!=(const dng_ratio_s32& o) const { return !(*this == o); }
};
