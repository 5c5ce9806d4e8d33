// SSE2 forms of the capture-sharpening kernels. Rows run from the aligned
// group at or before their start through whole groups of eight; every
// plane a kernel reads shares the destination's 16-byte phase.
#include <emmintrin.h>

#include <cmath>
#include <cstddef>

#include "fk/detail/fk_sharpen_kernels.h"
#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_sse2_util.h"

namespace fk_sharpen_kernels {

namespace {

const __m128 kZero = _mm_setzero_ps();
const __m128 kOne = _mm_set1_ps(1.0f);

// Four signed-offset samples (low or high half of a group) as 0..1.
inline __m128 UnitLo(__m128i v) {
  // Doubling each sample into both halves of a 32-bit lane and shifting right arithmetically by 16
  // is the SSE2 way to sign-extend.
  const __m128i w = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
  return _mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(w), _mm_set1_ps(32768.0f)),
                    _mm_set1_ps(1.0f / 65535.0f));
}
inline __m128 UnitHi(__m128i v) {
  const __m128i w = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
  return _mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(w), _mm_set1_ps(32768.0f)),
                    _mm_set1_ps(1.0f / 65535.0f));
}

// Two groups of four 0..1 values to eight signed-offset codes, rounded to
// nearest and saturated.
inline __m128i Codes(__m128 lo, __m128 hi) {
  // The offset comes off before the pack so that signed saturation falls on the ends of the code
  // range: 1.2 gives 78642, then 45874, then 32767. Under the default rounding mode ties go to the
  // even integer, whereas the scalar UnitCode rounds them up.
  const __m128 s = _mm_set1_ps(65535.0f);
  const __m128i off = _mm_set1_epi32(32768);
  const __m128i a = _mm_sub_epi32(_mm_cvtps_epi32(_mm_mul_ps(lo, s)), off);
  const __m128i b = _mm_sub_epi32(_mm_cvtps_epi32(_mm_mul_ps(hi, s)), off);
  return _mm_packs_epi32(a, b);
}

// The operand order matters: _mm_max_ps returns its second operand when one is NaN, so NaN becomes
// 0 as in the scalar form. With the operands of the maximum swapped it would end as 1.
inline __m128 Pin01(__m128 v) { return _mm_min_ps(_mm_max_ps(v, kZero), kOne); }

inline __m128 Abs(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }

// 1 / d by the estimate refined by one Newton step.
inline __m128 Reciprocal(__m128 d) {
  // The step r * (2 - d * r) roughly squares the relative error of the estimate, which is about 12
  // bits good. d must not be 0, since the infinite estimate would turn into NaN here.
  const __m128 r = _mm_rcp_ps(d);
  return _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(d, r)));
}

// The perceptual encoding of a 0..1 value, pinned like the table.
inline __m128 Encode(__m128 u) { return Pin01(SqrtEncode4(u)); }

inline __m128 Pow16(__m128 a) {
  a = _mm_mul_ps(a, a);
  a = _mm_mul_ps(a, a);
  a = _mm_mul_ps(a, a);
  return _mm_mul_ps(a, a);
}

// Works bit by bit, so each lane of the mask must be all ones or all zeros, as the SSE comparisons
// deliver.
inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

}  // namespace

