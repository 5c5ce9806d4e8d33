// Four samples at a time with unaligned loads and stores, the row's last
// one to three samples through the portable steps: nothing outside the
// area is read or written.
#include <emmintrin.h>

#include <cstddef>

#include "fk/local/kernels/fk_combine_kernels.h"
#include "fk/pipe/fk_sse2_util.h"

namespace fk_combine_kernels {

void AddScaledPlane32SSE2(float weight, const float* mask, int32_t maskRowStep,
                          float* acc, int32_t accRowStep, uint32_t rows,
                          uint32_t cols) {
  // Held until the function returns, so the portable tail calls below also run under it and a
  // row's last samples treat denormals as its groups of four do.
  fk_sse2_denormal_guard guard;
  const __m128 w = _mm_set1_ps(weight);
  const uint32_t whole = cols & ~3u;
  for (uint32_t i = 0; i < rows; ++i) {
    const float* m = mask + ptrdiff_t(i) * maskRowStep;
    float* a = acc + ptrdiff_t(i) * accRowStep;
    for (uint32_t j = 0; j < whole; j += 4)
      _mm_storeu_ps(a + j, _mm_add_ps(_mm_loadu_ps(a + j),
                                      _mm_mul_ps(w, _mm_loadu_ps(m + j))));
    // Ten columns give whole = 8 and a tail of two. With a row count of 1 the row steps no longer
    // matter, and a width divisible by four makes this a call with zero columns.
    AddScaledPlane32(weight, m + whole, maskRowStep, a + whole, accRowStep, 1,
                     cols - whole);
  }
}

void ScreenAccumulatePlane32SSE2(const float* mask, int32_t maskRowStep,
                                 float* acc, int32_t accRowStep, float weight,
                                 uint32_t rows, uint32_t cols) {
  // The second test catches NaN. Past this point NaN would count as not positive and spread
  // through acc, whereas the portable form writes nothing for it or for zero.
  if (weight == 0.0f || !(weight == weight)) {
    ScreenAccumulatePlane32(mask, maskRowStep, acc, accRowStep, weight, rows,
                            cols);
    return;
  }
  fk_sse2_denormal_guard guard;
  const __m128 w = _mm_set1_ps(weight);
  const __m128 one = _mm_set1_ps(1.0f);
  const bool positive = weight > 0.0f;
  const uint32_t whole = cols & ~3u;
  for (uint32_t i = 0; i < rows; ++i) {
    const float* m = mask + ptrdiff_t(i) * maskRowStep;
    float* a = acc + ptrdiff_t(i) * accRowStep;
    for (uint32_t j = 0; j < whole; j += 4) {
      const __m128 t = _mm_mul_ps(w, _mm_loadu_ps(m + j));
      // The sign is fixed for the whole call, so each lane uses the same formula and no per-lane
      // select is needed.
      const __m128 f = positive ? _mm_sub_ps(one, t) : _mm_add_ps(one, t);
      _mm_storeu_ps(a + j, _mm_add_ps(t, _mm_mul_ps(_mm_loadu_ps(a + j), f)));
    }
    ScreenAccumulatePlane32(m + whole, maskRowStep, a + whole, accRowStep,
                            weight, 1, cols - whole);
  }
}

}  // namespace fk_combine_kernels
