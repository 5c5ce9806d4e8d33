// tw-unity: alone: its helpers share names with the portable kernels
// SSE2 forms of the luminance pyramid's table kernels: eight samples per
// step, the same results as the portable forms.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "fk/noise/fk_denoise_kernels_sse2.h"

namespace fk_denoise_kernels {

namespace {

// mask ? a : b
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  // Works bit by bit, so each mask lane has to be all ones or all zeros, as the SSE2 compares
  // produce; a partial mask would mix bits of a and b.
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// |c - s| of the difference saturated to 16 bits, as unsigned 0..32768.
inline __m128i AbsDiffU16(__m128i c, __m128i s) {
  // The saturating subtract keeps a large difference from wrapping into a small one, and (d ^ m) -
  // m then negates the negative lanes. For c = -30000 and s = 10000, d is -32768 and the result is
  // the bit pattern 0x8000, so callers must compare it as unsigned.
  const __m128i d = _mm_subs_epi16(c, s);
  const __m128i m = _mm_srai_epi16(d, 15);
  return _mm_sub_epi16(_mm_xor_si128(d, m), m);
}

// Unsigned a > b through the sign flip.
inline __m128i GreaterU16(__m128i a, __m128i bFlipped) {
  // SSE2 compares 16-bit lanes only as signed, so both sides need their top bit flipped to keep
  // unsigned order. The caller flips b once, outside its loop; a plain threshold passed here would
  // compare wrongly.
  return _mm_cmpgt_epi16(_mm_xor_si128(a, _mm_set1_epi16(-32768)), bFlipped);
}

// Largest value on the square ring at Chebyshev distance k.
inline __m128i RingMax(const int16_t* s, ptrdiff_t step, int k) {
  __m128i m = _mm_set1_epi16(-32768);
  for (int i = -k; i <= k; ++i) {
    m = _mm_max_epi16(m, Load8(s - k * step + i));
    m = _mm_max_epi16(m, Load8(s + k * step + i));
  }
  // The rows above already took the corners, so the side columns run from -k + 1 to k - 1. For k =
  // 2 that is 10 loads and then 6, the 16 samples of the ring.
  for (int i = -k + 1; i < k; ++i) {
    m = _mm_max_epi16(m, Load8(s + i * step - k));
    m = _mm_max_epi16(m, Load8(s + i * step + k));
  }
  return m;
}

// Runs f(source offset, destination pointer) over whole groups of eight.
template <class F>
inline void ForGroups(uint32_t rows, uint32_t cols, int32_t sRowStep,
                      int16_t* dPtr, int32_t dRowStep, F f) {
  // The row index is widened before the multiply; uint32_t times a negative int32_t step would
  // otherwise be computed as unsigned.
  for (uint32_t y = 0; y < rows; ++y) {
    int16_t* d = dPtr + ptrdiff_t(y) * dRowStep;
    const ptrdiff_t s = ptrdiff_t(y) * sRowStep;
    // The last group is a full one even when cols is not a multiple of eight: cols = 20 gives x =
    // 0, 8, 16 and touches 24 samples. Source and destination rows need that much room.
    for (uint32_t x = 0; x < cols; x += 8) f(s + x, d + x, x);
  }
}

}  // namespace

// Marks a sample by its largest difference from eight points on a rough circle of radius 3. The
// source must be readable three rows and three columns beyond the area on every side.
void DenoiseEdgeMap16SSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                          uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                          uint32_t strong, uint32_t weak) {
  const __m128i sign = _mm_set1_epi16(-32768);
  // Only the low 16 bits of a threshold survive the cast, so it has to fit in 0..65535.
  // Differences stop at 32768, so a threshold of 32768 or more marks nothing.
  const __m128i strongF = _mm_xor_si128(_mm_set1_epi16(int16_t(strong)), sign);
  const __m128i weakF = _mm_xor_si128(_mm_set1_epi16(int16_t(weak)), sign);
  const ptrdiff_t st = sRowStep;
  const ptrdiff_t offsets[8] = {-3 * st, -2 * st - 2, -2 * st + 2, -3,
                                3,       2 * st - 2,  2 * st + 2,  3 * st};
  ForGroups(rows, cols, sRowStep, dPtr, dRowStep,
            [&](ptrdiff_t so, int16_t* d, uint32_t) {
              const int16_t* s = sPtr + so;
              const __m128i c = Load8(s);
              __m128i anyStrong = _mm_setzero_si128();
              __m128i anyWeak = _mm_setzero_si128();
              for (ptrdiff_t o : offsets) {
                const __m128i a = AbsDiffU16(c, Load8(s + o));
                anyStrong = _mm_or_si128(anyStrong, GreaterU16(a, strongF));
                anyWeak = _mm_or_si128(anyWeak, GreaterU16(a, weakF));
              }
              // Strong takes priority over weak, and both tests are strict. With weak 400 and
              // strong 566, a largest difference of 500 stores 3, 600 stores 4 and exactly 400
              // stores 0.
              Store8(d, Select(anyStrong, _mm_set1_epi16(4),
                               _mm_and_si128(anyWeak, _mm_set1_epi16(3))));
            });
}