void UnsharpIterate16SSE2(const int16_t* base, const int16_t* blur,
                          int16_t* dst, uint32_t rows, uint32_t cols,
                          int32_t baseStep, int32_t blurStep, int32_t dstStep,
                          float gain) {
  // Without this exit an unaligned row start would still round up to one group and change eight
  // samples.
  if (cols == 0) return;
  uint32_t shift = 14;
  int32_t q = 0;
  // _mm_madd_epi16 needs q and -q as 16-bit factors, so gains below -1 go to the scalar form with
  // its 64-bit products. The gain test must stand first: it keeps an infinite gain out of the
  // halving loop in UnsharpFixedPoint.
  if (!(gain < 128.0f) ||
      (UnsharpFixedPoint(gain, shift, q), q < -16384 || q > 16384)) {
    UnsharpIterate16(base, blur, dst, rows, cols, baseStep, blurStep, dstStep,
                     gain);
    return;
  }
  // (d, u) pairs times (q, -q): the difference times q in one madd.
  const __m128i qq = _mm_set1_epi32(
      int32_t((uint32_t(uint16_t(int16_t(-q))) << 16) | uint16_t(int16_t(q))));
  // Half the divisor, as in the scalar form. The shift is at least 7 here, because only gains
  // below 128 arrive.
  const __m128i round = _mm_set1_epi32(1 << (shift - 1));
  const __m128i count = _mm_cvtsi32_si128(int32_t(shift));
  for (uint32_t r = 0; r < rows; ++r) {
    int16_t* d = dst + ptrdiff_t(r) * dstStep;
    // Only the destination is brought to an aligned address; base and blur move back by the same
    // count and are loaded unaligned.
    const uint32_t lead = LeadSamples(d);
    const uint32_t n = (cols + lead + 7) & ~7u;
    d -= lead;
    const int16_t* b = base + ptrdiff_t(r) * baseStep - lead;
    const int16_t* u = blur + ptrdiff_t(r) * blurStep - lead;
    for (uint32_t i = 0; i < n; i += 8) {
      const __m128i dv =
          _mm_load_si128(reinterpret_cast<const __m128i*>(d + i));
      const __m128i uv =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
      const __m128i bv =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
      // Each lane becomes d * q - u * q. The difference spans at most 65535 and q at most 16384,
      // so the sum stays below 2^31 with the rounding term added. With gain 0.5, q is 8192 and the
      // shift 14; d = 100 and u = 60 give 327680, which shifts down to 20.
      __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(dv, uv), qq);
      __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(dv, uv), qq);
      lo = _mm_sra_epi32(_mm_add_epi32(lo, round), count);
      hi = _mm_sra_epi32(_mm_add_epi32(hi, round), count);
      // The base is added in 32 bits and the pack below saturates, which gives the same limits as
      // Pin16.
      lo = _mm_add_epi32(lo, _mm_srai_epi32(_mm_unpacklo_epi16(bv, bv), 16));
      hi = _mm_add_epi32(hi, _mm_srai_epi32(_mm_unpackhi_epi16(bv, bv), 16));
      _mm_store_si128(reinterpret_cast<__m128i*>(d + i),
                      _mm_packs_epi32(lo, hi));
    }
  }
}

namespace {

// The colour ratio G of four pixels.
inline __m128 CaptureGain4(__m128 y, __m128 it, __m128 bd, __m128 m, __m128 lo,
                           __m128 hi, const fk_capture_sharpen_params& k,
                           __m128 soft) {
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 s =
      _mm_add_ps(bd, _mm_mul_ps(_mm_sub_ps(it, bd), _mm_set1_ps(k.detail)));
  // The halo limit works on the middle and half-width of the local range, so `halo` widens it
  // evenly on both sides.
  const __m128 mid = _mm_mul_ps(_mm_add_ps(hi, lo), half);
  const __m128 w =
      _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(hi, lo), half), _mm_set1_ps(k.halo));
  const __m128 c =
      _mm_min_ps(_mm_max_ps(s, _mm_sub_ps(mid, w)), _mm_add_ps(mid, w));
  const __m128 s2 =
      _mm_add_ps(c, _mm_mul_ps(_mm_sub_ps(s, c), _mm_set1_ps(k.q)));
  const __m128 d = _mm_sub_ps(s2, y);
  const __m128 ad = Abs(d);
  // `soft` already holds 1 / k.soft - 1, worked out once by the caller, and not the parameter
  // itself.
  const __m128 e = _mm_div_ps(ad, _mm_add_ps(kOne, _mm_mul_ps(soft, ad)));
  // e is not negative, so putting the sign bit of d on it makes one addition serve both directions
  // of the scalar branch.
  const __m128 v =
      _mm_add_ps(y, _mm_or_ps(e, _mm_and_ps(d, _mm_set1_ps(-0.0f))));
  const __m128 ws =
      Pin01(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(k.shadowSlope), _mm_min_ps(v, y)),
                       _mm_set1_ps(k.shadowOffset)));
  const __m128 wh =
      Pin01(_mm_add_ps(_mm_set1_ps(k.highlightOffset),
                       _mm_mul_ps(_mm_set1_ps(k.highlightSlope), y)));
  const __m128 mw =
      _mm_add_ps(m, _mm_mul_ps(_mm_sub_ps(kOne, m), _mm_set1_ps(k.m0)));
  const __m128 f = _mm_mul_ps(_mm_mul_ps(mw, ws), wh);
  // Lanes with y = 0 divide by 1 instead and are then masked to a ratio of 0, which matches the
  // scalar branch without a division by zero.
  const __m128 positive = _mm_cmpgt_ps(y, kZero);
  const __m128 ratio = _mm_and_ps(
      positive, _mm_div_ps(v, _mm_or_ps(y, _mm_andnot_ps(positive, kOne))));
  return _mm_add_ps(kOne, _mm_mul_ps(f, _mm_sub_ps(ratio, kOne)));
}

}  // namespace

