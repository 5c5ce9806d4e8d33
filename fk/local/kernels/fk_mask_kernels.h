// Row kernels of mask rendering and cache composition on planes of 32-bit
// floats: dabs of paint strokes (plain and limited to a colour), gradient
// ramps, blends of coverage planes and sums of correction planes. Stages
// reach them through the kernel table; tests call the forms here.
//
// Planes are a pointer to the area's first sample and a row step counted
// in samples. Dab offsets are the area's first row (column) minus the
// dab's centre row (column), in pixels. With `clamp`, results are held to
// [-1, 1] and NaN becomes 1.
#pragma once

#include <cstdint>

namespace fk_mask_kernels {

// A dab's coverage at D = a^2 + b^2 (offsets over the radii, D < 1) for
// centre weight w: 1 at the centre, 0 at the edge. The SSE2 forms follow
// these steps lane by lane.
inline float DabCoverage(float d, float w) {
  const float f = (1.0f - w) + w * (d * d);
  const float dp = d * ((f * f) * (f * f));
  const float u = 1.0f - dp;
  const float g = u * u;
  const float g3 = (g * g) * g;
  return g * (w + ((1.0f - w) * (g3 + 0.5f * dp)) * u);
}

// The colour weight ((1 - Z^2)^2)^3 of an auto-mask dab, Z the summed
// squared scaled distances to the reference; false where Z reaches 1.
inline bool AutoMaskWeight(const float* reference, float s0, const float* s1,
                           const float* s2, float& weight) {
  float t = (s0 - reference[0]) * reference[1];
  float z = t * t;
  if (!(z < 1.0f)) return false;
  if (s1) {
    t = (*s1 - reference[2]) * reference[3];
    z = z + t * t;
    if (!(z < 1.0f)) return false;
  }
  if (s2) {
    t = (*s2 - reference[4]) * reference[5];
    z = z + t * t;
    if (!(z < 1.0f)) return false;
  }
  const float g = 1.0f - z * z;
  const float g2 = g * g;
  weight = (g2 * g2) * g2;
  return true;
}

// sample += flow * coverage * (value - sample) inside the dab.
void PaintDab32(float value, float flow, float* dst, int32_t dstRowStep,
                float radiusRows, float radiusCols, float centerWeight,
                float rowOffset, float colOffset, uint32_t rows, uint32_t cols);
// As PaintDab32, only where the sample is below value.
void PaintDabRaise32(float value, float flow, float* dst, int32_t dstRowStep,
                     float radiusRows, float radiusCols, float centerWeight,
                     float rowOffset, float colOffset, uint32_t rows,
                     uint32_t cols);
// As PaintDab32, weighed by how near the image's colour (src0..src2, the
// last two optional) lies to `reference` {centre, scale} x 3.
void PaintAutoMaskDab32(float value, float flow, float* dst, int32_t dstRowStep,
                        const float* reference, const float* src0,
                        const float* src1, const float* src2,
                        int32_t srcRowStep, float radiusRows, float radiusCols,
                        float centerWeight, float rowOffset, float colOffset,
                        uint32_t rows, uint32_t cols);
void PaintAutoMaskDabRaise32(float value, float flow, float* dst,
                             int32_t dstRowStep, const float* reference,
                             const float* src0, const float* src1,
                             const float* src2, int32_t srcRowStep,
                             float radiusRows, float radiusCols,
                             float centerWeight, float rowOffset,
                             float colOffset, uint32_t rows, uint32_t cols);

// dst += strength * src * (value - dst): value painted with coverage src.
void BlendMaskPlane32(const float* src, int32_t srcRowStep, float* dst,
                      int32_t dstRowStep, float value, float strength,
                      uint32_t rows, uint32_t cols);
// The same only where dst < value, or only where dst > value.
void BlendMaskPlaneRaise32(const float* src, int32_t srcRowStep, float* dst,
                           int32_t dstRowStep, float value, float strength,
                           uint32_t rows, uint32_t cols);
void BlendMaskPlaneLower32(const float* src, int32_t srcRowStep, float* dst,
                           int32_t dstRowStep, float value, float strength,
                           uint32_t rows, uint32_t cols);
// dst = src + dst - (src |dst| + dst |src|) / 2; value and strength are
// not used.
void UnionMaskPlanes32(const float* src, int32_t srcRowStep, float* dst,
                       int32_t dstRowStep, float value, float strength,
                       uint32_t rows, uint32_t cols);

// t = start + rowStep i + colStep j held to [low, high], then
// 1 - (1 - t^2)^2.
void GradientRamp32(float* dst, int32_t dstRowStep, uint32_t rows,
                    uint32_t cols, double start, double colStep, double rowStep,
                    double low, double high);

void SumPlanes32(const float* src1, int32_t src1RowStep, const float* src2,
                 int32_t src2RowStep, float* dst, int32_t dstRowStep,
                 uint32_t rows, uint32_t cols, bool clamp);
void WeightedSumPlanes32(const float* src1, int32_t src1RowStep, float weight1,
                         const float* src2, int32_t src2RowStep, float weight2,
                         float* dst, int32_t dstRowStep, uint32_t rows,
                         uint32_t cols, bool clamp);
void ScalePlane32(float factor, const float* src, int32_t srcRowStep,
                  float* dst, int32_t dstRowStep, uint32_t rows, uint32_t cols,
                  bool clamp);
void AddConstant32(float value, float* dst, int32_t dstRowStep, uint32_t rows,
                   uint32_t cols, bool clamp);

// Over an elliptical window given like a dab, per plane of `src` (planes
// `srcPlaneStep` apart): the mean weighted by (1 - D)^16 and the variance
// weighted by (1 - D)^6. False, outputs untouched, when no sample weighs.
[[nodiscard]] bool DabWindowStatistics32(const float* src, int32_t srcRowStep,
                                         int32_t srcPlaneStep, uint32_t planes,
                                         float radiusRows, float radiusCols,
                                         float rowOffset, float colOffset,
                                         uint32_t rows, uint32_t cols,
                                         float* mean, float* variance);

// SSE2 twins: the same results within single-precision rounding. They
// hold flush-to-zero for the call and touch no sample outside the area.
void PaintDab32SSE2(float value, float flow, float* dst, int32_t dstRowStep,
                    float radiusRows, float radiusCols, float centerWeight,
                    float rowOffset, float colOffset, uint32_t rows,
                    uint32_t cols);
void PaintDabRaise32SSE2(float value, float flow, float* dst,
                         int32_t dstRowStep, float radiusRows, float radiusCols,
                         float centerWeight, float rowOffset, float colOffset,
                         uint32_t rows, uint32_t cols);
void PaintAutoMaskDab32SSE2(float value, float flow, float* dst,
                            int32_t dstRowStep, const float* reference,
                            const float* src0, const float* src1,
                            const float* src2, int32_t srcRowStep,
                            float radiusRows, float radiusCols,
                            float centerWeight, float rowOffset,
                            float colOffset, uint32_t rows, uint32_t cols);
void PaintAutoMaskDabRaise32SSE2(float value, float flow, float* dst,
                                 int32_t dstRowStep, const float* reference,
                                 const float* src0, const float* src1,
                                 const float* src2, int32_t srcRowStep,
                                 float radiusRows, float radiusCols,
                                 float centerWeight, float rowOffset,
                                 float colOffset, uint32_t rows, uint32_t cols);
void BlendMaskPlane32SSE2(const float* src, int32_t srcRowStep, float* dst,
                          int32_t dstRowStep, float value, float strength,
                          uint32_t rows, uint32_t cols);
void GradientRamp32SSE2(float* dst, int32_t dstRowStep, uint32_t rows,
                        uint32_t cols, double start, double colStep,
                        double rowStep, double low, double high);
void SumPlanes32SSE2(const float* src1, int32_t src1RowStep, const float* src2,
                     int32_t src2RowStep, float* dst, int32_t dstRowStep,
                     uint32_t rows, uint32_t cols, bool clamp);
void WeightedSumPlanes32SSE2(const float* src1, int32_t src1RowStep,
                             float weight1, const float* src2,
                             int32_t src2RowStep, float weight2, float* dst,
                             int32_t dstRowStep, uint32_t rows, uint32_t cols,
                             bool clamp);
void ScalePlane32SSE2(float factor, const float* src, int32_t srcRowStep,
                      float* dst, int32_t dstRowStep, uint32_t rows,
                      uint32_t cols, bool clamp);

}  // namespace fk_mask_kernels
