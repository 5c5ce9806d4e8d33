// The encoder's integer forward DCT (the AAN factorisation with 8-bit
// constants) with quantisation by precomputed reciprocals, and the
// divisors each quantisation table becomes.
#pragma once

#include <cstdint>

namespace MXJPEG {

struct QuantizationDivisors {
  float divisors[64];       // natural order: s[r] * s[c] * 8 * q
  int32_t reciprocals[64];  // trunc(65536 / divisor + 0.5)

  // From 64 table values in natural order.
  void Set(const uint16_t values[64]);
};

// One block of 64 samples (level-shifted, scaled by 256, natural order) to
// 64 quantised coefficients in zigzag order.
void ForwardDCTQuantise(const int16_t* samples,
                        const QuantizationDivisors& divisors, int16_t* zigzag);

}  // namespace MXJPEG