// Removes isolated marks and fills gaps from the counts of the eight neighbours. The source must
// not be the destination, because the next row still reads this row's unmodified marks.
void DenoiseEdgeCleanup16SSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                              uint32_t cols, int32_t sRowStep,
                              int32_t dRowStep) {
  const ptrdiff_t st = sRowStep;
  const __m128i zero = _mm_setzero_si128();
  ForGroups(rows, cols, sRowStep, dPtr, dRowStep,
            [&](ptrdiff_t so, int16_t* d, uint32_t) {
              const int16_t* s = sPtr + so;
              // Each marked neighbour adds -1.
              __m128i n = zero;
              for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                  if ((dy | dx) != 0)
                    n = _mm_add_epi16(
                        n, _mm_cmpgt_epi16(Load8(s + dy * st + dx), zero));
              const __m128i c = Load8(s);
              const __m128i marked = _mm_cmpgt_epi16(c, zero);
              // The count is negative, so n > -2 means at most one marked neighbour and n < -3
              // means at least four. A marked sample with one neighbour is cleared, an unmarked
              // one with four becomes 3, and two or three neighbours change nothing.
              const __m128i few = _mm_cmpgt_epi16(n, _mm_set1_epi16(-2));
              const __m128i many = _mm_cmplt_epi16(n, _mm_set1_epi16(-3));
              const __m128i clear = _mm_and_si128(marked, few);
              const __m128i mark = _mm_andnot_si128(marked, many);
              __m128i out = _mm_andnot_si128(clear, c);
              out = Select(mark, _mm_set1_epi16(3), out);
              Store8(d, out);
            });
}

// Stores the distance, 2 to 4, of the nearest square ring without marks, or 1 when none of the
// three is empty. An edge map holding no negative values is assumed, since a ring counts as empty
// when its maximum is exactly zero. Reads reach four samples outward.
void DenoiseRingClass16SSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                            uint32_t cols, int32_t sRowStep, int32_t dRowStep) {
  const __m128i zero = _mm_setzero_si128();
  ForGroups(rows, cols, sRowStep, dPtr, dRowStep,
            [&](ptrdiff_t so, int16_t* d, uint32_t) {
              const int16_t* s = sPtr + so;
              __m128i out = _mm_set1_epi16(1);
              // The nearest empty ring wins, so the farthest goes first.
              for (int k = 4; k >= 2; --k)
                out = Select(_mm_cmpeq_epi16(RingMax(s, sRowStep, k), zero),
                             _mm_set1_epi16(int16_t(k)), out);
              Store8(d, out);
            });
}

// Zeroes a class when a ring value above k lies within distance k, for k = 1 to 3. A ring value of
// 3 at distance 2 clears it (3 > 2), but at distance 3 it does not. Updating classes in place
// works because each output depends on its own old class and on the separate rings plane.
void DenoiseClearNearFlat16SSE2(const int16_t* rings, int16_t* classes,
                                uint32_t rows, uint32_t cols, int32_t rRowStep,
                                int32_t cRowStep) {
  ForGroups(rows, cols, rRowStep, classes, cRowStep,
            [&](ptrdiff_t so, int16_t* d, uint32_t) {
              const int16_t* s = rings + so;
              __m128i m = Load8(s);
              __m128i clear = _mm_setzero_si128();
              for (int k = 1; k <= 3; ++k) {
                // m carries over from the smaller k, so it covers the whole square out to distance
                // k, centre included, and not just the outer ring.
                m = _mm_max_epi16(m, RingMax(s, rRowStep, k));
                clear = _mm_or_si128(
                    clear, _mm_cmpgt_epi16(m, _mm_set1_epi16(int16_t(k))));
              }
              Store8(d, _mm_andnot_si128(clear, Load8(d)));
            });
}

