// The forward DCT and quantisation in AVX2, all eight columns or rows per
// vector in 32-bit lanes: the same butterfly, rounding and wrap-around
// arithmetic as the portable form, so the coefficients are identical.
// This file alone is compiled for AVX2; it is called only when the
// processor has it, and it defines nothing shared with the rest of the
// library (its helpers have internal linkage).
#include <immintrin.h>

#include "mxjpeg/encoder/fdct_butterfly.h"
#include "mxjpeg/encoder/forward_dct.h"

namespace MXJPEG {

namespace {

struct WideOps {
  static __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
  static __m256i Sub(__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); }
  static __m256i Mul(__m256i a, int32_t k) {
    return _mm256_mullo_epi32(a, _mm256_set1_epi32(k));
  }
  static __m256i Round8(__m256i x) {
    return _mm256_srai_epi32(_mm256_add_epi32(x, _mm256_set1_epi32(127)), 8);
  }
};

// Rows and columns of an 8 x 8 block of 32-bit lanes swapped.
inline void Transpose8(__m256i v[8]) {
  __m256i a[8], b[8];
  for (int i = 0; i < 8; i += 2) {
    a[i] = _mm256_unpacklo_epi32(v[i], v[i + 1]);
    a[i + 1] = _mm256_unpackhi_epi32(v[i], v[i + 1]);
  }
  for (int i = 0; i < 8; i += 4) {
    b[i] = _mm256_unpacklo_epi64(a[i], a[i + 2]);
    b[i + 1] = _mm256_unpackhi_epi64(a[i], a[i + 2]);
    b[i + 2] = _mm256_unpacklo_epi64(a[i + 1], a[i + 3]);
    b[i + 3] = _mm256_unpackhi_epi64(a[i + 1], a[i + 3]);
  }
  for (int i = 0; i < 4; ++i) {
    v[i] = _mm256_permute2x128_si256(b[i], b[i + 4], 0x20);
    v[i + 4] = _mm256_permute2x128_si256(b[i], b[i + 4], 0x31);
  }
}

// (Round8(x) * reciprocal + 32767) >> 16: its low 16 bits depend only on
// the low 32 bits of the product, as in the portable 64-bit form.
inline __m256i Quantise(__m256i x, const int32_t* reciprocals) {
  const __m256i r =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(reciprocals));
  const __m256i p = _mm256_mullo_epi32(WideOps::Round8(x), r);
  return _mm256_srai_epi32(_mm256_add_epi32(p, _mm256_set1_epi32(32767)), 16);
}

// K blocks at once, each step for all of them, so that their independent
// chains overlap.
template <int K>
[[gnu::always_inline]] inline void Transform(
    const int16_t* samples, const QuantizationDivisors& divisors,
    int16_t* transposed) {
  __m256i v[K][8];
  for (int k = 0; k < K; ++k) {
    // The column pass from the rows' sums and differences: vector u holds
    // frequency u of the eight columns.
    __m256i row[8];
    for (int r = 0; r < 8; ++r)
      row[r] = _mm256_cvtepi16_epi32(_mm_loadu_si128(
          reinterpret_cast<const __m128i*>(samples + 64 * k + 8 * r)));
    __m256i t[8];
    for (int i = 0; i < 4; ++i) {
      t[i] = _mm256_add_epi32(row[i], row[7 - i]);
      t[7 - i] = _mm256_sub_epi32(row[i], row[7 - i]);
    }
    ForwardButterflyFromSums<WideOps>(t, v[k]);
  }
  // Transposed, vector c holds column c of the eight rows; the row pass
  // then leaves frequency v of the eight rows in vector v.
  for (int k = 0; k < K; ++k) Transpose8(v[k]);
  __m256i out[K][8];
  for (int k = 0; k < K; ++k) ForwardButterfly<WideOps>(v[k], out[k]);
  // Quantised, in column-major order; the pack works within 128-bit
  // halves, so the quarters are put back in order after it.
  for (int k = 0; k < K; ++k)
    for (int c = 0; c < 8; c += 2) {
      const __m256i q = _mm256_packs_epi32(
          Quantise(out[k][c], divisors.transposed + 8 * c),
          Quantise(out[k][c + 1], divisors.transposed + 8 * c + 8));
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(transposed + 64 * k + 8 * c),
          _mm256_permute4x64_epi64(q, 0xD8));
    }
}

}  // namespace

void ForwardDCTQuantiseAVX2Transposed(const int16_t* samples,
                                      const QuantizationDivisors& divisors,
                                      int16_t* transposed) {
  Transform<1>(samples, divisors, transposed);
}

void ForwardDCTQuantiseBlocksAVX2Transposed(
    int16_t* blocks, int32_t count, const QuantizationDivisors& divisors) {
  int32_t b = 0;
  for (; b + 4 <= count; b += 4)
    Transform<4>(blocks + 64 * b, divisors, blocks + 64 * b);
  for (; b < count; ++b)
    Transform<1>(blocks + 64 * b, divisors, blocks + 64 * b);
}

}  // namespace MXJPEG
