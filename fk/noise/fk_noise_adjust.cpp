/*
 * Scales an ISO value by a power of two, rounding to nearest and saturating: a shift of 1 turns
 * 100 into 200.
 */
#include "fk/noise/fk_noise_adjust.h"

#include <cmath>
#include <limits>

uint32_t fk_noise_adjust::AdjustedISO(uint32_t iso) const {
  if (isoShift == 0.0) return iso;
  const double v = std::exp2(isoShift) * iso + 0.5;
  if (!(v > 0.0)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<uint32_t>::max()))
    return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}
