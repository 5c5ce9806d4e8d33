// SSE2 forms of the mask kernels. Each row runs its unaligned head and
// its tail through the portable steps and the aligned middle four samples
// at a time, with the same operations in the same order, so the forms
// agree to the last bit where no denormal is flushed.
#include <emmintrin.h>

#include <cstddef>

#include "fk/local/kernels/fk_combine_kernels.h"
#include "fk/local/kernels/fk_mask_kernels.h"
#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_sse2_util.h"

namespace fk_mask_kernels {

namespace {

// Samples before the row's first 16-byte boundary, at most `cols`.
uint32_t HeadSamples(const float* row, uint32_t cols) {
  // With a LeadSamples of 1 this gives 3, and with 0 it gives 4 & 3 = 0, so an aligned row has no
  // head. The cap matters for a row so narrow that it ends before the boundary: the head is then
  // the whole row and nothing is left for the aligned loads.
  const uint32_t head = (4 - LeadSamples(row)) & 3;
  return head < cols ? head : cols;
}

// Picks bit by bit, so a mask lane has to be all ones or all zeros, as the compare intrinsics give
// it.
__m128 Select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// The order of min's operands matters: swapped, a NaN would pass on to max, which would turn it
// into -1 instead of 1.
__m128 Clamp1(__m128 x) {
  // min returns its second operand for NaN, so NaN becomes 1.
  return _mm_max_ps(_mm_min_ps(x, _mm_set1_ps(1.0f)), _mm_set1_ps(-1.0f));
}

// The grouping of the products repeats DabCoverage, because regrouped float products round
// differently and the middle of a row would part from its head and tail. With w = 0 and d = 0.5,
// dp and u are 0.5, g is 0.25 and g3 is 0.015625, which gives 0.25 * (0.265625 * 0.5), about
// 0.033. At d = 0 the result is w + (1 - w) = 1.
__m128 Coverage4(__m128 d, __m128 w) {
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 f =
      _mm_add_ps(_mm_sub_ps(one, w), _mm_mul_ps(w, _mm_mul_ps(d, d)));
  const __m128 f2 = _mm_mul_ps(f, f);
  const __m128 dp = _mm_mul_ps(d, _mm_mul_ps(f2, f2));
  const __m128 u = _mm_sub_ps(one, dp);
  const __m128 g = _mm_mul_ps(u, u);
  const __m128 g3 = _mm_mul_ps(_mm_mul_ps(g, g), g);
  const __m128 inner =
      _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(one, w),
                            _mm_add_ps(g3, _mm_mul_ps(_mm_set1_ps(0.5f), dp))),
                 u);
  return _mm_mul_ps(g, _mm_add_ps(w, inner));
}

// Lanes where the colour weight applies (Z < 1) and the weight.
__m128 AutoMaskWeight4(const float* reference, const float* s0, const float* s1,
                       const float* s2, __m128& ok) {
  // The source planes have an alignment of their own, unrelated to that of the painted row, hence
  // the unaligned loads here and below.
  __m128 t = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(s0), _mm_set1_ps(reference[0])),
                        _mm_set1_ps(reference[1]));
  __m128 z = _mm_mul_ps(t, t);
  if (s1) {
    t = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(s1), _mm_set1_ps(reference[2])),
                   _mm_set1_ps(reference[3]));
    z = _mm_add_ps(z, _mm_mul_ps(t, t));
  }
  if (s2) {
    t = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(s2), _mm_set1_ps(reference[4])),
                   _mm_set1_ps(reference[5]));
    z = _mm_add_ps(z, _mm_mul_ps(t, t));
  }
  // Terms are never negative, so the sum's last value decides.
  ok = _mm_cmplt_ps(z, _mm_set1_ps(1.0f));
  // Lanes with Z of 1 or more get a number here too, but it means nothing and the caller has to
  // drop it by `ok`. A NaN in Z fails the compare, as it does in AutoMaskWeight. For Z = 0.5, g is
  // 0.75, g2 is 0.5625 and the weight about 0.178.
  const __m128 g = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(z, z));
  const __m128 g2 = _mm_mul_ps(g, g);
  return _mm_mul_ps(_mm_mul_ps(g2, g2), g2);
}

