// tw-unity: alone: its helpers share names with the portable kernels
// The SSE2 forms of the wavelet noise-reduction kernels: four samples per
// step with the portable forms' operations in their order, the tail of a
// row left to the portable form.
#include <emmintrin.h>

#include <cstddef>

#include "fk/noise/fk_wavelet_kernels.h"
#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_sse2_util.h"

namespace fk_wavelet_kernels {

namespace {

// The portable form's branch becomes a maximum with 0 before cubing: a lane with t = -3 turns into
// 0 and stays 0, where cubing first would give a negative weight.
inline __m128 Biweight4(__m128 d, __m128 k) {
  const __m128 q = _mm_mul_ps(k, d);
  // The zero has to be the second operand. The instruction returns that one when t is NaN, which
  // gives weight 0 just as the portable comparison does.
  const __m128 t = _mm_max_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(q, q)),
                              _mm_setzero_ps());
  return _mm_mul_ps(_mm_mul_ps(t, t), t);
}

inline __m128 Pin01x4(__m128 x) {
  return _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(1.0f));
}

// Sum and weight of a biweight mean, the centre weighing 1.
struct Mean4 {
  __m128 sum;
  // Four separate means run side by side, one per lane. Starting each weight at 1 keeps the
  // divisor in Value at 1 or more, since biweights are not negative.
  __m128 weight = _mm_set1_ps(1.0f);
  explicit Mean4(__m128 c) : sum(c) {}
  void Add(__m128 n, __m128 w) {
    weight = _mm_add_ps(weight, w);
    sum = _mm_add_ps(sum, _mm_mul_ps(w, n));
  }
  __m128 Value() const { return _mm_div_ps(sum, weight); }
};

// Filters groups of four and hands the remaining count % 4 samples to the portable kernel: a count
// of 10 gives two groups and a tail of 2 starting at i = 8.
template <bool kPlane>
void Filter3x3(const float* src, float* dst, uint32_t count, int32_t rowStep,
               float k, float s) {
  // Held until the function returns, so it covers the portable tail call as well as the groups.
  const fk_sse2_denormal_guard guard;
  const __m128 kv = _mm_set1_ps(k);
  const __m128 sv = _mm_set1_ps(s);
  // Holds the divisor 6 itself, not its reciprocal. One sixth is not exact in binary, so
  // multiplying by it could round differently from the portable division.
  const __m128 sixth = _mm_set1_ps(6.0f);
  uint32_t i = 0;
  // Written as a sum because count - 4 would wrap for a count below 4.
  for (; i + 4 <= count; i += 4) {
    const float* p = src + i;
    const float* a = p - rowStep;
    const float* b = p + rowStep;
    const __m128 c = _mm_loadu_ps(p);
    // Each register holds the same neighbour for four successive centres. The loads at a - 1, a
    // and a + 1 overlap, so they cannot all be aligned and the unaligned form is needed.
    __m128 n[8] = {_mm_loadu_ps(a - 1), _mm_loadu_ps(a),
                   _mm_loadu_ps(a + 1), _mm_loadu_ps(p - 1),
                   _mm_loadu_ps(p + 1), _mm_loadu_ps(b - 1),
                   _mm_loadu_ps(b),     _mm_loadu_ps(b + 1)};
    if (kPlane) {
      // The additions nest from left to right as in the portable form. Float addition is not
      // associative, so regrouping them could change the last bits.
      const __m128 u =
          _mm_div_ps(_mm_sub_ps(_mm_add_ps(_mm_add_ps(n[0], n[1]), n[2]),
                                _mm_add_ps(_mm_add_ps(n[5], n[6]), n[7])),
                     sixth);
      const __m128 v =
          _mm_div_ps(_mm_sub_ps(_mm_add_ps(_mm_add_ps(n[0], n[3]), n[5]),
                                _mm_add_ps(_mm_add_ps(n[2], n[4]), n[7])),
                     sixth);
      // Each neighbour is moved by its own row and column distance from the centre. With rows of
      // 14, 12 and 10 from top to bottom, u = (42 - 30) / 6 = 2, and both 14 - 2 and 10 + 2 land
      // on the centre's 12.
      n[0] = _mm_sub_ps(_mm_sub_ps(n[0], u), v);
      n[1] = _mm_sub_ps(n[1], u);
      n[2] = _mm_add_ps(_mm_sub_ps(n[2], u), v);
      n[3] = _mm_sub_ps(n[3], v);
      n[4] = _mm_add_ps(n[4], v);
      n[5] = _mm_sub_ps(_mm_add_ps(n[5], u), v);
      n[6] = _mm_add_ps(n[6], u);
      n[7] = _mm_add_ps(_mm_add_ps(n[7], u), v);
    }
    Mean4 mean(c);
    for (const __m128& x : n) mean.Add(x, Biweight4(_mm_sub_ps(x, c), kv));
    // The next group loads from p - 1, the last sample of this one, so dst must not be the source
    // row or filtered values would feed back in.
    _mm_storeu_ps(dst + i,
                  _mm_add_ps(c, _mm_mul_ps(sv, _mm_sub_ps(mean.Value(), c))));
  }
  // Moving both pointers by i is enough: the tail finds its left neighbour at src[i - 1] and its
  // upper and lower rows through the same rowStep.
  if (i < count) {
    if (kPlane)
      WaveletLumaFilter32(src + i, dst + i, count - i, rowStep, k, s);
    else
      WaveletPlainFilter32(src + i, dst + i, count - i, rowStep, k, s);
  }
}

