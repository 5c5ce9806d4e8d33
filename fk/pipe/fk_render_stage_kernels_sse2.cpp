// SSE2 forms of the camera-to-gray and colour-mask selectivity kernels.
#include <emmintrin.h>

#include <cstddef>
#include <cstdlib>

#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_render_stage_kernels.h"
#include "fk/pipe/fk_sse2_util.h"

namespace fk_render_stage_kernels {

namespace {

// Biased 16-bit arithmetic: a sample u is carried as u - 32768 so signed
// multiplies give exact 32-bit products. Weights must fit 16 bits and the
// sum 32 bits; other weights take the portable path.
bool WeightsFit(const int32_t* weights, uint32_t n) {
  // A biased sample is at most 32768 in size, so with a total of 32766 the products reach
  // 1073676288. The bias can add as much again plus 2048, which gives 2147354624 and still fits a
  // signed 32-bit lane.
  int64_t total = 0;
  for (uint32_t k = 0; k < n; ++k) {
    if (weights[k] < -32768 || weights[k] > 32767) return false;
    total += std::llabs(weights[k]);
  }
  return total < 32767;
}

// Adds N weighted planes in fixed point with 12 fraction bits. With gained samples 20000, 30000
// and 10000 and weights 1024, 2048 and 1024 the sum is 92160000, and (92160000 + 2048) >> 12 gives
// 22500.
template <uint32_t N>
void CameraToGrayNSSE2(const uint16_t* const* src, uint16_t* dst, uint32_t rows,
                       uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                       const int32_t* gains, const int32_t* weights) {
  if (!WeightsFit(weights, N)) {
    (N == 3 ? CameraToGray3 : CameraToGray4)(src, dst, rows, cols, sRowStep,
                                             dRowStep, gains, weights);
    return;
  }
  // The last plane has no gain, so its entry is not read. The upper limit keeps 65535 * 32767 +
  // 2048 = 2147387393 below 2^31, which the signed comparison with `top` relies on.
  for (uint32_t k = 0; k + 1 < N; ++k)
    if (gains[k] < 0 || gains[k] > 32767) {
      (N == 3 ? CameraToGray3 : CameraToGray4)(src, dst, rows, cols, sRowStep,
                                               dRowStep, gains, weights);
      return;
    }
  // Gives back what the biased samples leave out: the sum of (u - 32768) * w plus the sum of w *
  // 32768 equals the sum of u * w. The starting 2048 is half of 1 << 12 and rounds the final shift
  // to nearest.
  int32_t bias = 2048;
  for (uint32_t k = 0; k < N; ++k) bias += weights[k] * 32768;
  const __m128i flip = _mm_set1_epi16(int16_t(-32768));
  const __m128i round = _mm_set1_epi32(2048);
  const __m128i top = _mm_set1_epi32(65535);
  const __m128i half = _mm_set1_epi32(32768);
  const __m128i biasV = _mm_set1_epi32(bias);
  // Whole groups only: with 13 columns, 16 samples of each row are read and written.
  const uint32_t count = (cols + 7) & ~7u;
  for (uint32_t r = 0; r < rows; ++r) {
    uint16_t* d = dst + ptrdiff_t(r) * dRowStep;
    for (uint32_t c = 0; c < count; c += 8) {
      __m128i sum0 = biasV, sum1 = biasV;
      for (uint32_t k = 0; k < N; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(
            src[k] + ptrdiff_t(r) * sRowStep + c));
        __m128i b;
        if (k + 1 < N) {
          const __m128i g = _mm_set1_epi16(int16_t(gains[k]));
          const __m128i lo = _mm_mullo_epi16(v, g);
          const __m128i hi = _mm_mulhi_epu16(v, g);
          __m128i x0 = _mm_srli_epi32(
              _mm_add_epi32(_mm_unpacklo_epi16(lo, hi), round), 12);
          __m128i x1 = _mm_srli_epi32(
              _mm_add_epi32(_mm_unpackhi_epi16(lo, hi), round), 12);
          // SSE2 has no 32-bit minimum, so values above 65535 are replaced through a mask.
          __m128i m0 = _mm_cmpgt_epi32(x0, top);
          __m128i m1 = _mm_cmpgt_epi32(x1, top);
          x0 = _mm_or_si128(_mm_andnot_si128(m0, x0), _mm_and_si128(m0, top));
          x1 = _mm_or_si128(_mm_andnot_si128(m1, x1), _mm_and_si128(m1, top));
          // After the clamp the difference lies in -32768 to 32767, so this pack never saturates.
          // A sample of 10000 with gain 8192 becomes 20000 and is carried as -12768.
          b = _mm_packs_epi32(_mm_sub_epi32(x0, half), _mm_sub_epi32(x1, half));
        } else {
          b = _mm_xor_si128(v, flip);
        }
        const __m128i w = _mm_set1_epi16(int16_t(weights[k]));
        const __m128i lo = _mm_mullo_epi16(b, w);
        const __m128i hi = _mm_mulhi_epi16(b, w);
        sum0 = _mm_add_epi32(sum0, _mm_unpacklo_epi16(lo, hi));
        sum1 = _mm_add_epi32(sum1, _mm_unpackhi_epi16(lo, hi));
      }
      // The shift must be arithmetic because negative weights can make the sum negative. Taking
      // off 32768 lets the signed pack do the clipping: a gray of 70000 becomes 37232, saturates
      // to 32767 and flips to 65535, while a negative gray ends as 0.
      const __m128i g0 = _mm_sub_epi32(_mm_srai_epi32(sum0, 12), half);
      const __m128i g1 = _mm_sub_epi32(_mm_srai_epi32(sum1, 12), half);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + c),
                       _mm_xor_si128(_mm_packs_epi32(g0, g1), flip));
    }
  }
}