void ApplyCaptureSharpen16SSE2(int16_t* p0, int16_t* p1, int16_t* p2,
                               int32_t pStep, const int16_t* y0,
                               const int16_t* iterate, const int16_t* band,
                               const int16_t* mask, const int16_t* mn,
                               const int16_t* mx, int32_t sStep, uint32_t rows,
                               uint32_t cols,
                               const fk_capture_sharpen_params* k) {
  // The grey preview exists only in the scalar form. An empty row goes there too, since its loop
  // ends at the exact column and writes nothing.
  if (k->previewMode == 2 || cols == 0) {
    ApplyCaptureSharpen16(p0, p1, p2, pStep, y0, iterate, band, mask, mn, mx,
                          sStep, rows, cols, k);
    return;
  }
  fk_sse2_denormal_guard guard;
  const __m128 soft = _mm_set1_ps(1.0f / k->soft - 1.0f);
  for (uint32_t r = 0; r < rows; ++r) {
    int16_t* a = p0 + ptrdiff_t(r) * pStep;
    // The first colour plane sets the lead for all planes. Up to seven samples on either side of a
    // row are read in the sources and rewritten in the colour planes, so the row steps must leave
    // slack for them.
    const uint32_t lead = LeadSamples(a);
    const uint32_t n = (cols + lead + 7) & ~7u;
    const ptrdiff_t po = ptrdiff_t(r) * pStep - lead;
    const ptrdiff_t so = ptrdiff_t(r) * sStep - lead;
    int16_t* planes[3] = {p0 + po, p1 + po, p2 + po};
    auto load = [](const int16_t* p) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    for (uint32_t i = 0; i < n; i += 8) {
      const ptrdiff_t j = so + ptrdiff_t(i);
      const __m128i yv = load(y0 + j), iv = load(iterate + j),
                    bv = load(band + j), mv = load(mask + j), lv = load(mn + j),
                    hv = load(mx + j);
      // Both gains are complete before a colour plane is written, and each plane is multiplied by
      // the same pair, which keeps the proportions between the colours until a value saturates.
      const __m128 gLo =
          CaptureGain4(UnitLo(yv), UnitLo(iv), UnitLo(bv), UnitLo(mv),
                       UnitLo(lv), UnitLo(hv), *k, soft);
      const __m128 gHi =
          CaptureGain4(UnitHi(yv), UnitHi(iv), UnitHi(bv), UnitHi(mv),
                       UnitHi(lv), UnitHi(hv), *k, soft);
      for (int16_t* p : planes) {
        const __m128i cv = load(p + i);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(p + i),
            Codes(_mm_mul_ps(gLo, UnitLo(cv)), _mm_mul_ps(gHi, UnitHi(cv))));
      }
    }
  }
}

void EdgeMaskFromMinMax16SSE2(const int16_t* mn, int16_t* mx, uint32_t count,
                              float gain) {
  if (count == 0) return;
  fk_sse2_denormal_guard guard;
  // The lead comes from mx because that row is loaded and stored aligned; mn only follows it.
  const uint32_t lead = LeadSamples(mx);
  const uint32_t n = (count + lead + 7) & ~7u;
  mx -= lead;
  mn -= lead;
  const __m128 x = _mm_set1_ps(gain);
  const __m128 two = _mm_set1_ps(2.0f);
  // Follows the scalar mask curve, but computes the encoding instead of reading the table and
  // multiplies by a refined reciprocal instead of dividing, so the last digits can differ.
  auto mask4 = [&](__m128 lo, __m128 hi) {
    __m128 a = _mm_sub_ps(Encode(hi), Encode(lo));
    const __m128 ax = _mm_mul_ps(a, x);
    a = _mm_mul_ps(ax, Reciprocal(_mm_add_ps(_mm_sub_ps(kOne, a), ax)));
    a = _mm_mul_ps(a, _mm_sub_ps(two, a));
    a = _mm_mul_ps(a, _mm_sub_ps(two, a));
    const __m128 a2 = _mm_mul_ps(a, a);
    return _mm_mul_ps(_mm_mul_ps(a2, a2), a);
  };
  for (uint32_t i = 0; i < n; i += 8) {
    const __m128i lv =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(mn + i));
    // Each maximum group is read before the mask replaces it, which is what allows the result to
    // go over its own input.
    const __m128i hv = _mm_load_si128(reinterpret_cast<const __m128i*>(mx + i));
    _mm_store_si128(
        reinterpret_cast<__m128i*>(mx + i),
        Codes(mask4(UnitLo(lv), UnitLo(hv)), mask4(UnitHi(lv), UnitHi(hv))));
  }
}