// Takes lanes 0 and 2 of both loads, so x0 to x7 give x0 x2 x4 x6. Eight floats are read, so four
// whole pairs must remain.
inline __m128 Evens(const float* x) {
  return _mm_shuffle_ps(_mm_loadu_ps(x), _mm_loadu_ps(x + 4),
                        _MM_SHUFFLE(2, 0, 2, 0));
}

// Takes lanes 1 and 3 instead, giving x1 x3 x5 x7 from the same eight floats.
inline __m128 Odds(const float* x) {
  return _mm_shuffle_ps(_mm_loadu_ps(x), _mm_loadu_ps(x + 4),
                        _MM_SHUFFLE(3, 1, 3, 1));
}

// Lifting of one row in three passes: the evens into `a`, the predicted
// odds into `b`, then the updated evens and the odds written back as the
// two halves. The arithmetic is the portable form's, step for step.
void LiftRow(float* x, float* a, float* b, uint32_t h) {
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 quarter = _mm_set1_ps(0.25f);
  uint32_t k = 0;
  // The bound k + 4 <= h also keeps the eight-float read inside the row, as 2k + 8 is then at most
  // 2h.
  for (; k + 4 <= h; k += 4) _mm_storeu_ps(a + k, Evens(x + 2 * k));
  for (; k < h; ++k) a[k] = x[2 * k];
  // Has to be in place before the predict pass, which loads from a + k + 1 and so reaches slot h
  // for the last odd.
  a[h] = a[h - 1];
  // The odds can come straight from x, because nothing has been written to it yet.
  for (k = 0; k + 4 <= h; k += 4)
    _mm_storeu_ps(b + k,
                  _mm_sub_ps(Odds(x + 2 * k),
                             _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(a + k),
                                                   _mm_loadu_ps(a + k + 1)),
                                        half)));
  for (; k < h; ++k) b[k] = x[2 * k + 1] - (a[k] + a[k + 1]) * 0.5f;
  // The update pass loads from b + k - 1, so its first lane at k = 0 is this slot. It copies the
  // predicted b[0], not the raw odd.
  b[-1] = b[0];
  // Both halves of x can be overwritten now, since every sample lives on in a or b. The updated
  // evens go directly to x, and a keeps the old ones.
  for (k = 0; k + 4 <= h; k += 4) {
    const __m128 o = _mm_loadu_ps(b + k);
    _mm_storeu_ps(x + k,
                  _mm_add_ps(_mm_loadu_ps(a + k),
                             _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(b + k - 1), o),
                                        quarter)));
    _mm_storeu_ps(x + h + k, o);
  }
  for (; k < h; ++k) {
    // When h is below 4 this loop starts at k = 0, where an unsigned k - 1 would wrap instead of
    // reaching b[-1].
    x[k] = a[k] + (b[ptrdiff_t(k) - 1] + b[k]) * 0.25f;
    x[h + k] = b[k];
  }
}

