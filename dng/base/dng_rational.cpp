/*
 * Turns real numbers into integer ratios, choosing a denominator by magnitude when none is given,
 * and cancels a common factor.
 */
#include "dng/base/dng_rational.h"

#include <cmath>

#include "dng/base/dng_utils.h"

namespace {

uint32_t ChooseDenominator(double magnitude) {
  // These steps keep the numerator in range: just under 32768 it is about 2^30, and 0.5 becomes
  // 536870912 over 2^30.
  if (magnitude >= 32768.0) return 1;
  if (magnitude >= 1.0) return 32768;
  return 1073741824;  // 2^30
}

}  // namespace

void dng_ratio_u32::AssignReal64(double x, uint32_t denominator) {
  if (denominator == 0) denominator = ChooseDenominator(x);
  n = TruncateRealToUInt32(x * double(denominator) + 0.5);
  d = denominator;
}

void dng_ratio_u32::ReduceByFactor(uint32_t f) {
  if (f <= 1) return;  // dividing by 1 would never stop
  while (d >= f && n % f == 0 && d % f == 0) {
    n /= f;
    d /= f;
  }
}

void dng_ratio_s32::AssignReal64(double x, uint32_t denominator) {
  if (denominator == 0) denominator = ChooseDenominator(std::fabs(x));
  n = RoundToNearestInt(x * double(denominator));
  d = int32_t(denominator);
}

void dng_ratio_s32::ReduceByFactor(uint32_t f) {
  if (f <= 1 || f > uint32_t(INT32_MAX)) return;
  // A signed divisor keeps the arithmetic signed; with f itself, a negative n would be converted
  // to a large unsigned value.
  const int32_t sf = int32_t(f);
  while (d >= sf && n % sf == 0 && d % sf == 0) {
    n /= sf;
    d /= sf;
  }
}
