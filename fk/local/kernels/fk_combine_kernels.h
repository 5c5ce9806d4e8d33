// Row kernels that fold one correction's rendered mask into a channel's
// running result: added channels sum weighted coverage, screened channels
// combine so that two halves make three quarters and nothing passes 1 in
// size. Planes are a pointer to the area's first float and a row step in
// samples. The SSE2 forms give the portable results except that denormal
// inputs and results become zero.
#pragma once

#include <cstdint>

namespace fk_combine_kernels {

// acc += weight * mask.
void AddScaledPlane32(float weight, const float* mask, int32_t maskRowStep,
                      float* acc, int32_t accRowStep, uint32_t rows,
                      uint32_t cols);
// With t = weight * mask: acc = t + acc * (1 - t) for a positive weight,
// t + acc * (1 + t) for a negative one; weight 0 writes nothing.
void ScreenAccumulatePlane32(const float* mask, int32_t maskRowStep, float* acc,
                             int32_t accRowStep, float weight, uint32_t rows,
                             uint32_t cols);

void AddScaledPlane32SSE2(float weight, const float* mask, int32_t maskRowStep,
                          float* acc, int32_t accRowStep, uint32_t rows,
                          uint32_t cols);
void ScreenAccumulatePlane32SSE2(const float* mask, int32_t maskRowStep,
                                 float* acc, int32_t accRowStep, float weight,
                                 uint32_t rows, uint32_t cols);

}  // namespace fk_combine_kernels
