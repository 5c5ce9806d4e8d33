// SSE2 forms of the gray mixer and the vibrance kernels. Each lane runs
// the portable steps in single precision; a row's last partial group goes
// through a small copy, so nothing outside the row is read or written.
#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fk/color/fk_color_adjust_kernels.h"
#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_sse2_util.h"

namespace {

// Mask lanes must be all ones or all zeros, as the compare instructions make them. Both sides are
// computed for each lane beforehand.
inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// min(1, max(0, x)).
inline __m128 Pin01(__m128 x) {
  // _mm_max_ps returns its second operand when one is NaN, so with x first a NaN becomes 0, as in
  // the portable form.
  return _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(1.0f));
}

// Runs `group` over a row of `cols` samples in groups of four. `p` holds
// the row's float streams; those from `firstOut` on are written, the
// others only read. The last partial group works on a zero-padded copy.
template <size_t K, class F>
void ForEachGroup(float* const (&p)[K], size_t firstOut, uint32_t cols,
                  F group) {
  uint32_t c = 0;
  for (; c + 4 <= cols; c += 4) {
    float* q[K];
    for (size_t k = 0; k < K; ++k) q[k] = p[k] + c;
    group(q);
  }
  if (c == cols) return;
  alignas(16) float tmp[K][4] = {};
  float* q[K];
  for (size_t k = 0; k < K; ++k) {
    // Output streams are copied in too, since the vibrance kernels read the planes that they
    // update.
    std::copy(p[k] + c, p[k] + cols, tmp[k]);
    q[k] = tmp[k];
  }
  group(q);
  // Only the cols - c real samples go back; with cols = 10 that is two, and the two padded lanes
  // are dropped.
  for (size_t k = firstOut; k < K; ++k)
    std::copy(tmp[k], tmp[k] + (cols - c), p[k] + c);
}

inline __m128 GrayEncode4(__m128 v) {
  const __m128 small =
      _mm_cmplt_ps(_mm_mul_ps(_mm_set1_ps(9.0f), v), _mm_set1_ps(1.0f));
  const __m128 a = _mm_div_ps(
      _mm_mul_ps(_mm_set1_ps(3.0f), v),
      _mm_add_ps(_mm_mul_ps(_mm_set1_ps(6.75f), v), _mm_set1_ps(0.25f)));
  const __m128 b =
      _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.75f), v), _mm_set1_ps(0.25f));
  return Select(small, a, b);
}

inline __m128 GrayDecode4(__m128 y) {
  const __m128 small =
      _mm_cmplt_ps(_mm_mul_ps(_mm_set1_ps(3.0f), y), _mm_set1_ps(1.0f));
  // A lane with y at 4/9 divides by zero here, but it is above 1/3 and takes b, so the result is
  // not used.
  const __m128 a = _mm_div_ps(
      y, _mm_sub_ps(_mm_set1_ps(12.0f), _mm_mul_ps(_mm_set1_ps(27.0f), y)));
  const __m128 b =
      _mm_mul_ps(_mm_sub_ps(y, _mm_set1_ps(0.25f)), _mm_set1_ps(1.3333334f));
  return Select(small, a, b);
}

// The hexcone hue of each lane (meaningless where hi = lo), chosen as
// base + f or base - f with f = (mid - lo) / (hi - lo): blue largest
// first, then green and red override their lanes.
inline __m128 Hexcone4(__m128 R, __m128 G, __m128 B, __m128 lo, __m128 hi) {
  const __m128 gGEb = _mm_cmpge_ps(G, B);
  const __m128 rGEb = _mm_cmpge_ps(R, B);
  const __m128 gGEr = _mm_cmpge_ps(G, R);
  // Red counts as largest on a tie and its lanes are set last, which gives ties the same order as
  // the tests in the portable Hexcone.
  const __m128 rMax = _mm_and_ps(_mm_cmpge_ps(R, G), rGEb);
  // Blue largest: G >= R gives 4 - f (mid G), else 4 + f (mid R).
  __m128 base = _mm_set1_ps(4.0f);
  __m128 neg = gGEr;
  __m128 mid = Select(gGEr, G, R);
  // Green largest: R >= B gives 2 - f (mid R), else 2 + f (mid B).
  base = Select(gGEb, _mm_set1_ps(2.0f), base);
  neg = Select(gGEb, rGEb, neg);
  mid = Select(gGEb, Select(rGEb, R, B), mid);
  // Red largest: G >= B gives 0 + f (mid G), else 6 - f (mid B).
  base = Select(rMax, Select(gGEb, _mm_setzero_ps(), _mm_set1_ps(6.0f)), base);
  neg = Select(rMax, _mm_cmplt_ps(G, B), neg);
  mid = Select(rMax, Select(gGEb, G, B), mid);
  // Gray lanes compute 0 / 0 and become NaN, so the caller has to keep them from reaching a table
  // index and replace their result.
  const __m128 f = _mm_div_ps(_mm_sub_ps(mid, lo), _mm_sub_ps(hi, lo));
  return Select(neg, _mm_sub_ps(base, f), _mm_add_ps(base, f));
}

