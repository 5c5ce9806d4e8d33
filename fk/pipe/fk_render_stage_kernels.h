// Pixel kernels of the render's display, Lab, fill-light and colour-mask
// stages. Stages call them through the kernel table; tests call the forms
// here side by side.
#pragma once

#include <cstdint>

namespace fk_render_stage_kernels {

void Threshold16(int16_t* p, uint32_t rows, uint32_t cols, int32_t rowStep,
                 int16_t threshold);
void ClipWarning16(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows,
                   uint32_t cols, int32_t rowStep, bool shadows,
                   bool highlights, int16_t low, int16_t high,
                   const int16_t* shadowColor, const int16_t* highlightColor);
void XYZToLab16(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows,
                uint32_t cols, int32_t rowStep);
void CameraToGray3(const uint16_t* const* src, uint16_t* dst, uint32_t rows,
                   uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                   const int32_t* gains, const int32_t* weights);
void CameraToGray4(const uint16_t* const* src, uint16_t* dst, uint32_t rows,
                   uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                   const int32_t* gains, const int32_t* weights);
// Reads two gains, for src[0] and src[1], and three weights, all with 12 fraction bits, so 4096
// stands for 1.0; src[2] takes no gain. The row steps count samples, not bytes. Columns go in
// groups of eight, so the rows of every plane and of dst need room for cols rounded up to a
// multiple of 8.
void CameraToGray3SSE2(const uint16_t* const* src, uint16_t* dst, uint32_t rows,
                       uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                       const int32_t* gains, const int32_t* weights);
// Takes three gains and four weights, with src[3] left ungained. Weights or gains outside the
// 16-bit limits send the call to CameraToGray4.
void CameraToGray4SSE2(const uint16_t* const* src, uint16_t* dst, uint32_t rows,
                       uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                       const int32_t* gains, const int32_t* weights);
void GrayHistogramRows(const uint16_t* s, uint32_t rows, uint32_t cols,
                       int32_t rowStep, uint32_t* histogram);
void ColorSpreadInWindow32(const float* data, uint32_t rows, uint32_t cols,
                           int32_t rowStep, int32_t planeStep, double radiusV,
                           double radiusH, double rowOffset, double colOffset,
                           const float* means, float* selectivity);
// Data holds three planes, planeStep floats apart; means and selectivity have three entries each.
// The offsets are added to the row and column numbers before the division by the radii, so they
// place the window's centre. Selectivity is not written when no sample has weight, so it needs a
// usable value before the call.
void ColorSpreadInWindow32SSE2(const float* data, uint32_t rows, uint32_t cols,
                               int32_t rowStep, int32_t planeStep,
                               double radiusV, double radiusH, double rowOffset,
                               double colOffset, const float* means,
                               float* selectivity);

// The closing formula shared by both forms: a tolerance from the fourth
// root of the weighted spread.
float SelectivityFromSpread(double spread);

}  // namespace fk_render_stage_kernels
