// SSE2 forms of the colour pyramid's table kernels: the detail planes
// eight samples per step (same results), the colour filter's passes four
// samples per step in single precision.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "fk/noise/fk_denoise_kernels.h"
#include "fk/noise/fk_denoise_kernels_sse2.h"
#include "fk/pipe/fk_sse2_util.h"

namespace fk_denoise_kernels {

namespace {

// Sign-extends eight 16-bit lanes into two groups of four 32-bit lanes.
inline void Widen(__m128i v, __m128i& lo, __m128i& hi) {
  // Pairing a lane with itself puts the sample in the upper half of 32 bits, and the arithmetic
  // shift brings it down with its sign: 0xFFFE becomes 0xFFFEFFFE, then -2.
  lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
  hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
}

// Shared body of the row and column passes, which differ only in tap. There is no scalar tail:
// each step writes four samples, so the destination rows need room for cols rounded up to a
// multiple of 4, and the sources need that width plus the filter's reach. With 5 columns, 8 are
// written.
void ChromaPassSSE2(const float* y, const float* r, const float* b, float* dr,
                    float* db, uint32_t rows, uint32_t cols, int32_t sRowStep,
                    int32_t dRowStep, ptrdiff_t tap, uint32_t radius, float wY,
                    float wR, float wB, float spatial, float detail) {
  fk_sse2_denormal_guard guard;
  const int32_t rad = int32_t(radius);
  const __m128 vwY = _mm_set1_ps(wY);
  const __m128 vwR = _mm_set1_ps(wR);
  const __m128 vwB = _mm_set1_ps(wB);
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.0f);
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t so = ptrdiff_t(row) * sRowStep;
    const ptrdiff_t dO = ptrdiff_t(row) * dRowStep;
    for (uint32_t x = 0; x < cols; x += 4) {
      const ptrdiff_t c = so + x;
      const __m128 cy = _mm_loadu_ps(y + c);
      const __m128 cr = _mm_loadu_ps(r + c);
      const __m128 cb = _mm_loadu_ps(b + c);
      // The centre enters with weight 1, which also keeps the divisor at the end away from zero.
      __m128 sumR = cr, sumB = cb, weight = one;
      for (int32_t k = -rad; k <= rad; ++k) {
        if (k == 0) continue;
        const ptrdiff_t n = c + k * tap;
        // The offset k moves the address by single samples in the row pass, so these loads cannot
        // assume alignment.
        const __m128 ny = _mm_loadu_ps(y + n);
        const __m128 nr = _mm_loadu_ps(r + n);
        const __m128 nb = _mm_loadu_ps(b + n);
        const __m128 dy = _mm_sub_ps(ny, cy);
        const __m128 dR = _mm_sub_ps(nr, cr);
        const __m128 dB = _mm_sub_ps(nb, cb);
        const __m128 q =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(vwY, _mm_mul_ps(dy, dy)),
                                  _mm_mul_ps(vwR, _mm_mul_ps(dR, dR))),
                       _mm_mul_ps(vwB, _mm_mul_ps(dB, dB)));
        // The spatial factor of this offset is the same for every lane.
        const float s = float(k) * float(k) * spatial;
        // Same blend as in the portable pass but in single precision, as are the sums, so the
        // results may differ in the last digits.
        const float f = s + detail * (1.0f - s);
        const __m128 base =
            _mm_add_ps(one, _mm_mul_ps(_mm_set1_ps(0.2f * f), q));
        __m128 w = _mm_mul_ps(_mm_mul_ps(base, base), base);
        // Limits the weight to 0..1. Without the lower bound a very different neighbour, whose
        // base is negative, would be subtracted from the sum.
        w = _mm_min_ps(_mm_max_ps(w, zero), one);
        sumR = _mm_add_ps(sumR, _mm_mul_ps(w, nr));
        sumB = _mm_add_ps(sumB, _mm_mul_ps(w, nb));
        weight = _mm_add_ps(weight, w);
      }
      _mm_storeu_ps(dr + dO + x, _mm_div_ps(sumR, weight));
      _mm_storeu_ps(db + dO + x, _mm_div_ps(sumB, weight));
    }
  }
}

}  // namespace