// The entry points fill this by position, so the order of the fields has to stay in step with
// their brace lists. The plain dabs pass null for `reference` and the sources, which are read only
// where kAuto is set; src1 and src2 may be null there too.
struct DabArgs {
  float value, flow;
  float* dst;
  int32_t dstRowStep;
  const float* reference;
  const float *src0, *src1, *src2;
  int32_t srcRowStep;
  float radiusRows, radiusCols, centerWeight, rowOffset, colOffset;
  uint32_t rows, cols;
};

// Paints row by row: sample() takes single samples up to the boundary, then four lanes at a time,
// then sample() again for what is left. Each path reports when the row has passed the dab, which
// ends the row. kRaise leaves samples at or above the value alone, and kAuto multiplies in the
// colour weight.
template <bool kRaise, bool kAuto>
void PaintDabSSE2T(const DabArgs& p) {
  // Written as negated compares so that a NaN radius is turned away along with zero and negative
  // ones, before the divisions below.
  if (!(p.radiusRows > 0.0f) || !(p.radiusCols > 0.0f) || p.cols == 0) return;
  // Lives until the function returns, so the single samples of head and tail run under it as well
  // as the four-lane steps.
  fk_sse2_denormal_guard guard;
  // Both paths scale by these reciprocals. Dividing by the radius in one of them could round
  // differently and show at the boundary between them.
  const float invR = 1.0f / p.radiusRows;
  const float invC = 1.0f / p.radiusCols;
  const float w = p.centerWeight;
  const __m128 invCV = _mm_set1_ps(invC);
  const __m128 colOffsetV = _mm_set1_ps(p.colOffset);
  const __m128 wV = _mm_set1_ps(w);
  const __m128 valueV = _mm_set1_ps(p.value);
  const __m128 flowV = _mm_set1_ps(p.flow);
  const __m128 oneV = _mm_set1_ps(1.0f);
  const __m128 zeroV = _mm_setzero_ps();
  // _mm_set_ps takes the highest lane first, so lane n holds n and matches column j + n in memory.
  const __m128 lanes = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);

  for (uint32_t i = 0; i < p.rows; ++i) {
    // Fixed for the row. Where a2 is already 1 or more no column can be inside, and the scan stops
    // once it is at or past the centre column.
    const float a = (p.rowOffset + float(i)) * invR;
    const float a2 = a * a;
    // Widened before the multiplication, so a large plane does not overflow 32 bits; a negative
    // row step works as well.
    float* row = p.dst + ptrdiff_t(i) * p.dstRowStep;
    const ptrdiff_t srcRow = ptrdiff_t(i) * p.srcRowStep;

    // One sample as the portable form does it; false once the row has
    // crossed the dab.
    auto sample = [&](uint32_t j) {
      const float b = (p.colOffset + float(j)) * invC;
      const float d = a2 + b * b;
      // b grows with j, so an outside sample at or right of the centre means the rest of the row
      // is outside too. One on the left may still be followed by the dab. With a2 = 0, radius 4
      // and colOffset -10, column 5 has b = -1.25 and the scan goes on, while column 14 has b = 1
      // and ends it.
      if (!(d < 1.0f)) return !(b >= 0.0f);
      float& s = row[j];
      // At the value already, the step below would add zero, so the coverage need not be worked
      // out. For kRaise the negated compare also leaves a NaN sample as it is.
      if (s == p.value || (kRaise && !(s < p.value))) return true;
      float k = p.flow * DabCoverage(d, w);
      if constexpr (kAuto) {
        const ptrdiff_t o = srcRow + j;
        float weight = 0.0f;
        // A colour miss returns true, since it says nothing about the columns further on; false
        // would cut the row short.
        if (!AutoMaskWeight(p.reference, p.src0[o],
                            p.src1 ? p.src1 + o : nullptr,
                            p.src2 ? p.src2 + o : nullptr, weight))
          return true;
        k = k * weight;
      }
      // Moves the sample the fraction k of the way to the value: from 0.2 towards 1 with k = 0.5
      // gives 0.6.
      s = s + k * (p.value - s);
      return true;
    };

    const uint32_t head = HeadSamples(row, p.cols);
    uint32_t j = 0;
    bool crossed = false;
    for (; j < head && !crossed; ++j) crossed = !sample(j);
    // After the head, row + j lies on a 16-byte boundary, which the aligned load and store below
    // need. If the head took the whole row, j equals cols and this loop does not run.
    for (; !crossed && j + 4 <= p.cols; j += 4) {
      // The lane numbers are added to j first, which is exact for columns below 2^24. The sum with
      // the offset then rounds once per lane, just as sample() does for its own column.
      const __m128 b = _mm_mul_ps(
          _mm_add_ps(colOffsetV, _mm_add_ps(_mm_set1_ps(float(j)), lanes)),
          invCV);
      const __m128 d = _mm_add_ps(_mm_set1_ps(a2), _mm_mul_ps(b, b));
      __m128 inside = _mm_cmplt_ps(d, oneV);
      if (_mm_movemask_ps(inside) == 0) {
        // The row is over only if no lane is left of the centre. A block with a lane still on the
        // left goes on, as the dab may begin in the next one.
        if (_mm_movemask_ps(_mm_cmplt_ps(b, zeroV)) == 0) crossed = true;
        continue;
      }
      const __m128 s = _mm_load_ps(row + j);
      // A compare with NaN is false, so a NaN sample keeps its value here as in sample().
      if constexpr (kRaise)
        inside = _mm_and_ps(inside, _mm_cmplt_ps(s, valueV));
      // Outside lanes see D = 1 and so a coverage of 0.
      const __m128 coverage = Coverage4(Select(inside, d, oneV), wV);
      __m128 k = _mm_mul_ps(flowV, coverage);
      if constexpr (kAuto) {
        const ptrdiff_t o = srcRow + j;
        __m128 ok;
        const __m128 weight = AutoMaskWeight4(
            p.reference, p.src0 + o, p.src1 ? p.src1 + o : nullptr,
            p.src2 ? p.src2 + o : nullptr, ok);
        // Lanes that fail the colour test carry a meaningless weight into k; taking them out of
        // `inside` makes the final Select discard what comes of it.
        inside = _mm_and_ps(inside, ok);
        k = _mm_mul_ps(k, weight);
      }
      const __m128 painted =
          _mm_add_ps(s, _mm_mul_ps(k, _mm_sub_ps(valueV, s)));
      // All four lanes are stored, those outside with the value just loaded. No other thread may
      // therefore write to these samples meanwhile, even to ones this dab leaves unchanged.
      _mm_store_ps(row + j, Select(inside, painted, s));
    }
    // Takes the up to three samples after the last full block, unless the row has already passed
    // the dab.
    for (; j < p.cols && !crossed; ++j) crossed = !sample(j);
  }
}

