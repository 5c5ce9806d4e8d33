// tw-unity: alone: its helpers share names with the portable kernels
// SSE2 hue/saturation table kernels, four pixels at a time: the
// colour-space conversions use reciprocal estimates refined by one Newton
// step (with a floor on the divisors), the table step reads each entry as
// one vector; pixels past the last group of four go to the portable
// kernel.
#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "dng/base/dng_utils.h"
#include "fk/color/fk_color_kernel_families.h"
#include "fk/color/fk_color_kernels.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_sse2_util.h"

namespace {

// The floor keeps a zero divisor finite: without it the estimate would be infinite and the
// refinement would multiply zero by infinity, giving NaN. A zero, negative or NaN lane comes out
// near 1e37, so callers mask or limit what they build from it.
inline __m128 Reciprocal(__m128 x) {
  x = _mm_max_ps(x, _mm_set1_ps(1e-37f));
  const __m128 r = _mm_rcp_ps(x);
  return _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(x, r)));
}

// Works bit by bit, so each mask lane must be all ones or all zeros, as the SSE comparisons return
// it.
inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// Hue comes out in sextants, 0 to 6, measured from the channel that holds the maximum. For (0.2,
// 0.8, 0.4) the gap is 0.6 and green is largest, so h = (0.4 - 0.2) / 0.6 + 2 = 2.333, s = 0.6 /
// 0.8 = 0.75 and v = 0.8.
void RGBToHSV4(__m128 r, __m128 g, __m128 b, __m128& h, __m128& s, __m128& v) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 mx = _mm_max_ps(_mm_max_ps(r, g), b);
  const __m128 mn = _mm_min_ps(_mm_min_ps(r, g), b);
  const __m128 gap = _mm_sub_ps(mx, mn);
  const __m128 rg = Reciprocal(gap);
  const __m128 isR = _mm_cmpeq_ps(r, mx);
  // Lanes red has already claimed are taken out, so a tie goes to red, then green, and blue gets
  // what is left.
  const __m128 isG = _mm_andnot_ps(isR, _mm_cmpeq_ps(g, mx));
  __m128 hr = _mm_mul_ps(_mm_sub_ps(g, b), rg);
  // Reds leaning to blue come out negative and move up one turn: (0.8, 0.2, 0.4) gives -0.333,
  // then 5.667.
  hr = _mm_add_ps(hr, _mm_and_ps(_mm_cmplt_ps(hr, zero), _mm_set1_ps(6.0f)));
  const __m128 hg =
      _mm_add_ps(_mm_mul_ps(_mm_sub_ps(b, r), rg), _mm_set1_ps(2.0f));
  const __m128 hb =
      _mm_add_ps(_mm_mul_ps(_mm_sub_ps(r, g), rg), _mm_set1_ps(4.0f));
  const __m128 some = _mm_cmpgt_ps(gap, zero);
  // A gray lane has no gap, and the mask replaces its meaningless quotient with hue 0.
  h = _mm_and_ps(some, Select(isR, hr, Select(isG, hg, hb)));
  // A maximum at or below zero meets the reciprocal's floor, so saturation can be huge here;
  // Lookup4 pins its own copy to 1.
  s = _mm_and_ps(some, _mm_mul_ps(gap, Reciprocal(mx)));
  v = mx;
}

// False when a lane's hue is still outside [0, 6) after one turn; the
// caller then converts those pixels one at a time.
bool HSVToRGB4(__m128 h, __m128 s, __m128 v, __m128& r, __m128& g, __m128& b) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 six = _mm_set1_ps(6.0f);
  const __m128 one = _mm_set1_ps(1.0f);
  // The add has to come before the subtract: a tiny negative hue plus 6 can round to exactly 6,
  // which the next step brings back to 0.
  h = _mm_add_ps(h, _mm_and_ps(_mm_cmplt_ps(h, zero), six));
  h = _mm_sub_ps(h, _mm_and_ps(_mm_cmpge_ps(h, six), six));
  const __m128 inRange =
      _mm_and_ps(_mm_cmpge_ps(h, zero), _mm_cmplt_ps(h, six));
  const __m128 grey = _mm_cmple_ps(s, zero);
  // Gray lanes pass whatever their hue, since their result is just v. On failure the outputs have
  // not been written.
  if (_mm_movemask_ps(_mm_or_ps(inRange, grey)) != 15) return false;
  // Only gray lanes can still be out of range here; clearing their hue, NaN included, keeps the
  // integer conversion valid.
  h = _mm_and_ps(inRange, h);
  const __m128i i = _mm_cvttps_epi32(h);
  const __m128 f = _mm_sub_ps(h, _mm_cvtepi32_ps(i));
  // With h = 2.333, s = 0.75 and v = 0.8, the sextant is 2 and f is 0.333, so p = 0.2, q = 0.6 and
  // t = 0.4. Sextant 2 picks (p, v, t) = (0.2, 0.8, 0.4).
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
  // Each lane matches exactly one sextant, so OR-ing the masked candidates onto zero leaves the
  // chosen one unchanged.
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

