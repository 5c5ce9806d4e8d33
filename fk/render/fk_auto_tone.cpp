/*
 * Derives exposure, shadows, brightness, fill light, contrast and highlight recovery settings from
 * histograms of an analysis image. AutoTone renders that image through a pipe into luminance, red,
 * green and blue tables, and AutoToneFromHistograms turns them into settings. The order matters:
 * the white point feeds exposure and limits the black point, both points define the ramp U,
 * brightness and fill are measured through U, and contrast is measured through U followed by a
 * curve built from that brightness. Apart from the cached reference values and their counter, no
 * state outlives a call.
 */
#include "fk/render/fk_auto_tone.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "dng/base/dng_global_mutexes.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/base/dng_mutex.h"
#include "dng/base/dng_utils.h"
#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_color_space.h"
#include "dng/image/dng_image.h"
#include "dng/negative/dng_render.h"
#include "fk/color/fk_camera_to_rgb.h"
#include "fk/color/fk_color_space_stages.h"
#include "fk/color/fk_tone_curves.h"
#include "fk/color/fk_tone_setup.h"
#include "fk/host/fk_negative.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/pipe/fk_pipe_stage.h"
#include "fk/render/fk_color_pca.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_params.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr uint32_t kTop = kToneHistogramBins - 1;  // bin 32768

// Corners of a weighting window in stops, in rising order: the weight is zero up to lo0, full from
// lo1 to hi1, and zero again from hi0.
struct stops_window {
  double lo0, lo1, hi1, hi0;
};
// Set 0 covers the brighter tones and set 1 the darker ones; they overlap between 1.5 and 3 stops.
constexpr stops_window kWindows[2] = {{0.125, 1.0, 2.0, 3.0},
                                      {1.5, 3.0, 6.0, 10.0}};

double Bin(uint32_t i) { return double(i) / 32768.0; }

}  // namespace

// Walks down from the top until the bins passed hold at least the fraction f of n pixels, and
// returns the last bin added. A target that rounds to 0 returns the top bin even if it is empty.
uint32_t HistUpperBin(double f, uint64_t n, const uint32_t* h) {
  const double target = double(RoundToNearestInt(f * double(n)));
  uint32_t bin = kTop;
  uint64_t count = h[kTop];
  while (double(count) < target && bin > 0) count += h[--bin];
  return bin;
}

// Mirror of HistUpperBin, walking up from bin 0; a zero target returns bin 0.
uint32_t HistLowerBin(double f, uint64_t n, const uint32_t* h) {
  const double target = double(RoundToNearestInt(f * double(n)));
  uint32_t bin = 0;
  uint64_t count = h[0];
  while (double(count) < target && bin < kTop) count += h[++bin];
  return bin;
}

// Finds the level that only the brightest 1 - f of the pixels reach, then divides by d to leave
// room above it. With d = 0.75, bin 15000 gives 20000; results stop at 32768, the top bin.
uint32_t WhitePointEstimate(double f, double d, uint64_t n, const uint32_t* h) {
  const int32_t w = RoundToNearestInt(double(HistUpperBin(1.0 - f, n, h)) / d);
  return uint32_t(std::clamp(w, 0, 32768));
}

// The largest estimate wins, so no single table can pull the white point below what another one
// asks for.
uint32_t AutoWhitePoint(const uint32_t* Y, uint64_t n, const uint32_t* R,
                        const uint32_t* G, const uint32_t* B) {
  return std::max({WhitePointEstimate(0.999, 0.9, n, Y),
                   WhitePointEstimate(0.99, 0.75, n, Y),
                   WhitePointEstimate(0.98, 0.45, n, R),
                   WhitePointEstimate(0.98, 0.65, n, G),
                   WhitePointEstimate(0.98, 0.75, n, B)});
}

