// The full inverse DCT in AVX2: the column pass takes all eight columns in
// one vector of 32-bit lanes with one-op multiplies, which give the same
// low 32 bits as the SSE2 form's 16-bit products; rounding and the 16-bit
// row pass are the SSE2 form's, so the samples are identical to it. The
// 2x2 transform is the portable one's 32-bit arithmetic with the eight rows
// in lanes, so its samples are the portable ones. This file alone is
// compiled for AVX2 and runs only when the processor has it; its helpers
// have internal linkage.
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

// The 8-point pass with only x0 and x1 nonzero: x0 plus or minus the odd
// part, as the portable butterfly folds it (products of zero are zero).
struct OddOfTwo {
  uint32_t o7, o6, o5, o4;
};

inline uint32_t MulScalar(uint32_t v, uint32_t k) {
  return uint32_t(int32_t(v + 256) >> 9) * k;
}

inline OddOfTwo Odd(uint32_t x1) {
  const uint32_t z5 = MulScalar(x1, 946);
  const uint32_t o6 = z5 - x1;
  const uint32_t o5 = MulScalar(x1, 724) - o6;
  return {x1, o6, o5, MulScalar(x1, 554) - z5 + o5};
}

// Column c of a 2x2 block: its eight results, row r in lane r.
inline __m256i Column2(const int16_t* block, const QuantizationTable& table,
                       int c) {
  const uint32_t x0 = uint32_t(int32_t(block[c])) * uint32_t(table.fixed[c]);
  const uint32_t x1 =
      uint32_t(int32_t(block[8 + c])) * uint32_t(table.fixed[8 + c]);
  const OddOfTwo o = Odd(x1);
  const __m256i odd =
      _mm256_setr_epi32(int32_t(o.o7), int32_t(o.o6), int32_t(o.o5),
                        int32_t(0u - o.o4), int32_t(o.o4), int32_t(0u - o.o5),
                        int32_t(0u - o.o6), int32_t(0u - o.o7));
  return _mm256_add_epi32(_mm256_set1_epi32(int32_t(x0)), odd);
}

inline __m256i Descale(__m256i v) {
  return _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(0x7FFF)), 16);
}

}  // namespace

void InverseDCT2x2AVX2(int16_t* output, const int16_t* block,
                       const QuantizationTable& table, int32_t stride) {
  // Rows in lanes: w0 and w1 are each row's two column-pass results.
  const __m256i w0 = Column2(block, table, 0);
  const __m256i w1 = Column2(block, table, 1);
  const __m256i z5 = Lanes32x8::Mul946(w1);
  const __m256i o6 = _mm256_sub_epi32(z5, w1);
  const __m256i o5 = _mm256_sub_epi32(Lanes32x8::Mul724(w1), o6);
  const __m256i o4 =
      _mm256_add_epi32(_mm256_sub_epi32(Lanes32x8::Mul554(w1), z5), o5);
  // Output column k of every row; each descaled value fits 16 bits, so
  // the saturating packs keep it.
  const __m256i k0 = Descale(_mm256_add_epi32(w0, w1));
  const __m256i k1 = Descale(_mm256_add_epi32(w0, o6));
  const __m256i k2 = Descale(_mm256_add_epi32(w0, o5));
  const __m256i k3 = Descale(_mm256_sub_epi32(w0, o4));
  const __m256i k4 = Descale(_mm256_add_epi32(w0, o4));
  const __m256i k5 = Descale(_mm256_sub_epi32(w0, o5));
  const __m256i k6 = Descale(_mm256_sub_epi32(w0, o6));
  const __m256i k7 = Descale(_mm256_sub_epi32(w0, w1));
  // Transposed to rows: each 128-bit half holds rows 0-3, then 4-7.
  const __m256i p01 = _mm256_packs_epi32(k0, k1);  // k0 r0-3, k1 r0-3
  const __m256i p23 = _mm256_packs_epi32(k2, k3);
  const __m256i p45 = _mm256_packs_epi32(k4, k5);
  const __m256i p67 = _mm256_packs_epi32(k6, k7);
  const __m256i a = _mm256_unpacklo_epi16(p01, p23);  // k0 k2 of r0-3
  const __m256i b = _mm256_unpackhi_epi16(p01, p23);  // k1 k3 of r0-3
  const __m256i c = _mm256_unpacklo_epi16(p45, p67);
  const __m256i d = _mm256_unpackhi_epi16(p45, p67);
  const __m256i ab01 = _mm256_unpacklo_epi16(a, b);  // k0-k3 of r0, r1
  const __m256i ab23 = _mm256_unpackhi_epi16(a, b);  // k0-k3 of r2, r3
  const __m256i cd01 = _mm256_unpacklo_epi16(c, d);
  const __m256i cd23 = _mm256_unpackhi_epi16(c, d);
  const __m256i rows[4] = {
      _mm256_unpacklo_epi64(ab01, cd01), _mm256_unpackhi_epi64(ab01, cd01),
      _mm256_unpacklo_epi64(ab23, cd23), _mm256_unpackhi_epi64(ab23, cd23)};
  for (int r = 0; r < 4; ++r) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + r * stride),
                     _mm256_castsi256_si128(rows[r]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + (r + 4) * stride),
                     _mm256_extracti128_si256(rows[r], 1));
  }
}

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
