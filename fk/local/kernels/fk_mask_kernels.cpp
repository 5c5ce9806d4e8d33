/*
 * Portable kernels that paint, blend, generate and measure mask planes, keeping nothing between
 * calls. The painting kernels share WalkDab, which finds the samples under a dab and passes each
 * with its coverage to a lambda that changes it in place. The plane-to-plane blends and the
 * scaling go through ForEachPair, while ramps, sums and statistics run their own loops.
 * AddMaskKernels puts them in the kernel table together with the two portable forms from
 * fk_combine_kernels.
 */
#include "fk/local/kernels/fk_mask_kernels.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "fk/local/kernels/fk_combine_kernels.h"
#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

namespace fk_mask_kernels {

namespace {

// Infinities end at the bound of their sign. The negated test is what sends NaN to 1, since every
// ordered comparison with NaN is false.
float Clamp1(float x) {
  if (!(x < 1.0f)) return 1.0f;  // NaN too
  return x < -1.0f ? -1.0f : x;
}

// The dab walk of every dab kernel: rows, then columns left to right,
// skipping columns left of the dab and leaving the row once it is
// crossed. `paint(sample, row, column, coverage)` changes one sample.
template <class Paint>
void WalkDab(float* dst, int32_t dstRowStep, float radiusRows, float radiusCols,
             float centerWeight, float rowOffset, float colOffset,
             uint32_t rows, uint32_t cols, Paint paint) {
  // A dab without extent covers nothing.
  if (!(radiusRows > 0.0f) || !(radiusCols > 0.0f)) return;
  const float invR = 1.0f / radiusRows;
  const float invC = 1.0f / radiusCols;
  for (uint32_t i = 0; i < rows; ++i) {
    // The offsets place the area's first sample relative to the dab's centre, and dividing by the
    // radii turns the ellipse into a unit circle, so d is the squared distance with the edge at 1.
    const float a = (rowOffset + float(i)) * invR;
    const float a2 = a * a;
    float* row = dst + ptrdiff_t(i) * dstRowStep;
    for (uint32_t j = 0; j < cols; ++j) {
      const float b = (colOffset + float(j)) * invC;
      const float d = a2 + b * b;
      // With radiusCols 4, colOffset -6 and a row through the centre, columns 0 to 2 have b from
      // -1.5 to -1 and are skipped, 3 to 9 are painted, and column 10 has b = 1 and ends the row.
      // Since b grows with j, leaving is right only from the centre on; breaking on the left would
      // lose the dab. The negated test also rejects NaN.
      if (!(d < 1.0f)) {
        if (b >= 0.0f) break;
        continue;
      }
      paint(row[j], i, j, DabCoverage(d, centerWeight));
    }
  }
}

// Moves each covered sample part of the way to value. With kRaise, samples already at or above
// value stay as they are, so a dab can't pull down earlier, stronger paint; without it samples
// move in either direction.
template <bool kRaise>
void PaintDabT(float value, float flow, float* dst, int32_t dstRowStep,
               float radiusRows, float radiusCols, float centerWeight,
               float rowOffset, float colOffset, uint32_t rows, uint32_t cols) {
  WalkDab(dst, dstRowStep, radiusRows, radiusCols, centerWeight, rowOffset,
          colOffset, rows, cols,
          [&](float& s, uint32_t, uint32_t, float coverage) {
            if (s == value || (kRaise && !(s < value))) return;
            // With value 1, flow 0.5, coverage 0.5 and s 0.2 the step is 0.25 * 0.8, giving 0.4.
            // Repeated dabs close in on value without passing it while flow * coverage stays
            // within 0 to 1.
            s = s + (flow * coverage) * (value - s);
          });
}

// PaintDabT with a further factor for each sample, worked out by AutoMaskWeight from the reference
// and the source planes at the same place. The source planes must cover the same area as dst and
// share one row step. src0 is required; src1 and src2 may be null and are then passed on as null.
template <bool kRaise>
void PaintAutoMaskDabT(float value, float flow, float* dst, int32_t dstRowStep,
                       const float* reference, const float* src0,
                       const float* src1, const float* src2, int32_t srcRowStep,
                       float radiusRows, float radiusCols, float centerWeight,
                       float rowOffset, float colOffset, uint32_t rows,
                       uint32_t cols) {
  WalkDab(dst, dstRowStep, radiusRows, radiusCols, centerWeight, rowOffset,
          colOffset, rows, cols,
          [&](float& s, uint32_t i, uint32_t j, float coverage) {
            // Tested first so that no weight is computed for a sample that would not change.
            if (s == value || (kRaise && !(s < value))) return;
            const ptrdiff_t o = ptrdiff_t(i) * srcRowStep + j;
            float weight = 0.0f;
            // A false return leaves the sample unpainted, whatever its coverage.
            if (!AutoMaskWeight(reference, src0[o], src1 ? src1 + o : nullptr,
                                src2 ? src2 + o : nullptr, weight))
              return;
            s = s + ((flow * coverage) * weight) * (value - s);
          });
}

// f(dst sample, src sample) over an area.
template <class F>
void ForEachPair(const float* src, int32_t srcRowStep, float* dst,
                 int32_t dstRowStep, uint32_t rows, uint32_t cols, F f) {
  // Each lambda gets the source sample by value and one destination sample to change, so no result
  // depends on a neighbour or on the order of the walk.
  for (uint32_t i = 0; i < rows; ++i) {
    const float* s = src + ptrdiff_t(i) * srcRowStep;
    float* d = dst + ptrdiff_t(i) * dstRowStep;
    for (uint32_t j = 0; j < cols; ++j) f(d[j], s[j]);
  }
}

}  // namespace

void PaintDab32(float value, float flow, float* dst, int32_t dstRowStep,
                float radiusRows, float radiusCols, float centerWeight,
                float rowOffset, float colOffset, uint32_t rows,
                uint32_t cols) {
  PaintDabT<false>(value, flow, dst, dstRowStep, radiusRows, radiusCols,
                   centerWeight, rowOffset, colOffset, rows, cols);
}

void PaintDabRaise32(float value, float flow, float* dst, int32_t dstRowStep,
                     float radiusRows, float radiusCols, float centerWeight,
                     float rowOffset, float colOffset, uint32_t rows,
                     uint32_t cols) {
  PaintDabT<true>(value, flow, dst, dstRowStep, radiusRows, radiusCols,
                  centerWeight, rowOffset, colOffset, rows, cols);
}

void PaintAutoMaskDab32(float value, float flow, float* dst, int32_t dstRowStep,
                        const float* reference, const float* src0,
                        const float* src1, const float* src2,
                        int32_t srcRowStep, float radiusRows, float radiusCols,
                        float centerWeight, float rowOffset, float colOffset,
                        uint32_t rows, uint32_t cols) {
  PaintAutoMaskDabT<false>(value, flow, dst, dstRowStep, reference, src0, src1,
                           src2, srcRowStep, radiusRows, radiusCols,
                           centerWeight, rowOffset, colOffset, rows, cols);
}

void PaintAutoMaskDabRaise32(float value, float flow, float* dst,
                             int32_t dstRowStep, const float* reference,
                             const float* src0, const float* src1,
                             const float* src2, int32_t srcRowStep,
                             float radiusRows, float radiusCols,
                             float centerWeight, float rowOffset,
                             float colOffset, uint32_t rows, uint32_t cols) {
  PaintAutoMaskDabT<true>(value, flow, dst, dstRowStep, reference, src0, src1,
                          src2, srcRowStep, radiusRows, radiusCols,
                          centerWeight, rowOffset, colOffset, rows, cols);
}

// The source sample times strength is the fraction of the way to value: d 0.2, value 1, strength
// 0.5 and s 1 give 0.6. A source of 0 leaves d alone.
void BlendMaskPlane32(const float* src, int32_t srcRowStep, float* dst,
                      int32_t dstRowStep, float value, float strength,
                      uint32_t rows, uint32_t cols) {
  ForEachPair(src, srcRowStep, dst, dstRowStep, rows, cols,
              [&](float& d, float s) { d = d + (strength * s) * (value - d); });
}

void BlendMaskPlaneRaise32(const float* src, int32_t srcRowStep, float* dst,
                           int32_t dstRowStep, float value, float strength,
                           uint32_t rows, uint32_t cols) {
  ForEachPair(src, srcRowStep, dst, dstRowStep, rows, cols,
              [&](float& d, float s) {
                // Only samples below value move; one at or above it, or NaN, is left alone.
                if (d < value) d = d + (strength * s) * (value - d);
              });
}

void BlendMaskPlaneLower32(const float* src, int32_t srcRowStep, float* dst,
                           int32_t dstRowStep, float value, float strength,
                           uint32_t rows, uint32_t cols) {
  ForEachPair(src, srcRowStep, dst, dstRowStep, rows, cols,
              [&](float& d, float s) {
                // The mirror of the raise form: only samples above value move down to it.
                if (d > value) d = d + (strength * s) * (value - d);
              });
}

// The two unnamed floats are ignored. They give this kernel the same parameter list as the three
// blends, so a function pointer of one type can hold any of the four.
void UnionMaskPlanes32(const float* src, int32_t srcRowStep, float* dst,
                       int32_t dstRowStep, float, float, uint32_t rows,
                       uint32_t cols) {
  ForEachPair(src, srcRowStep, dst, dstRowStep, rows, cols,
              [](float& d, float s) {
                // Signed screen. Two values of the same sign combine as 0.5 and 0.5 to 0.75, or
                // -0.5 and -0.5 to -0.75. With opposite signs the two products cancel and the
                // plain sum remains: 0.5 and -0.25 give 0.25.
                d = (s + d) - (s * std::fabs(d) + d * std::fabs(s)) * 0.5f;
              });
}

void GradientRamp32(float* dst, int32_t dstRowStep, uint32_t rows,
                    uint32_t cols, double start, double colStep, double rowStep,
                    double low, double high) {
  for (uint32_t i = 0; i < rows; ++i) {
    float* row = dst + ptrdiff_t(i) * dstRowStep;
    // Each position is computed from its index instead of by repeated adding, so rounding errors
    // don't build up across a large area.
    const double rowStart = start + rowStep * double(i);
    for (uint32_t j = 0; j < cols; ++j) {
      double t = rowStart + colStep * double(j);
      // The negated test sends NaN to high. The lower bound is applied last and wins if the two
      // cross.
      if (!(t < high)) t = high;
      if (t < low) t = low;
      // The curve 1 - (1 - t^2)^2 runs from 0 at t = 0 to 1 at t = 1 with zero slope at both ends;
      // t = 0.5 gives 0.4375. It is even in t, so negative positions mirror positive ones unless
      // low cuts them off.
      const double u = 1.0 - t * t;
      row[j] = float(1.0 - u * u);
    }
  }
}

void SumPlanes32(const float* src1, int32_t src1RowStep, const float* src2,
                 int32_t src2RowStep, float* dst, int32_t dstRowStep,
                 uint32_t rows, uint32_t cols, bool clamp) {
  for (uint32_t i = 0; i < rows; ++i) {
    const float* a = src1 + ptrdiff_t(i) * src1RowStep;
    const float* b = src2 + ptrdiff_t(i) * src2RowStep;
    float* d = dst + ptrdiff_t(i) * dstRowStep;
    for (uint32_t j = 0; j < cols; ++j) {
      const float x = a[j] + b[j];
      // The clamp holds sums to -1 to 1 and turns NaN into 1; without it the raw sum is stored.
      d[j] = clamp ? Clamp1(x) : x;
    }
  }
}

void WeightedSumPlanes32(const float* src1, int32_t src1RowStep, float weight1,
                         const float* src2, int32_t src2RowStep, float weight2,
                         float* dst, int32_t dstRowStep, uint32_t rows,
                         uint32_t cols, bool clamp) {
  for (uint32_t i = 0; i < rows; ++i) {
    const float* a = src1 + ptrdiff_t(i) * src1RowStep;
    const float* b = src2 + ptrdiff_t(i) * src2RowStep;
    float* d = dst + ptrdiff_t(i) * dstRowStep;
    for (uint32_t j = 0; j < cols; ++j) {
      // Both products are added before the clamp, so a large positive term can still be offset by
      // a negative one.
      const float x = weight1 * a[j] + weight2 * b[j];
      d[j] = clamp ? Clamp1(x) : x;
    }
  }
}

void ScalePlane32(float factor, const float* src, int32_t srcRowStep,
                  float* dst, int32_t dstRowStep, uint32_t rows, uint32_t cols,
                  bool clamp) {
  ForEachPair(src, srcRowStep, dst, dstRowStep, rows, cols,
              [&](float& d, float s) {
                const float x = factor * s;
                d = clamp ? Clamp1(x) : x;
              });
}

void AddConstant32(float value, float* dst, int32_t dstRowStep, uint32_t rows,
                   uint32_t cols, bool clamp) {
  for (uint32_t i = 0; i < rows; ++i) {
    float* d = dst + ptrdiff_t(i) * dstRowStep;
    for (uint32_t j = 0; j < cols; ++j) {
      const float x = d[j] + value;
      d[j] = clamp ? Clamp1(x) : x;
    }
  }
}

// Measures each plane under a dab-shaped window: a mean weighted steeply to the centre and a
// variance with a broader weight. On a false return neither mean nor variance has been written, so
// the caller must check the result before using them.
bool DabWindowStatistics32(const float* src, int32_t srcRowStep,
                           int32_t srcPlaneStep, uint32_t planes,
                           float radiusRows, float radiusCols, float rowOffset,
                           float colOffset, uint32_t rows, uint32_t cols,
                           float* mean, float* variance) {
  if (!(radiusRows > 0.0f) || !(radiusCols > 0.0f) || planes == 0) return false;
  // Per plane: sum s w16, sum s w6, sum s^2 w6.
  std::vector<double> sums(size_t(planes) * 3, 0.0);
  double total16 = 0.0, total6 = 0.0;
  const float invR = 1.0f / radiusRows;
  const float invC = 1.0f / radiusCols;
  for (uint32_t i = 0; i < rows; ++i) {
    const float a = (rowOffset + float(i)) * invR;
    for (uint32_t j = 0; j < cols; ++j) {
      const float b = (colOffset + float(j)) * invC;
      const double d = double(a * a + b * b);
      // Tests every sample without the early exit of WalkDab; the position arithmetic is the same.
      if (!(d < 1.0)) continue;
      const double u = 1.0 - d;
      const double u2 = u * u;
      // The powers u^6 and u^16 set how fast weight falls from the centre. At d = 0.5 they are
      // 1/64 and 1/65536, so the mean rests almost wholly on the middle while the variance still
      // sees the surroundings.
      const double w6 = u2 * u2 * u2;
      const double w8 = u2 * u2 * u2 * u2;
      const double w16 = w8 * w8;
      total16 += w16;
      total6 += w6;
      for (uint32_t p = 0; p < planes; ++p) {
        const double s =
            src[ptrdiff_t(p) * srcPlaneStep + ptrdiff_t(i) * srcRowStep + j];
        sums[3 * p] += s * w16;
        sums[3 * p + 1] += s * w6;
        sums[3 * p + 2] += s * s * w6;
      }
    }
  }
  // Zero here means that no sample fell inside the dab. Since u is at most 1, u^6 is never below
  // u^16, so a positive total16 also rules out division by zero for total6.
  if (!(total16 > 0.0)) return false;
  for (uint32_t p = 0; p < planes; ++p) {
    mean[p] = float(sums[3 * p] / total16);
    // The variance needs the mean under its own weights, not mean[p], which uses the steeper ones.
    // Samples 0.2 and 0.4 with equal weights give 0.1 - 0.3^2 = 0.01. The difference of two near
    // values is taken in double to limit cancellation.
    const double m6 = sums[3 * p + 1] / total6;
    variance[p] = float(sums[3 * p + 2] / total6 - m6 * m6);
  }
  return true;
}

}  // namespace fk_mask_kernels