// The smallest candidate wins, and white >> 4 keeps black at or below a sixteenth of white, so a
// picture without dark pixels does not lose its lower tones.
uint32_t AutoBlackPoint(const uint32_t* Y, uint64_t n, const uint32_t* R,
                        const uint32_t* G, const uint32_t* B, uint32_t white) {
  return std::min({HistLowerBin(0.001, n, Y), HistLowerBin(0.01, n, R),
                   HistLowerBin(0.01, n, G), HistLowerBin(0.01, n, B),
                   white >> 4});
}

// Bell-shaped weight over 0..1: 0 at both ends, 1 at x = 0.5. It serves as the model tone
// distribution that the histograms are compared with.
double MidWeight(double x) {
  const double s = std::sin(kPi * x);
  return s * (2.0 - s);
}

// Antiderivative of MidWeight, without the constant.
double MidWeightIntegral(double x) {
  return (std::sin(2.0 * kPi * x) - 8.0 * std::cos(kPi * x)) / (4.0 * kPi) -
         x / 2.0;
}

// Integrates from 1 - x to 1, which equals 0 to x because MidWeight is symmetric. The full weight,
// at x = 1, is 4/pi - 1/2, about 0.773, not 1, so callers scale shares by it.
double MidWeightCDF(double x) {
  return MidWeightIntegral(1.0) - MidWeightIntegral(1.0 - x);
}

// Halves the bracket k times, then interpolates linearly inside it; the 6 steps used here leave a
// bracket 1/64 wide. v must lie between 0 and MidWeightCDF(1).
double MidWeightCDFInverse(uint32_t k, double v) {
  double lo = 0.0, hi = 1.0, hlo = 0.0, hhi = MidWeightCDF(1.0);
  for (uint32_t i = 0; i < k; ++i) {
    const double m = (lo + hi) / 2.0;
    const double hm = MidWeightCDF(m);
    if (v >= hm) {
      lo = m;
      hlo = hm;
    } else {
      hi = m;
      hhi = hm;
    }
  }
  return lo + (hi - lo) * (v - hlo) / (hhi - hlo);
}

// The slopes are squared ramps: in set 0, x = 2.5 is halfway down from 2 to 3 and weighs 0.25.
// Masking set keeps the index inside the two-entry table.
double StopsWindow(uint32_t set, double x) {
  const stops_window& w = kWindows[set & 1];
  if (x <= w.lo0 || x >= w.hi0) return 0.0;
  if (x < w.lo1) {
    const double a = (x - w.lo0) / (w.lo1 - w.lo0);
    return a * a;
  }
  if (x > w.hi1) {
    const double a = (w.hi0 - x) / (w.hi0 - w.hi1);
    return a * a;
  }
  return 1.0;
}

namespace {

std::atomic<uint32_t> gReferenceComputations{0};

// Mean stops below white that the model distribution has inside a window. A level c stands for the
// linear value c^2.5, hence -2.5 * log2(c): c = 0.5 lies 2.5 stops down. The loop starts at 1
// because the logarithm of bin 0 is infinite.
double ComputeReferenceStops(uint32_t set) {
  gReferenceComputations.fetch_add(1, std::memory_order_relaxed);
  double sum = 0.0, weight = 0.0;
  for (uint32_t i = 1; i <= 32768; ++i) {
    const double c = Bin(i);
    const double t = -2.5 * std::log2(c);
    const double w = StopsWindow(set, t) * MidWeight(c);
    sum += w * t;
    weight += w;
  }
  return sum / weight;
}

}  // namespace

double ReferenceStops(uint32_t set) {
  // The two values are the brightness-target table its mutex names.
  static bool known[2] = {false, false};
  static double value[2] = {0.0, 0.0};
  set &= 1;
  // Held during the computation too, so threads arriving together wait for one result instead of
  // each computing it.
  dng_mutex_guard guard(gBrightnessTargetStopsMutex);
  if (!known[set]) {
    value[set] = ComputeReferenceStops(set);
    known[set] = true;
  }
  return value[set];
}

uint32_t ReferenceStopsComputations() {
  return gReferenceComputations.load(std::memory_order_relaxed);
}

