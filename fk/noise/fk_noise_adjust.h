// The per-negative noise adjustment: a shift of the ISO at which the
// built-in noise tables are read, a scale applied to the profile they
// give, and a variant choosing among one model's tables. Every negative
// owns one; parsing may replace the defaults.
#pragma once

#include <cstdint>

struct fk_noise_adjust {
  double isoShift = 0.0;  // stops
  double noiseScale = 1.0;
  int32_t variant = 0;

  // The ISO the tables are read at: unchanged without a shift, else
  // 2^isoShift * iso rounded half up.
  uint32_t AdjustedISO(uint32_t iso) const;

  bool operator==(const fk_noise_adjust&) const = default;
};
