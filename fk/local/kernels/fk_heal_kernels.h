// Row kernels of healing and cloning on planes of 32-bit floats: the
// masked copy that writes solver results back only inside a spot, the
// harmonic and biharmonic relaxation steps that grow a smooth membrane
// from a spot's rim inwards, and the transfer that carries a source's
// detail onto the destination's membrane. Stages reach them through the
// kernel table; tests call the forms here.
//
// Planes are a pointer to the area's first sample and a row step counted
// in samples; the stencils read up to two samples around every sample
// they write, so the source must hold them. Masks are one byte a pixel,
// non-zero inside.
#pragma once

#include <cstdint>

namespace fk_heal_kernels {

// Source membrane values below this divide as this.
inline constexpr float kMembraneFloor = 7.62939453125e-6f;  // 2^-17
// The largest factor a source detail is multiplied by.
inline constexpr float kMaxTransferGain = 8.0f;

// dst = src where the mask byte is non-zero.
void RetouchMaskedCopy32(const float* src, int32_t srcRowStep, float* dst,
                         int32_t dstRowStep, uint32_t rows, uint32_t cols,
                         const uint8_t* mask, int32_t maskRowStep);
// q = dstHealed, p = srcHealed, v = orig:
// q + min(q / max(p, 2^-17), 8) (v - p), held to [0, 1], into dstHealed.
void HealTransfer32(const float* orig, int32_t origRowStep,
                    const float* srcHealed, int32_t srcRowStep,
                    float* dstHealed, int32_t dstRowStep, uint32_t rows,
                    uint32_t cols);
// A damped Jacobi step of the biharmonic equation everywhere:
// (12 c + 8 axial - 2 diagonal - axial at distance 2) / 32.
void BiharmonicSmooth32(const float* src, int32_t srcRowStep, float* dst,
                        int32_t dstRowStep, uint32_t rows, uint32_t cols);
// Inside the mask the mean of the four diagonal neighbours (a Jacobi step
// of the Laplace equation on the 45-degree grid); elsewhere the sample.
void HarmonicStep32(const float* src, int32_t srcRowStep, float* dst,
                    int32_t dstRowStep, const uint8_t* mask,
                    int32_t maskRowStep, uint32_t rows, uint32_t cols);
// Inside the mask the BiharmonicSmooth32 step; elsewhere the sample.
void BiharmonicStep32(const float* src, int32_t srcRowStep, float* dst,
                      int32_t dstRowStep, const uint8_t* mask,
                      int32_t maskRowStep, uint32_t rows, uint32_t cols);

// SSE2 twins: single precision four samples at a time (the portable forms
// keep intermediates in double), so they agree in the last bits. They hold
// flush-to-zero for the call and touch no sample outside the area. The
// masked steps take the portable path for rows wider than 4096 samples.
inline constexpr uint32_t kMaskedRowLimit = 4096;
void HealTransfer32SSE2(const float* orig, int32_t origRowStep,
                        const float* srcHealed, int32_t srcRowStep,
                        float* dstHealed, int32_t dstRowStep, uint32_t rows,
                        uint32_t cols);
void BiharmonicSmooth32SSE2(const float* src, int32_t srcRowStep, float* dst,
                            int32_t dstRowStep, uint32_t rows, uint32_t cols);
void HarmonicStep32SSE2(const float* src, int32_t srcRowStep, float* dst,
                        int32_t dstRowStep, const uint8_t* mask,
                        int32_t maskRowStep, uint32_t rows, uint32_t cols);
void BiharmonicStep32SSE2(const float* src, int32_t srcRowStep, float* dst,
                          int32_t dstRowStep, const uint8_t* mask,
                          int32_t maskRowStep, uint32_t rows, uint32_t cols);

}  // namespace fk_heal_kernels
