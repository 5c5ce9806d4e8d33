// tw-unity: alone: its helpers share names with the portable kernels
// SSE2 camera-to-RGB kernels. The 16-bit forms handle the direct path
// while every multiplier fits a 16-bit multiply and every matrix row a
// pair of multiply-adds; anything else goes to the portable form. The
// float forms run the whole headroom arithmetic four pixels at a time,
// with the portable form's operations in the portable form's order.
#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fk/color/fk_color_kernel_families.h"
#include "fk/color/fk_color_kernels.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_sse2_util.h"

namespace {

// Decides whether the SSE2 integer path can be used. It needs scale 32768 (1.0) and clip 65535
// (full range), because CameraToRGB16 has no step that applies either of them.
template <int N>
bool DirectFits16(const uint32_t* mult, uint32_t clip, uint32_t scale,
                  const int32_t* m, uint32_t shift) {
  if (scale != 32768 || clip != 65535 || shift < 1 || shift > 15) return false;
  for (int j = 0; j < N - 1; ++j)
    if (mult[j] > 32767) return false;
  for (int i = 0; i < 3; ++i) {
    int64_t span = 0;
    for (int j = 0; j < N; ++j) span += std::llabs(m[i * N + j]);
    // Keeps the 32-bit sums from overflowing. With a row sum of 16383 and shift 15, the lowest
    // total is -16383 x 65535 - 2^30 = -2147401729, just above -2147483648. It also makes every
    // coefficient fit the signed 16-bit halves that CoefPair builds.
    if (span >= 16384) return false;
  }
  return true;
}

// min(65535, (mult x u + 2048) >> 12) as a signed-offset sample, for the
// eight signed-offset samples `s`.
inline __m128i MultiplyChannel(__m128i s, __m128i mult) {
  // Flipping the top bit turns a signed-offset sample back into 0..65535, as the unsigned high
  // multiply needs.
  const __m128i u = _mm_xor_si128(s, _mm_set1_epi16(-32768));
  const __m128i lo = _mm_mullo_epi16(u, mult);
  const __m128i hi = _mm_mulhi_epu16(u, mult);
  const __m128i round = _mm_set1_epi32(2048);
  const __m128i half = _mm_set1_epi32(32768);
  // The low and high halves interleave into full 32-bit products. Even 65535 x 65535 + 2048 stays
  // below 2^32, so nothing wraps. With mult 8192, u = 10000 gives 81922048 >> 12 = 20000.
  __m128i p0 =
      _mm_srli_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), round), 12);
  __m128i p1 =
      _mm_srli_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), round), 12);
  // Saturating packing clips at 65535 - 32768.
  return _mm_packs_epi32(_mm_sub_epi32(p0, half), _mm_sub_epi32(p1, half));
}

// Puts a in the low and b in the high half of each lane, the order in which the unpacks interleave
// samples for the multiply-add. The uint16_t casts stop a negative a from spreading its sign bits
// over b.
inline __m128i CoefPair(int32_t a, int32_t b) {
  return _mm_set1_epi32(int32_t((uint32_t(uint16_t(b)) << 16) | uint16_t(a)));
}

