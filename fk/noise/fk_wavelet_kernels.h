// The kernels of the older (wavelet) noise reduction: edge-preserving 3 by
// 3 biweight filters for luminance (fitted to the local plane) and for the
// colour differences (guided by luminance), the 5/3 lifting steps along
// rows and down columns and their inverses, and the separable 3-tap
// smoothing of the colour differences. All work on float planes; the
// stage reaches them through the kernel table, the tests and benchmarks
// through these declarations.
#pragma once

#include <cstdint>

namespace fk_wavelet_kernels {

// The biweight of a difference d with factor k: (1 - (k d)^2)^3 where
// that is positive, else 0.
inline float Biweight(float d, float k) {
  const float q = k * d;
  const float t = 1.0f - q * q;
  return t > 0.0f ? t * t * t : 0.0f;
}

// One row of `count` samples from `src` (the centre row; one row above
// and below and one sample either side are read) into `dst`: the
// biweight mean of the 3 by 3 window with factor k, the neighbours first
// moved onto the plane through the centre, blended in by s.
void WaveletLumaFilter32(const float* src, float* dst, uint32_t count,
                         int32_t rowStep, float k, float s);
// The same without the plane fit.
void WaveletPlainFilter32(const float* src, float* dst, uint32_t count,
                          int32_t rowStep, float k, float s);
// Colour differences R and B smoothed over the 3 by 3 window, each
// neighbour weighted by the luminance biweight times its own.
void WaveletChromaFilter32(const float* lum, const float* red,
                           const float* blue, float* outRed, float* outBlue,
                           uint32_t count, int32_t rowStep, float kL, float kR,
                           float kB);

// 5/3 lifting of `lines` lines of even length n in place: low band into
// the first half, high band into the second. Rows lie `step` apart; the
// column forms lift `lines` neighbouring columns of n rows. `a` and `b`
// are line buffers with one slot addressable before and after the line:
// n / 2 + 2 floats each for the row forms, (n / 2 + 2) * 4 for the column
// forms, which work on groups of four columns.
void WaveletLiftRows32(float* data, float* a, float* b, uint32_t lines,
                       uint32_t n, int32_t step);
void WaveletLiftColumns32(float* data, float* a, float* b, uint32_t lines,
                          uint32_t n, int32_t step);
// The exact inverses; with `clamp` every output is pinned to [0, 1].
void WaveletUnliftRows32(float* data, float* a, float* b, uint32_t lines,
                         uint32_t n, int32_t step, bool clamp);
void WaveletUnliftColumns32(float* data, float* a, float* b, uint32_t lines,
                            uint32_t n, int32_t step, bool clamp);

// out = c (previous + next) + (1 - 2c) centre, along the row (one sample
// either side read) or down the column (one row above and below).
void Smooth3Horizontal32(const float* src, float* dst, uint32_t count, float c);
void Smooth3Vertical32(const float* src, float* dst, uint32_t count,
                       int32_t rowStep, float c);

// The SSE2 forms: four lanes at a time, the same operations in the same
// order, with flush-to-zero and denormals-are-zero set while they run.
void WaveletLumaFilter32SSE2(const float* src, float* dst, uint32_t count,
                             int32_t rowStep, float k, float s);
void WaveletPlainFilter32SSE2(const float* src, float* dst, uint32_t count,
                              int32_t rowStep, float k, float s);
void WaveletChromaFilter32SSE2(const float* lum, const float* red,
                               const float* blue, float* outRed, float* outBlue,
                               uint32_t count, int32_t rowStep, float kL,
                               float kR, float kB);
void WaveletLiftRows32SSE2(float* data, float* a, float* b, uint32_t lines,
                           uint32_t n, int32_t step);
void WaveletLiftColumns32SSE2(float* data, float* a, float* b, uint32_t lines,
                              uint32_t n, int32_t step);
void WaveletUnliftRows32SSE2(float* data, float* a, float* b, uint32_t lines,
                             uint32_t n, int32_t step, bool clamp);
void WaveletUnliftColumns32SSE2(float* data, float* a, float* b, uint32_t lines,
                                uint32_t n, int32_t step, bool clamp);
void Smooth3Horizontal32SSE2(const float* src, float* dst, uint32_t count,
                             float c);
void Smooth3Vertical32SSE2(const float* src, float* dst, uint32_t count,
                           int32_t rowStep, float c);

}  // namespace fk_wavelet_kernels
