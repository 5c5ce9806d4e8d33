#include <emmintrin.h>

#include "mxjpeg/decoder/idct.h"

namespace MXJPEG {

namespace {

// Low 32 bits of each lane's product; SSE2 has no 32-bit multiply-low.
inline __m128i MulLo32(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_si128(a, 4), _mm_srli_si128(b, 4));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// ((v + 256) >> 9) * K, as the portable column pass.
inline __m128i Mul32(__m128i v, int k) {
  const __m128i s = _mm_srai_epi32(_mm_add_epi32(v, _mm_set1_epi32(256)), 9);
  return MulLo32(s, _mm_set1_epi32(k));
}

// The column pass on four columns (lanes), x[r] the dequantised rows.
template <int N>
inline void Columns32(const __m128i* x, __m128i* out) {
  const __m128i z = _mm_setzero_si128();
  const __m128i x0 = x[0];
  const __m128i x1 = N > 1 ? x[1] : z, x2 = N > 2 ? x[2] : z;
  const __m128i x3 = N > 3 ? x[3] : z, x4 = N > 4 ? x[4] : z;
  const __m128i x5 = N > 5 ? x[5] : z, x6 = N > 6 ? x[6] : z;
  const __m128i x7 = N > 7 ? x[7] : z;
  const __m128i t10 = _mm_add_epi32(x0, x4), t11 = _mm_sub_epi32(x0, x4);
  const __m128i t13 = _mm_add_epi32(x2, x6);
  const __m128i t12 = _mm_sub_epi32(Mul32(_mm_sub_epi32(x2, x6), 724), t13);
  const __m128i e0 = _mm_add_epi32(t10, t13), e3 = _mm_sub_epi32(t10, t13);
  const __m128i e1 = _mm_add_epi32(t11, t12), e2 = _mm_sub_epi32(t11, t12);
  const __m128i z13 = _mm_add_epi32(x5, x3), z10 = _mm_sub_epi32(x5, x3);
  const __m128i z11 = _mm_add_epi32(x1, x7), z12 = _mm_sub_epi32(x1, x7);
  const __m128i o7 = _mm_add_epi32(z11, z13);
  const __m128i z5 = Mul32(_mm_add_epi32(z10, z12), 946);
  const __m128i o6 = _mm_sub_epi32(_mm_sub_epi32(z5, Mul32(z10, 1338)), o7);
  const __m128i o5 = _mm_sub_epi32(Mul32(_mm_sub_epi32(z11, z13), 724), o6);
  const __m128i o4 = _mm_add_epi32(_mm_sub_epi32(Mul32(z12, 554), z5), o5);
  out[0] = _mm_add_epi32(e0, o7);
  out[1] = _mm_add_epi32(e1, o6);
  out[2] = _mm_add_epi32(e2, o5);
  out[3] = _mm_sub_epi32(e3, o4);
  out[4] = _mm_add_epi32(e3, o4);
  out[5] = _mm_sub_epi32(e2, o5);
  out[6] = _mm_sub_epi32(e1, o6);
  out[7] = _mm_sub_epi32(e0, o7);
}

// The four constants in 16-bit lanes, v * K / 512 with the same K, each
// as v plus a fraction taken by a high-half multiply: 724 = 512 (1 +
// 0.4140625), 946 = 512 (1 + 2 * 0.423828125), 554 = 512 (1 + 0.08203125),
// 1338 = 512 (2 + 2 * 0.306640625).
inline __m128i MulSqrt2(__m128i v) {
  return _mm_add_epi16(v, _mm_mulhi_epi16(v, _mm_set1_epi16(27136)));
}
inline __m128i Mul946(__m128i v) {
  const __m128i f = _mm_mulhi_epi16(v, _mm_set1_epi16(27776));
  return _mm_add_epi16(v, _mm_add_epi16(f, f));
}
inline __m128i Mul554(__m128i v) {
  return _mm_add_epi16(v, _mm_mulhi_epi16(v, _mm_set1_epi16(5376)));
}
inline __m128i Mul1338(__m128i v) {
  const __m128i f = _mm_mulhi_epi16(v, _mm_set1_epi16(20096));
  return _mm_add_epi16(_mm_add_epi16(v, v), _mm_add_epi16(f, f));
}

// The row pass on eight rows at once: x[c] holds entry c of every row.
template <int N>
inline void Rows16(const __m128i* x, __m128i* out) {
  const __m128i z = _mm_setzero_si128();
  const __m128i x0 = x[0];
  const __m128i x1 = N > 1 ? x[1] : z, x2 = N > 2 ? x[2] : z;
  const __m128i x3 = N > 3 ? x[3] : z, x4 = N > 4 ? x[4] : z;
  const __m128i x5 = N > 5 ? x[5] : z, x6 = N > 6 ? x[6] : z;
  const __m128i x7 = N > 7 ? x[7] : z;
  const __m128i t10 = _mm_add_epi16(x0, x4), t11 = _mm_sub_epi16(x0, x4);
  const __m128i t13 = _mm_add_epi16(x2, x6);
  const __m128i t12 = _mm_sub_epi16(MulSqrt2(_mm_sub_epi16(x2, x6)), t13);
  const __m128i e0 = _mm_add_epi16(t10, t13), e3 = _mm_sub_epi16(t10, t13);
  const __m128i e1 = _mm_add_epi16(t11, t12), e2 = _mm_sub_epi16(t11, t12);
  const __m128i z13 = _mm_add_epi16(x5, x3), z10 = _mm_sub_epi16(x5, x3);
  const __m128i z11 = _mm_add_epi16(x1, x7), z12 = _mm_sub_epi16(x1, x7);
  const __m128i o7 = _mm_add_epi16(z11, z13);
  const __m128i z5 = Mul946(_mm_add_epi16(z10, z12));
  const __m128i o6 = _mm_sub_epi16(_mm_sub_epi16(z5, Mul1338(z10)), o7);
  const __m128i o5 = _mm_sub_epi16(MulSqrt2(_mm_sub_epi16(z11, z13)), o6);
  const __m128i o4 = _mm_add_epi16(_mm_sub_epi16(Mul554(z12), z5), o5);
  out[0] = _mm_add_epi16(e0, o7);
  out[1] = _mm_add_epi16(e1, o6);
  out[2] = _mm_add_epi16(e2, o5);
  out[3] = _mm_sub_epi16(e3, o4);
  out[4] = _mm_add_epi16(e3, o4);
  out[5] = _mm_sub_epi16(e2, o5);
  out[6] = _mm_sub_epi16(e1, o6);
  out[7] = _mm_sub_epi16(e0, o7);
}

inline void Transpose8x8(__m128i* m) {
  const __m128i a0 = _mm_unpacklo_epi16(m[0], m[1]);
  const __m128i a1 = _mm_unpackhi_epi16(m[0], m[1]);
  const __m128i a2 = _mm_unpacklo_epi16(m[2], m[3]);
  const __m128i a3 = _mm_unpackhi_epi16(m[2], m[3]);
  const __m128i a4 = _mm_unpacklo_epi16(m[4], m[5]);
  const __m128i a5 = _mm_unpackhi_epi16(m[4], m[5]);
  const __m128i a6 = _mm_unpacklo_epi16(m[6], m[7]);
  const __m128i a7 = _mm_unpackhi_epi16(m[6], m[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2);
  const __m128i b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3);
  const __m128i b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6);
  const __m128i b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7);
  const __m128i b7 = _mm_unpackhi_epi32(a5, a7);
  m[0] = _mm_unpacklo_epi64(b0, b4);
  m[1] = _mm_unpackhi_epi64(b0, b4);
  m[2] = _mm_unpacklo_epi64(b1, b5);
  m[3] = _mm_unpackhi_epi64(b1, b5);
  m[4] = _mm_unpacklo_epi64(b2, b6);
  m[5] = _mm_unpackhi_epi64(b2, b6);
  m[6] = _mm_unpacklo_epi64(b3, b7);
  m[7] = _mm_unpackhi_epi64(b3, b7);
}

