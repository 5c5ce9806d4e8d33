// Portable forms of the Bayer demosaic core's six row passes. Passes 1, 2
// and 4 compute in single precision in the order of their SSE2 forms, so
// both give the same values; the refinements compute in double.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fk/demosaic/fk_bayer_core.h"
#include "fk/demosaic/fk_demosaic_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

namespace {

inline float Clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }
inline double Clamp01(double x) { return std::min(std::max(x, 0.0), 1.0); }

// `phase` tells whether the first sample is green and flips at each step. Second differences are
// written at every site, but p0, p1, p2 and p5 only at green ones; the green pass must not read
// their other entries, which stay unset.
void BayerGradients32(const float* src, int32_t sRowStep, float* p0, float* p1,
                      float* p2, float* p5, float* p3, float* p4, int32_t count,
                      bool phase) {
  const ptrdiff_t s = sRowStep;
  for (int32_t i = 0; i < count; ++i, phase = !phase) {
    const float* c = src + i;
    const float C = c[0];
    p3[i] = std::fabs((c[-1] + c[1]) - 2.0f * C);
    p4[i] = std::fabs((c[-s] + c[s]) - 2.0f * C);
    if (!phase) continue;
    const float e = std::fabs(C - c[2]);
    const float so = std::fabs(C - c[2 * s]);
    p0[i] = e;
    p1[i] = std::fabs(C - c[-2]) + e;
    p2[i] = so;
    p5[i] = std::fabs(C - c[-2 * s]) + so;
  }
}

// Root of the summed squared deviations from the mean: 0, 0, 0, 0, 5 gives sqrt(4 + 16), about
// 4.47. A flat coloured area has equal second differences at all sites, so its activity stays near
// 0 despite the steps between colours.
inline float Activity(float v0, float v1, float v2, float v3, float v4) {
  const float m = 0.2f * ((((v0 + v1) + v2) + v3) + v4);
  const float d0 = v0 - m, d1 = v1 - m, d2 = v2 - m, d3 = v3 - m, d4 = v4 - m;
  return std::sqrt(d0 * d0 + d1 * d1 + d2 * d2 + d3 * d3 + d4 * d4);
}

void BayerActivity32(const float* p3, const float* p4, int32_t wRowStep,
                     float* p7, float* p8, int32_t count) {
  const ptrdiff_t w = wRowStep;
  for (int32_t i = 0; i < count; ++i) {
    const float* h = p3 + i;
    const float* v = p4 + i;
    p7[i] = Activity(h[-2], h[-1], h[0], h[1], h[2]);
    p8[i] = Activity(v[-2 * w], v[-w], v[0], v[w], v[2 * w]);
  }
}

void BayerGreen32(const float* src, const float* p0, const float* p1,
                  const float* p2, const float* p5, const float* p7,
                  const float* p8, int32_t sRowStep, int32_t wRowStep,
                  float* p4, float* p6, int32_t count, bool phase,
                  float angleThreshold, float angleScale, float e, float k) {
  const ptrdiff_t s = sRowStep;
  const ptrdiff_t w = wRowStep;
  std::copy(src, src + std::max(count, 0), p4);
  for (int32_t i = 0; i < count; ++i, phase = !phase) {
    if (phase) continue;
    const ptrdiff_t x = i;
    const float hs =
        p7[x - 2 * w] + p7[x - w] + p7[x] + p7[x + w] + p7[x + 2 * w];
    const float vs = p8[x - 2] + p8[x - 1] + p8[x] + p8[x + 1] + p8[x + 2];
    const float E = ApproxAngleDegrees(hs, vs);
    // Each of the two sums holds 17 absolute green differences. p1 at x - 1 already includes the
    // step from x - 1 to x + 1, so the site at x + 1 adds only its right-hand step, p0, and no
    // pair counts twice; p5 and p2 do the same vertically.
    const float hg = p1[x - 3 * w] + p1[x - w] + p1[x + w] + p1[x + 3 * w] +
                     p1[x - 2 * w - 1] + p1[x - 1] + p1[x + 2 * w - 1] +
                     p0[x - 2 * w + 1] + p0[x + 1] + p0[x + 2 * w + 1];
    const float vg = p5[x - 3] + p5[x - 1] + p5[x + 1] + p5[x + 3] +
                     p5[x - w - 2] + p5[x - w] + p5[x - w + 2] + p2[x + w - 2] +
                     p2[x + w] + p2[x + w + 2];
    const float F = ApproxAngleDegrees(hg, vg);
    const float* c = src + i;
    const float C = c[0];
    // Mean of the two neighbouring greens plus an eighth of the centre colour's curvature. Greens
    // 0.4 and 0.6, centre 0.5 and outer samples 0.3 give (0.1 + 1.0) x 0.5 = 0.55.
    const float gH =
        Clamp01(((2.0f * C - c[-2] - c[2]) * 0.25f + c[-1] + c[1]) * 0.5f);
    const float gV = Clamp01(
        ((2.0f * C - c[-2 * s] - c[2 * s]) * 0.25f + c[-s] + c[s]) * 0.5f);
    float weight = 0.0f;
    const float green = BayerChooseGreen(F, E, gH, gV, angleThreshold,
                                         angleScale, e, k, weight);
    p6[x] = weight;
    p4[x] = green;
  }
}