namespace {

// The constants of one call spread over four lanes, built once before the loop. e256 is rounded to
// whole 256ths just as in the scalar form, so E = 0.3 becomes 77; whole numbers are what keep the
// detail products exact.
struct LegacyConstants {
  explicit LegacyConstants(const fk_legacy_sharpen_params& k)
      : w(_mm_set1_ps(k.w)),
        detail(_mm_set1_ps(k.detail)),
        e256(_mm_set1_ps(float(std::lround(double(k.E) * 256.0)))),
        K10(_mm_set1_ps(k.K10)),
        K20(_mm_set1_ps(k.K20)),
        P18(_mm_set1_ps(k.P18)),
        K28(_mm_set1_ps(k.K28)),
        e(_mm_set1_ps(k.e)),
        halfP(_mm_set1_ps(k.halfP)),
        Pq(_mm_set1_ps(k.Pq)),
        P(_mm_set1_ps(k.P)),
        inv(_mm_set1_ps(k.inv)),
        edge(k.edge != 0) {}
  __m128 w, detail, e256, K10, K20, P18, K28, e, halfP, Pq, P, inv;
  bool edge;
};

inline __m128 Decode(__m128 y) {
  const __m128 t =
      _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.9394512f), y), _mm_set1_ps(0.0625f));
  return _mm_sub_ps(_mm_mul_ps(t, t), _mm_set1_ps(0.00390625f));
}

// Leaves the sample offset in place, because the detail limiter in Legacy4 works on differences of
// raw codes; UnitOf removes it where a 0..1 value is needed.
inline __m128 Signed32(__m128i v, bool high) {
  const __m128i w = high ? _mm_unpackhi_epi16(v, v) : _mm_unpacklo_epi16(v, v);
  return _mm_cvtepi32_ps(_mm_srai_epi32(w, 16));
}

inline __m128 UnitOf(__m128 s) {
  return _mm_mul_ps(_mm_add_ps(s, _mm_set1_ps(32768.0f)),
                    _mm_set1_ps(1.0f / 65535.0f));
}

