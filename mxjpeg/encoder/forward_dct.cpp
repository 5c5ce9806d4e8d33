/*
 * Turns 8 x 8 sample blocks into quantised DCT coefficients and picks the implementation at run
 * time from two flags. The butterfly leaves its outputs unscaled, so Set folds the missing scale
 * factors into the quantisation reciprocals, and one multiplication then does both jobs. Set must
 * therefore have filled the divisors before a transform runs. The vector forms work in transposed
 * order, and InZigZag reorders their result for callers that want zigzag.
 */
#include "mxjpeg/encoder/forward_dct.h"

#include <cmath>

#include "mxjpeg/encoder/fdct_butterfly.h"
#include "mxjpeg/zigzag.h"

namespace MXJPEG {

namespace {

constexpr float kForwardAAN[8] = {1.0f, 1.3870399f,  1.306563f,  1.1758755f,
                                  1.0f, 0.78569496f, 0.5411951f, 0.27589938f};

// Plain, unsynchronised flags: set them before other threads start transforming.
// ForwardDCTQuantise tests only the first; the second takes effect inside the transposed entry
// points.
bool gFdctSSE2 = false;
bool gFdctAVX2 = false;

struct ForwardScalarOps {
  static int32_t Add(int32_t a, int32_t b) { return a + b; }
  static int32_t Sub(int32_t a, int32_t b) { return a - b; }
  static int32_t Mul(int32_t a, int32_t k) { return a * k; }
  // Exact halves go down: 128 gives 0, 129 gives 1 and -128 gives -1. The vector forms must round
  // alike to match.
  static int32_t Round8(int32_t x) { return (x + 127) >> 8; }
};

// One line of the AAN forward DCT, unscaled.
void Line(const int32_t* x, int32_t step, int32_t* out) {
  int32_t in[8], result[8];
  for (int i = 0; i < 8; ++i) in[i] = x[i * step];
  ForwardButterfly<ForwardScalarOps>(in, result);
  for (int i = 0; i < 8; ++i) out[i * step] = result[i];
}

// A transform to transposed order, then its zigzag copy.
template <void (*kTransform)(const int16_t*, const QuantizationDivisors&,
                             int16_t*)>
void InZigZag(const int16_t* samples, const QuantizationDivisors& divisors,
              int16_t* zigzag) {
  // The separate buffer lets samples and zigzag be the same block, since a reordering in place
  // would overwrite coefficients not yet read.
  alignas(32) int16_t transposed[64];
  kTransform(samples, divisors, transposed);
  // Unrolled, the indices become constant offsets.
#pragma GCC unroll 64
  for (int z = 0; z < 64; ++z)
    zigzag[z] = transposed[kZigZagTransposed.index[z]];
}

}  // namespace

void QuantizationDivisors::Set(const uint16_t values[64]) {
  for (int k = 0; k < 64; ++k) {
    const long double d = static_cast<long double>(kForwardAAN[k / 8]) *
                          kForwardAAN[k % 8] * 8.0L *
                          // A zero (a table a source names but never defines)
                          // would divide by nothing.
                          (values[k] ? values[k] : 1);
    divisors[k] = static_cast<float>(d);
    reciprocals[k] = static_cast<int32_t>(
        std::trunc(65536.0 / static_cast<double>(divisors[k]) + 0.5));
  }
  // Row and column swap places: k = 1 (row 0, column 1) lands at index 8.
  for (int k = 0; k < 64; ++k) transposed[k % 8 * 8 + k / 8] = reciprocals[k];
  pairsFit = true;
  for (int i = 0; i < 64; ++i) {
    const int32_t r = transposed[i];
    // The bound is 65535 because the larger half must fit int16_t: 65534 splits into 32767 and
    // 32767, but 65535 would need 32768. A table value of 1 at k = 63 gives about 107620 and
    // clears the flag.
    pairsFit = pairsFit && r >= 0 && r < 65535;
    pairs[2 * i] = int16_t(r >> 1);
    pairs[2 * i + 1] = int16_t(r - (r >> 1));
  }
}

void ForwardDCTQuantise(const int16_t* samples,
                        const QuantizationDivisors& divisors, int16_t* zigzag) {
  if (gFdctSSE2)
    InZigZag<ForwardDCTQuantiseTransposed>(samples, divisors, zigzag);
  else
    ForwardDCTQuantisePortable(samples, divisors, zigzag);
}

void ForwardDCTQuantiseSSE2(const int16_t* samples,
                            const QuantizationDivisors& divisors,
                            int16_t* zigzag) {
  InZigZag<ForwardDCTQuantiseSSE2Transposed>(samples, divisors, zigzag);
}

void ForwardDCTQuantiseTransposed(const int16_t* samples,
                                  const QuantizationDivisors& divisors,
                                  int16_t* transposed) {
  if (gFdctAVX2)
    ForwardDCTQuantiseAVX2Transposed(samples, divisors, transposed);
  else
    ForwardDCTQuantiseSSE2Transposed(samples, divisors, transposed);
}

void ForwardDCTQuantiseBlocksTransposed(int16_t* blocks, int32_t count,
                                        const QuantizationDivisors& divisors) {
  if (gFdctAVX2)
    return ForwardDCTQuantiseBlocksAVX2Transposed(blocks, count, divisors);
  for (int32_t b = 0; b < count; ++b)
    ForwardDCTQuantiseSSE2Transposed(blocks + 64 * b, divisors,
                                     blocks + 64 * b);
}

void SetForwardDCTUsesSSE2(bool use) { gFdctSSE2 = use; }
bool ForwardDCTUsesSSE2() { return gFdctSSE2; }
void SetForwardDCTUsesAVX2(bool use) { gFdctAVX2 = use; }

void ForwardDCTQuantisePortable(const int16_t* samples,
                                const QuantizationDivisors& divisors,
                                int16_t* zigzag) {
  int32_t in[64], columns[64], rows[64];
  for (int k = 0; k < 64; ++k) in[k] = samples[k];
  // Columns go before rows, as in the AVX2 form; each pass rounds, so swapping them could change
  // coefficients.
  for (int c = 0; c < 8; ++c) Line(in + c, 8, columns + c);
  for (int r = 0; r < 8; ++r) Line(columns + 8 * r, 1, rows + 8 * r);
  for (int z = 0; z < 64; ++z) {
    const int k = kZigZag[z];
    // Removes the converter's scale of 256, then quantises; 64-bit so
    // that extreme blocks cannot overflow the product.
    const int64_t c = ForwardScalarOps::Round8(rows[k]);
    // With reciprocal 8192 (divisor 8), c = 12 gives 131071 >> 16 = 1 and c = 13 gives 2, so an
    // exact half goes down.
    zigzag[z] = int16_t((int64_t(divisors.reciprocals[k]) * c + 32767) >> 16);
  }
}

}  // namespace MXJPEG