void BayerRedBlue32(const float* src, const float* p4, int32_t sRowStep,
                    int32_t wRowStep, float* own, float* other, int32_t count,
                    bool phase) {
  const ptrdiff_t s = sRowStep;
  const ptrdiff_t w = wRowStep;
  for (int32_t i = 0; i < count; ++i, phase = !phase) {
    const float* S = src + i;
    const float* G = p4 + i;
    if (phase) {
      // Averages colour minus green and adds the site's green: green 0.5 with differences 0.1 and
      // 0.2 gives 0.65. At a green site the row's own colour lies left and right, the other above
      // and below.
      own[i] = Clamp01(G[0] + ((S[-1] - G[-1]) + (S[1] - G[1])) * 0.5f);
      other[i] = Clamp01(G[0] + ((S[-s] - G[-w]) + (S[s] - G[w])) * 0.5f);
    } else {
      own[i] = S[0];
      other[i] = Clamp01(
          G[0] + 0.25f * ((((S[-s - 1] - G[-w - 1]) + (S[-s + 1] - G[-w + 1])) +
                           (S[s - 1] - G[w - 1])) +
                          (S[s + 1] - G[w + 1])));
    }
  }
}

// Edge-aware estimate of X at a site from its four direct neighbours, with
// `A` the plane whose same-colour distances steer the weights.
double RefinedEstimate(const float* A, const float* X, ptrdiff_t w) {
  const double eps = 0.000015259022;
  const double a = A[0];
  const double gN = std::fabs(a - A[-2 * w]), gS = std::fabs(a - A[2 * w]);
  const double gW = std::fabs(a - A[-2]), gE = std::fabs(a - A[2]);
  const double dV = std::fabs(double(X[-w]) - X[w]);
  const double dH = std::fabs(double(X[-1]) - X[1]);
  // Weights fall as the local steps grow: a combined step of 0.1 gives about 10 and one of 0.01
  // about 100, so the smoother direction dominates. In a flat area eps keeps them finite and
  // equal.
  const double wN = 1.0 / (gN + dV + eps), wS = 1.0 / (gS + dV + eps);
  const double wW = 1.0 / (gW + dH + eps), wE = 1.0 / (gE + dH + eps);
  const double sum = wN * (double(X[-w]) - A[-w]) + wS * (double(X[w]) - A[w]) +
                     wW * (double(X[-1]) - A[-1]) + wE * (double(X[1]) - A[1]);
  return a + sum / (wN + wS + wW + wE);
}

float Refine(const float* A, const float* X, ptrdiff_t w, double weight,
             float lowerLimit, float raiseLimit) {
  const double xc = X[0];
  const double est = RefinedEstimate(A, X, w);
  // Limits the move before the weight applies: value 0.5, estimate 0.6, raise limit 0.02 and
  // weight 0.5 give a target of 0.52 and a result of 0.51.
  const double lim = std::max(std::min(est, xc + raiseLimit), xc - lowerLimit);
  return float(Clamp01(xc + (lim - xc) * weight));
}

// Refines green and the other colour, steered by the site's own measured colour, which is only
// copied. The outputs must not overlap the inputs, since Refine reads neighbours up to two samples
// away.
void BayerRefineRedBlueSites32(const float* own, const float* p4,
                               const float* other, const float* p6,
                               int32_t wRowStep, float* ownOut, float* greenOut,
                               float* otherOut, int32_t count, bool phase,
                               float lowerLimit, float raiseLimit) {
  const ptrdiff_t w = wRowStep;
  const size_t n = size_t(std::max(count, 0));
  std::copy(own, own + n, ownOut);
  std::copy(p4, p4 + n, greenOut);
  std::copy(other, other + n, otherOut);
  for (int32_t i = 0; i < count; ++i, phase = !phase) {
    if (phase || p6[i] == 0.0f) continue;
    greenOut[i] = Refine(own + i, p4 + i, w, p6[i], lowerLimit, raiseLimit);
    otherOut[i] = Refine(own + i, other + i, w, p6[i], lowerLimit, raiseLimit);
  }
}

