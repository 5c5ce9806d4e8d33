// tw-unity: alone: its helpers share names with the portable kernels
// SSE2 forms of the output-sharpening kernels: the same formulas in single
// precision, four samples a step, rounded to nearest with saturation. The
// last partial group of a row is copied into a group of four (its last
// sample repeated), run through the same vector step and copied back, so
// no sample past the row is read or written and every sample is computed
// alike wherever a tile's row ends: a render does not depend on its tiles.
#include "fk/detail/fk_output_detail_kernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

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

// Runs `step(col, rows...)` on each whole group of four of a row, and on
// the last partial group through copies: `rows` are the row pointers the
// step reads and writes (N of them), `written` how many of the first ones
// it writes.
template <size_t N, class Step>
inline void EachGroup(uint32_t cols, int16_t* const (&rows)[N], size_t written,
                      Step&& step) {
  const uint32_t whole = cols & ~3u;
  for (uint32_t col = 0; col < whole; col += 4) step(col, rows);
  if (whole == cols) return;
  const uint32_t n = cols - whole;
  alignas(16) int16_t copies[N][4];
  int16_t* tail[N];
  for (size_t i = 0; i < N; ++i) {
    for (uint32_t k = 0; k < 4; ++k)
      copies[i][k] = rows[i][whole + std::min(k, n - 1)];
    tail[i] = copies[i];
  }
  step(0u, tail);
  for (size_t i = 0; i < written; ++i)
    for (uint32_t k = 0; k < n; ++k) rows[i][whole + k] = copies[i][k];
}

void OutputSharpenStep16SSE2(const int16_t* r, const int16_t* g,
                             const int16_t* b, int16_t* s0, int16_t* s1,
                             int16_t* s2, uint32_t rows, uint32_t cols,
                             int32_t imageRowStep, int32_t scratchRowStep,
                             float amount, float threshold, float lumaBlend) {
  const __m128 a0 = _mm_set1_ps(amount), t = _mm_set1_ps(threshold);
  const __m128 beta = _mm_set1_ps(lumaBlend), quarter = _mm_set1_ps(0.25f);
  const __m128 zero = _mm_setzero_ps();
  // Rows: the three scratch rows written, then the three image rows read.
  auto step = [&](uint32_t col, auto& q) {
    __m128 u[3], cored[3];
    for (int c = 0; c < 3; ++c) {
      u[c] = Load4(q[3 + c] + col);
      const __m128 d = _mm_mul_ps(a0, _mm_sub_ps(u[c], Load4(q[c] + col)));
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
    const __m128 safeY = _mm_or_ps(_mm_and_ps(positive, y),
                                   _mm_andnot_ps(positive, _mm_set1_ps(1.0f)));
    const __m128 ratio = _mm_and_ps(positive, _mm_div_ps(yn, safeY));
    for (int c = 0; c < 3; ++c) Store4(q[c] + col, _mm_mul_ps(u[c], ratio));
  };
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t io = ptrdiff_t(row) * imageRowStep;
    const ptrdiff_t so = ptrdiff_t(row) * scratchRowStep;
    int16_t* const q[6] = {s0 + so,
                           s1 + so,
                           s2 + so,
                           const_cast<int16_t*>(r + io),
                           const_cast<int16_t*>(g + io),
                           const_cast<int16_t*>(b + io)};
    EachGroup(cols, q, 3, step);
  }
}

void OutputSharpenOverlay16SSE2(int16_t* image, const int16_t* sharp,
                                const int16_t* blur, uint32_t rows,
                                uint32_t cols, int32_t imageRowStep,
                                int32_t sharpRowStep, int32_t blurRowStep,
                                float opacity, float up1, float up0,
                                float down1, float down0) {
  const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
  const __m128 two = _mm_set1_ps(2.0f), alpha = _mm_set1_ps(opacity);
  const __m128 u1 = _mm_set1_ps(up1), u0 = _mm_set1_ps(up0);
  const __m128 d1 = _mm_set1_ps(down1), d0 = _mm_set1_ps(down0);
  // Rows: the image row written, then the sharp and blurred rows read.
  auto step = [&](uint32_t col, auto& q) {
    const __m128 l = Load4(q[0] + col);
    const __m128 w =
        _mm_add_ps(_mm_sub_ps(Load4(q[1] + col), Load4(q[2] + col)), half);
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
    Store4(q[0] + col, _mm_add_ps(l, _mm_mul_ps(k, _mm_sub_ps(v, l))));
  };
  for (uint32_t row = 0; row < rows; ++row) {
    int16_t* const q[3] = {
        image + ptrdiff_t(row) * imageRowStep,
        const_cast<int16_t*>(sharp + ptrdiff_t(row) * sharpRowStep),
        const_cast<int16_t*>(blur + ptrdiff_t(row) * blurRowStep)};
    EachGroup(cols, q, 1, step);
  }
}

// Single precision throughout: the perceptual encoding computed directly,
// 1 / Y by a refined reciprocal estimate, the gain held below 2.
void ApplyLocalContrast16SSE2(const int16_t* blur, int16_t* p0, int16_t* p1,
                              int16_t* p2, uint32_t rows, uint32_t cols,
                              int32_t blurRowStep, int32_t rowStep,
                              float amount) {
  fk_sse2_denormal_guard guard;
  const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
  const __m128 a = _mm_set1_ps(amount), zero = _mm_setzero_ps();
  const __m128 minY = _mm_set1_ps(1.0f / 65535.0f);
  const __m128 maxGain = _mm_set1_ps(1.99993896484375f);
  // Rows: the three planes written, then the blurred luminance read.
  auto step = [&](uint32_t col, auto& q) {
    const __m128 v0 = Load4(q[0] + col);
    const __m128 v1 = Load4(q[1] + col);
    const __m128 v2 = Load4(q[2] + col);
    const __m128 y = _mm_mul_ps(
        _mm_add_ps(_mm_add_ps(v0, v2), _mm_add_ps(v1, v1)), _mm_set1_ps(0.25f));
    const __m128 h = Pin01(SqrtEncode4(y));
    const __m128 hb = Pin01(SqrtEncode4(Load4(q[3] + col)));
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
    Store4(q[0] + col, _mm_min_ps(_mm_mul_ps(gain, v0), one));
    Store4(q[1] + col, _mm_min_ps(_mm_mul_ps(gain, v1), one));
    Store4(q[2] + col, _mm_min_ps(_mm_mul_ps(gain, v2), one));
  };
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t o = ptrdiff_t(row) * rowStep;
    int16_t* const q[4] = {
        p0 + o, p1 + o, p2 + o,
        const_cast<int16_t*>(blur + ptrdiff_t(row) * blurRowStep)};
    EachGroup(cols, q, 3, step);
  }
}

}  // namespace

void AddOutputDetailKernelsSSE2(fk_kernel_suite& suite) {
  suite.ApplyLocalContrast16 = ApplyLocalContrast16SSE2;
  suite.OutputSharpenStep16 = OutputSharpenStep16SSE2;
  suite.OutputSharpenOverlay16 = OutputSharpenOverlay16SSE2;
}