// Mean depth in stops of the pixels inside a window, after U and a further brightening by x stops.
// Pixels that x would push above white are skipped.
double WindowMeanStops(const uint32_t* h, const dng_1d_function& U, uint64_t n,
                       double x, uint32_t set, double& weight) {
  double S = 0.0, W = 0.0;
  for (uint32_t i = 0; i <= kTop; ++i) {
    const double y = U.Evaluate(Bin(i));
    if (!(y > 0.0)) continue;
    const double e = -std::log2(y) - x;
    if (!(e >= 0.0)) continue;
    const double w = StopsWindow(set, e);
    S += w * h[i] * e;
    W += w * h[i];
  }
  // One percent of the pixels is added at the window's dark edge. This keeps the divisor above
  // zero for a non-empty image, and an empty window of set 0 yields 3.0.
  const double p = 0.01 * double(n);
  weight = p + W;
  return (p * kWindows[set & 1].hi0 + S) / (p + W);
}

// Estimates how many stops the highlights can be raised to match the model distribution. It walks
// down from the top until the fraction c of the pixels lies below 1 - b, counting those nearer
// white separately; values at or beyond 0 and 1 are ignored. If the bins run out first, the answer
// is 5 stops.
double HighlightStops(const uint32_t* h, const dng_1d_function& U, uint64_t n,
                      double b, double c, double d) {
  const double H1 = MidWeightCDF(1.0);
  const uint64_t target = uint64_t(std::trunc(double(n) * c));
  double S = 0.0;
  uint64_t T = 0;
  uint32_t i = kTop;
  for (;;) {
    if (T >= target) break;
    const double y = U.Evaluate(Bin(i));
    if (y > 0.0 && y < 1.0) {
      if (y >= 1.0 - b)
        S += h[i];
      else
        T += h[i];
    }
    if (T >= target) break;
    if (i == 0) return 5.0;
    --i;
  }
  const double nn = double(n);
  // The near-white share is capped at what the model holds there, so a large bright area cannot
  // dominate the result.
  const double q =
      std::min(S / nn, MidWeightCDF(1.0 - std::pow(1.0 - b, 0.4)) / H1) +
      double(T) / nn;
  // The level above which the model holds the adjusted share, taken back to linear by the power
  // 2.5. The adjustment raises q for d above 1 but keeps 0 and 1 fixed: q = 0.25 with d = 1.5
  // becomes 0.375 / 1.125 = 1/3.
  const double M = std::pow(
      1.0 - MidWeightCDFInverse(6, H1 * d * q / (q * (d - 1.0) + 1.0)), 2.5);
  const double y2 = U.Evaluate(Bin(i + 1));
  return y2 < M ? std::log2(M / y2) : 0.0;
}

// Counterpart of HighlightStops from the dark end: pixels up to b are counted apart and capped at
// the model's share, and e replaces the exponent 2.5. The result is the stops needed to lift the
// shadows to the model, or 0 if the bins run out.
double ShadowStops(const uint32_t* h, const dng_1d_function& U, uint64_t n,
                   double b, double c, double d, double e) {
  const double H1 = MidWeightCDF(1.0);
  const uint64_t target = uint64_t(std::trunc(double(n) * c));
  double S = 0.0;
  uint64_t T = 0;
  uint32_t i = 1;
  for (;;) {
    // The walk starts at bin 1, so the i - 1 read after the loop cannot wrap below zero.
    if (T >= target) break;
    const double y = U.Evaluate(Bin(i));
    if (y > 0.0 && y < 1.0) {
      if (y <= b)
        S += h[i];
      else
        T += h[i];
    }
    if (T >= target) break;
    if (i == kTop - 1) return 0.0;
    ++i;
  }
  const double nn = double(n);
  const double L = MidWeightCDF(1.0 - std::pow(b, 1.0 / e));
  const double q = std::min(S / nn, (H1 - L) / H1) + double(T) / nn;
  const double O = std::pow(
      1.0 - MidWeightCDFInverse(6, H1 - H1 * d * q / (q * (d - 1.0) + 1.0)), e);
  const double t = U.Evaluate(Bin(i - 1));
  return t < O ? std::log2(O / t) : 0.0;
}