// Works in whole groups of eight with no scalar tail, so all three planes need rows padded to a
// multiple of 8: 10 columns touch 16 samples.
void AddDetail16SSE2(const int16_t* blurred, const int16_t* detail,
                     int16_t* dPtr, uint32_t rows, uint32_t cols,
                     int32_t bRowStep, int32_t detRowStep, int32_t dRowStep) {
  // Keeps the stored zero, -32768, in place after the multiplication by 4. It does not fit 16
  // bits, which is why the sums are made in 32-bit lanes.
  const __m128i bias = _mm_set1_epi32(98304);
  for (uint32_t y = 0; y < rows; ++y) {
    const int16_t* b = blurred + ptrdiff_t(y) * bRowStep;
    const int16_t* e = detail + ptrdiff_t(y) * detRowStep;
    int16_t* d = dPtr + ptrdiff_t(y) * dRowStep;
    for (uint32_t x = 0; x < cols; x += 8) {
      __m128i bLo, bHi, eLo, eHi;
      Widen(Load8(b + x), bLo, bHi);
      Widen(Load8(e + x), eLo, eHi);
      // The shifts by 2 and 1 are the factors 4 for the blurred value and 2 for the detail.
      const __m128i lo = _mm_add_epi32(
          _mm_add_epi32(_mm_slli_epi32(bLo, 2), _mm_slli_epi32(eLo, 1)), bias);
      const __m128i hi = _mm_add_epi32(
          _mm_add_epi32(_mm_slli_epi32(bHi, 2), _mm_slli_epi32(eHi, 1)), bias);
      // The pack saturates to 16 bits and so takes the place of Clamp16.
      Store8(d + x, _mm_packs_epi32(lo, hi));
    }
  }
}

namespace {

// k0 x + k1 y in 32 bits for the low and the high four of eight lanes.
struct Sums {
  __m128i lo, hi;
};
// Interleaves x and y so that one multiply-add yields both products and their sum per lane. A
// constant vector of ones can stand in for a sample, which lets a rounding term ride along as a
// weight.
inline Sums MulAdd(__m128i x, __m128i y, int16_t k0, int16_t k1) {
  // The casts to uint16_t stop a negative k0 from spreading its sign bits over k1: -1 fills only
  // the low half, 0x0000FFFF.
  const __m128i k = _mm_set1_epi32(int32_t(uint16_t(k0)) |
                                   int32_t(uint32_t(uint16_t(k1)) << 16));
  return {_mm_madd_epi16(_mm_unpacklo_epi16(x, y), k),
          _mm_madd_epi16(_mm_unpackhi_epi16(x, y), k)};
}
inline Sums operator+(Sums a, Sums b) {
  return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)};
}
// The arithmetic shift rounds down, so the rounding term must already be in the sum.
inline Sums Shift(Sums a, int bits) {
  return {_mm_srai_epi32(a.lo, bits), _mm_srai_epi32(a.hi, bits)};
}

// Four columns of detail from four source samples and their values up.
inline __m128i Detail(__m128i s, __m128i up) {
  // Halves in 32 bits, where the difference of two 16-bit samples cannot overflow; halves round up
  // as in the portable kernel.
  return _mm_srai_epi32(_mm_add_epi32(_mm_sub_epi32(s, up), _mm_set1_epi32(1)),
                        1);
}

}  // namespace