// The decoded-to-be value (0..1 before the decoding) of four pixels.
__m128 Legacy4(__m128 xs, __m128 ss, __m128 rs, __m128 lo, __m128 hi, __m128 mk,
               const LegacyConstants& k, uint32_t type) {
  const __m128 two = _mm_set1_ps(2.0f);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 sign = _mm_set1_ps(-0.0f);
  __m128 m = kOne;
  if (k.edge) {
    const __m128 mu = UnitOf(mk);
    m = _mm_add_ps(mu, _mm_mul_ps(_mm_sub_ps(kOne, mu), k.w));
  }
  // The mask preview needs nothing but m, so it leaves before the encodings.
  if (type == 4) return m;
  const __m128 hX = Encode(UnitOf(xs));
  const __m128 hR = Encode(UnitOf(rs));
  const __m128 hS = Encode(UnitOf(ss));
  // This preview shows the signed detail around mid-level: no detail gives 0.5. With inv = 9, d1 =
  // 0.1 gives u = 0.5, v = 0.75 and a result of 0.875.
  if (type == 1) {
    const __m128 d1 =
        _mm_add_ps(_mm_sub_ps(hX, hR), _mm_mul_ps(k.halfP, _mm_sub_ps(hR, hS)));
    const __m128 ad = Abs(d1);
    const __m128 t = _mm_mul_ps(ad, k.inv);
    const __m128 u =
        _mm_mul_ps(t, Reciprocal(_mm_sub_ps(_mm_add_ps(t, kOne), ad)));
    __m128 v = _mm_mul_ps(u, _mm_sub_ps(two, u));
    v = _mm_or_ps(v, _mm_and_ps(d1, sign));
    v = _mm_andnot_ps(_mm_cmpeq_ps(u, kZero), v);
    return _mm_mul_ps(_mm_add_ps(kOne, v), half);
  }
  // The limited detail: whole numbers, exact in single precision.
  const __m128 c = _mm_sub_ps(ss, rs);
  // The caller admits |E| up to 1, so the product is at most 65535 * 256 = 16776960, just under
  // 2^24, where single precision still holds every whole number. The truncating conversion
  // therefore loses nothing, and the shift rounds as in the scalar form.
  const __m128 prod = _mm_mul_ps(_mm_sub_ps(rs, xs), k.e256);
  const __m128i sh = _mm_srai_epi32(
      _mm_add_epi32(_mm_cvttps_epi32(prod), _mm_set1_epi32(128)), 8);
  const __m128 z0 = _mm_add_ps(_mm_cvtepi32_ps(sh), c);
  // c may have either sign, so the bounds are ordered first. The value ss - z can then never leave
  // the span between the small and radius samples.
  const __m128 z =
      _mm_min_ps(_mm_max_ps(z0, _mm_min_ps(c, kZero)), _mm_max_ps(c, kZero));
  const __m128 hY = Encode(UnitOf(_mm_sub_ps(ss, z)));
  const __m128 md = _mm_sub_ps(kOne, _mm_mul_ps(m, k.detail));
  const __m128 q1 = _mm_add_ps(hR, _mm_mul_ps(_mm_sub_ps(hY, hR), md));
  const __m128 w1 = _mm_sub_ps(kOne, _mm_mul_ps(_mm_set1_ps(0.9375f), md));
  const __m128 sq = _mm_sub_ps(hS, q1);
  // halfP blends from the small-scale difference sq at 0 to the weighted difference of hX and hS
  // at 1.
  const __m128 d2 = _mm_add_ps(
      sq,
      _mm_mul_ps(k.halfP, _mm_sub_ps(_mm_mul_ps(w1, _mm_sub_ps(hX, hS)), sq)));
  const __m128 sgMask = _mm_cmplt_ps(d2, kZero);
  const __m128 sg = Select(sgMask, _mm_set1_ps(-1.0f), kOne);
  const __m128 ad = Abs(d2);
  const __m128 t2 = _mm_mul_ps(k.K28, ad);
  // With K28 as its slope near 0, this curve takes 0 to 0 and 1 to 1. l2 then rises steeply: u2 =
  // 0.1 already gives about 0.81.
  const __m128 u2 =
      _mm_mul_ps(t2, Reciprocal(_mm_sub_ps(_mm_add_ps(t2, kOne), ad)));
  const __m128 l2 = _mm_sub_ps(kOne, Pow16(_mm_sub_ps(kOne, u2)));
  // l3 runs from e at l2 = 0 to 1 at l2 = 1, so the product zz starts with slope e and still ends
  // at 1.
  const __m128 l3 = _mm_add_ps(
      _mm_mul_ps(_mm_sub_ps(kOne, l2),
                 _mm_add_ps(k.e, _mm_mul_ps(_mm_sub_ps(two, k.e), l2))),
      _mm_mul_ps(l2, l2));
  const __m128 zz = _mm_mul_ps(l2, l3);
  // Type 2 keeps both weights at 1 and later uses 0.5 as its base, so that preview shows the
  // change without the tonal fading.
  __m128 wmid = kOne, w5 = kOne;
  if (type != 2) {
    const __m128 q =
        _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(two, hR), _mm_sub_ps(two, hR)), kOne);
    const __m128 q2 = _mm_mul_ps(q, q);
    const __m128 mt0 = _mm_sub_ps(kOne, _mm_mul_ps(q2, q2));
    const __m128 mt2 = _mm_mul_ps(mt0, mt0);
    const __m128 mt = _mm_mul_ps(mt2, mt2);
    const __m128 qp = _mm_max_ps(q, kZero);
    const __m128 qp2 = _mm_mul_ps(qp, qp);
    const __m128 w2b = _mm_sub_ps(kOne, _mm_mul_ps(qp2, qp2));
    const __m128 w2 = _mm_mul_ps(w2b, w2b);
    const __m128 l4 = _mm_sub_ps(kOne, Pow16(_mm_sub_ps(kOne, ad)));
    const __m128 hv = _mm_mul_ps(_mm_add_ps(kOne, _mm_mul_ps(sg, l4)), half);
    const __m128 w3 = _mm_add_ps(w2, _mm_mul_ps(hv, _mm_sub_ps(mt, w2)));
    wmid = _mm_add_ps(w3, _mm_mul_ps(k.Pq, _mm_sub_ps(kOne, w3)));
    w5 = _mm_add_ps(mt, _mm_mul_ps(k.Pq, _mm_sub_ps(kOne, mt)));
  }
  const __m128 hMin = Encode(UnitOf(lo)), hMax = Encode(UnitOf(hi));
  // g4 is 1 in a flat neighbourhood and falls quickly as the local range grows. The limits then
  // widen by a factor from 1 + K20 when flat to 1 + P * K20 at full range, while the gain ga is
  // halved in flat areas.
  const __m128 g1 = _mm_sub_ps(kOne, _mm_sub_ps(hMax, hMin));
  const __m128 g2 = _mm_mul_ps(g1, g1);
  const __m128 g4 = _mm_mul_ps(g2, g2);
  const __m128 hf = _mm_add_ps(
      kOne,
      _mm_mul_ps(_mm_add_ps(g4, _mm_mul_ps(k.P, _mm_sub_ps(kOne, g4))), k.K20));
  const __m128 scale = _mm_mul_ps(hf, wmid);
  const __m128 lower = _mm_mul_ps(_mm_sub_ps(hMin, hS), scale);
  const __m128 upper = _mm_mul_ps(_mm_sub_ps(hMax, hS), scale);
  const __m128 ga = _mm_mul_ps(
      _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(kOne, _mm_mul_ps(g4, half)), w5), m),
      k.K10);
  // The upper limit is applied last and wins if the two ever cross, the same order as in the
  // scalar form.
  const __m128 dl =
      _mm_min_ps(_mm_max_ps(_mm_mul_ps(ga, _mm_sub_ps(hS, hY)), lower), upper);
  const __m128 base = type == 2 ? half : hX;
  const __m128 yc = Pin01(_mm_add_ps(base, dl));
  // The closing term is weighted by the distance to the nearer end of the range, so it fades out
  // at black and white. The caller still pins the sum before decoding.
  const __m128 room = _mm_min_ps(yc, _mm_sub_ps(kOne, yc));
  return _mm_add_ps(
      yc, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(wmid, room), _mm_mul_ps(zz, sg)),
                     k.P18));
}

}  // namespace