// The inverse in three passes: the high half copied out, the evens
// restored, then the odds restored and both interleaved back.
void UnliftRow(float* x, float* a, float* b, uint32_t h, bool clamp) {
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 quarter = _mm_set1_ps(0.25f);
  uint32_t k = 0;
  // Only the high half needs copying: the low half stays readable in x until the last pass,
  // because the pass between writes to a alone.
  for (; k + 4 <= h; k += 4) _mm_storeu_ps(b + k, _mm_loadu_ps(x + h + k));
  for (; k < h; ++k) b[k] = x[h + k];
  b[-1] = b[0];
  for (k = 0; k + 4 <= h; k += 4)
    _mm_storeu_ps(a + k,
                  _mm_sub_ps(_mm_loadu_ps(x + k),
                             _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(b + k - 1),
                                                   _mm_loadu_ps(b + k)),
                                        quarter)));
  for (; k < h; ++k) a[k] = x[k] - (b[ptrdiff_t(k) - 1] + b[k]) * 0.25f;
  // Repeats the last restored even, matching the value LiftRow used to predict the last odd.
  a[h] = a[h - 1];
  // All inputs now come from a and b, so the interleaved pairs may overwrite both halves of x from
  // the front.
  for (k = 0; k + 4 <= h; k += 4) {
    __m128 e = _mm_loadu_ps(a + k);
    __m128 o =
        _mm_add_ps(_mm_loadu_ps(b + k),
                   _mm_mul_ps(_mm_add_ps(e, _mm_loadu_ps(a + k + 1)), half));
    // Pinned only after o has been formed from the unpinned evens. The buffer a also stays
    // unpinned, since the next group and the tail read from it.
    if (clamp) {
      e = Pin01x4(e);
      o = Pin01x4(o);
    }
    // The low unpack gives e0 o0 e1 o1 and the high one e2 o2 e3 o3, which puts each pair back at
    // places 2k and 2k + 1.
    _mm_storeu_ps(x + 2 * k, _mm_unpacklo_ps(e, o));
    _mm_storeu_ps(x + 2 * k + 4, _mm_unpackhi_ps(e, o));
  }
  // Finishes the last h % 4 pairs: a row of 14 has h = 7, so one group of four pairs and then
  // three single ones.
  for (; k < h; ++k) {
    float e = a[k];
    float o = b[k] + (a[k] + a[k + 1]) * 0.5f;
    if (clamp) {
      e = e < 0.0f ? 0.0f : (e > 1.0f ? 1.0f : e);
      o = o < 0.0f ? 0.0f : (o > 1.0f ? 1.0f : o);
    }
    x[2 * k] = e;
    x[2 * k + 1] = o;
  }
}

// Four neighbouring columns at once: the line buffers hold one group of
// four lanes per position.
void LiftColumns4(float* x, float* a, float* b, uint32_t h, ptrdiff_t step) {
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 quarter = _mm_set1_ps(0.25f);
  // Position k takes floats 4k to 4k + 3. With the slot before and the slot after the line, the
  // buffers span -4 to 4h + 3, which is (h + 2) * 4 floats.
  for (uint32_t k = 0; k < h; ++k) {
    _mm_storeu_ps(a + 4 * k, _mm_loadu_ps(x + ptrdiff_t(2 * k) * step));
    _mm_storeu_ps(b + 4 * k, _mm_loadu_ps(x + ptrdiff_t(2 * k + 1) * step));
  }
  _mm_storeu_ps(a + 4 * h, _mm_loadu_ps(a + 4 * (h - 1)));
  for (uint32_t k = 0; k < h; ++k)
    _mm_storeu_ps(b + 4 * k,
                  _mm_sub_ps(_mm_loadu_ps(b + 4 * k),
                             _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(a + 4 * k),
                                                   _mm_loadu_ps(a + 4 * k + 4)),
                                        half)));
  // One slot before the line means four floats here, one for each column.
  _mm_storeu_ps(b - 4, _mm_loadu_ps(b));
  for (uint32_t k = 0; k < h; ++k)
    _mm_storeu_ps(a + 4 * k,
                  _mm_add_ps(_mm_loadu_ps(a + 4 * k),
                             _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(b + 4 * k - 4),
                                                   _mm_loadu_ps(b + 4 * k)),
                                        quarter)));
  // The rows are written only after all have been read and lifted, because low-band row 1 lands on
  // what was the first odd row.
  for (uint32_t k = 0; k < h; ++k) {
    _mm_storeu_ps(x + ptrdiff_t(k) * step, _mm_loadu_ps(a + 4 * k));
    _mm_storeu_ps(x + ptrdiff_t(h + k) * step, _mm_loadu_ps(b + 4 * k));
  }
}