template <int N>
void CameraToRGB16(const int16_t* const* src, int16_t* const* dst,
                   uint32_t rows, uint32_t cols, int32_t sRowStep,
                   int32_t dRowStep, const uint32_t* mult, uint32_t clip,
                   uint32_t scale, const int32_t* m, uint32_t shift) {
  if (!DirectFits16<N>(mult, clip, scale, m, shift)) {
    (N == 3 ? fk_color_kernels::ABCToRGB16 : fk_color_kernels::ABCDToRGB16)(
        src, dst, rows, cols, sRowStep, dRowStep, mult, clip, scale, m, shift);
    return;
  }
  // With cols 0 and a non-zero lead, the count below would still round up to one block of eight
  // and write it.
  if (rows == 0 || cols == 0) return;
  __m128i mv[N - 1];
  for (int j = 0; j < N - 1; ++j) mv[j] = _mm_set1_epi16(int16_t(mult[j]));
  __m128i c01[3], c23[3], bias[3];
  for (int i = 0; i < 3; ++i) {
    const int32_t* row = m + i * N;
    c01[i] = CoefPair(row[0], row[1]);
    // Three channels leave the fourth slot at 0, paired with the zero vector in last.
    c23[i] = CoefPair(row[2], N == 4 ? row[3] : 0);
    // One constant per row covers rounding and the input and output offsets. Row {8192, 0, 0} with
    // shift 13 gives 4096 + 268435456 - 268435456 = 4096, so a sample of 100 becomes 823296 >> 13
    // = 100.
    int64_t b = int64_t(1) << (shift - 1);
    for (int j = 0; j < N; ++j) b += int64_t(row[j]) * 32768;
    // The result is also moved back to signed-offset before packing.
    b -= int64_t(32768) << shift;
    bias[i] = _mm_set1_epi32(int32_t(b));
  }
  const __m128i sh = _mm_cvtsi32_si128(int(shift));
  const uint32_t lead = LeadSamples(dst[0]);
  // Rows start lead samples early and run in whole blocks: 10 columns with lead 3 make 16 samples,
  // 3 before the area and 3 after it. The planes need room for these, and the extra destination
  // samples are overwritten.
  const uint32_t count = (cols + lead + 7) & ~7u;
  for (uint32_t r = 0; r < rows; ++r) {
    const int16_t* s[4];
    for (int j = 0; j < N; ++j) s[j] = src[j] + ptrdiff_t(r) * sRowStep - lead;
    int16_t* d[3];
    for (int i = 0; i < 3; ++i) d[i] = dst[i] + ptrdiff_t(r) * dRowStep - lead;
    for (uint32_t x = 0; x < count; x += 8) {
      __m128i v[4];
      for (int j = 0; j < N; ++j)
        v[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s[j] + x));
      for (int j = 0; j < N - 1; ++j) v[j] = MultiplyChannel(v[j], mv[j]);
      const __m128i last = N == 4 ? v[3] : _mm_setzero_si128();
      const __m128i ab0 = _mm_unpacklo_epi16(v[0], v[1]);
      const __m128i ab1 = _mm_unpackhi_epi16(v[0], v[1]);
      const __m128i cd0 = _mm_unpacklo_epi16(v[2], last);
      const __m128i cd1 = _mm_unpackhi_epi16(v[2], last);
      // Nothing is stored until all three rows are computed from the loaded samples, so a
      // destination may be one of the source planes, as it is when Process16 calls.
      __m128i out[3];
      for (int i = 0; i < 3; ++i) {
        __m128i a0 = _mm_add_epi32(_mm_madd_epi16(ab0, c01[i]),
                                   _mm_madd_epi16(cd0, c23[i]));
        __m128i a1 = _mm_add_epi32(_mm_madd_epi16(ab1, c01[i]),
                                   _mm_madd_epi16(cd1, c23[i]));
        a0 = _mm_sra_epi32(_mm_add_epi32(a0, bias[i]), sh);
        a1 = _mm_sra_epi32(_mm_add_epi32(a1, bias[i]), sh);
        // The signed saturation clips results to the 0..65535 range in signed-offset form.
        out[i] = _mm_packs_epi32(a0, a1);
      }
      for (int i = 0; i < 3; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d[i] + x), out[i]);
    }
  }
}

// Weights for the highlight bands, one over the number of channels that can still reach the band.
// Each multiplier passed as the level rises drops one channel, so the last band has weight 1.
template <int N>
struct FloatWeights;
template <>
struct FloatWeights<3> {
  static constexpr float k[3] = {1.0f / 3.0f, 0.5f, 1.0f};
};
template <>
struct FloatWeights<4> {
  static constexpr float k[4] = {0.25f, 1.0f / 3.0f, 0.5f, 1.0f};
};

