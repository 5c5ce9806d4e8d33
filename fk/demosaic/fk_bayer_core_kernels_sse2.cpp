// tw-unity: alone: its helpers share names with the portable kernels
// SSE2 forms of the Bayer demosaic core's row passes. Except in pass 3,
// each span is widened to whole aligned groups of four around its first
// scratch sample, so up to three samples before and after it are written
// too (into samples nobody reads later, or the planes' spare samples).
// The refinements divide through reciprocal estimates, which moves their
// corrections by up to about one part in 4000.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "fk/demosaic/fk_demosaic_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_sse2_util.h"

namespace {

// The portable form, for the sites after the last whole group: taken from
// the table when the vector form goes in.
decltype(fk_kernel_suite::BayerGreen32) gPortableBayerGreen32 = nullptr;

inline __m128 L(const float* p) { return _mm_loadu_ps(p); }
inline void St(float* p, __m128 v) { _mm_storeu_ps(p, v); }
inline __m128 Abs(__m128 v) {
  return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
}
inline __m128 Clamp01(__m128 v) {
  return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
}
inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
// Lanes of green sites in a group whose first lane has `phase`.
inline __m128 GreenLanes(bool phase) {
  const __m128i m =
      phase ? _mm_set_epi32(0, -1, 0, -1) : _mm_set_epi32(-1, 0, -1, 0);
  return _mm_castsi128_ps(m);
}

// Moves the span back to the aligned group around `anchor` and returns
// the sample count of whole groups.
struct Widened {
  ptrdiff_t lead;
  int32_t count;
  bool phase;
};
inline Widened Widen(const float* anchor, int32_t count, bool phase) {
  const ptrdiff_t lead =
      ptrdiff_t((reinterpret_cast<uintptr_t>(anchor) & 15) / sizeof(float));
  return {lead, int32_t((lead + count + 3) / 4 * 4),
          phase != ((lead & 1) != 0)};
}

void BayerGradients32SSE2(const float* src, int32_t sRowStep, float* p0,
                          float* p1, float* p2, float* p5, float* p3, float* p4,
                          int32_t count, bool phase) {
  if (count <= 0) return;
  fk_sse2_denormal_guard guard;
  const Widened w = Widen(p3, count, phase);
  const ptrdiff_t s = sRowStep;
  const __m128 two = _mm_set1_ps(2.0f);
  for (ptrdiff_t i = -w.lead; i < w.count - w.lead; i += 4) {
    const float* c = src + i;
    const __m128 C = L(c);
    const __m128 C2 = _mm_mul_ps(two, C);
    St(p3 + i, Abs(_mm_sub_ps(_mm_add_ps(L(c - 1), L(c + 1)), C2)));
    St(p4 + i, Abs(_mm_sub_ps(_mm_add_ps(L(c - s), L(c + s)), C2)));
    // Written at every site; only green sites' values are read.
    const __m128 e = Abs(_mm_sub_ps(C, L(c + 2)));
    const __m128 so = Abs(_mm_sub_ps(C, L(c + 2 * s)));
    St(p0 + i, e);
    St(p1 + i, _mm_add_ps(Abs(_mm_sub_ps(C, L(c - 2))), e));
    St(p2 + i, so);
    St(p5 + i, _mm_add_ps(Abs(_mm_sub_ps(C, L(c - 2 * s))), so));
  }
}

inline __m128 Activity(__m128 v0, __m128 v1, __m128 v2, __m128 v3, __m128 v4) {
  const __m128 m = _mm_mul_ps(
      _mm_set1_ps(0.2f),
      _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(v0, v1), v2), v3), v4));
  const __m128 d0 = _mm_sub_ps(v0, m), d1 = _mm_sub_ps(v1, m);
  const __m128 d2 = _mm_sub_ps(v2, m), d3 = _mm_sub_ps(v3, m);
  const __m128 d4 = _mm_sub_ps(v4, m);
  __m128 q = _mm_add_ps(_mm_mul_ps(d0, d0), _mm_mul_ps(d1, d1));
  q = _mm_add_ps(q, _mm_mul_ps(d2, d2));
  q = _mm_add_ps(q, _mm_mul_ps(d3, d3));
  q = _mm_add_ps(q, _mm_mul_ps(d4, d4));
  return _mm_sqrt_ps(q);
}