// Undoes LiftColumns4 in reverse order: the update comes off the evens, the last even is repeated,
// then the prediction is added back to the odds. Swapping the two steps would add a prediction
// made from the wrong evens.
void UnliftColumns4(float* x, float* a, float* b, uint32_t h, ptrdiff_t step,
                    bool clamp) {
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 quarter = _mm_set1_ps(0.25f);
  for (uint32_t k = 0; k < h; ++k) {
    _mm_storeu_ps(a + 4 * k, _mm_loadu_ps(x + ptrdiff_t(k) * step));
    _mm_storeu_ps(b + 4 * k, _mm_loadu_ps(x + ptrdiff_t(h + k) * step));
  }
  _mm_storeu_ps(b - 4, _mm_loadu_ps(b));
  for (uint32_t k = 0; k < h; ++k)
    _mm_storeu_ps(a + 4 * k,
                  _mm_sub_ps(_mm_loadu_ps(a + 4 * k),
                             _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(b + 4 * k - 4),
                                                   _mm_loadu_ps(b + 4 * k)),
                                        quarter)));
  _mm_storeu_ps(a + 4 * h, _mm_loadu_ps(a + 4 * (h - 1)));
  for (uint32_t k = 0; k < h; ++k)
    _mm_storeu_ps(b + 4 * k,
                  _mm_add_ps(_mm_loadu_ps(b + 4 * k),
                             _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(a + 4 * k),
                                                   _mm_loadu_ps(a + 4 * k + 4)),
                                        half)));
  // Clamping waits until every odd is rebuilt, since pinning an even sooner would change the odds
  // on both sides of it.
  for (uint32_t k = 0; k < h; ++k) {
    __m128 e = _mm_loadu_ps(a + 4 * k);
    __m128 o = _mm_loadu_ps(b + 4 * k);
    if (clamp) {
      e = Pin01x4(e);
      o = Pin01x4(o);
    }
    _mm_storeu_ps(x + ptrdiff_t(2 * k) * step, e);
    _mm_storeu_ps(x + ptrdiff_t(2 * k + 1) * step, o);
  }
}

}  // namespace

void WaveletLumaFilter32SSE2(const float* src, float* dst, uint32_t count,
                             int32_t rowStep, float k, float s) {
  Filter3x3<true>(src, dst, count, rowStep, k, s);
}

void WaveletPlainFilter32SSE2(const float* src, float* dst, uint32_t count,
                              int32_t rowStep, float k, float s) {
  Filter3x3<false>(src, dst, count, rowStep, k, s);
}

void WaveletChromaFilter32SSE2(const float* lum, const float* red,
                               const float* blue, float* outRed, float* outBlue,
                               uint32_t count, int32_t rowStep, float kL,
                               float kR, float kB) {
  const fk_sse2_denormal_guard guard;
  const ptrdiff_t rs = rowStep;
  // The same offsets index all three planes, so luminance, red and blue must share one row step.
  const ptrdiff_t offsets[8] = {-rs - 1, -rs,    -rs + 1, -1,
                                1,       rs - 1, rs,      rs + 1};
  const __m128 kLv = _mm_set1_ps(kL);
  const __m128 kRv = _mm_set1_ps(kR);
  const __m128 kBv = _mm_set1_ps(kB);
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128 l0 = _mm_loadu_ps(lum + i);
    const __m128 r0 = _mm_loadu_ps(red + i);
    const __m128 b0 = _mm_loadu_ps(blue + i);
    Mean4 r(r0), b(b0);
    for (ptrdiff_t o : offsets) {
      // There is no early skip as in the portable form, because one lane may be rejected while
      // others count. For finite samples a lane with wL = 0 simply adds 0 to its sums and weights.
      const __m128 wL =
          Biweight4(_mm_sub_ps(_mm_loadu_ps(lum + i + o), l0), kLv);
      const __m128 rn = _mm_loadu_ps(red + i + o);
      const __m128 bn = _mm_loadu_ps(blue + i + o);
      r.Add(rn, _mm_mul_ps(wL, Biweight4(_mm_sub_ps(rn, r0), kRv)));
      b.Add(bn, _mm_mul_ps(wL, Biweight4(_mm_sub_ps(bn, b0), kBv)));
    }
    _mm_storeu_ps(outRed + i, r.Value());
    _mm_storeu_ps(outBlue + i, b.Value());
  }
  if (i < count)
    WaveletChromaFilter32(lum + i, red + i, blue + i, outRed + i, outBlue + i,
                          count - i, rowStep, kL, kR, kB);
}

void WaveletLiftRows32SSE2(float* data, float* a, float* b, uint32_t lines,
                           uint32_t n, int32_t step) {
  if (n < 2) return;
  // Set once for all rows, after the early return, so a call with nothing to do leaves the
  // floating-point mode alone.
  const fk_sse2_denormal_guard guard;
  for (uint32_t r = 0; r < lines; ++r)
    LiftRow(data + ptrdiff_t(r) * step, a, b, n / 2);
}