// Broadcasts lane k.
template <int K>
inline __m128 Splat(__m128 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(K, K, K, K));
}

// The table step for four pixels: each table entry is one vector
// (hue shift, saturation scale, value scale, 0), interpolated as the
// portable form does, then turned back into one vector per modifier.
template <bool ThreeD>
void Lookup4(__m128 h, __m128 s, __m128 v, const float* table,
             uint32_t hueDivisions, uint32_t satDivisions,
             uint32_t valDivisions, float encodeScale, __m128& dh, __m128& ds,
             __m128& dv) {
  // With a single hue division the scale is 0, so every hue reads row 0 with no interpolation.
  const __m128 hueScale = _mm_set1_ps(
      hueDivisions == 1 ? 0.0f : float(hueDivisions) * (1.0f / 6.0f));
  // Inside the table as the portable form keeps it; max returns its second
  // operand for a NaN lane.
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 hs = _mm_min_ps(_mm_max_ps(_mm_mul_ps(h, hueScale), zero),
                               _mm_set1_ps(float(hueDivisions)));
  // The cap matters at hue 6: with 90 divisions hs is 90, the row stays 89 and the fraction
  // becomes 1, which lands fully on the repeated first row.
  const __m128 ih = _mm_min_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(hs)),
                               _mm_set1_ps(float(hueDivisions - 1)));
  const __m128 fh = _mm_sub_ps(hs, ih);
  const __m128 ss = _mm_mul_ps(_mm_min_ps(_mm_max_ps(s, zero), one),
                               _mm_set1_ps(float(satDivisions - 1)));
  // Stops one column short of the last so that the right-hand neighbour exists; full saturation
  // then has fraction 1. This needs at least two saturation columns.
  const __m128 is = _mm_min_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(ss)),
                               _mm_set1_ps(float(satDivisions - 2)));
  const __m128 fs = _mm_sub_ps(ss, is);
  const int32_t rowStride = int32_t(satDivisions) * 4;
  const int32_t sliceStride = int32_t(hueDivisions + 1) * rowStride;
  // Offsets count floats, not entries. SSE2 has no packed 32-bit low multiply, so they are formed
  // in float, which is exact for whole numbers up to 2^24.
  __m128 offset = _mm_add_ps(_mm_mul_ps(ih, _mm_set1_ps(float(rowStride))),
                             _mm_mul_ps(is, _mm_set1_ps(4.0f)));
  __m128 fv = _mm_setzero_ps();
  if (ThreeD) {
    const __m128 vs = _mm_mul_ps(
        _mm_min_ps(_mm_max_ps(_mm_mul_ps(v, _mm_set1_ps(encodeScale)), zero),
                   one),
        _mm_set1_ps(float(valDivisions - 1)));
    const __m128 iv = _mm_min_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(vs)),
                                 _mm_set1_ps(float(valDivisions - 2)));
    fv = _mm_sub_ps(vs, iv);
    offset =
        _mm_add_ps(offset, _mm_mul_ps(iv, _mm_set1_ps(float(sliceStride))));
  }
  // SSE2 has no gather load, so the offsets go through memory and each pixel's entries are loaded
  // separately.
  alignas(16) int32_t at[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_cvttps_epi32(offset));
  __m128 m[4];
  // One entry vector holds all the modifiers of one pixel, so that pixel's fraction has to fill
  // all four lanes.
  const __m128 fhs[4] = {Splat<0>(fh), Splat<1>(fh), Splat<2>(fh),
                         Splat<3>(fh)};
  const __m128 fss[4] = {Splat<0>(fs), Splat<1>(fs), Splat<2>(fs),
                         Splat<3>(fs)};
  const __m128 fvs[4] = {Splat<0>(fv), Splat<1>(fv), Splat<2>(fv),
                         Splat<3>(fv)};
  for (int k = 0; k < 4; ++k) {
    const float* e = table + at[k];
    __m128 col[2];
    for (int j = 0; j < 2; ++j) {
      const __m128 a = _mm_loadu_ps(e + 4 * j);
      const __m128 b = _mm_loadu_ps(e + 4 * j + rowStride);
      __m128 x = _mm_add_ps(a, _mm_mul_ps(fhs[k], _mm_sub_ps(b, a)));
      if (ThreeD) {
        const __m128 c = _mm_loadu_ps(e + 4 * j + sliceStride);
        const __m128 d = _mm_loadu_ps(e + 4 * j + sliceStride + rowStride);
        const __m128 y = _mm_add_ps(c, _mm_mul_ps(fhs[k], _mm_sub_ps(d, c)));
        // Hue is blended within each slice before the two slices are blended, and saturation comes
        // last, the same order as the portable lookup.
        x = _mm_add_ps(x, _mm_mul_ps(fvs[k], _mm_sub_ps(y, x)));
      }
      col[j] = x;
    }
    m[k] = _mm_add_ps(col[0], _mm_mul_ps(fss[k], _mm_sub_ps(col[1], col[0])));
  }
  // Turns four per-pixel vectors into per-modifier ones; the fourth, made of the entries' padding
  // floats, is dropped.
  _MM_TRANSPOSE4_PS(m[0], m[1], m[2], m[3]);
  dh = m[0];
  ds = m[1];
  dv = m[2];
}

