// SSE2 hue/saturation table kernels: the colour-space conversions run four
// pixels at a time (reciprocal estimates refined by one Newton step, with
// a floor on the divisors), the table step per lane as in the portable
// form; pixels past the last group of four go to the portable kernel.
#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "dng/base/dng_utils.h"
#include "fk/color/fk_color_kernel_families.h"
#include "fk/color/fk_color_kernels.h"
#include "fk/color/fk_hue_sat_lookup.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_sse2_util.h"

namespace {

inline __m128 Reciprocal(__m128 x) {
  x = _mm_max_ps(x, _mm_set1_ps(1e-37f));
  const __m128 r = _mm_rcp_ps(x);
  return _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(x, r)));
}

inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

void RGBToHSV4(__m128 r, __m128 g, __m128 b, __m128& h, __m128& s, __m128& v) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 mx = _mm_max_ps(_mm_max_ps(r, g), b);
  const __m128 mn = _mm_min_ps(_mm_min_ps(r, g), b);
  const __m128 gap = _mm_sub_ps(mx, mn);
  const __m128 rg = Reciprocal(gap);
  const __m128 isR = _mm_cmpeq_ps(r, mx);
  const __m128 isG = _mm_andnot_ps(isR, _mm_cmpeq_ps(g, mx));
  __m128 hr = _mm_mul_ps(_mm_sub_ps(g, b), rg);
  hr = _mm_add_ps(hr, _mm_and_ps(_mm_cmplt_ps(hr, zero), _mm_set1_ps(6.0f)));
  const __m128 hg =
      _mm_add_ps(_mm_mul_ps(_mm_sub_ps(b, r), rg), _mm_set1_ps(2.0f));
  const __m128 hb =
      _mm_add_ps(_mm_mul_ps(_mm_sub_ps(r, g), rg), _mm_set1_ps(4.0f));
  const __m128 some = _mm_cmpgt_ps(gap, zero);
  h = _mm_and_ps(some, Select(isR, hr, Select(isG, hg, hb)));
  s = _mm_and_ps(some, _mm_mul_ps(gap, Reciprocal(mx)));
  v = mx;
}

// False when a lane's hue is still outside [0, 6) after one turn; the
// caller then converts those pixels one at a time.
bool HSVToRGB4(__m128 h, __m128 s, __m128 v, __m128& r, __m128& g, __m128& b) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 six = _mm_set1_ps(6.0f);
  const __m128 one = _mm_set1_ps(1.0f);
  h = _mm_add_ps(h, _mm_and_ps(_mm_cmplt_ps(h, zero), six));
  h = _mm_sub_ps(h, _mm_and_ps(_mm_cmpge_ps(h, six), six));
  const __m128 inRange =
      _mm_and_ps(_mm_cmpge_ps(h, zero), _mm_cmplt_ps(h, six));
  const __m128 grey = _mm_cmple_ps(s, zero);
  if (_mm_movemask_ps(_mm_or_ps(inRange, grey)) != 15) return false;
  h = _mm_and_ps(inRange, h);
  const __m128i i = _mm_cvttps_epi32(h);
  const __m128 f = _mm_sub_ps(h, _mm_cvtepi32_ps(i));
  const __m128 p = _mm_mul_ps(v, _mm_sub_ps(one, s));
  const __m128 q = _mm_mul_ps(v, _mm_sub_ps(one, _mm_mul_ps(s, f)));
  const __m128 t =
      _mm_mul_ps(v, _mm_sub_ps(one, _mm_mul_ps(s, _mm_sub_ps(one, f))));
  __m128 sextant[6];
  for (int k = 0; k < 6; ++k)
    sextant[k] = _mm_castsi128_ps(_mm_cmpeq_epi32(i, _mm_set1_epi32(k)));
  // Sextant k takes (r, g, b) from these.
  const __m128 rs[6] = {v, q, p, p, t, v};
  const __m128 gs[6] = {t, v, v, q, p, p};
  const __m128 bs[6] = {p, p, t, v, v, q};
  r = g = b = zero;
  for (int k = 0; k < 6; ++k) {
    r = _mm_or_ps(r, _mm_and_ps(sextant[k], rs[k]));
    g = _mm_or_ps(g, _mm_and_ps(sextant[k], gs[k]));
    b = _mm_or_ps(b, _mm_and_ps(sextant[k], bs[k]));
  }
  r = Select(grey, v, r);
  g = Select(grey, v, g);
  b = Select(grey, v, b);
  return true;
}

