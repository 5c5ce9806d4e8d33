// The forward DCT and quantisation in SSE2, four columns or rows per
// vector in 32-bit lanes: the same butterfly, rounding and wrap-around
// arithmetic as the portable form, so the coefficients are identical.
#include <emmintrin.h>

#include "mxjpeg/encoder/fdct_butterfly.h"
#include "mxjpeg/encoder/forward_dct.h"
#include "mxjpeg/simd_sse2.h"

namespace MXJPEG {

namespace {

struct VectorOps {
  static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
  static __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi32(a, b); }
  // The low 32 bits of a * k for 0 <= k < 65536, from 16-bit products:
  // with a = hi * 2^16 + lo, a * k = (hi * k + high(lo * k)) * 2^16 +
  // low(lo * k), all modulo 2^32. Cheaper than the general 32-bit form.
  static __m128i Mul(__m128i a, int32_t k) {
    const __m128i k16 = _mm_set1_epi16(int16_t(k));
    return _mm_add_epi32(_mm_mullo_epi16(a, k16),
                         _mm_slli_epi32(_mm_mulhi_epu16(a, k16), 16));
  }
  static __m128i Round8(__m128i x) {
    return _mm_srai_epi32(_mm_add_epi32(x, _mm_set1_epi32(127)), 8);
  }
};

inline void Transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
  const __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(ab0, cd0);
  b = _mm_unpackhi_epi64(ab0, cd0);
  c = _mm_unpacklo_epi64(ab1, cd1);
  d = _mm_unpackhi_epi64(ab1, cd1);
}

// (Round8(x) * reciprocal + 32767) >> 16 cut to 16 bits: those bits depend
// only on the low 32 bits of the product, so 32-bit lanes give the same
// result as the portable 64-bit product.
inline __m128i Quantise(__m128i x, const int32_t* reciprocals) {
  const __m128i r =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(reciprocals));
  const __m128i p = MulLo32(VectorOps::Round8(x), r);
  return _mm_srai_epi32(_mm_add_epi32(p, _mm_set1_epi32(32767)), 16);
}

// Eight coefficients of one frequency row, quantised through 16-bit lanes:
// after Round8 every coefficient of 16-bit samples lies within +-2^14 (the
// two passes gain at most about 10 each on +-2^15), and each reciprocal is
// the sum of its two 16-bit halves, so one multiply-add gives the product.
inline __m128i QuantisePairs(__m128i top, __m128i bottom,
                             const int16_t* pairs) {
  const __m128i c =
      _mm_packs_epi32(VectorOps::Round8(top), VectorOps::Round8(bottom));
  const __m128i bias = _mm_set1_epi32(32767);
  auto half = [&](__m128i twice, int at) {
    const __m128i r =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + at));
    return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(twice, r), bias), 16);
  };
  return _mm_packs_epi32(half(_mm_unpacklo_epi16(c, c), 0),
                         half(_mm_unpackhi_epi16(c, c), 8));
}

// Sums (1, 1) and differences (1, -1) of two rows' 16-bit samples, in
// 32-bit lanes, for columns 0-3 (low) and 4-7 (high).
struct SumsAndDifferences {
  __m128i sumLow, sumHigh, differenceLow, differenceHigh;
};
inline SumsAndDifferences Pair(__m128i first, __m128i second) {
  const __m128i plus = _mm_set1_epi16(1);
  const __m128i minus = _mm_set1_epi32(0xFFFF0001);  // (1, -1) pairs
  const __m128i low = _mm_unpacklo_epi16(first, second);
  const __m128i high = _mm_unpackhi_epi16(first, second);
  return {_mm_madd_epi16(low, plus), _mm_madd_epi16(high, plus),
          _mm_madd_epi16(low, minus), _mm_madd_epi16(high, minus)};
}

}  // namespace

void ForwardDCTQuantiseSSE2Transposed(const int16_t* samples,
                                      const QuantizationDivisors& divisors,
                                      int16_t* transposed) {
  __m128i row[8];
  for (int r = 0; r < 8; ++r)
    row[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 8 * r));
  // The column pass from the rows' sums and differences, taken straight
  // from the 16-bit samples: vector u holds frequency u of four columns,
  // columns 0-3 (left) or 4-7 (right).
  __m128i left[8], right[8];
  for (int i = 0; i < 4; ++i) {
    const SumsAndDifferences p = Pair(row[i], row[7 - i]);
    left[i] = p.sumLow;
    right[i] = p.sumHigh;
    left[7 - i] = p.differenceLow;
    right[7 - i] = p.differenceHigh;
  }
  __m128i colLeft[8], colRight[8];
  ForwardButterflyFromSums<VectorOps>(left, colLeft);
  ForwardButterflyFromSums<VectorOps>(right, colRight);
  // Transposed, vector c holds column c of rows 0-3 (top) or 4-7 (bottom).
  __m128i top[8] = {colLeft[0],  colLeft[1],  colLeft[2],  colLeft[3],
                    colRight[0], colRight[1], colRight[2], colRight[3]};
  __m128i bottom[8] = {colLeft[4],  colLeft[5],  colLeft[6],  colLeft[7],
                       colRight[4], colRight[5], colRight[6], colRight[7]};
  Transpose4(top[0], top[1], top[2], top[3]);
  Transpose4(top[4], top[5], top[6], top[7]);
  Transpose4(bottom[0], bottom[1], bottom[2], bottom[3]);
  Transpose4(bottom[4], bottom[5], bottom[6], bottom[7]);
  // The row pass: vector v holds frequency v of four rows.
  __m128i rowTop[8], rowBottom[8];
  ForwardButterfly<VectorOps>(top, rowTop);
  ForwardButterfly<VectorOps>(bottom, rowBottom);
  // Quantised, in column-major order.
  for (int v = 0; v < 8; ++v) {
    __m128i q;
    if (divisors.pairsFit) {
      q = QuantisePairs(rowTop[v], rowBottom[v], divisors.pairs + 16 * v);
    } else {
      q = _mm_packs_epi32(
          Quantise(rowTop[v], divisors.transposed + 8 * v),
          Quantise(rowBottom[v], divisors.transposed + 8 * v + 4));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(transposed + 8 * v), q);
  }
}

}  // namespace MXJPEG