// The head and tail of each row through the portable kernel (one row,
// a few columns), the middle through `body(offset, count)`.
template <class Portable, class Body>
void SplitRows(float* dst, int32_t dstRowStep, uint32_t rows, uint32_t cols,
               Portable portable, Body body) {
  // Only the destination's alignment decides the split, so bodies may use aligned access on dst
  // but not on their sources. With cols = 10 and a head of 3, the middle is 7 & ~3 = 4 and the
  // tail 3. The head is at most cols, so the subtraction cannot wrap.
  for (uint32_t i = 0; i < rows; ++i) {
    float* row = dst + ptrdiff_t(i) * dstRowStep;
    const uint32_t head = HeadSamples(row, cols);
    const uint32_t middle = (cols - head) & ~3u;
    if (head) portable(i, 0u, head);
    // Called even when the middle is 0, so a body has to accept a count of 0; otherwise the count
    // is a multiple of 4.
    body(i, head, middle);
    if (head + middle < cols) portable(i, head + middle, cols - head - middle);
  }
}

}  // namespace

void PaintDab32SSE2(float value, float flow, float* dst, int32_t dstRowStep,
                    float radiusRows, float radiusCols, float centerWeight,
                    float rowOffset, float colOffset, uint32_t rows,
                    uint32_t cols) {
  PaintDabSSE2T<false, false>({value, flow, dst, dstRowStep, nullptr, nullptr,
                               nullptr, nullptr, 0, radiusRows, radiusCols,
                               centerWeight, rowOffset, colOffset, rows, cols});
}

