// SSE2 forms of the local-adjustment kernels.
#include <emmintrin.h>

#include <cstddef>

#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_local_kernels.h"
#include "fk/pipe/fk_sse2_util.h"

namespace fk_local_kernels {

// The cap is the second operand of _mm_min_ps, so a NaN product becomes 1; negative products pass
// through unchanged. rowStep must be a multiple of four floats, because the aligned loads and
// stores on p0 rely on one lead for the whole plane.
void ApplyGainCapped32SSE2(float* p0, float* p1, float* p2, int32_t rowStep,
                           const float* gain, int32_t gRowStep, uint32_t rows,
                           uint32_t cols) {
  // With no columns, a nonzero lead would still round up to one group and change samples.
  if (cols == 0) return;
  fk_sse2_denormal_guard guard;
  // Whole aligned groups of four: the rows' slack takes the spill, and
  // the other planes move with the first.
  const uint32_t lead = LeadSamples(p0);
  // 10 columns with a lead of 3 give 16, so 3 samples on either side are scaled too.
  const uint32_t count = (cols + lead + 3) & ~3u;
  const __m128 one = _mm_set1_ps(1.0f);
  for (uint32_t r = 0; r < rows; ++r) {
    const ptrdiff_t o = ptrdiff_t(r) * rowStep - ptrdiff_t(lead);
    float* a = p0 + o;
    float* b = p1 + o;
    float* c = p2 + o;
    const float* g = gain + ptrdiff_t(r) * gRowStep - ptrdiff_t(lead);
    for (uint32_t i = 0; i < count; i += 4) {
      const __m128 gv = _mm_loadu_ps(g + i);
      _mm_store_ps(a + i, _mm_min_ps(_mm_mul_ps(_mm_load_ps(a + i), gv), one));
      _mm_storeu_ps(b + i,
                    _mm_min_ps(_mm_mul_ps(_mm_loadu_ps(b + i), gv), one));
      _mm_storeu_ps(c + i,
                    _mm_min_ps(_mm_mul_ps(_mm_loadu_ps(c + i), gv), one));
    }
  }
}

}  // namespace fk_local_kernels

void AddLocalKernelsSSE2(fk_kernel_suite& suite) {
  suite.ApplyGainCapped32 = fk_local_kernels::ApplyGainCapped32SSE2;
}
