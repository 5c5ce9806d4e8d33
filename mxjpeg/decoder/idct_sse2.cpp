#include <emmintrin.h>

#include "mxjpeg/decoder/idct.h"
#include "mxjpeg/decoder/idct_butterfly.h"
#include "mxjpeg/decoder/idct_rows16.h"

namespace MXJPEG {

namespace {

// ((v + 256) >> 9) * K, as the portable column pass. The low 32 bits of
// s * K (K below 2^16) from 16-bit products: with s = hi 2^16 + lo, they
// are low(lo K) + (low(hi K) + high(lo K)) 2^16.
inline __m128i Mul32(__m128i v, int k) {
  const __m128i s = _mm_srai_epi32(_mm_add_epi32(v, _mm_set1_epi32(256)), 9);
  const __m128i k16 = _mm_set1_epi16(int16_t(k));
  return _mm_add_epi32(_mm_mullo_epi16(s, k16),
                       _mm_slli_epi32(_mm_mulhi_epu16(s, k16), 16));
}

// The column pass: four columns in 32-bit lanes, as the portable one.
struct Lanes32 {
  static __m128i Zero() { return _mm_setzero_si128(); }
  static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
  static __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi32(a, b); }
  static __m128i Mul724(__m128i v) { return Mul32(v, 724); }
  static __m128i Mul946(__m128i v) { return Mul32(v, 946); }
  static __m128i Mul554(__m128i v) { return Mul32(v, 554); }
  static __m128i Mul1338(__m128i v) { return Mul32(v, 1338); }
};

// Dequantised row r, columns c0..c0+3, as 32-bit lanes.
// The low 32 bits of c * fixed from the factor's halves (low, high): the
// low half's signed product gives bits 0-31 of c * low, the high half adds
// low(c * high) above them.
inline __m128i Dequantise(const int16_t* block, const int16_t* halves, int r,
                          int c0) {
  const __m128i coef16 =
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(block + r * 8 + c0));
  const __m128i pairs = _mm_unpacklo_epi16(coef16, coef16);
  const __m128i factor = _mm_loadu_si128(
      reinterpret_cast<const __m128i*>(halves + 2 * (r * 8 + c0)));
  return _mm_add_epi32(_mm_mullo_epi16(pairs, factor),
                       _mm_slli_epi32(_mm_mulhi_epi16(pairs, factor), 16));
}

inline __m128i RoundTo16(__m128i v) {
  return _mm_srai_epi32(
      _mm_add_epi32(v, _mm_set1_epi32(1 << (15 - kRowFraction))),
      16 - kRowFraction);
}

template <int N>
void TransformSSE2(int16_t* output, const int16_t* block,
                   const QuantizationTable& table, int32_t stride) {
  __m128i lo[8], hi[8];
  {
    __m128i x[8];
    for (int r = 0; r < N; ++r) x[r] = Dequantise(block, table.halves, r, 0);
    AANButterfly<Lanes32, N>(x, lo);
  }
  if (N > 4) {
    __m128i x[8];
    for (int r = 0; r < N; ++r) x[r] = Dequantise(block, table.halves, r, 4);
    AANButterfly<Lanes32, N>(x, hi);
  }
  __m128i m[8];
  for (int r = 0; r < 8; ++r) {
    const __m128i h = N > 4 ? RoundTo16(hi[r]) : _mm_setzero_si128();
    m[r] = _mm_packs_epi32(RoundTo16(lo[r]), h);
  }
  RowPassAndStore<N>(m, output, stride);
}

}  // namespace

void InverseDCTFullSSE2(int16_t* output, const int16_t* block,
                        const QuantizationTable& table, int32_t stride) {
  TransformSSE2<8>(output, block, table, stride);
}

void InverseDCT4x4SSE2(int16_t* output, const int16_t* block,
                       const QuantizationTable& table, int32_t stride) {
  TransformSSE2<4>(output, block, table, stride);
}

}  // namespace MXJPEG