template <int N>
void CameraToRGB32(const float* const* src, float* const* dst, uint32_t rows,
                   uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                   const float* mult, float clip, float scale, const float* m) {
  if (rows == 0 || cols == 0) return;
  fk_sse2_denormal_guard guard;
  // Without headroom or an early clip the boost would stay at 1, so a plain clip and matrix is
  // enough.
  const bool direct = scale == 1.0f && clip == 1.0f;
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 two = _mm_set1_ps(2.0f);
  const __m128 clipv = _mm_set1_ps(clip);
  const __m128 scalev = _mm_set1_ps(scale);
  const __m128 limit = _mm_set1_ps(1.0f / scale);
  const __m128 gain = _mm_set1_ps(scale / clip);
  __m128 edge[N + 1];
  edge[0] = clipv;
  edge[1] = one;
  // Band edges rise only if mult is sorted largest first. For three channels with multipliers 2.0
  // and 1.5 the edges are clip, 1.0 and 1.5.
  for (int j = 2; j < N; ++j) edge[j] = _mm_set1_ps(mult[N - j]);
  __m128 w[N];
  for (int j = 0; j < N; ++j) w[j] = _mm_set1_ps(FloatWeights<N>::k[j]);
  __m128 mv[N - 1];
  for (int j = 0; j < N - 1; ++j) mv[j] = _mm_set1_ps(mult[j]);
  __m128 mm[3][N];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < N; ++j) mm[i][j] = _mm_set1_ps(m[i * N + j]);

  const uint32_t lead = LeadSamples(dst[0]);
  const uint32_t count = (cols + lead + 3) & ~3u;
  for (uint32_t r = 0; r < rows; ++r) {
    const float* s[4];
    for (int j = 0; j < N; ++j) s[j] = src[j] + ptrdiff_t(r) * sRowStep - lead;
    float* d[3];
    for (int i = 0; i < 3; ++i) d[i] = dst[i] + ptrdiff_t(r) * dRowStep - lead;
    for (uint32_t x = 0; x < count; x += 4) {
      __m128 v[N];
      for (int j = 0; j < N; ++j) {
        v[j] = _mm_loadu_ps(s[j] + x);
        if (j < N - 1) v[j] = _mm_mul_ps(mv[j], v[j]);
      }
      __m128 out[3];
      if (direct) {
        for (int j = 0; j < N - 1; ++j) v[j] = _mm_min_ps(v[j], one);
        for (int i = 0; i < 3; ++i) {
          __m128 sum = _mm_mul_ps(mm[i][0], v[0]);
          for (int j = 1; j < N; ++j)
            sum = _mm_add_ps(sum, _mm_mul_ps(mm[i][j], v[j]));
          // The operand order matters: _mm_max_ps returns its second operand for a NaN, so a NaN
          // sum becomes 0.
          out[i] = _mm_min_ps(_mm_max_ps(sum, zero), one);
        }
      } else {
        __m128 clipped = _mm_setzero_ps();
        __m128 e = _mm_setzero_ps();
        __m128 lim[N];
        for (int j = 0; j < N; ++j) {
          clipped = _mm_or_ps(clipped, _mm_cmpgt_ps(v[j], clipv));
          lim[j] = _mm_min_ps(v[j], clipv);
          const __m128 top = _mm_min_ps(v[j], limit);
          // Adds up how far each channel reaches into each band above clip. With clip 1, scale 0.5
          // and multipliers 2.0 and 1.5, channels at 1.8, 1.2 and 1.0 give 0.25 + 0.3 + 0.1 =
          // 0.65.
          for (int k = 0; k < N; ++k) {
            const __m128 hi = k + 1 < N ? _mm_min_ps(top, edge[k + 1]) : top;
            e = _mm_add_ps(
                e, _mm_mul_ps(w[k], _mm_max_ps(zero, _mm_sub_ps(hi, edge[k]))));
          }
        }
        // Grows from scale towards 1 as the excess rises. The 0.65 above gives 0.5 + 0.5 x 0.65 =
        // 0.825, and channels at 2.0, 1.5 and 1.0 give exactly 1.
        const __m128 boost = _mm_add_ps(scalev, _mm_mul_ps(gain, e));
        for (int i = 0; i < 3; ++i) {
          __m128 sum = _mm_mul_ps(mm[i][0], lim[0]);
          for (int j = 1; j < N; ++j)
            sum = _mm_add_ps(sum, _mm_mul_ps(mm[i][j], lim[j]));
          clipped = _mm_or_ps(clipped, _mm_cmpgt_ps(sum, clipv));
          const __m128 held = _mm_min_ps(_mm_max_ps(sum, zero), clipv);
          out[i] = _mm_min_ps(one, _mm_mul_ps(boost, held));
        }
        // The mask is per pixel, but the work below is skipped only when none of the four pixels
        // clipped.
        if (_mm_movemask_ps(clipped)) {
          // Taken before the loop, which changes out row by row.
          const __m128 spread =
              _mm_sub_ps(_mm_max_ps(_mm_max_ps(out[0], out[1]), out[2]),
                         _mm_min_ps(_mm_min_ps(out[0], out[1]), out[2]));
          for (int i = 0; i < 3; ++i) {
            __m128 sum = _mm_mul_ps(mm[i][0], _mm_min_ps(v[0], two));
            for (int j = 1; j < N; ++j) {
              const __m128 t = j < N - 1 ? _mm_min_ps(v[j], two) : v[j];
              sum = _mm_add_ps(sum, _mm_mul_ps(mm[i][j], t));
            }
            const __m128 target = _mm_mul_ps(scalev, sum);
            // A clipped pixel's output rises by at most the spread and never past 1 or the
            // unclipped target. Outputs 0.5, 0.7 and 0.6 have spread 0.2, so a target of 0.65
            // lifts the first to 0.65. Equal outputs have spread 0 and stay neutral.
            const __m128 raised =
                _mm_min_ps(_mm_min_ps(_mm_add_ps(out[i], spread), one), target);
            const __m128 take =
                _mm_and_ps(clipped, _mm_cmplt_ps(out[i], target));
            out[i] = _mm_or_ps(_mm_and_ps(take, raised),
                               _mm_andnot_ps(take, out[i]));
          }
        }
      }
      for (int i = 0; i < 3; ++i) _mm_storeu_ps(d[i] + x, out[i]);
    }
  }
}