// Compares the level k of the darkest fraction b with the share e of pixels up to it. At k = e the
// factor is 1; k = 0.05 against e = 0.1 gives 0.5 * 1.5 = 0.75, so deep shadows hold brightness
// back.
double DarkAreaFactor(uint64_t n, const uint32_t* h, const dng_1d_function& U,
                      double b, double c) {
  const uint64_t target = uint64_t(std::trunc(double(n) * b));
  uint64_t count = 0;
  for (uint32_t i = 0; i <= kTop; ++i) {
    count += h[i];
    if (count < target) continue;
    const double g = std::min(1.0, c * U.Evaluate(Bin(i)));
    const double k = std::pow(g, 0.4);
    const double e = double(count) / double(n);
    // Nothing counted yet (a tiny image) leaves nothing dark to weigh.
    if (k > e || !(e > 0.0)) return 1.0;
    return (k / e) * (2.0 - k / e);
  }
  return 1.0;
}

// Averaging square roots and squaring afterwards favours the smaller estimates: 4, 0 and 0 stops
// give 0.64, where a plain weighted mean would give 1.6.
double HighlightEstimate(const uint32_t* h, const dng_1d_function& U,
                         uint64_t n) {
  const double s = 0.4 * std::sqrt(HighlightStops(h, U, n, 0.05, 0.1, 2.0)) +
                   0.4 * std::sqrt(HighlightStops(h, U, n, 0.02, 0.25, 1.5)) +
                   0.2 * std::sqrt(HighlightStops(h, U, n, 0.01, 0.45, 1.1));
  return std::min(s * s, 2.0);
}

// Measures how much darker than the reference the picture is, in stops, after x stops of
// brightening. The dark window can only lower the result, by a quarter of its difference.
double MidtoneEstimate(const uint32_t* h, const dng_1d_function& U, uint64_t n,
                       double x, double& fill) {
  double w0 = 0.0, w1 = 0.0;
  const double r0 = WindowMeanStops(h, U, n, x, 0, w0) - ReferenceStops(0);
  const double r1 = WindowMeanStops(h, U, n, x, 1, w1) - ReferenceStops(1);
  const double m = std::min(r0, 0.25 * r1 + 0.75 * r0);
  // Fill is the extra darkness of the lower tones, scaled from none when the dark window weighs
  // half the bright one to full at one and a half times. It can be negative; NewBrightnessAndFill
  // turns that into 0.
  fill = w0 > 0.0 ? PinReal64(0.0, (w1 - 0.5 * w0) / w0, 1.0) * (r1 - m) : 0.0;
  return m;
}

// Slope 1.1 from zero, levelling off at 2.5 once x reaches about 2.27; negative x gives 0.
double MidtoneFactor(double x) {
  const double q = 2.5 / 1.1;
  return PinReal64(0.0, x / q, 1.0) * 2.5;
}

double ChannelBrightness(const uint32_t* h, const dng_1d_function& U,
                         uint64_t n) {
  const double E = HighlightEstimate(h, U, n);
  double fill = 0.0;
  return E + MidtoneFactor(MidtoneEstimate(h, U, n, E, fill));
}