template <bool ThreeD>
void HueSatMapRow(float* p0, float* p1, float* p2, uint32_t cols,
                  const float* table, uint32_t hueDivisions,
                  uint32_t satDivisions, uint32_t valDivisions,
                  float encodeScale) {
  const uint32_t whole = cols & ~3u;
  alignas(16) float hs[4], ss[4], vs[4];
  alignas(16) float dh[4], ds[4], dv[4];
  const __m128 one = _mm_set1_ps(1.0f);
  for (uint32_t c = 0; c < whole; c += 4) {
    const __m128 r = _mm_loadu_ps(p0 + c);
    const __m128 g = _mm_loadu_ps(p1 + c);
    const __m128 b = _mm_loadu_ps(p2 + c);
    __m128 h, s, v;
    RGBToHSV4(r, g, b, h, s, v);
    _mm_store_ps(hs, h);
    _mm_store_ps(ss, s);
    _mm_store_ps(vs, v);
    for (int k = 0; k < 4; ++k) {
      const fk_hue_sat::modifiers m =
          fk_hue_sat::Lookup(hs[k], ss[k], vs[k], table, hueDivisions,
                             satDivisions, valDivisions, encodeScale, ThreeD);
      dh[k] = m.hueShift;
      ds[k] = m.satScale;
      dv[k] = m.valScale;
    }
    h = _mm_add_ps(h, _mm_load_ps(dh));
    s = _mm_min_ps(_mm_mul_ps(s, _mm_load_ps(ds)), one);
    v = _mm_min_ps(_mm_mul_ps(v, _mm_load_ps(dv)), one);
    __m128 ro, go, bo;
    if (HSVToRGB4(h, s, v, ro, go, bo)) {
      _mm_storeu_ps(p0 + c, ro);
      _mm_storeu_ps(p1 + c, go);
      _mm_storeu_ps(p2 + c, bo);
    } else {
      _mm_store_ps(hs, h);
      _mm_store_ps(ss, s);
      _mm_store_ps(vs, v);
      for (int k = 0; k < 4; ++k)
        HueSatValToRGB(hs[k], ss[k], vs[k], p0[c + k], p1[c + k], p2[c + k]);
    }
  }
  if (whole < cols) {
    if (ThreeD)
      fk_color_kernels::HueSatMap3D(p0 + whole, p1 + whole, p2 + whole, 1,
                                    cols - whole, 0, table, hueDivisions,
                                    satDivisions, valDivisions, encodeScale);
    else
      fk_color_kernels::HueSatMap2D(p0 + whole, p1 + whole, p2 + whole, 1,
                                    cols - whole, 0, table, hueDivisions,
                                    satDivisions);
  }
}

void HueSatMap2D(float* p0, float* p1, float* p2, uint32_t rows, uint32_t cols,
                 int32_t rowStep, const float* table, uint32_t hueDivisions,
                 uint32_t satDivisions) {
  fk_sse2_denormal_guard guard;
  for (uint32_t r = 0; r < rows; ++r) {
    const ptrdiff_t o = ptrdiff_t(r) * rowStep;
    HueSatMapRow<false>(p0 + o, p1 + o, p2 + o, cols, table, hueDivisions,
                        satDivisions, 1, 1.0f);
  }
}

void HueSatMap3D(float* p0, float* p1, float* p2, uint32_t rows, uint32_t cols,
                 int32_t rowStep, const float* table, uint32_t hueDivisions,
                 uint32_t satDivisions, uint32_t valDivisions,
                 float encodeScale) {
  fk_sse2_denormal_guard guard;
  for (uint32_t r = 0; r < rows; ++r) {
    const ptrdiff_t o = ptrdiff_t(r) * rowStep;
    HueSatMapRow<true>(p0 + o, p1 + o, p2 + o, cols, table, hueDivisions,
                       satDivisions, valDivisions, encodeScale);
  }
}

}  // namespace

void AddColorTableKernelsSSE2(fk_kernel_suite& suite) {
  suite.HueSatMap2D = HueSatMap2D;
  suite.HueSatMap3D = HueSatMap3D;
}
