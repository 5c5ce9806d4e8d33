// SSE2 form of the radial-warp kernel: positions four pixels at a time,
// the table read lane by lane, the 4 x 4 sum as two multiply-adds of two
// tap rows per pixel.
#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "fk/lens/kernels/fk_radial_warp_kernels.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_sse2_util.h"

namespace {

// Reads exactly four samples, so the last tap row at the right edge of the buffer is not overrun.
// The address needs no alignment.
inline __m128i Load4Samples(const int16_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// Truncation of v - (lo - 1), pinned to the area, shifted back.
inline __m128i FloorFrom4(__m128 v, int32_t lo, int32_t hi) {
  // SSE2 has no floor instruction, so the value is made non-negative before it is truncated.
  // Pinning first also keeps the conversion within integer range. The result runs from lo - 1 to
  // hi, so it still needs clamping to a valid first tap.
  const __m128 t = _mm_min_ps(
      _mm_max_ps(_mm_sub_ps(v, _mm_set1_ps(float(lo - 1))), _mm_setzero_ps()),
      _mm_set1_ps(float(hi - lo + 1)));
  return _mm_add_epi32(_mm_cvttps_epi32(t), _mm_set1_epi32(lo - 1));
}

void RadialWarp16SSE2(const fk_radial_warp_args& a) {
  // The loads and the 16-weight layout below are fixed at 4 x 4, so other tap counts go to the
  // portable kernel, along with its way of rounding the table index.
  if (a.taps != 4) {
    RadialWarp16(a);
    return;
  }
  const fk_sse2_denormal_guard guard;
  const int32_t maxRow = a.srcBottom - 4, maxCol = a.srcRight - 4;
  const int32_t lastPhase = int32_t(a.phases) - 1;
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
      int16_t* d = a.dst + ptrdiff_t(y - a.rowStart) * a.dstRowStep +
                   ptrdiff_t(p) * a.dstPlaneStep;
      __m128 x4 = _mm_setr_ps(float(a.colStart), float(a.colStart + 1),
                              float(a.colStart + 2), float(a.colStart + 3));
      for (int32_t x = a.colStart; x < a.colEnd; x += 4) {
        // The last group may be short: columns -5 to 0 make one group of 4 and one of 2. The spare
        // lanes still compute a position and read the table, but only the first n touch the source
        // or the destination.
        const int32_t n = std::min(4, a.colEnd - x);
        // Rounded under the default mode: halves go to even.
        const __m128 q = _mm_min_ps(
            _mm_mul_ps(scale, _mm_add_ps(_mm_mul_ps(x4, x4), y2)), maxIndex);
        alignas(16) int32_t idx[4];
        // With indexScale 0.25, x = 3, y = 1 and d2 = 1 the product is 2.5, which becomes 2 here
        // and 3 in the portable form. The minimum is taken before the conversion, so spare lanes
        // too stay within the table's last entry.
        _mm_store_si128(reinterpret_cast<__m128i*>(idx), _mm_cvtps_epi32(q));
        const __m128 k = _mm_setr_ps(table[idx[0]], table[idx[1]],
                                     table[idx[2]], table[idx[3]]);
        const __m128 fr = _mm_add_ps(_mm_mul_ps(y4, k), _mm_set1_ps(a.baseRow));
        const __m128 fc = _mm_add_ps(_mm_mul_ps(x4, k), _mm_set1_ps(a.baseCol));
        const __m128i ir = FloorFrom4(fr, a.srcTop, a.srcBottom);
        const __m128i ic = FloorFrom4(fc, a.srcLeft, a.srcRight);
        alignas(16) int32_t r4[4], c4[4], pr4[4], pc4[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(r4), ir);
        _mm_store_si128(reinterpret_cast<__m128i*>(c4), ic);
        // The fraction is measured from the unclamped index, as in the portable form; r4 and c4
        // are clamped only later, lane by lane.
        _mm_store_si128(reinterpret_cast<__m128i*>(pr4),
                        _mm_cvttps_epi32(_mm_mul_ps(
                            _mm_sub_ps(fr, _mm_cvtepi32_ps(ir)), phases)));
        _mm_store_si128(reinterpret_cast<__m128i*>(pc4),
                        _mm_cvttps_epi32(_mm_mul_ps(
                            _mm_sub_ps(fc, _mm_cvtepi32_ps(ic)), phases)));
        alignas(16) int32_t sums[4];
        for (int32_t j = 0; j < n; ++j) {
          const int32_t pr = std::clamp(pr4[j], 0, lastPhase);
          const int32_t pc = std::clamp(pc4[j], 0, lastPhase);
          const int32_t r = std::clamp(r4[j], a.srcTop, maxRow);
          const int32_t c = std::clamp(c4[j], a.srcLeft, maxCol);
          const int16_t* w = a.weights + uint32_t(pr) * a.rowPhaseStep +
                             uint32_t(pc) * a.colPhaseStep;
          const int16_t* s =
              src + ptrdiff_t(r - a.srcTop) * a.srcRowStep + (c - a.srcLeft);
          const ptrdiff_t rs = a.srcRowStep;
          // Two tap rows share one register, to line up with the eight consecutive weights of w01;
          // s23 and w23 do the same for the other two rows.
          const __m128i s01 =
              _mm_unpacklo_epi64(Load4Samples(s), Load4Samples(s + rs));
          const __m128i s23 = _mm_unpacklo_epi64(Load4Samples(s + 2 * rs),
                                                 Load4Samples(s + 3 * rs));
          const __m128i w01 =
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
          const __m128i w23 =
              _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8));
          __m128i acc =
              _mm_add_epi32(_mm_madd_epi16(s01, w01), _mm_madd_epi16(s23, w23));
          // The first shuffle swaps the 64-bit halves and the second swaps neighbours, so after
          // both additions the lowest lane holds the sum of all 16 products.
          acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0x4E));
          acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0xB1));
          sums[j] = _mm_cvtsi128_si32(acc) + 8192;
        }
        for (int32_t j = 0; j < n; ++j) {
          const int32_t s = sums[j];
          // Here d points at the first column, not at column 0 as in the portable form, hence the
          // subtraction. A sum of 1 << 29 would shift down to 32768, one more than 16 bits hold.
          d[x - a.colStart + j] = s >= (1 << 29)
                                      ? int16_t(32767)
                                      : int16_t(std::max(s >> 14, -32768));
        }
        // Adding 4 to whole numbers is exact in single precision up to 2^24, so the columns do not
        // drift along a row.
        x4 = _mm_add_ps(x4, step4);
      }
    }
  }
}

}  // namespace

// Replaces whatever the slot held, so it has to run after AddRadialWarpKernels for this form to be
// used.
void AddRadialWarpKernelsSSE2(fk_kernel_suite& suite) {
  suite.RadialWarp16 = RadialWarp16SSE2;
}