// Tames peaks near the ends. Where the bins within r of i hold more than the average, bin i is
// scaled towards the average, fully at the ends and not at all in the middle. src and dst must not
// overlap, because later windows still read earlier source bins.
void FlattenHistogramEnds(uint32_t k, const double* src, double* dst,
                          uint32_t r) {
  if (k == 0) return;
  double total = 0.0;
  for (uint32_t i = 0; i < k; ++i) total += src[i];
  const double mean = total / double(k);
  for (uint32_t i = 0; i < k; ++i) {
    // Subtracting the smaller of r and i keeps the unsigned index from wrapping near the start.
    const uint32_t lo = i - std::min(r, i);
    const uint32_t hi = std::min(k, i + r + 1);
    double s = 0.0;
    for (uint32_t j = lo; j < hi; ++j) s += src[j];
    const double e = mean * double(hi - lo);
    if (s > e) {
      const double g =
          k > 1 ? 1.0 - std::sin(kPi * double(i) / double(k - 1)) : 1.0;
      const double g2 = g * g;
      dst[i] = std::trunc((g2 * e / s + 1.0 - g2) * src[i] + 0.5);
    } else {
      dst[i] = src[i];
    }
  }
}

void NewBrightnessAndFill(uint64_t n, const uint32_t* R, const uint32_t* G,
                          const uint32_t* Y, const dng_1d_function& U,
                          double& brightness, double& fill) {
  const double b = HighlightEstimate(Y, U, n);
  double f0 = 0.0;
  double v = std::min(b + MidtoneFactor(MidtoneEstimate(Y, U, n, b, f0)), 2.5);
  // The shadow need and the red and green channels each cap the brightness, so a picture bright in
  // one of these channels is not raised on luminance alone.
  v = std::min({v, ShadowStops(Y, U, n, 0.01, 0.1, 1.5, 1.8),
                ChannelBrightness(R, U, n) + 0.5,
                ChannelBrightness(G, U, n) + 1.0});
  brightness =
      (0.75 * DarkAreaFactor(n, Y, U, 0.1, std::pow(1.8, b)) + 0.25) * v;
  // The pieces join without jumps: 0.125 gives 0, 0.25 gives 0.25, 1.5 gives 1.5, and 2.5 or more
  // gives 2.
  if (f0 <= 0.125)
    fill = 0.0;
  else if (f0 <= 0.25)
    fill = 2.0 * (f0 - 0.125);
  else if (f0 <= 1.5)
    fill = f0;
  else
    fill = std::min(2.0, 1.5 + (f0 - 1.5) / 2.0);
}

double OldBrightnessEstimate(const dng_1d_function& U, const uint32_t* Y,
                             uint64_t n) {
  double S = 0.0, T = 0.0;
  for (uint32_t i = 0; i <= kTop; ++i) {
    const double y = U.Evaluate(Bin(i));
    if (!(y > 0.0)) continue;
    // The product of the two logarithms, as the older analysis had it.
    const double d = -std::log(2.0) * std::log(y);
    if (!(d < 3.0)) continue;
    const double q = (d > 2.0 ? 3.0 - d : 1.0) * Y[i];
    S += q;
    T += d * q;
  }
  const double p = 0.01 * double(n);
  // Maps a mean of 1 to 0.7 and of 2.5 to 2.5, limited to that range; 1.75 gives 1.6.
  return PinReal64(0.0, ((T + 3.0 * p) / (S + p) - 1.0) / 1.5, 1.0) * 1.8 + 0.7;
}

// Rebins all three channels by their value after ramp and curve, encoded with gamma 1/2.2: a value
// of 0.25 lands in bin 136. Values above 1 collect in bin 255.
void ContrastHistogram(const uint32_t* G, const uint32_t* R, const uint32_t* B,
                       const dng_1d_function& U, const dng_1d_function& curve,
                       double Q[256]) {
  std::fill(Q, Q + 256, 0.0);
  for (uint32_t i = 0; i <= kTop; ++i) {
    const double v = std::max(0.0, curve.Evaluate(U.Evaluate(Bin(i))));
    const int32_t index =
        RoundToNearestInt(std::pow(v, 0.45454545454545453) * 255.0);
    Q[std::clamp(index, 0, 255)] += double(G[i]) + double(R[i]) + double(B[i]);
  }
}