void ApplyLegacySharpen16SSE2(const int16_t* x, const int16_t* small,
                              const int16_t* radius, const int16_t* mn,
                              const int16_t* mx, const int16_t* mask,
                              int16_t* out, uint32_t count,
                              const fk_legacy_sharpen_params* k,
                              uint32_t type) {
  // An empty row must leave here, or an unaligned `out` would have a whole group rewritten.
  if (count == 0) return;
  if (!(std::fabs(k->E) <= 1.0f)) {
    // Beyond 256 the products would leave exact single precision.
    ApplyLegacySharpen16(x, small, radius, mn, mx, mask, out, count, k, type);
    return;
  }
  fk_sse2_denormal_guard guard;
  const LegacyConstants c(*k);
  // `out` fixes the group boundaries, and the load helper shifts the source rows back by the same
  // lead, so they need readable slack on both sides of the row.
  const uint32_t lead = LeadSamples(out);
  const uint32_t n = (count + lead + 7) & ~7u;
  auto load = [lead](const int16_t* p, uint32_t i) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - lead + i));
  };
  // Without the edge mask the `mask` pointer is not read at all. x stands in as a row that is
  // readable anyway, and Legacy4 ignores those lanes when `edge` is false.
  const int16_t* maskRow = k->edge ? mask : x;
  for (uint32_t i = 0; i < n; i += 8) {
    const __m128i xv = load(x, i), sv = load(small, i), rv = load(radius, i),
                  lv = load(mn, i), hv = load(mx, i), mv = load(maskRow, i);
    __m128 v[2];
    // The two passes take the low and high four samples; Codes packs them back in the same order.
    for (int h = 0; h < 2; ++h)
      v[h] =
          Legacy4(Signed32(xv, h), Signed32(sv, h), Signed32(rv, h),
                  Signed32(lv, h), Signed32(hv, h), Signed32(mv, h), c, type);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out - lead + i),
                     Codes(Decode(Pin01(v[0])), Decode(Pin01(v[1]))));
  }
}

}  // namespace fk_sharpen_kernels

// The entries take the same signatures as the scalar forms. The fallbacks inside these kernels
// call the scalar functions by name and not through the suite, so replacing the entries cannot
// make them call themselves.
void AddSharpenKernelsSSE2(fk_kernel_suite& suite) {
  using namespace fk_sharpen_kernels;
  suite.UnsharpIterate16 = UnsharpIterate16SSE2;
  suite.ApplyCaptureSharpen16 = ApplyCaptureSharpen16SSE2;
  suite.EdgeMaskFromMinMax16 = EdgeMaskFromMinMax16SSE2;
  suite.ApplyLegacySharpen16 = ApplyLegacySharpen16SSE2;
}
