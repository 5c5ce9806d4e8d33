// tw-unity: alone: its helpers share names with the portable kernels
// SSE2 forms of the output-sharpening kernels: the same formulas in single
// precision, four samples a step, rounded to nearest with saturation. The
// last partial group of a row goes through the portable form, so no
// sample past the row is read or written.
#include "fk/detail/fk_output_detail_kernels.h"

#include <emmintrin.h>

#include <cstddef>

#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_sse2_util.h"

namespace {

inline __m128 Load4(const int16_t* p) {
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  const __m128i w = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
  return _mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(w), _mm_set1_ps(32768.0f)),
                    _mm_set1_ps(1.0f / 65535.0f));
}

inline void Store4(int16_t* p, __m128 unit) {
  const __m128 v = _mm_sub_ps(_mm_mul_ps(unit, _mm_set1_ps(65535.0f)),
                              _mm_set1_ps(32768.0f));
  const __m128i i = _mm_cvtps_epi32(v);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(i, i));
}

inline __m128 Pin01(__m128 x) {
  return _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(1.0f));
}

void OutputSharpenStep16SSE2(const int16_t* r, const int16_t* g,
                             const int16_t* b, int16_t* s0, int16_t* s1,
                             int16_t* s2, uint32_t rows, uint32_t cols,
                             int32_t imageRowStep, int32_t scratchRowStep,
                             float amount, float threshold, float lumaBlend) {
  const uint32_t whole = cols & ~3u;
  const __m128 a0 = _mm_set1_ps(amount), t = _mm_set1_ps(threshold);
  const __m128 beta = _mm_set1_ps(lumaBlend), quarter = _mm_set1_ps(0.25f);
  const __m128 zero = _mm_setzero_ps();
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t io = ptrdiff_t(row) * imageRowStep;
    const ptrdiff_t so = ptrdiff_t(row) * scratchRowStep;
    const int16_t* in[3] = {r + io, g + io, b + io};
    int16_t* sc[3] = {s0 + so, s1 + so, s2 + so};
    for (uint32_t col = 0; col < whole; col += 4) {
      __m128 u[3], cored[3];
      for (int c = 0; c < 3; ++c) {
        u[c] = Load4(in[c] + col);
        const __m128 d = _mm_mul_ps(a0, _mm_sub_ps(u[c], Load4(sc[c] + col)));
        // d - t above t, d + t below -t, else 0 (t is not negative).
        const __m128 s = _mm_add_ps(_mm_max_ps(_mm_sub_ps(d, t), zero),
                                    _mm_min_ps(_mm_add_ps(d, t), zero));
        cored[c] = Pin01(_mm_add_ps(u[c], s));
      }
      const __m128 y = _mm_mul_ps(
          _mm_add_ps(_mm_add_ps(u[0], u[2]), _mm_add_ps(u[1], u[1])), quarter);
      const __m128 ys = _mm_mul_ps(_mm_add_ps(_mm_add_ps(cored[0], cored[2]),
                                              _mm_add_ps(cored[1], cored[1])),
                                   quarter);
      const __m128 yn = _mm_add_ps(y, _mm_mul_ps(beta, _mm_sub_ps(ys, y)));
      const __m128 positive = _mm_cmpgt_ps(y, zero);
      const __m128 safeY = _mm_or_ps(
          _mm_and_ps(positive, y), _mm_andnot_ps(positive, _mm_set1_ps(1.0f)));
      const __m128 ratio = _mm_and_ps(positive, _mm_div_ps(yn, safeY));
      for (int c = 0; c < 3; ++c) Store4(sc[c] + col, _mm_mul_ps(u[c], ratio));
    }
    if (whole < cols)
      OutputSharpenStep16(in[0] + whole, in[1] + whole, in[2] + whole,
                          sc[0] + whole, sc[1] + whole, sc[2] + whole, 1,
                          cols - whole, 0, 0, amount, threshold, lumaBlend);
  }
}

