// Pixel kernels of the local adjustments: the fill-light and local-exposure
// factor, the capped gain, local colour toning and localized detail, with
// the engine's fast power of two and the float tone encoding they share.
// Stages reach them through the kernel table; tests call the forms here.
#pragma once

#include <cstdint>

// 2^x in single precision: the exact power of two of floor(x) times a
// quadratic in the fraction. Exact at whole numbers. x is first held to
// the float exponent's range so stacked exposures stay finite.
float FastPow2(float x);

// The shared float tone encoding of a signed-offset 16-bit sample, indexed
// by sample + 32768: the inverse of v = (0.9394512 e + 0.0625)^2 - 1/256.
const float* SharedEncodingTable();

namespace fk_local_kernels {

void LocalExposureGain32(const uint16_t* index, int32_t iRowStep,
                         const float* exposure, int32_t eRowStep, float* gain,
                         int32_t gRowStep, uint32_t rows, uint32_t cols,
                         const float* table);
void ApplyGainCapped32(float* p0, float* p1, float* p2, int32_t rowStep,
                       const float* gain, int32_t gRowStep, uint32_t rows,
                       uint32_t cols);
void ApplyGainCapped32SSE2(float* p0, float* p1, float* p2, int32_t rowStep,
                           const float* gain, int32_t gRowStep, uint32_t rows,
                           uint32_t cols);
void LocalColorToning32(float* p0, float* p1, float* p2, int32_t rowStep,
                        const float* blueYellow, int32_t bRowStep,
                        const float* magentaGreen, int32_t mRowStep,
                        uint32_t rows, uint32_t cols);
void LocalizedDetail16(int16_t* p0, int16_t* p1, int16_t* p2, int32_t rowStep,
                       const int16_t* y, int32_t yStep,
                       const int16_t* clarityBlur, int32_t cbStep,
                       const float* clarity, int32_t cStep,
                       const int16_t* blurA, int32_t aStep,
                       const int16_t* blurB, int32_t bStep,
                       const float* sharpness, int32_t sStep, uint32_t rows,
                       uint32_t cols, float g, float m, float k,
                       const float* encode);

}  // namespace fk_local_kernels
