/*
 * Multiplies one float gain plane into another, and multiplies three image planes by a shared gain
 * plane. Both loops work in place, keep no state between calls and are stored in a kernel suite by
 * AddVignetteKernels.
 */
#include "fk/lens/kernels/fk_vignette_kernels.h"

#include <algorithm>
#include <cstddef>

#include "fk/pipe/fk_kernel_suite.h"

void VignetteGainProduct32(const float* factor, int32_t factorRowStep,
                           float* target, int32_t targetRowStep, uint32_t rows,
                           uint32_t cols, bool clamp) {
  for (uint32_t r = 0; r < rows; ++r) {
    const float* f = factor + ptrdiff_t(r) * factorRowStep;
    // Steps are signed and count floats, not bytes; a negative step walks the plane upwards.
    float* t = target + ptrdiff_t(r) * targetRowStep;
    if (clamp) {
      for (uint32_t c = 0; c < cols; ++c)
        t[c] = std::clamp(t[c] * f[c], -1.0f, 1.0f);
    } else {
      for (uint32_t c = 0; c < cols; ++c) t[c] *= f[c];
    }
  }
}

void VignetteApplyGain32(float* p0, float* p1, float* p2, int32_t rowStep,
                         const float* gain, int32_t gainRowStep, uint32_t rows,
                         uint32_t cols) {
  float* planes[3] = {p0, p1, p2};
  for (uint32_t r = 0; r < rows; ++r) {
    const float* g = gain + ptrdiff_t(r) * gainRowStep;
    for (float* plane : planes) {
      float* v = plane + ptrdiff_t(r) * rowStep;
      // Only the top is limited: 0.8 x 1.5 = 1.2 becomes 1, while -0.8 x 1.5 stays -1.2.
      for (uint32_t c = 0; c < cols; ++c) v[c] = std::min(v[c] * g[c], 1.0f);
    }
  }
}

void AddVignetteKernels(fk_kernel_suite& suite) {
  suite.VignetteGainProduct32 = VignetteGainProduct32;
  suite.VignetteApplyGain32 = VignetteApplyGain32;
}