float HorizontalSum(__m128 v) {
  alignas(16) float f[4];
  _mm_store_ps(f, v);
  return (f[0] + f[1]) + (f[2] + f[3]);
}

}  // namespace

void CameraToGray3SSE2(const uint16_t* const* src, uint16_t* dst, uint32_t rows,
                       uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                       const int32_t* gains, const int32_t* weights) {
  CameraToGrayNSSE2<3>(src, dst, rows, cols, sRowStep, dRowStep, gains,
                       weights);
}

void CameraToGray4SSE2(const uint16_t* const* src, uint16_t* dst, uint32_t rows,
                       uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                       const int32_t* gains, const int32_t* weights) {
  CameraToGrayNSSE2<4>(src, dst, rows, cols, sRowStep, dRowStep, gains,
                       weights);
}

void ColorSpreadInWindow32SSE2(const float* data, uint32_t rows, uint32_t cols,
                               int32_t rowStep, int32_t planeStep,
                               double radiusV, double radiusH, double rowOffset,
                               double colOffset, const float* means,
                               float* selectivity) {
  // The weights are products of several small factors and can become denormal, which is slow on
  // many processors. The guard's destructor restores the register on the early return as well.
  fk_sse2_denormal_guard guard;
  __m128 S[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
  __m128 W = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 mean[3] = {_mm_set1_ps(means[0]), _mm_set1_ps(means[1]),
                          _mm_set1_ps(means[2])};
  const float invH = float(1.0 / radiusH);
  const __m128 step = _mm_set1_ps(4.0f);
  const __m128 colsV = _mm_set1_ps(float(cols));
  for (uint32_t r = 0; r < rows; ++r) {
    // Position is measured in radii, so the window is an ellipse and q reaches 1 on its edge.
    const float dv = float((rowOffset + r) / radiusV);
    const __m128 dv2 = _mm_set1_ps(dv * dv);
    __m128 idx = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
    const float* row = data + ptrdiff_t(r) * rowStep;
    for (uint32_t c = 0; c < cols; c += 4) {
      const __m128 dh = _mm_mul_ps(
          _mm_add_ps(idx, _mm_set1_ps(float(colOffset))), _mm_set1_ps(invH));
      const __m128 q = _mm_add_ps(dv2, _mm_mul_ps(dh, dh));
      // Only samples strictly inside, and only columns of the area.
      const __m128 keep =
          _mm_and_ps(_mm_cmplt_ps(q, one), _mm_cmplt_ps(idx, colsV));
      // The last group of a row reads only the row's own columns: what lies
      // past them may be outside the buffer or not a number.
      __m128 D[3];
      for (int k = 0; k < 3; ++k) {
        const float* p = row + k * ptrdiff_t(planeStep) + c;
        __m128 v;
        if (c + 4 <= cols) {
          v = _mm_loadu_ps(p);
        } else {
          float tail[4] = {};
          for (uint32_t i = 0; c + i < cols; ++i) tail[i] = p[i];
          v = _mm_loadu_ps(tail);
        }
        // The mask is applied before squaring, so a dropped lane adds exactly 0 whatever its
        // difference was.
        const __m128 d = _mm_and_ps(keep, _mm_sub_ps(v, mean[k]));
        D[k] = _mm_mul_ps(d, d);
      }
      // The weight is the squared colour distance times the squared position distance, squared
      // again. With 0.04 and 0.25, a is 0.01 and w is 0.0001. Samples equal to the means, or at
      // the exact centre, thus carry no weight. Each plane then sums w times the fourth power of
      // its difference, which is why SelectivityFromSpread takes a fourth root.
      const __m128 a = _mm_mul_ps(_mm_add_ps(_mm_add_ps(D[0], D[1]), D[2]), q);
      const __m128 w = _mm_and_ps(keep, _mm_mul_ps(a, a));
      for (int k = 0; k < 3; ++k)
        S[k] = _mm_add_ps(S[k], _mm_mul_ps(w, _mm_mul_ps(D[k], D[k])));
      W = _mm_add_ps(W, w);
      idx = _mm_add_ps(idx, step);
    }
  }
  const float wSum = HorizontalSum(W);
  // Zero means an empty area, no sample inside the window or no difference from the means.
  // Returning here avoids 0 / 0 and leaves selectivity as the caller set it.
  if (wSum == 0.0f) return;
  for (int k = 0; k < 3; ++k)
    selectivity[k] = SelectivityFromSpread(double(HorizontalSum(S[k]) / wSum));
}

}  // namespace fk_render_stage_kernels

void AddRenderStageKernelsSSE2(fk_kernel_suite& suite) {
  using namespace fk_render_stage_kernels;
  // The suite's other entries keep what they held.
  suite.CameraToGray3 = CameraToGray3SSE2;
  suite.CameraToGray4 = CameraToGray4SSE2;
  suite.ColorSpreadInWindow32 = ColorSpreadInWindow32SSE2;
}
