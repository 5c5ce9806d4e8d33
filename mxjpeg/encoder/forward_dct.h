// The encoder's integer forward DCT (the AAN factorisation with 8-bit
// constants) with quantisation by precomputed reciprocals, and the
// divisors each quantisation table becomes.
#pragma once

#include <cstdint>

namespace MXJPEG {

struct QuantizationDivisors {
  float divisors[64];       // natural order: s[r] * s[c] * 8 * q
  int32_t reciprocals[64];  // trunc(65536 / divisor + 0.5)
  int32_t transposed[64];   // the reciprocals, rows and columns swapped
  // Each transposed reciprocal as two 16-bit halves that sum to it, for a
  // product by one multiply-add; usable when pairsFit (every reciprocal
  // below 65535).
  int16_t pairs[128];
  bool pairsFit = false;

  // From 64 table values in natural order.
  void Set(const uint16_t values[64]);
};

// One block of 64 samples (level-shifted, scaled by 256, natural order) to
// 64 quantised coefficients in zigzag order.
// `samples` and `zigzag` may be the same block. Runs the SSE2 form when
// chosen, the portable one otherwise; both give identical results.
void ForwardDCTQuantise(const int16_t* samples,
                        const QuantizationDivisors& divisors, int16_t* zigzag);
void ForwardDCTQuantisePortable(const int16_t* samples,
                                const QuantizationDivisors& divisors,
                                int16_t* zigzag);
void ForwardDCTQuantiseSSE2(const int16_t* samples,
                            const QuantizationDivisors& divisors,
                            int16_t* zigzag);

// The SSE2 form without its last step: the coefficients in transposed
// natural order (column by column, kZigZagTransposed), as the block coder
// can take them.
void ForwardDCTQuantiseSSE2Transposed(const int16_t* samples,
                                      const QuantizationDivisors& divisors,
                                      int16_t* transposed);

// The same in AVX2, eight lanes to a vector; only for processors that
// have it (platform::ProcessorHasAVX2).
void ForwardDCTQuantiseAVX2Transposed(const int16_t* samples,
                                      const QuantizationDivisors& divisors,
                                      int16_t* transposed);

// ForwardDCTQuantiseAVX2Transposed over `count` consecutive blocks, in
// place, four at a time so that their independent steps overlap (one
// block's steps mostly wait on each other).
void ForwardDCTQuantiseBlocksAVX2Transposed(
    int16_t* blocks, int32_t count, const QuantizationDivisors& divisors);

// The transposed form of the chosen vector transform (AVX2 when chosen,
// SSE2 otherwise), for callers that checked ForwardDCTUsesSSE2().
void ForwardDCTQuantiseTransposed(const int16_t* samples,
                                  const QuantizationDivisors& divisors,
                                  int16_t* transposed);

// ForwardDCTQuantiseTransposed over `count` consecutive blocks, in place.
void ForwardDCTQuantiseBlocksTransposed(int16_t* blocks, int32_t count,
                                        const QuantizationDivisors& divisors);

// Choose the SSE2 form, and the AVX2 one within it; set by MXJPEGLibInit.
void SetForwardDCTUsesSSE2(bool use);
bool ForwardDCTUsesSSE2();
void SetForwardDCTUsesAVX2(bool use);

}  // namespace MXJPEG