void ABCToRGB16(const int16_t* const* src, int16_t* const* dst, uint32_t rows,
                uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                const uint32_t* mult, uint32_t clip, uint32_t scale,
                const int32_t* m, uint32_t shift) {
  CameraToRGB16<3>(src, dst, rows, cols, sRowStep, dRowStep, mult, clip, scale,
                   m, shift);
}

void ABCDToRGB16(const int16_t* const* src, int16_t* const* dst, uint32_t rows,
                 uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                 const uint32_t* mult, uint32_t clip, uint32_t scale,
                 const int32_t* m, uint32_t shift) {
  CameraToRGB16<4>(src, dst, rows, cols, sRowStep, dRowStep, mult, clip, scale,
                   m, shift);
}

void ABCToRGB32(const float* const* src, float* const* dst, uint32_t rows,
                uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                const float* mult, float clip, float scale, const float* m) {
  CameraToRGB32<3>(src, dst, rows, cols, sRowStep, dRowStep, mult, clip, scale,
                   m);
}

void ABCDToRGB32(const float* const* src, float* const* dst, uint32_t rows,
                 uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                 const float* mult, float clip, float scale, const float* m) {
  CameraToRGB32<4>(src, dst, rows, cols, sRowStep, dRowStep, mult, clip, scale,
                   m);
}

}  // namespace

// Run this before camera stages are initialized: they compare the float entries of gFkKernels with
// the portable functions to choose their 16-bit path.
void AddCameraRGBKernelsSSE2(fk_kernel_suite& suite) {
  suite.ABCToRGB16 = ABCToRGB16;
  suite.ABCDToRGB16 = ABCDToRGB16;
  suite.ABCToRGB32 = ABCToRGB32;
  suite.ABCDToRGB32 = ABCDToRGB32;
}