// Gives the same values as DownsampleColumns16: eight columns per step here, and the remaining
// ones through that function.
void DownsampleColumns16SSE2(const int16_t* h, int16_t* d, uint32_t cols,
                             int32_t rowStep) {
  const ptrdiff_t step = rowStep;
  // A 16-bit weight beside a zero one: the multiply-add takes each even
  // sample (h[2 x]) times the weight into a 32-bit lane.
  const __m128i w819 = _mm_set1_epi32(819);
  const __m128i w4096 = _mm_set1_epi32(4096);
  const __m128i w6554 = _mm_set1_epi32(6554);
  const __m128i round = _mm_set1_epi32(8192);
  // Makes four output columns from eight neighbouring samples of h, with k counting rows from the
  // centre. The odd samples meet the zero half of each weight and drop out.
  auto four = [&](const int16_t* s) {
    auto at = [&](ptrdiff_t k) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k * step));
    };
    __m128i sum = _mm_add_epi32(_mm_madd_epi16(at(-2), w819),
                                _mm_madd_epi16(at(2), w819));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(at(-1), w4096));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(at(1), w4096));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(at(0), w6554));
    return _mm_srai_epi32(_mm_add_epi32(sum, round), 14);
  };
  // With 16 columns only the step at x = 0 runs; at x = 8 the condition asks for 17, so the last
  // eight go to the portable kernel.
  uint32_t x = 0;
  // A step reads h up to 2 x + 15, one past its last sample's: it stops
  // while a later sample still needs that one.
  for (; x + 9 <= cols; x += 8) {
    const int16_t* s = h + 2 * ptrdiff_t(x);
    // The second call begins eight samples on, where output column x + 4 has its centre. The pack
    // does not alter values here, because a weighted mean of 16-bit samples fits 16 bits.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x),
                     _mm_packs_epi32(four(s), four(s + 8)));
  }
  if (x < cols)
    DownsampleColumns16(h + 2 * ptrdiff_t(x), d + x, cols - x, rowStep);
}

// Computes the interpolated value and the detail in one go, sixteen columns from eight low
// samples. The weights follow from whether the row and column are even or odd, so the even and odd
// columns are worked out separately and then interleaved.
void ExtractInterpolatedDetail16SSE2(const int16_t* src, const int16_t* low,
                                     int16_t* detail, uint32_t cols,
                                     int32_t lowRowStep, uint32_t rowParity,
                                     uint32_t columnParity) {
  uint32_t i = 0;
  if (columnParity && cols) {
    // A first odd column ends its cell; the rest start on even ones.
    ExtractInterpolatedDetail16(src, low, detail, 1, lowRowStep, rowParity, 1);
    i = 1;
    // Column 1 belongs to the next low sample, so low moves on by one. After this i and low are in
    // step again and the loop can treat its first column as even.
    ++low;
  }
  const ptrdiff_t step = lowRowStep;
  const __m128i one = _mm_set1_epi16(1);
  // Each step reads low[0] to low[8], and low[-1] as well for its even columns, so the low rows
  // need a readable sample on both sides.
  for (; i + 16 <= cols; i += 16, low += 8) {
    auto at = [&](ptrdiff_t dy, ptrdiff_t dx) {
      return _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(low + dy * step + dx));
    };
    const __m128i b0 = at(0, 0), bp = at(0, 1);
    const __m128i c0 = at(1, 0), cp = at(1, 1);
    Sums even, odd;
    // An even row uses the low rows above, at and below it. The nine weights of an even column,
    // 10484 + 4 * 1311 + 4 * 164, add up to 16384, matching the shift by 14. The ninth sample, cp,
    // has no partner and shares its multiply-add with the rounding 8192.
    if (rowParity == 0) {
      const __m128i a0 = at(-1, 0), am = at(-1, -1), ap = at(-1, 1);
      const __m128i bm = at(0, -1), cm = at(1, -1);
      even = Shift(MulAdd(b0, a0, 10484, 1311) + MulAdd(c0, bm, 1311, 1311) +
                       MulAdd(bp, am, 1311, 164) + MulAdd(ap, cm, 164, 164) +
                       MulAdd(cp, one, 164, 8192),
                   14);
      // An odd column lies between b0 and bp: two weights of 6554 and four of 819, again 16384 in
      // all.
      odd = Shift(MulAdd(b0, bp, 6554, 6554) + MulAdd(a0, ap, 819, 819) +
                      MulAdd(c0, cp, 819, 819) + MulAdd(one, one, 8192, 0),
                  14);
    } else {
      // An odd row lies between the low rows b and c, so the row above is not read. The even
      // columns use the weights of the case above with rows and columns exchanged.
      const __m128i bm = at(0, -1), cm = at(1, -1);
      even = Shift(MulAdd(b0, c0, 6554, 6554) + MulAdd(bm, cm, 819, 819) +
                       MulAdd(bp, cp, 819, 819) + MulAdd(one, one, 8192, 0),
                   14);
      // The centre of four low samples is their plain mean, rounded by adding 2 before the shift
      // by 2: a sum of 6 gives 2.
      odd = Shift(
          MulAdd(b0, bp, 1, 1) + MulAdd(c0, cp, 1, 1) + MulAdd(one, one, 2, 0),
          2);
    }
    // Columns in order: even and odd values of each cell side by side.
    const __m128i up[4] = {_mm_unpacklo_epi32(even.lo, odd.lo),
                           _mm_unpackhi_epi32(even.lo, odd.lo),
                           _mm_unpacklo_epi32(even.hi, odd.hi),
                           _mm_unpackhi_epi32(even.hi, odd.hi)};
    // The first half pairs source columns i to i + 7 with up[0] and up[1], the second half the
    // next eight with up[2] and up[3].
    for (int half = 0; half < 2; ++half) {
      __m128i sLo, sHi;
      Widen(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8 * half)),
          sLo, sHi);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(detail + i + 8 * half),
                       _mm_packs_epi32(Detail(sLo, up[2 * half]),
                                       Detail(sHi, up[2 * half + 1])));
    }
  }
  // Fewer than 16 columns are left and they start on an even one, hence column parity 0. The loop
  // has already moved low along, so only src and detail need the offset i.
  if (i < cols)
    ExtractInterpolatedDetail16(src + i, low, detail + i, cols - i, lowRowStep,
                                rowParity, 0);
}

