// SSE2 form of the radial-warp kernel: positions four pixels at a time,
// the table read lane by lane, the 4 x 4 sum as two multiply-adds of two
// tap rows per pixel, and the four pixels' sums finished together.
#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "fk/lens/kernels/fk_radial_warp_kernels.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_sse2_util.h"

namespace {

inline __m128i Load4Samples(const int16_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

inline __m128 Truncate4(__m128 v) {
  return _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
}

// Truncation of v - (lo - 1), pinned to the area, shifted back.
inline __m128i FloorFrom4(__m128 v, int32_t lo, int32_t hi) {
  const __m128 t = _mm_min_ps(
      _mm_max_ps(_mm_sub_ps(v, _mm_set1_ps(float(lo - 1))), _mm_setzero_ps()),
      _mm_set1_ps(float(hi - lo + 1)));
  return _mm_add_epi32(_mm_cvttps_epi32(t), _mm_set1_epi32(lo - 1));
}

void RadialWarp16SSE2(const fk_radial_warp_args& a) {
  if (a.taps != 4) {
    RadialWarp16(a);
    return;
  }
  const fk_sse2_denormal_guard guard;
  const __m128 top = _mm_set1_ps(float(a.srcTop));
  const __m128 left = _mm_set1_ps(float(a.srcLeft));
  const __m128 maxRowF = _mm_set1_ps(float(a.srcBottom - 4));
  const __m128 maxColF = _mm_set1_ps(float(a.srcRight - 4));
  const __m128 lastPhase = _mm_set1_ps(a.phases - 1.0f);
  const __m128 zero = _mm_setzero_ps();
  const __m128 rowPhaseStep = _mm_set1_ps(float(a.rowPhaseStep));
  const __m128 colPhaseStep = _mm_set1_ps(float(a.colPhaseStep));
  const __m128i round = _mm_set1_epi32(8192);
  const ptrdiff_t rs = a.srcRowStep;
  const __m128 scale = _mm_set1_ps(a.indexScale);
  const __m128 maxIndex = _mm_set1_ps(float(a.maxIndex));
  const __m128 phases = _mm_set1_ps(a.phases);
  const __m128 step4 = _mm_set1_ps(4.0f);
  for (uint32_t p = 0; p < a.planes; ++p) {
    const float* table = a.tables[p];
    const int16_t* src = a.src + ptrdiff_t(p) * a.srcPlaneStep;
    for (int32_t y = a.rowStart; y < a.rowEnd; ++y) {
      const float yf = float(y);
      const __m128 y4 = _mm_set1_ps(yf);
      const __m128 y2 = _mm_set1_ps(yf * yf * a.d2);
      int16_t* row = a.dst + ptrdiff_t(y - a.rowStart) * a.dstRowStep +
                     ptrdiff_t(p) * a.dstPlaneStep;
      __m128 x4 = _mm_setr_ps(float(a.colStart), float(a.colStart + 1),
                              float(a.colStart + 2), float(a.colStart + 3));
      for (int32_t x = a.colStart; x < a.colEnd; x += 4) {
        const int32_t n = std::min(4, a.colEnd - x);
        // Rounded under the default mode: halves go to even.
        const __m128 q = _mm_min_ps(
            _mm_mul_ps(scale, _mm_add_ps(_mm_mul_ps(x4, x4), y2)), maxIndex);
        alignas(16) int32_t idx[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(idx), _mm_cvtps_epi32(q));
        const __m128 k = _mm_setr_ps(table[idx[0]], table[idx[1]],
                                     table[idx[2]], table[idx[3]]);
        const __m128 fr = _mm_add_ps(_mm_mul_ps(y4, k), _mm_set1_ps(a.baseRow));
        const __m128 fc = _mm_add_ps(_mm_mul_ps(x4, k), _mm_set1_ps(a.baseCol));
        const __m128i ir = FloorFrom4(fr, a.srcTop, a.srcBottom);
        const __m128i ic = FloorFrom4(fc, a.srcLeft, a.srcRight);
        // Phases and the clamps on the first tap in float, where SSE2 has
        // min and max; all values are small whole numbers.
        const __m128 irf = _mm_cvtepi32_ps(ir), icf = _mm_cvtepi32_ps(ic);
        const __m128 pr = Truncate4(_mm_min_ps(
            _mm_max_ps(_mm_mul_ps(_mm_sub_ps(fr, irf), phases), zero),
            lastPhase));
        const __m128 pc = Truncate4(_mm_min_ps(
            _mm_max_ps(_mm_mul_ps(_mm_sub_ps(fc, icf), phases), zero),
            lastPhase));
        const __m128 rowOff =
            _mm_sub_ps(_mm_min_ps(_mm_max_ps(irf, top), maxRowF), top);
        const __m128 colOff =
            _mm_sub_ps(_mm_min_ps(_mm_max_ps(icf, left), maxColF), left);
        alignas(16) int32_t ro[4], co[4], w4[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(ro),
                        _mm_cvttps_epi32(rowOff));
        _mm_store_si128(reinterpret_cast<__m128i*>(co),
                        _mm_cvttps_epi32(colOff));
        _mm_store_si128(
            reinterpret_cast<__m128i*>(w4),
            _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(pr, rowPhaseStep),
                                        _mm_mul_ps(pc, colPhaseStep))));
        __m128i acc[4];
        for (int32_t j = 0; j < 4; ++j) {
          // Lanes past the row's end repeat the first.
          const int32_t k = j < n ? j : 0;
          const int16_t* w = a.weights + w4[k];
          const int16_t* s = src + ptrdiff_t(ro[k]) * rs + co[k];
          const __m128i s01 =
              _mm_unpacklo_epi64(Load4Samples(s), Load4Samples(s + rs));
          const __m128i s23 = _mm_unpacklo_epi64(Load4Samples(s + 2 * rs),
                                                 Load4Samples(s + 3 * rs));
          acc[j] = _mm_add_epi32(
              _mm_madd_epi16(
                  s01, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w))),
              _mm_madd_epi16(
                  s23,
                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8))));
        }
        // Sum each accumulator across; the saturating pack gives 32767 for
        // sums from 2^29 and -32768 below.
        const __m128i t0 = _mm_unpacklo_epi32(acc[0], acc[1]);
        const __m128i t1 = _mm_unpackhi_epi32(acc[0], acc[1]);
        const __m128i t2 = _mm_unpacklo_epi32(acc[2], acc[3]);
        const __m128i t3 = _mm_unpackhi_epi32(acc[2], acc[3]);
        const __m128i s01 = _mm_add_epi32(t0, t1);
        const __m128i s23 = _mm_add_epi32(t2, t3);
        const __m128i sum =
            _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi64(s01, s23),
                                        _mm_unpackhi_epi64(s01, s23)),
                          round);
        const __m128i out = _mm_packs_epi32(_mm_srai_epi32(sum, 14), sum);
        int16_t* d = row + (x - a.colStart);
        if (n == 4) {
          _mm_storel_epi64(reinterpret_cast<__m128i*>(d), out);
        } else {
          alignas(16) int16_t o[8];
          _mm_store_si128(reinterpret_cast<__m128i*>(o), out);
          std::memcpy(d, o, size_t(n) * sizeof(int16_t));
        }
        x4 = _mm_add_ps(x4, step4);
      }
    }
  }
}

}  // namespace

void AddRadialWarpKernelsSSE2(fk_kernel_suite& suite) {
  suite.RadialWarp16 = RadialWarp16SSE2;
}