void BayerRefineGreenSites32(const float* p0, const float* p1, const float* p2,
                             const float* p6, float* d0, float* d1, float* d2,
                             int32_t wRowStep, int32_t count, bool phase,
                             float lowerLimit, float raiseLimit) {
  const ptrdiff_t w = wRowStep;
  const size_t n = size_t(std::max(count, 0));
  std::copy(p0, p0 + n, d0);
  std::copy(p1, p1 + n, d1);
  std::copy(p2, p2 + n, d2);
  for (int32_t i = 0; i < count; ++i, phase = !phase) {
    if (!phase) continue;
    const float* m6 = p6 + i;
    // Green sites carry no weight of their own, so they take the mean of their four red and blue
    // neighbours; one neighbour of weight 1 among zeros gives 0.25.
    const double m = (double(m6[-w]) + m6[w] + double(m6[-1]) + m6[1]) * 0.25;
    if (m == 0.0) continue;
    d0[i] = Refine(p1 + i, p0 + i, w, m, lowerLimit, raiseLimit);
    d2[i] = Refine(p1 + i, p2 + i, w, m, lowerLimit, raiseLimit);
  }
}

}  // namespace

// Quadratic approximation of the arctangent for non-negative inputs. f(1) is 45, so both branches
// meet there; a 1 and b 2 give about 26.5. The first test avoids 0 / 0.
float ApproxAngleDegrees(float a, float b) {
  if (a == 0.0f && b == 0.0f) return 0.0f;
  auto f = [](float t) { return t * (60.970165f - 15.970165f * t); };
  if (a < b) return f(a / b);
  return 90.0f - f(b / a);
}

float BayerBlendPosition(float F, float E, float angleThreshold,
                         float angleScale) {
  return std::min(
      std::max(((F + E) * 0.5f - angleThreshold) * angleScale, 0.0f), 1.0f);
}

float BayerBlendContrast(float t, float k) {
  // A k below 0.5 opens a flat middle where both directions count equally. With k 0.1, t 0.05
  // gives 0.25, 0.1 to 0.9 gives 0.5 and 0.95 gives 0.75. Testing k first keeps the divisions
  // below away from 0.
  if (k >= 0.5f) return t;
  if (k <= 0.0f) return 0.5f;
  if (t <= k) return t / (2.0f * k);
  if (t >= 1.0f - k) return (t - 1.0f) / (2.0f * k) + 1.0f;
  return 0.5f;
}

float BayerChooseGreen(float F, float E, float gH, float gV,
                       float angleThreshold, float angleScale, float e, float k,
                       float& weight) {
  const float upper = 90.0f - angleThreshold;
  weight = 0.0f;
  // The gradient angle decides alone when it is clear, and the activity angle is consulted only
  // when it is not. These returns leave the weight at 0, so the red/blue refinement skips such
  // sites.
  if (F < angleThreshold) return gH;
  if (F > upper) return gV;
  if (E < angleThreshold) return gH;
  if (E > upper) return gV;
  // Both directions are plausible: blend, and let the refinement act most
  // where they are equally likely.
  const float t = BayerBlendPosition(F, E, angleThreshold, angleScale);
  const float tc = BayerBlendContrast(t, k);
  // Reaches the full e for tc from 0.25 to 0.75 and falls to 0 at either end: tc 0.1 gives 2 x (1
  // - 0.8) = 0.4 times e.
  weight = Clamp01(2.0f * (1.0f - std::fabs(2.0f * tc - 1.0f))) * e;
  return gH + (gV - gH) * tc;
}

// These entries share one scratch layout, so a replacement for one has to read and write the same
// planes at the same sites.
void AddBayerCoreKernels(fk_kernel_suite& suite) {
  suite.BayerGradients32 = BayerGradients32;
  suite.BayerActivity32 = BayerActivity32;
  suite.BayerGreen32 = BayerGreen32;
  suite.BayerRedBlue32 = BayerRedBlue32;
  suite.BayerRefineRedBlueSites32 = BayerRefineRedBlueSites32;
  suite.BayerRefineGreenSites32 = BayerRefineGreenSites32;
}
