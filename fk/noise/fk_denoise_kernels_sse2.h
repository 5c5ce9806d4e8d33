// The SSE2 forms of the denoise stage's table kernels, for the kernel
// table's SSE2 suite. The 16-bit forms run whole groups of eight samples
// from each row's first sample, so they read and write up to seven samples
// past its end (the pipe buffers' spare samples). Included only by
// *_sse2.cpp files.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "fk/noise/fk_denoise_kernels.h"

namespace fk_denoise_kernels {

// Unaligned loads and stores of eight 16-bit samples.
inline __m128i Load8(const int16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store8(int16_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

void DenoiseEdgeMap16SSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                          uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                          uint32_t strong, uint32_t weak);
void DenoiseEdgeCleanup16SSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                              uint32_t cols, int32_t sRowStep,
                              int32_t dRowStep);
void DenoiseRingClass16SSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                            uint32_t cols, int32_t sRowStep, int32_t dRowStep);
void DenoiseClearNearFlat16SSE2(const int16_t* rings, int16_t* classes,
                                uint32_t rows, uint32_t cols, int32_t rRowStep,
                                int32_t cRowStep);
void DenoiseGrowClass16SSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                            uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                            int32_t v);
void DenoiseDirection16SSE2(const int16_t* sPtr, int32_t sRowStep,
                            const int16_t* classes, int32_t cRowStep,
                            int16_t* dPtr, int32_t dRowStep, uint32_t rows,
                            uint32_t cols);
void BlendToward16SSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                       uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                       int32_t k);

void AddDetail16SSE2(const int16_t* blurred, const int16_t* detail,
                     int16_t* dPtr, uint32_t rows, uint32_t cols,
                     int32_t bRowStep, int32_t detRowStep, int32_t dRowStep);
void ExtractDetail16SSE2(const int16_t* sPtr, const int16_t* blurred,
                         int16_t* detail, uint32_t rows, uint32_t cols,
                         int32_t sRowStep, int32_t bRowStep,
                         int32_t detRowStep);
// Eight samples a step, in 32-bit sums as the portable form, so its
// samples exactly.
void DownsampleColumns16SSE2(const int16_t* h, int16_t* d, uint32_t cols,
                             int32_t rowStep);
// Eight cells (sixteen columns) a step, in 32-bit sums as the portable
// form, so its samples exactly.
void ExtractInterpolatedDetail16SSE2(const int16_t* src, const int16_t* low,
                                     int16_t* detail, uint32_t cols,
                                     int32_t lowRowStep, uint32_t rowParity,
                                     uint32_t columnParity);
// Single precision throughout, with flush-to-zero while they run; groups
// of four from each row's first sample.
void ChromaBilateralRows32SSE2(const float* y, const float* r, const float* b,
                               float* dr, float* db, uint32_t rows,
                               uint32_t cols, int32_t sRowStep,
                               int32_t dRowStep, uint32_t radius, float wY,
                               float wR, float wB, float spatial, float detail);
void ChromaBilateralColumns32SSE2(const float* y, const float* r,
                                  const float* b, float* dr, float* db,
                                  uint32_t rows, uint32_t cols,
                                  int32_t sRowStep, int32_t dRowStep,
                                  uint32_t radius, float wY, float wR, float wB,
                                  float spatial, float detail);

}  // namespace fk_denoise_kernels
