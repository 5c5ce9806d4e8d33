// The vignette stage's kernels: the product of two gain planes (a lens
// profile's gains times the manual ones) and the gains applied to three
// float image planes. Portable only: both are plain loops the compiler
// vectorises.
#pragma once

#include <cstdint>

struct fk_kernel_suite;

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