void PaintDabRaise32SSE2(float value, float flow, float* dst,
                         int32_t dstRowStep, float radiusRows, float radiusCols,
                         float centerWeight, float rowOffset, float colOffset,
                         uint32_t rows, uint32_t cols) {
  PaintDabSSE2T<true, false>({value, flow, dst, dstRowStep, nullptr, nullptr,
                              nullptr, nullptr, 0, radiusRows, radiusCols,
                              centerWeight, rowOffset, colOffset, rows, cols});
}

void PaintAutoMaskDab32SSE2(float value, float flow, float* dst,
                            int32_t dstRowStep, const float* reference,
                            const float* src0, const float* src1,
                            const float* src2, int32_t srcRowStep,
                            float radiusRows, float radiusCols,
                            float centerWeight, float rowOffset,
                            float colOffset, uint32_t rows, uint32_t cols) {
  PaintDabSSE2T<false, true>({value, flow, dst, dstRowStep, reference, src0,
                              src1, src2, srcRowStep, radiusRows, radiusCols,
                              centerWeight, rowOffset, colOffset, rows, cols});
}

void PaintAutoMaskDabRaise32SSE2(float value, float flow, float* dst,
                                 int32_t dstRowStep, const float* reference,
                                 const float* src0, const float* src1,
                                 const float* src2, int32_t srcRowStep,
                                 float radiusRows, float radiusCols,
                                 float centerWeight, float rowOffset,
                                 float colOffset, uint32_t rows,
                                 uint32_t cols) {
  PaintDabSSE2T<true, true>({value, flow, dst, dstRowStep, reference, src0,
                             src1, src2, srcRowStep, radiusRows, radiusCols,
                             centerWeight, rowOffset, colOffset, rows, cols});
}

void BlendMaskPlane32SSE2(const float* src, int32_t srcRowStep, float* dst,
                          int32_t dstRowStep, float value, float strength,
                          uint32_t rows, uint32_t cols) {
  fk_sse2_denormal_guard guard;
  const __m128 valueV = _mm_set1_ps(value);
  const __m128 strengthV = _mm_set1_ps(strength);
  SplitRows(
      dst, dstRowStep, rows, cols,
      [&](uint32_t i, uint32_t j, uint32_t n) {
        // The pointers are moved to the row and column here because the portable kernel is asked
        // for a single row and would start at its first sample.
        BlendMaskPlane32(src + ptrdiff_t(i) * srcRowStep + j, srcRowStep,
                         dst + ptrdiff_t(i) * dstRowStep + j, dstRowStep, value,
                         strength, 1, n);
      },
      [&](uint32_t i, uint32_t j, uint32_t n) {
        const float* s = src + ptrdiff_t(i) * srcRowStep + j;
        float* d = dst + ptrdiff_t(i) * dstRowStep + j;
        for (uint32_t k = 0; k < n; k += 4) {
          const __m128 dv = _mm_load_ps(d + k);
          const __m128 sv = _mm_loadu_ps(s + k);
          // With strength 0.5, src 0.5, value 1 and dst 0.2 this adds 0.25 * 0.8 and stores 0.4.
          // The factor is not held to [0, 1], so a strength * src above 1 overshoots the value.
          _mm_store_ps(d + k,
                       _mm_add_ps(dv, _mm_mul_ps(_mm_mul_ps(strengthV, sv),
                                                 _mm_sub_ps(valueV, dv))));
        }
      });
}

