// SSE2 form of the vignette table lookup: positions, squared radii and
// table indices four at a time, the two table samples read lane by lane.
// The arithmetic is the portable form's, operation for operation.
#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "fk/lens/kernels/fk_vignette_kernels.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_sse2_util.h"

namespace {

void VignetteGains32SSE2(const float* rowPlane, const float* colPlane,
                         float* gainPlane, uint32_t rows, uint32_t cols,
                         int32_t rowStep, float y0, float x0, float ky,
                         float kx, const float* table, uint32_t entries) {
  const fk_sse2_denormal_guard guard;
  const __m128 vy0 = _mm_set1_ps(y0), vx0 = _mm_set1_ps(x0);
  const __m128 vky = _mm_set1_ps(ky), vkx = _mm_set1_ps(kx);
  const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
  const __m128 n = _mm_set1_ps(float(entries));
  for (uint32_t r = 0; r < rows; ++r) {
    const ptrdiff_t base = ptrdiff_t(r) * rowStep;
    const float* rp = rowPlane + base;
    const float* cp = colPlane + base;
    float* gp = gainPlane + base;
    for (uint32_t c = 0; c < cols; c += 4) {
      const uint32_t count = cols - c < 4 ? cols - c : 4;
      __m128 rows4, cols4;
      if (count == 4) {
        rows4 = _mm_loadu_ps(rp + c);
        cols4 = _mm_loadu_ps(cp + c);
      } else {
        // A short tail goes through a copy: nothing past the row is read.
        alignas(16) float rv[4] = {}, cv[4] = {};
        std::memcpy(rv, rp + c, count * sizeof(float));
        std::memcpy(cv, cp + c, count * sizeof(float));
        rows4 = _mm_load_ps(rv);
        cols4 = _mm_load_ps(cv);
      }
      const __m128 dy = _mm_mul_ps(_mm_sub_ps(rows4, vy0), vky);
      const __m128 dx = _mm_mul_ps(_mm_sub_ps(cols4, vx0), vkx);
      // min returns its second operand for a NaN: NaN becomes 1, as in
      // the portable form.
      const __m128 x = _mm_max_ps(
          _mm_min_ps(_mm_add_ps(_mm_mul_ps(dy, dy), _mm_mul_ps(dx, dx)), one),
          zero);
      const __m128 y = _mm_mul_ps(x, n);
      const __m128i i = _mm_cvttps_epi32(y);
      const __m128 f = _mm_sub_ps(y, _mm_cvtepi32_ps(i));
      alignas(16) int32_t idx[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(idx), i);
      const __m128 t0 = _mm_setr_ps(table[idx[0]], table[idx[1]], table[idx[2]],
                                    table[idx[3]]);
      const __m128 t1 = _mm_setr_ps(table[idx[0] + 1], table[idx[1] + 1],
                                    table[idx[2] + 1], table[idx[3] + 1]);
      const __m128 g =
          _mm_add_ps(_mm_mul_ps(t0, _mm_sub_ps(one, f)), _mm_mul_ps(t1, f));
      if (count == 4) {
        _mm_storeu_ps(gp + c, g);
      } else {
        alignas(16) float out[4];
        _mm_store_ps(out, g);
        std::memcpy(gp + c, out, count * sizeof(float));
      }
    }
  }
}

}  // namespace

void AddVignetteKernelsSSE2(fk_kernel_suite& suite) {
  suite.VignetteGains32 = VignetteGains32SSE2;
}