void BayerActivity32SSE2(const float* p3, const float* p4, int32_t wRowStep,
                         float* p7, float* p8, int32_t count) {
  if (count <= 0) return;
  fk_sse2_denormal_guard guard;
  const Widened w = Widen(p7, count, false);
  const ptrdiff_t s = wRowStep;
  for (ptrdiff_t i = -w.lead; i < w.count - w.lead; i += 4) {
    const float* h = p3 + i;
    const float* v = p4 + i;
    St(p7 + i, Activity(L(h - 2), L(h - 1), L(h), L(h + 1), L(h + 2)));
    St(p8 + i, Activity(L(v - 2 * s), L(v - s), L(v), L(v + s), L(v + 2 * s)));
  }
}

void BayerRedBlue32SSE2(const float* src, const float* p4, int32_t sRowStep,
                        int32_t wRowStep, float* own, float* other,
                        int32_t count, bool phase) {
  if (count <= 0) return;
  fk_sse2_denormal_guard guard;
  const Widened w = Widen(own, count, phase);
  const __m128 green = GreenLanes(w.phase);
  const ptrdiff_t s = sRowStep;
  const ptrdiff_t g = wRowStep;
  const __m128 half = _mm_set1_ps(0.5f), quarter = _mm_set1_ps(0.25f);
  for (ptrdiff_t i = -w.lead; i < w.count - w.lead; i += 4) {
    const float* S = src + i;
    const float* G = p4 + i;
    const __m128 G0 = L(G);
    const __m128 ownG = Clamp01(
        _mm_add_ps(G0, _mm_mul_ps(_mm_add_ps(_mm_sub_ps(L(S - 1), L(G - 1)),
                                             _mm_sub_ps(L(S + 1), L(G + 1))),
                                  half)));
    const __m128 otherG = Clamp01(
        _mm_add_ps(G0, _mm_mul_ps(_mm_add_ps(_mm_sub_ps(L(S - s), L(G - g)),
                                             _mm_sub_ps(L(S + s), L(G + g))),
                                  half)));
    __m128 diag = _mm_add_ps(_mm_sub_ps(L(S - s - 1), L(G - g - 1)),
                             _mm_sub_ps(L(S - s + 1), L(G - g + 1)));
    diag = _mm_add_ps(diag, _mm_sub_ps(L(S + s - 1), L(G + g - 1)));
    diag = _mm_add_ps(diag, _mm_sub_ps(L(S + s + 1), L(G + g + 1)));
    const __m128 otherRB = Clamp01(_mm_add_ps(G0, _mm_mul_ps(quarter, diag)));
    St(own + i, Select(green, ownG, L(S)));
    St(other + i, Select(green, otherG, otherRB));
  }
}

// Exactly as the portable form's std::min(std::max(v, 0), 1), down to NaN
// and negative zero.
inline __m128 ClampUnit(__m128 v) {
  return _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), v));
}

inline __m128 AngleDegrees(__m128 a, __m128 b) {
  const __m128 below = _mm_cmplt_ps(a, b);
  const __m128 t = _mm_div_ps(Select(below, a, b), Select(below, b, a));
  const __m128 f =
      _mm_mul_ps(t, _mm_sub_ps(_mm_set1_ps(60.970165f),
                               _mm_mul_ps(_mm_set1_ps(15.970165f), t)));
  const __m128 angle = Select(below, f, _mm_sub_ps(_mm_set1_ps(90.0f), f));
  const __m128 zero = _mm_setzero_ps();
  return _mm_andnot_ps(_mm_and_ps(_mm_cmpeq_ps(a, zero), _mm_cmpeq_ps(b, zero)),
                       angle);
}

// Sums left to right, as the portable form adds.
inline __m128 Sum(__m128 a) { return a; }
template <class... T>
inline __m128 Sum(__m128 a, __m128 b, T... rest) {
  return Sum(_mm_add_ps(a, b), rest...);
}

// Samples 0, 2, 4 and 6 from p: one colour's sites of eight in a row.
inline __m128 Every2nd(const float* p) {
  return _mm_shuffle_ps(L(p), L(p + 4), _MM_SHUFFLE(2, 0, 2, 0));
}

// Eight samples from the four at the sites the pass computes (`odd` when
// those are the odd ones) and the four that `keep` holds at the others.
template <bool Odd>
inline void StoreSites(float* p, __m128 sites, __m128 keep0, __m128 keep1) {
  if constexpr (Odd) {
    const __m128 kept = _mm_shuffle_ps(keep0, keep1, _MM_SHUFFLE(2, 0, 2, 0));
    St(p, _mm_unpacklo_ps(kept, sites));
    St(p + 4, _mm_unpackhi_ps(kept, sites));
  } else {
    const __m128 kept = _mm_shuffle_ps(keep0, keep1, _MM_SHUFFLE(3, 1, 3, 1));
    St(p, _mm_unpacklo_ps(sites, kept));
    St(p + 4, _mm_unpackhi_ps(sites, kept));
  }
}