// The more pixels lie near black and white, the less contrast is added: an end share of 0.15 or
// less gives 50, 0.25 gives 30, and 0.4 or more gives 0. Bins 0 and 255 are left out.
double NewContrastEstimate(const uint32_t* G, const uint32_t* R,
                           const uint32_t* B, const dng_1d_function& U,
                           const dng_1d_function& curve) {
  double Q[256], F[256];
  ContrastHistogram(G, R, B, U, curve, Q);
  FlattenHistogramEnds(256, Q, F, 7);
  double A = 0.0, M = 0.0;
  for (uint32_t i = 1; i <= 254; ++i) {
    const double s = PinReal64(0.0, std::sin(double(i) * kPi / 255.0), 1.0);
    A += F[i] * (1.0 - s);
    M += F[i] * s;
  }
  const double P = PinReal64(0.15, A / (A + M), 0.4);
  return 50.0 - 200.0 * (P - 0.15);
}

// Uses the unflattened histogram with bins 0 and 255 included, and reaches 0 already at an end
// share of 0.3.
double OldContrastEstimate(const uint32_t* G, const uint32_t* R,
                           const uint32_t* B, const dng_1d_function& U,
                           const dng_1d_function& curve) {
  double Q[256];
  ContrastHistogram(G, R, B, U, curve, Q);
  double A = 0.0, M = 0.0;
  for (uint32_t i = 0; i <= 255; ++i) {
    const double s = PinReal64(0.0, std::sin(double(i) * kPi / 255.0), 1.0);
    A += Q[i] * (1.0 - s);
    M += Q[i] * s;
  }
  const double P = PinReal64(0.15, A / (A + M), 0.3);
  return 50.0 - 50.0 * (P - 0.15) / 0.15;
}

double RunHistogramPipe(dng_host& host, const dng_image& image,
                        const fk_negative& negative, const fk_params& settings,
                        uint32_t* Y, uint32_t* R, uint32_t* G, uint32_t* B,
                        double& headroom) {
  fk_tone_setup setup;
  setup.Init(-1.0, 0.0);

  fk_pipe pipe;
  pipe.Append(std::make_unique<fk_stage_get_image>(image));
  AppendAutoAnalysisStages(host, pipe, image, negative, settings, setup);
  // Read only after AppendAutoAnalysisStages has been handed setup, as is fExposure below.
  headroom = setup.fHeadroom;
  const double l = -setup.fExposure - 1.0;

  AppendColorSpaceConversion(host, pipe, dng_space_ProPhoto_Linear::Get(),
                             dng_space_NelvoRGB_Linear::Get(), false, false);
  // Comes after the colour conversion so that it counts converted values. The stage takes
  // luminance last, unlike this function's own parameters.
  pipe.Append(std::make_unique<fk_stage_ColorHistograms>(R, G, B, Y));
  pipe.Run(host, image.Bounds());
  return l;
}

// Expresses the black level N in shadow units of 0.001, scaled by the file's shadow scale, the
// gain and l stops: N = 0.01 with the others neutral gives 10.
int32_t AutoShadowsValue(double N, double shadowScale, double gain, double l) {
  // A malformed file can give ShadowScale 0: no scale, no shadows.
  if (!(shadowScale > 0.0)) return 0;
  return std::clamp(
      RoundToNearestInt(N / (shadowScale * gain * 0.001 * std::exp2(l))), 0,
      100);
}

