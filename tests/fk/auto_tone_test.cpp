// Automatic tone: the histogram estimators, the values worked out from a
// set of histograms, and the whole analysis on small and real negatives.
#include "fk/render/fk_auto_tone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis_test_negative.h"
#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_global_mutexes.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_rational.h"
#include "dng/color/dng_1d_function.h"
#include "dng/negative/dng_render.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/render/fk_color_pca.h"
#include "fk/settings/fk_adjust_set.h"
#include "pipe_test_stages.h"
#include "tests/dng/dng_test_util.h"

namespace auto_tone_test {

using Hist = std::vector<uint32_t>;

Hist Empty() { return Hist(kToneHistogramBins, 0); }

// A linear ramp with white 1 and black 0: U(x) = min(x, 1).
const dng_function_exposure_ramp& Linear() {
  static const dng_function_exposure_ramp ramp(1.0, 0.0, 0.0);
  return ramp;
}

TEST(AutoToneBins, PercentileWalks) {
  Hist h = Empty();
  h[100] = 50;
  h[200] = 40;
  h[30000] = 10;
  // Brightest 10 % sit in bin 30000; 15 % reach down to bin 200.
  EXPECT_EQ(HistUpperBin(0.10, 100, h.data()), 30000u);
  EXPECT_EQ(HistUpperBin(0.15, 100, h.data()), 200u);
  EXPECT_EQ(HistUpperBin(0.0, 100, h.data()), 32768u);
  EXPECT_EQ(HistLowerBin(0.5, 100, h.data()), 100u);
  EXPECT_EQ(HistLowerBin(0.51, 100, h.data()), 200u);
  EXPECT_EQ(HistLowerBin(0.0, 100, h.data()), 0u);
  // A target beyond the total stops at the far end.
  EXPECT_EQ(HistUpperBin(2.0, 100, h.data()), 0u);
  EXPECT_EQ(HistLowerBin(2.0, 100, h.data()), 32768u);
}

TEST(AutoToneBins, FullScaleHighlightsGiveFullWhite) {
  // 0.1 % of the pixels at the top bin a 16-bit sample reaches.
  Hist y = Empty(), c = Empty();
  y[32767] = 10;
  y[8000] = 9990;
  c[8000] = 10000;
  EXPECT_EQ(WhitePointEstimate(0.999, 0.9, 10000, y.data()), 32768u);
  EXPECT_EQ(AutoWhitePoint(y.data(), 10000, c.data(), c.data(), c.data()),
            32768u);
  // Without them the white comes from the 1 % of Y: 8000 / 0.75.
  Hist dark = Empty();
  dark[8000] = 10000;
  EXPECT_EQ(AutoWhitePoint(dark.data(), 10000, c.data(), c.data(), c.data()),
            uint32_t(std::lround(8000 / 0.45)));
  // The black is no higher than a sixteenth of the white.
  EXPECT_EQ(
      AutoBlackPoint(dark.data(), 10000, c.data(), c.data(), c.data(), 32768),
      2048u);
  EXPECT_EQ(
      AutoBlackPoint(dark.data(), 10000, c.data(), c.data(), c.data(), 320000),
      8000u);
}

TEST(AutoToneWeights, MidWeightAndItsCumulative) {
  EXPECT_DOUBLE_EQ(MidWeight(0.5), 1.0);
  EXPECT_NEAR(MidWeight(0.0), 0.0, 1e-15);
  EXPECT_NEAR(MidWeightCDF(0.0), 0.0, 1e-15);
  // The whole weight: 4 / pi - 1/2.
  EXPECT_NEAR(MidWeightCDF(1.0), 4.0 / M_PI - 0.5, 1e-12);
  // The cumulative weight is the integral of the weight.
  double sum = 0.0;
  const int steps = 20000;
  for (int i = 0; i < steps; ++i) sum += MidWeight((i + 0.5) / steps) / steps;
  EXPECT_NEAR(MidWeightCDF(1.0), sum, 1e-8);

  for (double x : {0.0, 0.01, 0.1, 0.25, 0.33, 0.5, 0.7, 0.9, 0.99, 1.0})
    EXPECT_NEAR(MidWeightCDFInverse(6, MidWeightCDF(x)), x, 1.0 / 64) << x;
}

TEST(AutoToneWeights, StopsWindows) {
  struct Case {
    uint32_t set;
    double x, w;
  } cases[] = {{0, 0.125, 0.0}, {0, 0.5625, 0.25}, {0, 1.0, 1.0},
               {0, 2.0, 1.0},   {0, 2.5, 0.25},    {0, 3.0, 0.0},
               {1, 1.5, 0.0},   {1, 2.25, 0.25},   {1, 4.0, 1.0},
               {1, 8.0, 0.25},  {1, 10.0, 0.0},    {1, 12.0, 0.0}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(StopsWindow(c.set, c.x), c.w) << c.set << " " << c.x;
}

// The stops are the engine's brightness-target table: a thread that holds
// the table's mutex keeps ReferenceStops from returning until it lets go.
TEST(AutoToneWeights, ReferenceStopsWaitsForTheTablesMutex) {
  std::mutex m;
  std::condition_variable changed;
  bool returned = false;
  double value = 0.0;
  std::thread reader;
  {
    dng_mutex_guard held(gBrightnessTargetStopsMutex);
    reader = std::thread([&] {
      const double v = ReferenceStops(0);
      const std::lock_guard<std::mutex> lock(m);
      value = v;
      returned = true;
      changed.notify_all();
    });
    // Only a grace period for a reader that does not wait: one that waits
    // cannot return before the guard ends, however long this takes.
    std::unique_lock<std::mutex> lock(m);
    (void)changed.wait_for(lock, std::chrono::milliseconds(500),
                           [&] { return returned; });
    EXPECT_FALSE(returned);
  }
  reader.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(value, ReferenceStops(0));
}

TEST(AutoToneWeights, ReferenceStopsAreComputedOncePerProcess) {
  std::vector<std::thread> threads;
  std::vector<double> got(16);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&got, i] {
      got[2 * i] = ReferenceStops(0);
      got[2 * i + 1] = ReferenceStops(1);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(ReferenceStopsComputations(), 2u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(got[2 * i], got[0]);
    EXPECT_EQ(got[2 * i + 1], got[1]);
  }
  // Each is a mean inside its window.
  EXPECT_GT(got[0], 0.125);
  EXPECT_LT(got[0], 3.0);
  EXPECT_GT(got[1], 1.5);
  EXPECT_LT(got[1], 10.0);
}

TEST(AutoToneStops, NothingBetweenBlackAndWhite) {
  // Every pixel clips at or above the white of 0.5.
  Hist h = Empty();
  h[20000] = 700;
  h[32767] = 300;
  const dng_function_exposure_ramp U(0.5, 0.0, 0.0);
  EXPECT_EQ(HighlightStops(h.data(), U, 1000, 0.05, 0.1, 2.0), 5.0);
  EXPECT_EQ(ShadowStops(h.data(), U, 1000, 0.01, 0.1, 1.5, 1.8), 0.0);
  EXPECT_EQ(DarkAreaFactor(1000, h.data(), U, 0.1, 1.8), 1.0);
}

TEST(AutoToneStops, WalksStopAtTheTargetCount) {
  const double H1 = MidWeightCDF(1.0);
  const double n = 1000;
  // Highlights: 30 pixels above 1 - b, then 100 at y = 3000/32768 reach
  // the target of 10 %; the rest lie below.
  Hist h = Empty();
  h[32000] = 30;
  h[3000] = 100;
  h[1000] = 870;
  {
    const double b = 0.05, d = 2.0;
    const double q =
        std::min(30 / n, MidWeightCDF(1 - std::pow(1 - b, 0.4)) / H1) + 100 / n;
    const double M = std::pow(
        1 - MidWeightCDFInverse(6, H1 * d * q / (q * (d - 1) + 1)), 2.5);
    const double y2 = 3001 / 32768.0;
    ASSERT_LT(y2, M);
    EXPECT_DOUBLE_EQ(HighlightStops(h.data(), Linear(), 1000, b, 0.1, d),
                     std::log2(M / y2));
  }
  // Shadows: 30 pixels at or below b, then 100 at y = 1500/32768.
  Hist s = Empty();
  s[200] = 30;
  s[1500] = 100;
  s[30000] = 870;
  {
    const double b = 0.01, d = 1.5, e = 1.8;
    const double L = MidWeightCDF(1 - std::pow(b, 1 / e));
    const double q = std::min(30 / n, (H1 - L) / H1) + 100 / n;
    const double O = std::pow(
        1 - MidWeightCDFInverse(6, H1 - H1 * d * q / (q * (d - 1) + 1)), e);
    const double t = 1499 / 32768.0;
    ASSERT_LT(t, O);
    EXPECT_DOUBLE_EQ(ShadowStops(s.data(), Linear(), 1000, b, 0.1, d, e),
                     std::log2(O / t));
  }
}

TEST(AutoToneStops, WindowMeanOfTwoLevels) {
  // y = 1/4 and 1/2 seen from x = 0.5 stops: 1.5 and 0.5 stops below.
  Hist h = Empty();
  h[8192] = 600;
  h[16384] = 400;
  h[32768] = 50;  // white itself lies at 0 stops: no weight
  const double w1 = StopsWindow(0, 1.5), w2 = StopsWindow(0, 0.5);
  const double S = w1 * 600 * 1.5 + w2 * 400 * 0.5, W = w1 * 600 + w2 * 400;
  const double p = 0.01 * 1050;
  double weight = 0;
  EXPECT_DOUBLE_EQ(WindowMeanStops(h.data(), Linear(), 1050, 0.5, 0, weight),
                   (p * 3 + S) / (p + W));
  EXPECT_DOUBLE_EQ(weight, p + W);
}

TEST(AutoToneStops, MidtoneAndFillFromTheWindowMeans) {
  // A dark-heavy scene and a bright one.
  Hist dark = Empty(), bright = Empty();
  dark[300] = 700;
  dark[4000] = 250;
  dark[30000] = 50;
  bright[12000] = 400;
  bright[26000] = 600;
  for (const Hist* h : {&dark, &bright}) {
    const double x = HighlightEstimate(h->data(), Linear(), 1000);
    double w0 = 0, w1 = 0;
    const double r0 = WindowMeanStops(h->data(), Linear(), 1000, x, 0, w0) -
                      ReferenceStops(0);
    const double r1 = WindowMeanStops(h->data(), Linear(), 1000, x, 1, w1) -
                      ReferenceStops(1);
    const double m = std::min(r0, 0.25 * r1 + 0.75 * r0);
    const double f = std::clamp((w1 - 0.5 * w0) / w0, 0.0, 1.0) * (r1 - m);
    double fill = -1;
    EXPECT_DOUBLE_EQ(MidtoneEstimate(h->data(), Linear(), 1000, x, fill), m);
    EXPECT_DOUBLE_EQ(fill, f);
    // The dark scene has real fill to give.
    if (h == &dark) {
      EXPECT_GT(f, 0.25);
    }

    // The newer brightness's fill light follows that mid-tone fill.
    double brightness = 0, light = -1;
    NewBrightnessAndFill(1000, h->data(), h->data(), h->data(), Linear(),
                         brightness, light);
    const double want = f <= 0.125  ? 0.0
                        : f <= 0.25 ? 2 * (f - 0.125)
                        : f <= 1.5  ? f
                                    : std::min(2.0, 1.5 + (f - 1.5) / 2);
    EXPECT_DOUBLE_EQ(light, want);
  }
}

TEST(AutoToneStops, MidGrayImage) {
  // All pixels at 18 %: some stops of headroom, none of shadow lift.
  Hist h = Empty();
  h[5898] = 1000;
  const double hs = HighlightStops(h.data(), Linear(), 1000, 0.05, 0.1, 2.0);
  EXPECT_GE(hs, 0.0);
  EXPECT_LT(hs, 5.0);
  const double e = HighlightEstimate(h.data(), Linear(), 1000);
  EXPECT_GE(e, 0.0);
  EXPECT_LE(e, 2.0);
  double fill = -1.0;
  const double m = MidtoneEstimate(h.data(), Linear(), 1000, e, fill);
  EXPECT_TRUE(std::isfinite(m));
  EXPECT_TRUE(std::isfinite(fill));
  const double cb = ChannelBrightness(h.data(), Linear(), 1000);
  EXPECT_DOUBLE_EQ(cb, e + MidtoneFactor(m));
  // Every pixel below the lifted level: k (2 - k), k = (1.8 y)^0.4.
  const double k = std::pow(1.8 * 5898.0 / 32768.0, 0.4);
  EXPECT_DOUBLE_EQ(DarkAreaFactor(1000, h.data(), Linear(), 0.1, 1.8),
                   k * (2.0 - k));
  EXPECT_EQ(DarkAreaFactor(1000, h.data(), Linear(), 0.1, 8.0), 1.0);
}

TEST(AutoToneStops, DarkAreaFactorOfADarkImage) {
  Hist h = Empty();
  h[100] = 1000;  // y = 0.003
  const double y = 100.0 / 32768.0;
  const double k = std::pow(std::min(1.0, 1.8 * y), 0.4);
  EXPECT_DOUBLE_EQ(DarkAreaFactor(1000, h.data(), Linear(), 0.1, 1.8),
                   k * (2.0 - k));
}

TEST(AutoToneStops, MidtoneFactorSlope) {
  EXPECT_EQ(MidtoneFactor(-1.0), 0.0);
  EXPECT_NEAR(MidtoneFactor(1.0), 1.1, 1e-15);
  EXPECT_EQ(MidtoneFactor(2.5 / 1.1), 2.5);
  EXPECT_EQ(MidtoneFactor(9.0), 2.5);
}

TEST(AutoToneHistograms, FlattenHistogramEnds) {
  // A flat histogram has no window above its share.
  std::vector<double> flat(256, 10.0), out(256, -1.0);
  FlattenHistogramEnds(256, flat.data(), out.data(), 7);
  EXPECT_EQ(out, flat);

  // A spike at the end is pulled down to its window's share; one in the
  // middle (g = 0 there) is left alone.
  std::vector<double> q(256, 1.0);
  q[0] = 1000.0;
  q[127] = 1000.0;
  FlattenHistogramEnds(256, q.data(), out.data(), 7);
  double total = 0.0;
  for (double v : q) total += v;
  const double mean = total / 256.0;
  const double s0 = 1000.0 + 7.0;  // window [0, 8)
  EXPECT_EQ(out[0], std::trunc(mean * 8.0 / s0 * 1000.0 + 0.5));
  const double g = 1.0 - std::sin(M_PI * 127.0 / 255.0);
  const double e = mean * 15.0, s = 1000.0 + 14.0;
  EXPECT_EQ(out[127], std::trunc((g * g * e / s + 1.0 - g * g) * 1000.0 + 0.5));
  EXPECT_NEAR(out[127], 1000.0, 1.0);
  EXPECT_EQ(out[200], 1.0);
}

TEST(AutoToneBrightness, OlderEstimateUsesTheProductOfLogarithms) {
  // One bin at y with -ln 2 x ln y = 1.5: a base-2 reading (3.1 stops)
  // would leave the bin out and pin the result at 2.5.
  const uint32_t bin =
      uint32_t(std::lround(std::exp(-1.5 / std::log(2.0)) * 32768.0));
  Hist h = Empty();
  h[bin] = 1000;
  const double d = -std::log(2.0) * std::log(bin / 32768.0);
  const double expected =
      std::clamp(((d * 1000 + 30.0) / (1000 + 10.0) - 1.0) / 1.5, 0.0, 1.0) *
          1.8 +
      0.7;
  EXPECT_NEAR(OldBrightnessEstimate(Linear(), h.data(), 1000), expected, 1e-12);
  EXPECT_LT(expected, 2.4);

  // Always within 0.7..2.5.
  for (uint32_t b : {0u, 10u, 1000u, 16384u, 32767u}) {
    Hist one = Empty();
    one[b] = 500;
    const double v = OldBrightnessEstimate(Linear(), one.data(), 500);
    EXPECT_GE(v, 0.7) << b;
    EXPECT_LE(v, 2.5) << b;
  }
}

TEST(AutoToneContrast, MidTonesAndEnds) {
  const dng_1d_identity curve;
  // Everything at mid gray in gamma 2.2: no weight at the ends.
  Hist mid = Empty(), none = Empty();
  const uint32_t m = uint32_t(std::lround(std::pow(0.5, 2.2) * 32768.0));
  mid[m] = 1000;
  double Q[256];
  ContrastHistogram(mid.data(), none.data(), none.data(), Linear(), curve, Q);
  EXPECT_EQ(Q[128], 1000.0);
  EXPECT_NEAR(OldContrastEstimate(mid.data(), none.data(), none.data(),
                                  Linear(), curve),
              50.0, 1e-9);
  EXPECT_NEAR(NewContrastEstimate(mid.data(), none.data(), none.data(),
                                  Linear(), curve),
              50.0, 1e-9);

  // Half the samples near black, half near white: contrast falls.
  Hist ends = Empty();
  ends[3] = 500;
  ends[32700] = 500;
  const double oldC = OldContrastEstimate(ends.data(), ends.data(), ends.data(),
                                          Linear(), curve);
  const double newC = NewContrastEstimate(ends.data(), ends.data(), ends.data(),
                                          Linear(), curve);
  EXPECT_GE(oldC, 0.0);
  EXPECT_LT(oldC, 50.0);
  EXPECT_GE(newC, 0.0);
  EXPECT_LT(newC, 50.0);
}

// A colour negative with an identity camera matrix and, when `rows` is not
// 0, a stage-3 image of a horizontal gradient with its levels.
using fktest::AnalysisNegative;

struct ToneValues {
  int32_t exposure, shadows, brightness, contrast, fill, recovery;
};

ToneValues Values(const fk_adjust_set& set) {
  return {set.Param(kAdjustExposure),   set.Param(kAdjustShadows),
          set.Param(kAdjustBrightness), set.Param(kAdjustContrast),
          set.Param(kAdjustFillLight),  set.Param(kAdjustHighlightRecovery)};
}

void ExpectInRange(const ToneValues& v) {
  EXPECT_EQ(v.exposure % 5, 0);
  EXPECT_GE(v.exposure, -400);
  EXPECT_LE(v.exposure, 400);
  EXPECT_GE(v.shadows, 0);
  EXPECT_LE(v.shadows, 100);
  EXPECT_GE(v.fill, 0);
  EXPECT_LE(v.fill, 50);
  EXPECT_GE(v.recovery, 0);
  EXPECT_LE(v.recovery, 100);
  EXPECT_GE(v.contrast, -50);
  EXPECT_LE(v.contrast, 100);
}

// Histograms of a scene lit from black to full scale, 0.1 % clipped.
struct SceneHistograms {
  SceneHistograms() : Y(Empty()), R(Empty()), G(Empty()), B(Empty()) {
    for (uint32_t i = 0; i < 9990; ++i) {
      const uint32_t bin = 1500 + (i * 3) % 25000;
      ++Y[bin];
      ++R[bin];
      ++G[bin];
      ++B[bin];
    }
    for (Hist* h : {&Y, &R, &G, &B}) (*h)[32767] += 10;
  }
  Hist Y, R, G, B;
  static constexpr uint64_t n = 10000;
};

ToneValues FromHistograms(const fk_negative& negative, bool newer, double l,
                          double headroom = 0.0) {
  const SceneHistograms s;
  fk_adjust_set set(kAdjustDefaultsStandard);
  AutoToneFromHistograms(negative, set, newer, s.n, s.Y.data(), s.R.data(),
                         s.G.data(), s.B.data(), l, headroom);
  return Values(set);
}

TEST(AutoToneValues, FullScaleWhiteGivesTheResidualExposure) {
  fk_host host;
  auto negative = AnalysisNegative(host);
  // t = 32768, so C = l; no baseline exposure, so E = l.
  for (double l : {0.5, -1.23, 0.0, 7.0, -9.0}) {
    const ToneValues v = FromHistograms(*negative, true, l);
    EXPECT_EQ(v.exposure,
              5 * int32_t(std::lround(20.0 * std::clamp(l, -4.0, 4.0))))
        << l;
    ExpectInRange(v);
  }
}

TEST(AutoToneValues, OlderAnalysisHasNoFillLight) {
  fk_host host;
  auto negative = AnalysisNegative(host);
  const ToneValues v = FromHistograms(*negative, false, 0.0, 0.4);
  EXPECT_EQ(v.fill, 0);
  EXPECT_GE(v.brightness, 35);   // 50 x 0.7
  EXPECT_LE(v.brightness, 125);  // 50 x 2.5
  EXPECT_EQ(v.recovery, 40);
  ExpectInRange(v);
}

TEST(AutoToneValues, OutputReferredTakesContrastAndBrightness) {
  fk_host host;
  auto scene = AnalysisNegative(host);
  auto output = AnalysisNegative(host);
  output->SetColorimetricReference(1);
  for (bool newer : {true, false}) {
    const ToneValues a = FromHistograms(*scene, newer, 0.0);
    const ToneValues b = FromHistograms(*output, newer, 0.0);
    // 25 off the estimate, which itself sees a less bright curve.
    EXPECT_GE(a.contrast - b.contrast, 25) << newer;
    EXPECT_GE(a.brightness - b.brightness, 0) << newer;
    EXPECT_LE(a.brightness - b.brightness, 50) << newer;
    EXPECT_EQ(a.exposure, b.exposure);
  }
}

TEST(AutoToneValues, ShadowsFromTheBlackPoint) {
  fk_host host;
  auto negative = AnalysisNegative(host);
  const SceneHistograms s;
  const uint32_t K = AutoBlackPoint(s.Y.data(), s.n, s.R.data(), s.G.data(),
                                    s.B.data(), 32768);
  ASSERT_GT(K, 1500u);
  const double N = K / 32768.0;
  for (const dng_ratio_u32& scale :
       {dng_ratio_u32(1, 1), dng_ratio_u32(1, 2), dng_ratio_u32(3, 4)}) {
    negative->SetShadowScale(scale);
    const ToneValues v = FromHistograms(*negative, true, 0.0);
    EXPECT_EQ(v.shadows, int32_t(std::lround(N / (0.001 * scale.AsReal64()))))
        << scale.n << "/" << scale.d;
    ExpectInRange(v);
  }
}

TEST(AutoToneValues, ZeroShadowScaleGivesNoShadows) {
  // A file's zero (or zero-over-zero) rational reads as 0 or NaN.
  struct Case {
    double N, scale, gain, l;
    int32_t shadows;
  } cases[] = {{0.05, 0.0, 1.0, 0.0, 0},   {0.05, NAN, 1.0, 0.0, 0},
               {0.05, -1.0, 1.0, 0.0, 0},  {0.05, 1.0, 1.0, 0.0, 50},
               {0.05, 0.5, 1.0, 0.0, 100}, {0.05, 1.0, 2.0, 1.0, 13},
               {0.0, 0.0, 1.0, 0.0, 0},    {0.5, 1e-300, 1.0, 0.0, 100}};
  for (const Case& c : cases)
    EXPECT_EQ(AutoShadowsValue(c.N, c.scale, c.gain, c.l), c.shadows)
        << c.N << " " << c.scale << " " << c.gain << " " << c.l;
}

TEST(AutoTone, SmallColorNegative) {
  fk_host host;
  auto negative = AnalysisNegative(host, 120, 200);
  for (bool newer : {true, false}) {
    fk_adjust_set set(kAdjustDefaultsStandard);
    AutoTone(host, *negative, set, newer);
    const ToneValues v = Values(set);
    ExpectInRange(v);
    if (!newer) {
      EXPECT_EQ(v.fill, 0);
    }
  }
}

TEST(AutoTone, AnalysisLevel) {
  fk_host host;
  // 2000 x 1000: level 1 (1000 x 500) still has a side of 900, level 2
  // does not.
  auto negative = AnalysisNegative(host, 1000, 2000);
  std::unique_ptr<dng_image> image = MakeAutoAnalysisImage(*negative);
  EXPECT_EQ(image->Bounds(), negative->LevelBounds(1));
  auto small = AnalysisNegative(host, 100, 150);
  EXPECT_EQ(MakeAutoAnalysisImage(*small)->Bounds(),
            dng_rect_int32(0, 0, 100, 150));
  // Without image levels there is nothing to render: the program error.
  auto none = AnalysisNegative(host);
  try {
    (void)MakeAutoAnalysisImage(*none);
    ADD_FAILURE() << "no error";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_program);
  }
}

TEST(AutoTone, RealChartInRangeAndThreadIndependent) {
  fk_host host;
  std::unique_ptr<fk_negative> negative = fktest::ChartNegative(host);
  TW_SKIP_WITHOUT_CHART(negative);
  ASSERT_NE(negative->Stage3Image(), nullptr);

  for (bool newer : {true, false}) {
    dng_host single;
    fk_adjust_set a(kAdjustDefaultsStandard), b(kAdjustDefaultsStandard);
    AutoTone(single, *negative, a, newer);
    {
      const fktest::ScopedWorkerThreads eight(8);
      fktest::ThreadedHost threaded;
      AutoTone(threaded, *negative, b, newer);
    }
    const ToneValues va = Values(a), vb = Values(b);
    ExpectInRange(va);
    EXPECT_EQ(va.exposure, vb.exposure);
    EXPECT_EQ(va.shadows, vb.shadows);
    EXPECT_EQ(va.brightness, vb.brightness);
    EXPECT_EQ(va.contrast, vb.contrast);
    EXPECT_EQ(va.fill, vb.fill);
    EXPECT_EQ(va.recovery, vb.recovery);
  }
}

}  // namespace auto_tone_test

namespace auto_tone_test {

TEST(AutoTone, SmallMonochromeNegative) {
  fk_host host;
  auto negative = AnalysisNegative(host, 120, 200, 1);
  fk_adjust_set set(kAdjustDefaultsStandard);
  AutoTone(host, *negative, set, true);
  ExpectInRange(Values(set));
}

}  // namespace auto_tone_test
