// The pixel kernels of the colour adjustments by hue: the gray mixer, the
// hue-range form (min, max, hexcone hue, chroma) that the HSL tuner works
// in, its band tables, vibrance, and the local tone curve that local
// brightness and contrast bend the image with. Stages call them through
// `gFkKernels`; the portable forms are reachable here by name for tests.
#pragma once

#include <cstdint>

// The bend local contrast adds around the middle: a sine-like bump of
// height 1/8, 0 at 0, 0.5 and 1, negative below 0.5 and positive above.
float LocalToneBend(float z);
// Local brightness b and contrast c on y, with mid-gray moved to 0.5 by
// the odds ratio r0 and back by r1 ((1 - x)/x and x/(1 - x)).
float LocalToneCurve(float y, float b, float c, float r0, float r1);

namespace fk_color_adjust_kernels {

void GrayMixHue32(const float* r, const float* g, const float* b, float* dst,
                  uint32_t rows, uint32_t cols, int32_t sRowStep,
                  int32_t dRowStep, const float* table, uint32_t n);

void RGBToHueRange32(const float* r, const float* g, const float* b, float* mn,
                     float* mx, float* hue, float* chroma, uint32_t rows,
                     uint32_t cols, int32_t sRowStep, int32_t dRowStep);
void HueRangeToRGB32(const float* mn, const float* mx, const float* hue,
                     float* r, float* g, float* b, uint32_t rows, uint32_t cols,
                     int32_t sRowStep, int32_t dRowStep);
void ApplyHueTables32(float* mn, float* mx, float* hue, const float* chroma,
                      uint32_t rows, uint32_t cols, int32_t rowStep,
                      const float* hueTable, const float* lumTable,
                      const float* satTable, uint32_t n);
void ApplyHueTablesLocal32(float* mn, float* mx, float* hue,
                           const float* chroma, uint32_t rows, uint32_t cols,
                           int32_t rowStep, const float* hueTable,
                           const float* lumTable, const float* satTable,
                           uint32_t n, const float* lum, int32_t lStep,
                           const float* con, int32_t cStep, const float* sat,
                           int32_t sStep, float x);
void ApplyLocalLuminance32(float* p, uint32_t rows, uint32_t cols,
                           int32_t rowStep, const float* lum, int32_t lStep,
                           const float* con, int32_t cStep, float x);
void VibranceBoost32(float* mn, float* mx, const float* hue, uint32_t rows,
                     uint32_t cols, int32_t rowStep, float v);
void VibranceReduce32(float* mn, float* mx, uint32_t rows, uint32_t cols,
                      int32_t rowStep, float v);

}  // namespace fk_color_adjust_kernels
