// The full inverse DCT in AVX2: the column pass takes all eight columns in
// one vector of 32-bit lanes with one-op multiplies, which give the same
// low 32 bits as the SSE2 form's 16-bit products; rounding and the 16-bit
// row pass are the SSE2 form's, so the samples are identical to it. This
// file alone is compiled for AVX2 and runs only when the processor has it;
// its helpers have internal linkage.
#include <immintrin.h>

#include "mxjpeg/decoder/idct.h"
#include "mxjpeg/decoder/idct_butterfly.h"
#include "mxjpeg/decoder/idct_rows16.h"

namespace MXJPEG {

namespace {

// ((v + 256) >> 9) * K, as the portable column pass (modulo 2^32).
inline __m256i Mul32(__m256i v, int k) {
  const __m256i s =
      _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(256)), 9);
  return _mm256_mullo_epi32(s, _mm256_set1_epi32(k));
}

struct Lanes32x8 {
  static __m256i Zero() { return _mm256_setzero_si256(); }
  static __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
  static __m256i Sub(__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); }
  static __m256i Mul724(__m256i v) { return Mul32(v, 724); }
  static __m256i Mul946(__m256i v) { return Mul32(v, 946); }
  static __m256i Mul554(__m256i v) { return Mul32(v, 554); }
  static __m256i Mul1338(__m256i v) { return Mul32(v, 1338); }
};

inline __m256i RoundTo16(__m256i v) {
  return _mm256_srai_epi32(
      _mm256_add_epi32(v, _mm256_set1_epi32(1 << (15 - kRowFraction))),
      16 - kRowFraction);
}

}  // namespace

void InverseDCTFullAVX2(int16_t* output, const int16_t* block,
                        const QuantizationTable& table, int32_t stride) {
  // Row r of the block dequantised: the low 32 bits of each product.
  __m256i x[8];
  for (int r = 0; r < 8; ++r) {
    const __m256i c = _mm256_cvtepi16_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r)));
    const __m256i f = _mm256_loadu_si256(
        reinterpret_cast<const __m256i*>(table.fixed + 8 * r));
    x[r] = _mm256_mullo_epi32(c, f);
  }
  __m256i col[8];
  AANButterfly<Lanes32x8, 8>(x, col);
  // Rounded to 16 bits with saturation, as the SSE2 form packs them; the
  // pack works within halves, so row r + 1 shares row r's vector first.
  __m128i m[8];
  for (int r = 0; r < 8; r += 2) {
    const __m256i p = _mm256_permute4x64_epi64(
        _mm256_packs_epi32(RoundTo16(col[r]), RoundTo16(col[r + 1])), 0xD8);
    m[r] = _mm256_castsi256_si128(p);
    m[r + 1] = _mm256_extracti128_si256(p, 1);
  }
  RowPassAndStore<8>(m, output, stride);
}

}  // namespace MXJPEG