// Works in place on one row. All three planes are loaded before any is stored, so each group is
// computed from its original pixels.
template <bool ThreeD>
void HueSatMapRow(float* p0, float* p1, float* p2, uint32_t cols,
                  const float* table, uint32_t hueDivisions,
                  uint32_t satDivisions, uint32_t valDivisions,
                  float encodeScale) {
  // Rounds down to a multiple of four: 10 columns give 8 here and leave 2 for the tail.
  const uint32_t whole = cols & ~3u;
  const __m128 one = _mm_set1_ps(1.0f);
  for (uint32_t c = 0; c < whole; c += 4) {
    const __m128 r = _mm_loadu_ps(p0 + c);
    const __m128 g = _mm_loadu_ps(p1 + c);
    const __m128 b = _mm_loadu_ps(p2 + c);
    __m128 h, s, v;
    RGBToHSV4(r, g, b, h, s, v);
    __m128 dh, ds, dv;
    Lookup4<ThreeD>(h, s, v, table, hueDivisions, satDivisions, valDivisions,
                    encodeScale, dh, ds, dv);
    h = _mm_add_ps(h, dh);
    // Saturation and value are capped at 1 only after scaling. The hue is left unwrapped, because
    // HSVToRGB4 takes off a turn itself.
    s = _mm_min_ps(_mm_mul_ps(s, ds), one);
    v = _mm_min_ps(_mm_mul_ps(v, dv), one);
    __m128 ro, go, bo;
    if (HSVToRGB4(h, s, v, ro, go, bo)) {
      _mm_storeu_ps(p0 + c, ro);
      _mm_storeu_ps(p1 + c, go);
      _mm_storeu_ps(p2 + c, bo);
    } else {
      // One bad lane sends all four pixels through the scalar conversion, using the already
      // adjusted h, s and v, so the table is not applied twice.
      alignas(16) float hs[4], ss[4], vs[4];
      _mm_store_ps(hs, h);
      _mm_store_ps(ss, s);
      _mm_store_ps(vs, v);
      for (int k = 0; k < 4; ++k)
        HueSatValToRGB(hs[k], ss[k], vs[k], p0[c + k], p1[c + k], p2[c + k]);
    }
  }
  // A vector load here would run past the row's last column.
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

// The value divisions and encode scale passed on are placeholders: Lookup4 reads them only in its
// 3D form.
void HueSatMap2D(float* p0, float* p1, float* p2, uint32_t rows, uint32_t cols,
                 int32_t rowStep, const float* table, uint32_t hueDivisions,
                 uint32_t satDivisions) {
  fk_sse2_denormal_guard guard;
  for (uint32_t r = 0; r < rows; ++r) {
    // Widening first keeps the product signed; uint32_t times int32_t is unsigned, and a negative
    // row step would wrap.
    const ptrdiff_t o = ptrdiff_t(r) * rowStep;
    HueSatMapRow<false>(p0 + o, p1 + o, p2 + o, cols, table, hueDivisions,
                        satDivisions, 1, 1.0f);
  }
}

// The encode scale only affects which value slices are read; the pixel's own value is multiplied
// by the table's scale alone.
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

// Replaces just these two entries of the suite. The unqualified names are the versions above, not
// the portable ones in fk_color_kernels.
void AddColorTableKernelsSSE2(fk_kernel_suite& suite) {
  suite.HueSatMap2D = HueSatMap2D;
  suite.HueSatMap3D = HueSatMap3D;
}