void WaveletUnliftRows32SSE2(float* data, float* a, float* b, uint32_t lines,
                             uint32_t n, int32_t step, bool clamp) {
  if (n < 2) return;
  const fk_sse2_denormal_guard guard;
  for (uint32_t r = 0; r < lines; ++r)
    UnliftRow(data + ptrdiff_t(r) * step, a, b, n / 2, clamp);
}

void WaveletLiftColumns32SSE2(float* data, float* a, float* b, uint32_t lines,
                              uint32_t n, int32_t step) {
  if (n < 2) return;
  const fk_sse2_denormal_guard guard;
  uint32_t c = 0;
  for (; c + 4 <= lines; c += 4) LiftColumns4(data + c, a, b, n / 2, step);
  // The leftover columns reuse the same buffers with one float per position. Nothing carries over,
  // as each line refills them: 10 columns make two groups of four, then two single columns.
  if (c < lines) WaveletLiftColumns32(data + c, a, b, lines - c, n, step);
}

void WaveletUnliftColumns32SSE2(float* data, float* a, float* b, uint32_t lines,
                                uint32_t n, int32_t step, bool clamp) {
  if (n < 2) return;
  const fk_sse2_denormal_guard guard;
  uint32_t c = 0;
  for (; c + 4 <= lines; c += 4)
    UnliftColumns4(data + c, a, b, n / 2, step, clamp);
  // The clamp flag goes along, so the last one to three columns are pinned like the grouped ones.
  if (c < lines)
    WaveletUnliftColumns32(data + c, a, b, lines - c, n, step, clamp);
}

void Smooth3Horizontal32SSE2(const float* src, float* dst, uint32_t count,
                             float c) {
  const fk_sse2_denormal_guard guard;
  const __m128 cv = _mm_set1_ps(c);
  // The same scalar expression as in the portable form, so the groups and the tail share one
  // centre weight.
  const __m128 centre = _mm_set1_ps(1.0f - 2.0f * c);
  uint32_t i = 0;
  // The last group reads at most up to src[count], the one sample on the right that the portable
  // form reads too.
  for (; i + 4 <= count; i += 4)
    _mm_storeu_ps(
        dst + i,
        _mm_add_ps(_mm_mul_ps(cv, _mm_add_ps(_mm_loadu_ps(src + i - 1),
                                             _mm_loadu_ps(src + i + 1))),
                   _mm_mul_ps(centre, _mm_loadu_ps(src + i))));
  // The tail still reads src[i - 1], which the groups have passed, so dst must not overlap src.
  if (i < count) Smooth3Horizontal32(src + i, dst + i, count - i, c);
}

void Smooth3Vertical32SSE2(const float* src, float* dst, uint32_t count,
                           int32_t rowStep, float c) {
  const fk_sse2_denormal_guard guard;
  const __m128 cv = _mm_set1_ps(c);
  const __m128 centre = _mm_set1_ps(1.0f - 2.0f * c);
  uint32_t i = 0;
  // In src + i - rowStep the pointer is formed first, so the subtraction moves a pointer and
  // cannot wrap as i - rowStep could in unsigned arithmetic.
  for (; i + 4 <= count; i += 4)
    _mm_storeu_ps(
        dst + i,
        _mm_add_ps(_mm_mul_ps(cv, _mm_add_ps(_mm_loadu_ps(src + i - rowStep),
                                             _mm_loadu_ps(src + i + rowStep))),
                   _mm_mul_ps(centre, _mm_loadu_ps(src + i))));
  if (i < count) Smooth3Vertical32(src + i, dst + i, count - i, rowStep, c);
}

}  // namespace fk_wavelet_kernels

// Has to run after AddWaveletKernels on a suite that receives both, or the portable forms would
// replace these. The signatures match, so callers of the table need no change.
void AddWaveletKernelsSSE2(fk_kernel_suite& suite) {
  using namespace fk_wavelet_kernels;
  suite.WaveletLumaFilter32 = WaveletLumaFilter32SSE2;
  suite.WaveletChromaFilter32 = WaveletChromaFilter32SSE2;
  suite.WaveletPlainFilter32 = WaveletPlainFilter32SSE2;
  suite.WaveletLiftRows32 = WaveletLiftRows32SSE2;
  suite.WaveletLiftColumns32 = WaveletLiftColumns32SSE2;
  suite.WaveletUnliftColumns32 = WaveletUnliftColumns32SSE2;
  suite.WaveletUnliftRows32 = WaveletUnliftRows32SSE2;
  suite.Smooth3Horizontal32 = Smooth3Horizontal32SSE2;
  suite.Smooth3Vertical32 = Smooth3Vertical32SSE2;
}