// Like AddDetail16SSE2, it handles eight samples at a time up to and past cols, so the rows need
// the same padding.
void ExtractDetail16SSE2(const int16_t* sPtr, const int16_t* blurred,
                         int16_t* detail, uint32_t rows, uint32_t cols,
                         int32_t sRowStep, int32_t bRowStep,
                         int32_t detRowStep) {
  // Joins the removal of the 98304 offset and the rounding 1 in a single addition.
  const __m128i bias = _mm_set1_epi32(1 - 98304);
  for (uint32_t y = 0; y < rows; ++y) {
    const int16_t* s = sPtr + ptrdiff_t(y) * sRowStep;
    const int16_t* b = blurred + ptrdiff_t(y) * bRowStep;
    int16_t* d = detail + ptrdiff_t(y) * detRowStep;
    for (uint32_t x = 0; x < cols; x += 8) {
      __m128i sLo, sHi, bLo, bHi;
      Widen(Load8(s + x), sLo, sHi);
      Widen(Load8(b + x), bLo, bHi);
      // For a source and blurred value both at the stored zero: -32768 + 131072 - 98303 = 1, and
      // the shift makes it 0, so a flat black area has no detail.
      const __m128i lo = _mm_srai_epi32(
          _mm_add_epi32(_mm_sub_epi32(sLo, _mm_slli_epi32(bLo, 2)), bias), 1);
      const __m128i hi = _mm_srai_epi32(
          _mm_add_epi32(_mm_sub_epi32(sHi, _mm_slli_epi32(bHi, 2)), bias), 1);
      Store8(d + x, _mm_packs_epi32(lo, hi));
    }
  }
}

// Neighbours are adjacent samples here, so each source row must be readable radius samples before
// its start and after its padded end.
void ChromaBilateralRows32SSE2(const float* y, const float* r, const float* b,
                               float* dr, float* db, uint32_t rows,
                               uint32_t cols, int32_t sRowStep,
                               int32_t dRowStep, uint32_t radius, float wY,
                               float wR, float wB, float spatial,
                               float detail) {
  ChromaPassSSE2(y, r, b, dr, db, rows, cols, sRowStep, dRowStep, 1, radius, wY,
                 wR, wB, spatial, detail);
}

// Steps by the source row step. The filter reads its neighbours from the source planes, so writing
// the output over them would feed filtered rows into later ones.
void ChromaBilateralColumns32SSE2(const float* y, const float* r,
                                  const float* b, float* dr, float* db,
                                  uint32_t rows, uint32_t cols,
                                  int32_t sRowStep, int32_t dRowStep,
                                  uint32_t radius, float wY, float wR, float wB,
                                  float spatial, float detail) {
  ChromaPassSSE2(y, r, b, dr, db, rows, cols, sRowStep, dRowStep, sRowStep,
                 radius, wY, wR, wB, spatial, detail);
}

}  // namespace fk_denoise_kernels