void GradientRamp32SSE2(float* dst, int32_t dstRowStep, uint32_t rows,
                        uint32_t cols, double start, double colStep,
                        double rowStep, double low, double high) {
  fk_sse2_denormal_guard guard;
  const __m128d colStepV = _mm_set1_pd(colStep);
  const __m128d lowV = _mm_set1_pd(low);
  const __m128d highV = _mm_set1_pd(high);
  const __m128d oneV = _mm_set1_pd(1.0);
  // t and the ramp in double, two lanes at a time, as the portable form.
  auto ramp2 = [&](__m128d rowStart, double j) {
    // _mm_set_pd also takes the high lane first, so column j is the low lane. Each t comes
    // straight from its column number and not from a running sum, so no rounding error builds up
    // along the row.
    __m128d t =
        _mm_add_pd(rowStart, _mm_mul_pd(colStepV, _mm_set_pd(j + 1.0, j)));
    t = _mm_max_pd(_mm_min_pd(t, highV), lowV);  // NaN becomes high
    const __m128d u = _mm_sub_pd(oneV, _mm_mul_pd(t, t));
    // For t = 0.5, u is 0.75 and the ramp 1 - 0.5625 = 0.4375. The conversion leaves the two
    // floats in the lower half of the register.
    return _mm_cvtpd_ps(_mm_sub_pd(oneV, _mm_mul_pd(u, u)));
  };
  SplitRows(
      dst, dstRowStep, rows, cols,
      [&](uint32_t i, uint32_t j, uint32_t n) {
        float* d = dst + ptrdiff_t(i) * dstRowStep;
        const double rowStart = start + rowStep * double(i);
        // k counts from the start of the row, as in the middle part. Calling GradientRamp32 with a
        // start shifted by j columns could round t differently.
        for (uint32_t k = j; k < j + n; ++k) {
          double t = rowStart + colStep * double(k);
          // The negated compare sends NaN to high, and low is applied last, so low wins should it
          // exceed high. The min and max in ramp2 behave the same way.
          if (!(t < high)) t = high;
          if (t < low) t = low;
          const double u = 1.0 - t * t;
          d[k] = float(1.0 - u * u);
        }
      },
      [&](uint32_t i, uint32_t j, uint32_t n) {
        float* d = dst + ptrdiff_t(i) * dstRowStep;
        const __m128d rowStart = _mm_set1_pd(start + rowStep * double(i));
        for (uint32_t k = j; k < j + n; k += 4) {
          const __m128 lo = ramp2(rowStart, double(k));
          const __m128 hi = ramp2(rowStart, double(k + 2));
          // Joins the lower halves: columns k and k + 1 from lo, then k + 2 and k + 3 from hi.
          _mm_store_ps(d + k, _mm_movelh_ps(lo, hi));
        }
      });
}

void SumPlanes32SSE2(const float* src1, int32_t src1RowStep, const float* src2,
                     int32_t src2RowStep, float* dst, int32_t dstRowStep,
                     uint32_t rows, uint32_t cols, bool clamp) {
  // Multiplying by 1 is exact, so this gives the plain sum, and the denormal guard is taken in the
  // called kernel.
  WeightedSumPlanes32SSE2(src1, src1RowStep, 1.0f, src2, src2RowStep, 1.0f, dst,
                          dstRowStep, rows, cols, clamp);
}

