// The vignette stage's kernels: gains looked up from a calculator's table
// at planes of positions (portable and SSE2, the same results), the
// product of two gain planes (a lens profile's gains times the manual
// ones) and the gains applied to three float image planes (portable only:
// plain loops the compiler vectorises).
#pragma once

#include <cstdint>

struct fk_kernel_suite;

// gain = table interpolated at min(((row - y0) ky)^2 + ((col - x0) kx)^2,
// 1), the table holding `entries` + 2 samples over [0, 1] (the last
// repeated); NaN positions read the table's end.
void VignetteGains32(const float* rowPlane, const float* colPlane,
                     float* gainPlane, uint32_t rows, uint32_t cols,
                     int32_t rowStep, float y0, float x0, float ky, float kx,
                     const float* table, uint32_t entries);

// target = target x factor, element by element; with `clamp` the product
// is kept within [-1, 1].
void VignetteGainProduct32(const float* factor, int32_t factorRowStep,
                           float* target, int32_t targetRowStep, uint32_t rows,
                           uint32_t cols, bool clamp);

// Each sample of the three planes becomes min(sample x gain, 1); samples
// below 0 keep their sign and are not pinned from below.
void VignetteApplyGain32(float* p0, float* p1, float* p2, int32_t rowStep,
                         const float* gain, int32_t gainRowStep, uint32_t rows,
                         uint32_t cols);

void AddVignetteKernels(fk_kernel_suite& suite);
void AddVignetteKernelsSSE2(fk_kernel_suite& suite);