// Spreads class v by one sample: a zero sample with at least one of its eight neighbours equal to
// v becomes v - 1, and other samples are copied. With v = 4, a zero beside a 4 becomes 3, while a
// zero beside only a 3 stays zero.
void DenoiseGrowClass16SSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                            uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                            int32_t v) {
  const ptrdiff_t st = sRowStep;
  const __m128i vv = _mm_set1_epi16(int16_t(v));
  const __m128i grown = _mm_set1_epi16(int16_t(v - 1));
  ForGroups(rows, cols, sRowStep, dPtr, dRowStep,
            [&](ptrdiff_t so, int16_t* d, uint32_t) {
              const int16_t* s = sPtr + so;
              __m128i near = _mm_setzero_si128();
              for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                  if ((dy | dx) != 0)
                    near = _mm_or_si128(
                        near, _mm_cmpeq_epi16(Load8(s + dy * st + dx), vv));
              const __m128i c = Load8(s);
              const __m128i grow =
                  _mm_and_si128(near, _mm_cmpeq_epi16(c, _mm_setzero_si128()));
              Store8(d, Select(grow, grown, c));
            });
}

// Picks, for each marked sample, the table direction whose eight points differ least from it,
// stored as 1 to 16; unmarked samples get 0. The source border must cover the farthest table
// entry.
void DenoiseDirection16SSE2(const int16_t* sPtr, int32_t sRowStep,
                            const int16_t* classes, int32_t cRowStep,
                            int16_t* dPtr, int32_t dRowStep, uint32_t rows,
                            uint32_t cols) {
  ptrdiff_t offsets[16][8];
  // Row and column pairs become plain sample offsets once per call, since they depend only on the
  // source row step.
  for (int n = 0; n < 16; ++n)
    for (int i = 0; i < 8; ++i)
      offsets[n][i] = ptrdiff_t(kDenoiseDirectionTable[n][i].row) * sRowStep +
                      kDenoiseDirectionTable[n][i].col;
  for (uint32_t y = 0; y < rows; ++y) {
    const int16_t* sRow = sPtr + ptrdiff_t(y) * sRowStep;
    const int16_t* kRow = classes + ptrdiff_t(y) * cRowStep;
    int16_t* d = dPtr + ptrdiff_t(y) * dRowStep;
    for (uint32_t x = 0; x < cols; x += 8) {
      const int16_t* s = sRow + x;
      const __m128i c = Load8(s);
      __m128i best = _mm_setzero_si128();
      __m128i dir = _mm_setzero_si128();
      for (int n = 0; n < 16; ++n) {
        __m128i sum = _mm_setzero_si128();
        for (ptrdiff_t o : offsets[n]) {
          const __m128i v = Load8(s + o);
          // max of the two saturated differences is min(|c - v|, 32767).
          const __m128i a =
              _mm_max_epi16(_mm_subs_epi16(c, v), _mm_subs_epi16(v, c));
          // Dividing by 8 before adding keeps the sum in signed range: 8 * (32767 >> 3) = 32760.
          // The signed compare below relies on that. Differences under 8 count as zero.
          sum = _mm_add_epi16(sum, _mm_srli_epi16(a, 3));
        }
        if (n == 0) {
          best = sum;
          dir = _mm_set1_epi16(1);
          continue;
        }
        // The strict compare lets the earlier direction win a tie, so the order of the table
        // affects the result.
        const __m128i lower = _mm_cmplt_epi16(sum, best);
        best = _mm_min_epi16(best, sum);
        dir = Select(lower, _mm_set1_epi16(int16_t(n + 1)), dir);
      }
      const __m128i marked =
          _mm_cmpgt_epi16(Load8(kRow + x), _mm_setzero_si128());
      Store8(d + x, _mm_and_si128(marked, dir));
    }
  }
}

// Replaces each destination sample with source * (16384 - k) + destination * k in 14-bit fixed
// point, for k from 0 to 16384. k = 0 gives the source and k = 16384 keeps the destination. With k
// = 4096, source 1000 and destination 2000 give 1250.
void BlendToward16SSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                       uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                       int32_t k) {
  // Pairs (source, current) times (16384 - k, k) in one multiply-add.
  const __m128i w = _mm_set1_epi32(int32_t(uint32_t(16384 - k) & 0xFFFF) |
                                   int32_t(uint32_t(k) << 16));
  const __m128i round = _mm_set1_epi32(8192);
  ForGroups(rows, cols, sRowStep, dPtr, dRowStep,
            [&](ptrdiff_t so, int16_t* d, uint32_t) {
              const __m128i s = Load8(sPtr + so);
              const __m128i r = Load8(d);
              __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(s, r), w);
              __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(s, r), w);
              // Adding 8192, half of 16384, before the arithmetic shift rounds to nearest, with
              // halves going upward.
              lo = _mm_srai_epi32(_mm_add_epi32(lo, round), 14);
              hi = _mm_srai_epi32(_mm_add_epi32(hi, round), 14);
              Store8(d, _mm_packs_epi32(lo, hi));
            });
}

}  // namespace fk_denoise_kernels