void WeightedSumPlanes32SSE2(const float* src1, int32_t src1RowStep,
                             float weight1, const float* src2,
                             int32_t src2RowStep, float weight2, float* dst,
                             int32_t dstRowStep, uint32_t rows, uint32_t cols,
                             bool clamp) {
  fk_sse2_denormal_guard guard;
  const __m128 w1 = _mm_set1_ps(weight1);
  const __m128 w2 = _mm_set1_ps(weight2);
  SplitRows(
      dst, dstRowStep, rows, cols,
      [&](uint32_t i, uint32_t j, uint32_t n) {
        // The portable kernel gets the clamp flag too, so head and tail are held to the same range
        // as the middle.
        WeightedSumPlanes32(
            src1 + ptrdiff_t(i) * src1RowStep + j, src1RowStep, weight1,
            src2 + ptrdiff_t(i) * src2RowStep + j, src2RowStep, weight2,
            dst + ptrdiff_t(i) * dstRowStep + j, dstRowStep, 1, n, clamp);
      },
      [&](uint32_t i, uint32_t j, uint32_t n) {
        const float* a = src1 + ptrdiff_t(i) * src1RowStep + j;
        const float* b = src2 + ptrdiff_t(i) * src2RowStep + j;
        float* d = dst + ptrdiff_t(i) * dstRowStep + j;
        for (uint32_t k = 0; k < n; k += 4) {
          __m128 x = _mm_add_ps(_mm_mul_ps(w1, _mm_loadu_ps(a + k)),
                                _mm_mul_ps(w2, _mm_loadu_ps(b + k)));
          // With both weights 1, samples of 0.8 and 0.7 give 1.5, stored as 1 with clamp and as
          // 1.5 without. A NaN is replaced only when clamp is set.
          if (clamp) x = Clamp1(x);
          _mm_store_ps(d + k, x);
        }
      });
}

void ScalePlane32SSE2(float factor, const float* src, int32_t srcRowStep,
                      float* dst, int32_t dstRowStep, uint32_t rows,
                      uint32_t cols, bool clamp) {
  fk_sse2_denormal_guard guard;
  const __m128 f = _mm_set1_ps(factor);
  SplitRows(
      dst, dstRowStep, rows, cols,
      [&](uint32_t i, uint32_t j, uint32_t n) {
        ScalePlane32(factor, src + ptrdiff_t(i) * srcRowStep + j, srcRowStep,
                     dst + ptrdiff_t(i) * dstRowStep + j, dstRowStep, 1, n,
                     clamp);
      },
      [&](uint32_t i, uint32_t j, uint32_t n) {
        const float* s = src + ptrdiff_t(i) * srcRowStep + j;
        float* d = dst + ptrdiff_t(i) * dstRowStep + j;
        for (uint32_t k = 0; k < n; k += 4) {
          __m128 x = _mm_mul_ps(f, _mm_loadu_ps(s + k));
          if (clamp) x = Clamp1(x);
          _mm_store_ps(d + k, x);
        }
      });
}

}  // namespace fk_mask_kernels

// Puts the SSE2 forms over the entries named here and leaves the rest of the suite as it was. It
// has to run after the portable forms are filled in, or they would replace these again. There is
// no check of the processor here; that is up to the caller.
void AddMaskKernelsSSE2(fk_kernel_suite& suite) {
  using namespace fk_mask_kernels;
  suite.PaintDab32 = PaintDab32SSE2;
  suite.PaintDabRaise32 = PaintDabRaise32SSE2;
  suite.PaintAutoMaskDab32 = PaintAutoMaskDab32SSE2;
  suite.PaintAutoMaskDabRaise32 = PaintAutoMaskDabRaise32SSE2;
  suite.BlendMaskPlane32 = BlendMaskPlane32SSE2;
  suite.GradientRamp32 = GradientRamp32SSE2;
  suite.SumPlanes32 = SumPlanes32SSE2;
  suite.WeightedSumPlanes32 = WeightedSumPlanes32SSE2;
  suite.ScalePlane32 = ScalePlane32SSE2;
  // These two come from the combine kernels and are installed by the same call.
  suite.AddScaledPlane32 = fk_combine_kernels::AddScaledPlane32SSE2;
  suite.ScreenAccumulatePlane32 =
      fk_combine_kernels::ScreenAccumulatePlane32SSE2;
}