void GrayMixHue32SSE2(const float* r, const float* g, const float* b,
                      float* dst, uint32_t rows, uint32_t cols,
                      int32_t sRowStep, int32_t dRowStep, const float* table,
                      uint32_t n) {
  if (rows == 0 || cols == 0) return;
  fk_sse2_denormal_guard guard;
  const __m128 scale = _mm_set1_ps(float(n) * 0.16666667f);
  const __m128 limit = _mm_set1_ps(float(n));
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.0f);
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t so = ptrdiff_t(row) * sRowStep;
    // The sources are only read; the group takes them as float*.
    float* const p[4] = {const_cast<float*>(r + so), const_cast<float*>(g + so),
                         const_cast<float*>(b + so),
                         dst + ptrdiff_t(row) * dRowStep};
    ForEachGroup(p, 3, cols, [&](float* const(&q)[4]) {
      const __m128 R = _mm_loadu_ps(q[0]);
      const __m128 G = _mm_loadu_ps(q[1]);
      const __m128 B = _mm_loadu_ps(q[2]);
      const __m128 lo = _mm_min_ps(R, _mm_min_ps(G, B));
      const __m128 hi = _mm_max_ps(R, _mm_max_ps(G, B));
      __m128 x = _mm_mul_ps(Hexcone4(R, G, B, lo, hi), scale);
      // x comes first in the max so that the NaN of a gray lane turns into 0; after the min, each
      // lane's index lies in 0..n.
      x = _mm_min_ps(_mm_max_ps(x, zero), limit);
      // Truncation equals rounding down because x is not negative, so t is the fraction between
      // two entries.
      const __m128i i = _mm_cvttps_epi32(x);
      const __m128 t = _mm_sub_ps(x, _mm_cvtepi32_ps(i));
      // SSE2 has no gather load, so the indices go through memory and the entries are fetched one
      // by one. At x = n the upper one is entry n + 1, which must be readable.
      alignas(16) int32_t idx[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(idx), i);
      const __m128 t0 = _mm_setr_ps(table[idx[0]], table[idx[1]], table[idx[2]],
                                    table[idx[3]]);
      const __m128 t1 = _mm_setr_ps(table[idx[0] + 1], table[idx[1] + 1],
                                    table[idx[2] + 1], table[idx[3] + 1]);
      const __m128 w = _mm_add_ps(t0, _mm_mul_ps(_mm_sub_ps(t1, t0), t));
      // Both results are computed for each lane: up moves from the smallest toward the largest
      // channel, m goes below the smallest in the encoded scale. The sign of w then picks one,
      // with w = 0 giving lo.
      const __m128 up = _mm_add_ps(lo, _mm_mul_ps(_mm_sub_ps(hi, lo), w));
      const __m128 el = GrayEncode4(lo);
      __m128 m = _mm_add_ps(el, _mm_mul_ps(w, _mm_sub_ps(GrayEncode4(hi), el)));
      m = _mm_min_ps(_mm_max_ps(m, zero), one);
      __m128 v = Select(_mm_cmpge_ps(w, zero), up, GrayDecode4(m));
      // NaN and values not below 1 give 1.
      v = Select(_mm_cmplt_ps(v, one), v, one);
      v = _mm_max_ps(v, zero);
      // Gray lanes take lo as it is, which discards what table entry 0 gave them and skips the
      // 0..1 limit.
      _mm_storeu_ps(q[3], Select(_mm_cmpeq_ps(hi, lo), lo, v));
    });
  }
}

