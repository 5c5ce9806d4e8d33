// The 16-bit row pass of the vector inverse DCTs: the AAN constants as
// high-half multiplies, eight rows at once, and the transposes around it.
// Its helpers sit in an unnamed namespace on purpose: each kernel file
// (SSE2, AVX2) compiles its own copy for its own instruction set, and no
// copy built for AVX2 can stand in for the SSE2 one at link time.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "mxjpeg/decoder/idct_butterfly.h"

namespace MXJPEG {

namespace {

// The four constants in 16-bit lanes, v * K / 512 with the same K, each
// as v plus a fraction taken by a high-half multiply: 724 = 512 (1 +
// 0.4140625), 946 = 512 (1 + 2 * 0.423828125), 554 = 512 (1 + 0.08203125),
// 1338 = 512 (2 + 2 * 0.306640625).
inline __m128i Mul724x16(__m128i v) {
  return _mm_add_epi16(v, _mm_mulhi_epi16(v, _mm_set1_epi16(27136)));
}
inline __m128i Mul946x16(__m128i v) {
  const __m128i f = _mm_mulhi_epi16(v, _mm_set1_epi16(27776));
  return _mm_add_epi16(v, _mm_add_epi16(f, f));
}
inline __m128i Mul554x16(__m128i v) {
  return _mm_add_epi16(v, _mm_mulhi_epi16(v, _mm_set1_epi16(5376)));
}
inline __m128i Mul1338x16(__m128i v) {
  const __m128i f = _mm_mulhi_epi16(v, _mm_set1_epi16(20096));
  return _mm_add_epi16(_mm_add_epi16(v, v), _mm_add_epi16(f, f));
}

// The row pass: eight rows at once in 16-bit lanes.
struct Lanes16 {
  static __m128i Zero() { return _mm_setzero_si128(); }
  static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
  static __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
  static __m128i Mul724(__m128i v) { return Mul724x16(v); }
  static __m128i Mul946(__m128i v) { return Mul946x16(v); }
  static __m128i Mul554(__m128i v) { return Mul554x16(v); }
  static __m128i Mul1338(__m128i v) { return Mul1338x16(v); }
};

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

// Column results keep two fractional bits in their 16 bits, so that the
// truncating multiplies of the row pass cost less than a unit.
constexpr int kRowFraction = 2;

// The column pass's rows m[r] (16-bit, kRowFraction fractional bits) to
// eight output rows `stride` samples apart.
template <int N>
inline void RowPassAndStore(__m128i* m, int16_t* output, int32_t stride) {
  Transpose8x8(m);  // m[c]: entry c of every row
  __m128i out[8];
  AANButterfly<Lanes16, N>(m, out);
  Transpose8x8(out);  // back to rows
  const __m128i half = _mm_set1_epi16(1 << (kRowFraction - 1));
  for (int r = 0; r < 8; ++r)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + r * stride),
                     _mm_srai_epi16(_mm_add_epi16(out[r], half), kRowFraction));
}

}  // namespace

}  // namespace MXJPEG