// Pass 3 over groups of eight samples, whose four red or blue sites (odd
// ones when `Odd`) are computed in one vector; each lane goes through the
// portable form's operations in its order, without the flush-to-zero
// guard, so both forms give the same bits. Green sites keep their sample
// and their weight. Returns the samples done, whole groups only.
template <bool Odd>
int32_t GreenGroups(const float* src, const float* p0, const float* p1,
                    const float* p2, const float* p5, const float* p7,
                    const float* p8, ptrdiff_t s, ptrdiff_t w, float* p4,
                    float* p6, int32_t count, float angleThreshold,
                    float angleScale, float e, float k) {
  const int32_t whole = count > 0 ? count & ~7 : 0;
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 two = _mm_set1_ps(2.0f), half = _mm_set1_ps(0.5f);
  const __m128 quarter = _mm_set1_ps(0.25f);
  const __m128 lowAngle = _mm_set1_ps(angleThreshold);
  const __m128 highAngle = _mm_set1_ps(90.0f - angleThreshold);
  const __m128 scale = _mm_set1_ps(angleScale), eV = _mm_set1_ps(e);
  const __m128 kV = _mm_set1_ps(k), kTwice = _mm_set1_ps(2.0f * k);
  const __m128 kUpper = _mm_set1_ps(1.0f - k);
  for (int32_t i = 0; i < whole; i += 8) {
    const ptrdiff_t x = i + (Odd ? 1 : 0);
    const float* h = p7 + x;
    const float* v = p8 + x;
    const __m128 E =
        AngleDegrees(Sum(Every2nd(h - 2 * w), Every2nd(h - w), Every2nd(h),
                         Every2nd(h + w), Every2nd(h + 2 * w)),
                     Sum(Every2nd(v - 2), Every2nd(v - 1), Every2nd(v),
                         Every2nd(v + 1), Every2nd(v + 2)));
    const float* a = p1 + x;
    const float* b = p0 + x;
    const __m128 hg =
        Sum(Every2nd(a - 3 * w), Every2nd(a - w), Every2nd(a + w),
            Every2nd(a + 3 * w), Every2nd(a - 2 * w - 1), Every2nd(a - 1),
            Every2nd(a + 2 * w - 1), Every2nd(b - 2 * w + 1), Every2nd(b + 1),
            Every2nd(b + 2 * w + 1));
    const float* c5 = p5 + x;
    const float* c2 = p2 + x;
    const __m128 vg = Sum(
        Every2nd(c5 - 3), Every2nd(c5 - 1), Every2nd(c5 + 1), Every2nd(c5 + 3),
        Every2nd(c5 - w - 2), Every2nd(c5 - w), Every2nd(c5 - w + 2),
        Every2nd(c2 + w - 2), Every2nd(c2 + w), Every2nd(c2 + w + 2));
    const __m128 F = AngleDegrees(hg, vg);
    const float* c = src + x;
    const __m128 C2 = _mm_mul_ps(two, Every2nd(c));
    const __m128 gH = ClampUnit(_mm_mul_ps(
        Sum(_mm_mul_ps(
                _mm_sub_ps(_mm_sub_ps(C2, Every2nd(c - 2)), Every2nd(c + 2)),
                quarter),
            Every2nd(c - 1), Every2nd(c + 1)),
        half));
    const __m128 gV = ClampUnit(_mm_mul_ps(
        Sum(_mm_mul_ps(_mm_sub_ps(_mm_sub_ps(C2, Every2nd(c - 2 * s)),
                                  Every2nd(c + 2 * s)),
                       quarter),
            Every2nd(c - s), Every2nd(c + s)),
        half));
    // The blend where neither angle decides.
    const __m128 t = ClampUnit(_mm_mul_ps(
        _mm_sub_ps(_mm_mul_ps(_mm_add_ps(F, E), half), lowAngle), scale));
    __m128 tc;
    if (k >= 0.5f) {
      tc = t;
    } else if (k <= 0.0f) {
      tc = half;
    } else {
      const __m128 rising = _mm_div_ps(t, kTwice);
      const __m128 falling =
          _mm_add_ps(_mm_div_ps(_mm_sub_ps(t, one), kTwice), one);
      tc = Select(_mm_cmple_ps(t, kV), rising,
                  Select(_mm_cmpge_ps(t, kUpper), falling, half));
    }
    const __m128 spread = Abs(_mm_sub_ps(_mm_mul_ps(two, tc), one));
    __m128 weight =
        _mm_mul_ps(ClampUnit(_mm_mul_ps(two, _mm_sub_ps(one, spread))), eV);
    __m128 g = _mm_add_ps(gH, _mm_mul_ps(_mm_sub_ps(gV, gH), tc));
    // The decisions in reverse order, so that the first that holds wins.
    const __m128 eHigh = _mm_cmpgt_ps(E, highAngle);
    const __m128 eLow = _mm_cmplt_ps(E, lowAngle);
    const __m128 fHigh = _mm_cmpgt_ps(F, highAngle);
    const __m128 fLow = _mm_cmplt_ps(F, lowAngle);
    g = Select(eHigh, gV, g);
    g = Select(eLow, gH, g);
    g = Select(fHigh, gV, g);
    g = Select(fLow, gH, g);
    weight = _mm_andnot_ps(
        _mm_or_ps(_mm_or_ps(eHigh, eLow), _mm_or_ps(fHigh, fLow)), weight);
    StoreSites<Odd>(p4 + i, g, L(src + i), L(src + i + 4));
    StoreSites<Odd>(p6 + i, weight, L(p6 + i), L(p6 + i + 4));
  }
  return whole;
}