void AutoToneFromHistograms(const fk_negative& negative, fk_adjust_set& set,
                            bool newer, uint64_t n, const uint32_t* Y,
                            const uint32_t* R, const uint32_t* G,
                            const uint32_t* B, double l, double headroom) {
  const uint32_t t = AutoWhitePoint(Y, n, R, G, B);
  // Stops that bring the white point to full scale: with l = 0, t = 16384 gives 1.
  const double C = l - std::log2(double(t) / 32768.0);

  const double gain = negative.Stage3Gain();
  double F = ProfileBaselineExposure(negative, set) - std::log2(gain);
  double H = 0.0;
  // When both are negative, their common part moves from exposure to brightness. F = -0.5 and C =
  // -0.3 give H = 0.3 and F = -0.2, so E is -0.1 and brightness gains 15.
  if (F < 0.0 && C < 0.0) {
    H = std::min(-F, -C);
    F += H;
  }

  const double E = PinReal64(-4.0, C - F, 4.0);
  // Exposure is stored in hundredths of a stop, in steps of 5: 1.23 becomes 125.
  set.SetParam(kAdjustExposure, RoundToNearestInt(20.0 * E) * 5);

  const uint32_t K = AutoBlackPoint(Y, n, R, G, B, t);
  const double N = double(K) / 32768.0;
  const int32_t shadows = AutoShadowsValue(N, negative.ShadowScale(), gain, l);
  set.SetParam(kAdjustShadows, shadows);

  const dng_function_exposure_ramp U(double(t) / 32768.0, N, N);

  double Bv = 0.0, Fl = 0.0;
  if (newer) {
    NewBrightnessAndFill(n, R, G, Y, U, Bv, Fl);
    // A quarter of any exposure reduction is given back as brightness.
    if (E < 0.0) Bv -= 0.25 * E;
  } else {
    Bv = OldBrightnessEstimate(U, Y, n);
  }
  int32_t brightness = RoundToNearestInt(50.0 * (Bv + H));
  set.SetParam(kAdjustFillLight, RoundToNearestInt(25.0 * Fl));

  const bool outputReferred = negative.ColorimetricReference() != 0;
  // Takes up to one stop, or 50 units, off the brightness. Bv is reduced as well, because the
  // curve below is built from it.
  if (outputReferred) {
    const double a = std::min(Bv, 1.0);
    Bv -= a;
    brightness -= int32_t(std::trunc(50.0 * a + 0.5));
  }
  set.SetParam(kAdjustBrightness, brightness);

  fk_params curveParams(negative.DefaultsMode());
  curveParams.fAdjust.SetParam(kAdjustBrightness,
                               RoundToNearestInt((0.5 * Fl + Bv) / 0.02));
  // Contrast must be zero here, since the curve serves to measure the contrast still needed.
  curveParams.fAdjust.SetParam(kAdjustContrast, 0);
  fk_tone_setup setup;
  setup.Init(0.0, Bv);
  const std::unique_ptr<fk_tone_stage_curve> curve =
      MakeToneStageCurve(curveParams, setup, negative, false);

  int32_t contrast =
      RoundToNearestInt(newer ? NewContrastEstimate(G, R, B, U, *curve)
                              : OldContrastEstimate(G, R, B, U, *curve));
  if (outputReferred) contrast -= 25;
  set.SetParam(kAdjustContrast, contrast);

  set.SetParam(kAdjustHighlightRecovery, RoundToNearestInt(100.0 * headroom));
}

void AutoTone(dng_host& host, const fk_negative& negative, fk_adjust_set& set,
              bool newer) {
  const std::unique_ptr<dng_image> image = MakeAutoAnalysisImage(negative);
  const dng_rect_int32 area = image->Bounds();
  const uint64_t n = uint64_t(area.W()) * uint64_t(area.H());

  // One block holds the four tables back to back, so it must live until AutoToneFromHistograms
  // returns.
  std::unique_ptr<dng_memory_block> block =
      host.AllocateBlock(4 * kToneHistogramBins * sizeof(uint32_t));
  uint32_t* Y = static_cast<uint32_t*>(block->Data());
  uint32_t* R = Y + kToneHistogramBins;
  uint32_t* G = R + kToneHistogramBins;
  uint32_t* B = G + kToneHistogramBins;

  fk_params settings(negative.DefaultsMode());
  // Copies the caller's settings before set is overwritten with the results, so the analysis runs
  // with the adjustments passed in.
  settings.fAdjust = set;
  double headroom = 0.0;
  const double l =
      RunHistogramPipe(host, *image, negative, settings, Y, R, G, B, headroom);
  AutoToneFromHistograms(negative, set, newer, n, Y, R, G, B, l, headroom);
}