// Dequantised row r, columns c0..c0+3, as 32-bit lanes.
inline __m128i Dequantise(const int16_t* block, const int32_t* q, int r,
                          int c0) {
  const __m128i coef16 =
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(block + r * 8 + c0));
  const __m128i coef32 = _mm_srai_epi32(_mm_unpacklo_epi16(coef16, coef16), 16);
  const __m128i factor =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + r * 8 + c0));
  return MulLo32(coef32, factor);
}

// Column results keep two fractional bits in their 16 bits, so that the
// truncating multiplies of the row pass cost less than a unit.
constexpr int kRowFraction = 2;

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
    for (int r = 0; r < N; ++r) x[r] = Dequantise(block, table.fixed, r, 0);
    Columns32<N>(x, lo);
  }
  if (N > 4) {
    __m128i x[8];
    for (int r = 0; r < N; ++r) x[r] = Dequantise(block, table.fixed, r, 4);
    Columns32<N>(x, hi);
  }
  __m128i m[8];
  for (int r = 0; r < 8; ++r) {
    const __m128i h = N > 4 ? RoundTo16(hi[r]) : _mm_setzero_si128();
    m[r] = _mm_packs_epi32(RoundTo16(lo[r]), h);
  }
  Transpose8x8(m);  // m[c]: entry c of every row
  __m128i out[8];
  Rows16<N>(m, out);
  Transpose8x8(out);  // back to rows
  const __m128i half = _mm_set1_epi16(1 << (kRowFraction - 1));
  for (int r = 0; r < 8; ++r)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + r * stride),
                     _mm_srai_epi16(_mm_add_epi16(out[r], half), kRowFraction));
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