// Pass 3: whole groups of eight in vectors, the rest (fewer than eight
// samples) through the portable form; only `count` samples are written.
void BayerGreen32SSE2(const float* src, const float* p0, const float* p1,
                      const float* p2, const float* p5, const float* p7,
                      const float* p8, int32_t sRowStep, int32_t wRowStep,
                      float* p4, float* p6, int32_t count, bool phase,
                      float angleThreshold, float angleScale, float e,
                      float k) {
  // The computed sites are the odd ones when the first is green.
  const int32_t done =
      phase
          ? GreenGroups<true>(src, p0, p1, p2, p5, p7, p8, sRowStep, wRowStep,
                              p4, p6, count, angleThreshold, angleScale, e, k)
          : GreenGroups<false>(src, p0, p1, p2, p5, p7, p8, sRowStep, wRowStep,
                               p4, p6, count, angleThreshold, angleScale, e, k);
  if (done < count)
    gPortableBayerGreen32(src + done, p0 + done, p1 + done, p2 + done,
                          p5 + done, p7 + done, p8 + done, sRowStep, wRowStep,
                          p4 + done, p6 + done, count - done, phase,
                          angleThreshold, angleScale, e, k);
}

// Reciprocal estimate refined by one Newton step.
inline __m128 Recip(__m128 x) {
  const __m128 r = _mm_rcp_ps(x);
  return _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(x, r)));
}

// The refined value of X at four sites steered by A, limited and blended
// with `weight`.
inline __m128 Refine(const float* A, const float* X, ptrdiff_t w, __m128 weight,
                     __m128 lower, __m128 raise) {
  const __m128 eps = _mm_set1_ps(0.000015259022f);
  const __m128 a = L(A);
  const __m128 aN = L(A - w), aS = L(A + w), aW = L(A - 1), aE = L(A + 1);
  const __m128 xN = L(X - w), xS = L(X + w), xW = L(X - 1), xE = L(X + 1);
  const __m128 gN = Abs(_mm_sub_ps(a, L(A - 2 * w)));
  const __m128 gS = Abs(_mm_sub_ps(a, L(A + 2 * w)));
  const __m128 gW = Abs(_mm_sub_ps(a, L(A - 2)));
  const __m128 gE = Abs(_mm_sub_ps(a, L(A + 2)));
  const __m128 dV = Abs(_mm_sub_ps(xN, xS));
  const __m128 dH = Abs(_mm_sub_ps(xW, xE));
  const __m128 wN = Recip(_mm_add_ps(_mm_add_ps(gN, dV), eps));
  const __m128 wS = Recip(_mm_add_ps(_mm_add_ps(gS, dV), eps));
  const __m128 wW = Recip(_mm_add_ps(_mm_add_ps(gW, dH), eps));
  const __m128 wE = Recip(_mm_add_ps(_mm_add_ps(gE, dH), eps));
  __m128 sum = _mm_mul_ps(wN, _mm_sub_ps(xN, aN));
  sum = _mm_add_ps(sum, _mm_mul_ps(wS, _mm_sub_ps(xS, aS)));
  sum = _mm_add_ps(sum, _mm_mul_ps(wW, _mm_sub_ps(xW, aW)));
  sum = _mm_add_ps(sum, _mm_mul_ps(wE, _mm_sub_ps(xE, aE)));
  const __m128 wsum = _mm_add_ps(_mm_add_ps(wN, wS), _mm_add_ps(wW, wE));
  const __m128 est = _mm_add_ps(a, _mm_mul_ps(sum, _mm_rcp_ps(wsum)));
  const __m128 xc = L(X);
  const __m128 lim =
      _mm_max_ps(_mm_min_ps(est, _mm_add_ps(xc, raise)), _mm_sub_ps(xc, lower));
  return Clamp01(_mm_add_ps(xc, _mm_mul_ps(_mm_sub_ps(lim, xc), weight)));
}