void OutputSharpenOverlay16SSE2(int16_t* image, const int16_t* sharp,
                                const int16_t* blur, uint32_t rows,
                                uint32_t cols, int32_t imageRowStep,
                                int32_t sharpRowStep, int32_t blurRowStep,
                                float opacity, float up1, float up0,
                                float down1, float down0) {
  const uint32_t whole = cols & ~3u;
  const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
  const __m128 two = _mm_set1_ps(2.0f), alpha = _mm_set1_ps(opacity);
  const __m128 u1 = _mm_set1_ps(up1), u0 = _mm_set1_ps(up0);
  const __m128 d1 = _mm_set1_ps(down1), d0 = _mm_set1_ps(down0);
  for (uint32_t row = 0; row < rows; ++row) {
    int16_t* im = image + ptrdiff_t(row) * imageRowStep;
    const int16_t* sh = sharp + ptrdiff_t(row) * sharpRowStep;
    const int16_t* bl = blur + ptrdiff_t(row) * blurRowStep;
    for (uint32_t col = 0; col < whole; col += 4) {
      const __m128 l = Load4(im + col);
      const __m128 w =
          _mm_add_ps(_mm_sub_ps(Load4(sh + col), Load4(bl + col)), half);
      const __m128 low = _mm_mul_ps(_mm_mul_ps(two, l), w);
      const __m128 high = _mm_sub_ps(
          one,
          _mm_mul_ps(_mm_mul_ps(two, _mm_sub_ps(one, w)), _mm_sub_ps(one, l)));
      const __m128 isLow = _mm_cmple_ps(l, half);
      const __m128 v =
          Pin01(_mm_or_ps(_mm_and_ps(isLow, low), _mm_andnot_ps(isLow, high)));
      const __m128 m = Pin01(_mm_add_ps(u0, _mm_mul_ps(u1, l)));
      const __m128 o = Pin01(_mm_add_ps(d0, _mm_mul_ps(d1, l)));
      const __m128 k = _mm_mul_ps(_mm_mul_ps(m, o), alpha);
      Store4(im + col, _mm_add_ps(l, _mm_mul_ps(k, _mm_sub_ps(v, l))));
    }
    if (whole < cols)
      OutputSharpenOverlay16(im + whole, sh + whole, bl + whole, 1,
                             cols - whole, 0, 0, 0, opacity, up1, up0, down1,
                             down0);
  }
}

// Single precision throughout: the perceptual encoding computed directly,
// 1 / Y by a refined reciprocal estimate, the gain held below 2.
void ApplyLocalContrast16SSE2(const int16_t* blur, int16_t* p0, int16_t* p1,
                              int16_t* p2, uint32_t rows, uint32_t cols,
                              int32_t blurRowStep, int32_t rowStep,
                              float amount) {
  fk_sse2_denormal_guard guard;
  const uint32_t whole = cols & ~3u;
  const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
  const __m128 a = _mm_set1_ps(amount), zero = _mm_setzero_ps();
  const __m128 minY = _mm_set1_ps(1.0f / 65535.0f);
  const __m128 maxGain = _mm_set1_ps(1.99993896484375f);
  for (uint32_t row = 0; row < rows; ++row) {
    const int16_t* b = blur + ptrdiff_t(row) * blurRowStep;
    const ptrdiff_t o = ptrdiff_t(row) * rowStep;
    int16_t* planes[3] = {p0 + o, p1 + o, p2 + o};
    for (uint32_t col = 0; col < whole; col += 4) {
      const __m128 v0 = Load4(planes[0] + col);
      const __m128 v1 = Load4(planes[1] + col);
      const __m128 v2 = Load4(planes[2] + col);
      const __m128 y =
          _mm_mul_ps(_mm_add_ps(_mm_add_ps(v0, v2), _mm_add_ps(v1, v1)),
                     _mm_set1_ps(0.25f));
      const __m128 h = Pin01(SqrtEncode4(y));
      const __m128 hb = Pin01(SqrtEncode4(Load4(b + col)));
      const __m128 t = _mm_sub_ps(_mm_mul_ps(two, h), one);
      const __m128 t2 = _mm_mul_ps(t, t);
      const __m128 w1 = _mm_sub_ps(one, _mm_mul_ps(t2, t2));
      const __m128 w2 = _mm_mul_ps(w1, w1);
      const __m128 w = _mm_mul_ps(w2, w2);
      const __m128 hn =
          Pin01(_mm_add_ps(h, _mm_mul_ps(_mm_mul_ps(a, _mm_sub_ps(h, hb)), w)));
      const __m128 lin = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.9394512f), hn),
                                    _mm_set1_ps(0.0625f));
      const __m128 yn =
          _mm_sub_ps(_mm_mul_ps(lin, lin), _mm_set1_ps(0.00390625f));
      const __m128 yc = _mm_max_ps(y, minY);
      __m128 r = _mm_rcp_ps(yc);
      r = _mm_mul_ps(r, _mm_sub_ps(two, _mm_mul_ps(yc, r)));
      const __m128 gain =
          _mm_max_ps(_mm_min_ps(_mm_mul_ps(yn, r), maxGain), zero);
      Store4(planes[0] + col, _mm_min_ps(_mm_mul_ps(gain, v0), one));
      Store4(planes[1] + col, _mm_min_ps(_mm_mul_ps(gain, v1), one));
      Store4(planes[2] + col, _mm_min_ps(_mm_mul_ps(gain, v2), one));
    }
    if (whole < cols)
      ApplyLocalContrast16(b + whole, planes[0] + whole, planes[1] + whole,
                           planes[2] + whole, 1, cols - whole, 0, 0, amount);
  }
}

}  // namespace

void AddOutputDetailKernelsSSE2(fk_kernel_suite& suite) {
  suite.ApplyLocalContrast16 = ApplyLocalContrast16SSE2;
  suite.OutputSharpenStep16 = OutputSharpenStep16SSE2;
  suite.OutputSharpenOverlay16 = OutputSharpenOverlay16SSE2;
}