void VibranceBoost32SSE2(float* mn, float* mx, const float* hue, uint32_t rows,
                         uint32_t cols, int32_t rowStep, float vIn) {
  if (rows == 0 || cols == 0) return;
  fk_sse2_denormal_guard guard;
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 two = _mm_set1_ps(2.0f);
  const __m128 six = _mm_set1_ps(6.0f);
  const __m128 v = _mm_set1_ps(vIn);
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t o = ptrdiff_t(row) * rowStep;
    // The hue is only read.
    float* const p[3] = {const_cast<float*>(hue + o), mn + o, mx + o};
    // Stream 0 is the hue; starting the writes at 1 leaves it unchanged while both range planes
    // are updated.
    ForEachGroup(p, 1, cols, [&](float* const(&q)[3]) {
      const __m128 lo = _mm_loadu_ps(q[1]);
      const __m128 hi = _mm_loadu_ps(q[2]);
      __m128 hh = _mm_add_ps(_mm_loadu_ps(q[0]), one);
      hh = _mm_sub_ps(hh, _mm_and_ps(_mm_cmpge_ps(hh, six), six));
      const __m128 skin = _mm_min_ps(
          Pin01(hh), Pin01(_mm_sub_ps(
                         one, _mm_mul_ps(_mm_set1_ps(4.0f),
                                         _mm_sub_ps(hh, _mm_set1_ps(1.5f))))));
      // Lanes with hi = lo = 0 become NaN here and carry it through the arithmetic; the selects at
      // the stores put the old values back.
      const __m128 sat = _mm_div_ps(_mm_sub_ps(hi, lo), hi);
      const __m128 u = _mm_mul_ps(skin, _mm_sub_ps(one, _mm_mul_ps(sat, sat)));
      const __m128 vv =
          _mm_mul_ps(v, _mm_sub_ps(_mm_add_ps(_mm_mul_ps(u, v), one), u));
      const __m128 w = _mm_mul_ps(
          _mm_mul_ps(vv, _mm_sub_ps(_mm_set1_ps(0.8333333f),
                                    _mm_mul_ps(_mm_set1_ps(0.4047619f), u))),
          _mm_sub_ps(one, lo));
      __m128 a = _mm_min_ps(_mm_mul_ps(_mm_set1_ps(16.0f), hi), one);
      a = _mm_mul_ps(a, _mm_sub_ps(two, a));
      const __m128 q1 = _mm_mul_ps(sat, _mm_sub_ps(one, sat));
      // k ends as the factor on hi: 1 plus a term that vanishes at saturation 0 or 1 and at hi =
      // 1, so a full channel is not pushed past 1.
      __m128 k = _mm_mul_ps(_mm_mul_ps(a, q1), _mm_sub_ps(two, q1));
      k = _mm_mul_ps(_mm_mul_ps(k, vv), _mm_sub_ps(one, hi));
      k = _mm_add_ps(_mm_mul_ps(k, _mm_set1_ps(0.25f)), one);
      const __m128 h2 = _mm_mul_ps(hi, k);
      const __m128 den =
          _mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(one, sat), a), w));
      // The new saturation is sat / den, taken relative to the raised h2 and not to the old hi.
      // With v = 0.5, hue 3 and a range of 0.25..0.5, den is 0.84375 and the ends become about
      // 0.209 and 0.514.
      const __m128 l2 = _mm_sub_ps(h2, _mm_div_ps(_mm_mul_ps(h2, sat), den));
      const __m128 same = _mm_cmpeq_ps(hi, lo);
      _mm_storeu_ps(q[1], Select(same, lo, l2));
      _mm_storeu_ps(q[2], Select(same, hi, h2));
    });
  }
}

void VibranceReduce32SSE2(float* mn, float* mx, uint32_t rows, uint32_t cols,
                          int32_t rowStep, float v) {
  if (rows == 0 || cols == 0) return;
  fk_sse2_denormal_guard guard;
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 two = _mm_set1_ps(2.0f);
  // For v at or below 0, e is the strength of the cut: v = -1 gives e = 1, oneMinusE = 0 and tail
  // = 0.75.
  const __m128 e = _mm_set1_ps(-v);
  const __m128 oneMinusE = _mm_set1_ps(1.0f - -v);
  const __m128 tail = _mm_set1_ps(1.0f - 0.25f * -v);
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t o = ptrdiff_t(row) * rowStep;
    float* const p[2] = {mn + o, mx + o};
    // Both streams are read and written, so the copy back starts at 0.
    ForEachGroup(p, 0, cols, [&](float* const(&q)[2]) {
      const __m128 lo = _mm_loadu_ps(q[0]);
      const __m128 hi = _mm_loadu_ps(q[1]);
      __m128 a = _mm_min_ps(_mm_mul_ps(_mm_set1_ps(16.0f), hi), one);
      a = _mm_mul_ps(a, _mm_sub_ps(two, a));
      const __m128 sat = _mm_div_ps(_mm_sub_ps(hi, lo), hi);
      const __m128 q1 = _mm_mul_ps(sat, _mm_sub_ps(one, sat));
      __m128 k =
          _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(e, a), q1), _mm_sub_ps(two, q1));
      k = _mm_mul_ps(k, _mm_sub_ps(one, hi));
      const __m128 h2 = _mm_mul_ps(hi, _mm_sub_ps(one, k));
      // x becomes the share of saturation kept before tail is applied: with e = 1 and a = 1,
      // saturation 0.5 gives 0.375 and saturation 1 gives 1, so strong colours lose less.
      __m128 x = _mm_mul_ps(_mm_mul_ps(sat, a), _mm_add_ps(sat, one));
      x = _mm_mul_ps(_mm_mul_ps(x, _mm_set1_ps(0.5f)), e);
      x = _mm_add_ps(oneMinusE, x);
      const __m128 l2 =
          _mm_sub_ps(h2, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(h2, sat), x), tail));
      const __m128 same = _mm_cmpeq_ps(hi, lo);
      _mm_storeu_ps(q[0], Select(same, lo, l2));
      _mm_storeu_ps(q[1], Select(same, hi, h2));
    });
  }
}

}  // namespace

// Replaces three entries and leaves the rest alone, so it has to run after AddColorAdjustKernels,
// which would otherwise put the portable forms back.
void AddColorAdjustKernelsSSE2(fk_kernel_suite& suite) {
  suite.GrayMixHue32 = GrayMixHue32SSE2;
  suite.VibranceBoost32 = VibranceBoost32SSE2;
  suite.VibranceReduce32 = VibranceReduce32SSE2;
}