void BayerRefineRedBlueSites32SSE2(const float* own, const float* p4,
                                   const float* other, const float* p6,
                                   int32_t wRowStep, float* ownOut,
                                   float* greenOut, float* otherOut,
                                   int32_t count, bool phase, float lowerLimit,
                                   float raiseLimit) {
  if (count <= 0) return;
  fk_sse2_denormal_guard guard;
  const Widened w = Widen(ownOut, count, phase);
  const __m128 green = GreenLanes(w.phase);
  const __m128 lower = _mm_set1_ps(lowerLimit), raise = _mm_set1_ps(raiseLimit);
  const ptrdiff_t s = wRowStep;
  for (ptrdiff_t i = -w.lead; i < w.count - w.lead; i += 4) {
    const __m128 weight = L(p6 + i);
    const __m128 g = L(p4 + i), o = L(other + i);
    St(ownOut + i, L(own + i));
    const __m128 keep =
        _mm_or_ps(green, _mm_cmpeq_ps(weight, _mm_setzero_ps()));
    if (_mm_movemask_ps(keep) == 15) {
      St(greenOut + i, g);
      St(otherOut + i, o);
      continue;
    }
    St(greenOut + i,
       Select(keep, g, Refine(own + i, p4 + i, s, weight, lower, raise)));
    St(otherOut + i,
       Select(keep, o, Refine(own + i, other + i, s, weight, lower, raise)));
  }
}

void BayerRefineGreenSites32SSE2(const float* p0, const float* p1,
                                 const float* p2, const float* p6, float* d0,
                                 float* d1, float* d2, int32_t wRowStep,
                                 int32_t count, bool phase, float lowerLimit,
                                 float raiseLimit) {
  if (count <= 0) return;
  fk_sse2_denormal_guard guard;
  const Widened w = Widen(p0, count, phase);
  const __m128 green = GreenLanes(w.phase);
  const __m128 lower = _mm_set1_ps(lowerLimit), raise = _mm_set1_ps(raiseLimit);
  const ptrdiff_t s = wRowStep;
  for (ptrdiff_t i = -w.lead; i < w.count - w.lead; i += 4) {
    const float* m6 = p6 + i;
    const __m128 m = _mm_mul_ps(_mm_add_ps(_mm_add_ps(L(m6 - s), L(m6 + s)),
                                           _mm_add_ps(L(m6 - 1), L(m6 + 1))),
                                _mm_set1_ps(0.25f));
    const __m128 x0 = L(p0 + i), x2 = L(p2 + i);
    St(d1 + i, L(p1 + i));
    const __m128 refine =
        _mm_andnot_ps(_mm_cmpeq_ps(m, _mm_setzero_ps()), green);
    if (_mm_movemask_ps(refine) == 0) {
      St(d0 + i, x0);
      St(d2 + i, x2);
      continue;
    }
    St(d0 + i, Select(refine, Refine(p1 + i, p0 + i, s, m, lower, raise), x0));
    St(d2 + i, Select(refine, Refine(p1 + i, p2 + i, s, m, lower, raise), x2));
  }
}

}  // namespace

void AddBayerCoreKernelsSSE2(fk_kernel_suite& suite) {
  gPortableBayerGreen32 = suite.BayerGreen32;
  suite.BayerGradients32 = BayerGradients32SSE2;
  suite.BayerActivity32 = BayerActivity32SSE2;
  suite.BayerGreen32 = BayerGreen32SSE2;
  suite.BayerRedBlue32 = BayerRedBlue32SSE2;
  suite.BayerRefineRedBlueSites32 = BayerRefineRedBlueSites32SSE2;
  suite.BayerRefineGreenSites32 = BayerRefineGreenSites32SSE2;
}