void AddMaskKernels(fk_kernel_suite& suite) {
  using namespace fk_mask_kernels;
  suite.PaintDab32 = PaintDab32;
  suite.PaintDabRaise32 = PaintDabRaise32;
  suite.PaintAutoMaskDab32 = PaintAutoMaskDab32;
  suite.PaintAutoMaskDabRaise32 = PaintAutoMaskDabRaise32;
  suite.BlendMaskPlane32 = BlendMaskPlane32;
  suite.BlendMaskPlaneRaise32 = BlendMaskPlaneRaise32;
  suite.BlendMaskPlaneLower32 = BlendMaskPlaneLower32;
  suite.UnionMaskPlanes32 = UnionMaskPlanes32;
  suite.GradientRamp32 = GradientRamp32;
  suite.SumPlanes32 = SumPlanes32;
  suite.WeightedSumPlanes32 = WeightedSumPlanes32;
  suite.ScalePlane32 = ScalePlane32;
  suite.AddConstant32 = AddConstant32;
  suite.DabWindowStatistics32 = DabWindowStatistics32;
  // These two take their place in the table from here, as the combine kernels have no registration
  // function of their own beside them.
  suite.AddScaledPlane32 = fk_combine_kernels::AddScaledPlane32;
  suite.ScreenAccumulatePlane32 = fk_combine_kernels::ScreenAccumulatePlane32;
}
