// The older noise reduction: its kernels in both forms, the stage's
// parameters and areas, and whole tiles through a pipe.
#include "fk/noise/fk_stage_wavelet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/image/dng_simple_image.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/noise/fk_wavelet_kernels.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/render/fk_kernel_assembly.h"
#include "fk/settings/fk_params.h"
#include "noise_filter_test_support.h"
#include "pipe_test_stages.h"

namespace noise_wavelet_test {

using fktest::ImageSample;
using fktest::Plane32;

// Tests that loop over this run the same checks on both forms, so a change to one kernel has to be
// matched in the other.
const fk_kernel_suite* const kSuites[] = {&PortableKernelSuite(),
                                          &SSE2KernelSuite()};

// Line buffers as the stage hands them out: one group of four floats
// addressable before the line.
struct LineBuffers {
  // Room for eight floats per sample of the line plus 64. Four of them lie before the pointers
  // that A and B return, which leaves n * 8 + 60 from the line's start onward.
  explicit LineBuffers(uint32_t n) : a(n * 8 + 64), b(n * 8 + 64) {}
  float* A() { return a.data() + 4; }
  float* B() { return b.data() + 4; }
  std::vector<float> a, b;
};

TEST(WaveletKernels, LiftThenUnliftRestoresTheLines) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (const fk_kernel_suite* k : kSuites)
    for (uint32_t n : {2u, 4u, 6u, 10u, 16u, 34u}) {
      // Rows: `lines` rows of n; columns: n rows of `lines` columns.
      const uint32_t lines = 7;
      // Lengths are even, as a lift splits a line into halves, and go down to 2, where each band
      // has a single sample. Seven lines are no multiple of four, so groups of four leave a
      // remainder.
      Plane32 rows(lines, n), cols(n, lines);
      rows.Fill([&](int32_t, int32_t) { return unit(rng); });
      cols.Fill([&](int32_t, int32_t) { return unit(rng); });
      // The copies run from the first sample to the end of the last line and take the padding
      // between lines along, so the compare below indexes them with Step() and not with the width.
      const std::vector<float> rowCopy(rows.at(0, 0),
                                       rows.at(int32_t(lines) - 1, int32_t(n)));
      const std::vector<float> colCopy(cols.at(0, 0),
                                       cols.at(int32_t(n) - 1, int32_t(lines)));
      LineBuffers t(n);
      k->WaveletLiftRows32(rows.at(0, 0), t.A(), t.B(), lines, n, rows.Step());
      k->WaveletLiftColumns32(cols.at(0, 0), t.A(), t.B(), lines, n,
                              cols.Step());
      // The last argument asks for clamping to 0 to 1. The samples came from that range, so the
      // column pass with clamping must restore them just as the row pass without it does.
      k->WaveletUnliftRows32(rows.at(0, 0), t.A(), t.B(), lines, n, rows.Step(),
                             false);
      k->WaveletUnliftColumns32(cols.at(0, 0), t.A(), t.B(), lines, n,
                                cols.Step(), true);
      for (uint32_t r = 0; r < lines; ++r)
        for (uint32_t c = 0; c < n; ++c) {
          ASSERT_NEAR(*rows.at(int32_t(r), int32_t(c)),
                      rowCopy[r * rows.Step() + c], 1e-6)
              << n << " row " << r << " " << c;
          ASSERT_NEAR(*cols.at(int32_t(c), int32_t(r)),
                      colCopy[c * cols.Step() + r], 1e-6)
              << n << " column " << r << " " << c;
        }
    }
}

TEST(WaveletKernels, LiftingSplitsLowAndHighBands) {
  for (const fk_kernel_suite* k : kSuites) {
    // A straight ramp has no high band inside; the low band follows it.
    Plane32 line(1, 8);
    line.Fill([](int32_t, int32_t c) { return 0.1f * float(c); });
    LineBuffers t(8);
    k->WaveletLiftRows32(line.at(0, 0), t.A(), t.B(), 1, 8, line.Step());
    // The low band fills the first four samples and the high band the last four. An odd sample
    // loses the mean of its even neighbours, as in 0.3 - (0.2 + 0.4) / 2 = 0, so a ramp vanishes
    // there.
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(*line.at(0, 4 + i), 0.0f, 1e-6);
    // The last odd sample sees the repeated even sample: 0.7 - 0.6.
    EXPECT_NEAR(*line.at(0, 7), 0.1f, 1e-6);
    // e[k] + (o[k-1] + o[k]) / 4 with o[-1] = o[0] = 0.
    EXPECT_NEAR(*line.at(0, 0), 0.0f, 1e-6);
    EXPECT_NEAR(*line.at(0, 1), 0.2f, 1e-6);
    // The last low sample also takes in the 0.1 left at the end of the high band: 0.6 + (0 + 0.1)
    // / 4 = 0.625.
    EXPECT_NEAR(*line.at(0, 3), 0.6f + 0.1f / 4, 1e-6);

    // The inverse clamps only when asked.
    Plane32 wild(1, 4);
    // This gives a low band of 0.5 and a high band of 2. The inverse comes back to -0.5 and 1.5
    // and stops them at 0 and 1, so the compare can be exact.
    wild.Fill([](int32_t, int32_t c) { return c % 2 ? 1.5f : -0.5f; });
    k->WaveletLiftRows32(wild.at(0, 0), t.A(), t.B(), 1, 4, wild.Step());
    k->WaveletUnliftRows32(wild.at(0, 0), t.A(), t.B(), 1, 4, wild.Step(),
                           true);
    for (int32_t c = 0; c < 4; ++c)
      EXPECT_EQ(*wild.at(0, c), c % 2 ? 1.0f : 0.0f);
  }
}

// The luminance filter's plane fit: with only the right neighbour raised
// by d, the slopes are u = 0 and v = -d/6, so the corrected neighbours are
// d/6 (left column), 0 (above, below), -d/6 (right corners) and 5d/6.
float LoneRightNeighbour(const fk_kernel_suite& k, float d, float t) {
  Plane32 src(1, 1), dst(1, 1);
  src.Fill([](int32_t, int32_t) { return 0.0f; });
  *src.at(0, 1) = d;
  // The kernel takes the reciprocal of the threshold. With the last argument at 1 the result is
  // the weighted mean itself.
  k.WaveletLumaFilter32(src.at(0, 0), dst.at(0, 0), 1, src.Step(), 1.0f / t,
                        1.0f);
  return *dst.at(0, 0);
}

TEST(WaveletKernels, NeighboursBeyondTheThresholdDoNotCount) {
  const float d = 0.06f;
  for (const fk_kernel_suite* k : kSuites) {
    // The raised neighbour's corrected difference 5d/6 reaches T.
    const float t = 5.0f * d / 6.0f;
    // A weight is (1 - (difference / T)^2)^3. With d = 0.06 and T = 0.05 the corrected difference
    // d / 6 = 0.01 is a fifth of T, so w is 0.96 cubed, about 0.885, while the raised neighbour at
    // 0.05 gets 0.
    const double w = std::pow(1.0 - 1.0 / 25.0, 3);  // weight of d/6
    // Three left neighbours add w * d / 6 each and the two right corners take it away, which
    // leaves one. The weights sum to 3 for the centre and the samples above and below, plus 5 * w:
    // 0.00885 / 7.42 = 0.00119.
    const double expected = (w * d / 6.0) / (3.0 + 5.0 * w);
    EXPECT_NEAR(LoneRightNeighbour(*k, d, t), expected, 1e-7);
    // Just below the threshold it pulls the centre up.
    EXPECT_GT(LoneRightNeighbour(*k, d, t * 1.05f), expected + 1e-5);
  }

  // Chroma: a neighbour whose luminance differs by the guide threshold
  // adds nothing to either colour difference.
  for (const fk_kernel_suite* k : kSuites) {
    Plane32 lum(1, 1), red(1, 1), blue(1, 1), outR(1, 1), outB(1, 1);
    lum.Fill([](int32_t, int32_t) { return 0.5f; });
    red.Fill([](int32_t, int32_t) { return 0.5f; });
    blue.Fill([](int32_t, int32_t) { return 0.5f; });
    *lum.at(-1, 0) = 0.6f;
    *red.at(-1, 0) = 0.52f;
    *blue.at(-1, 0) = 0.48f;
    // The sample above differs by 0.1 in luminance. The extra 1e-3 on the reciprocal puts its
    // ratio just over 1, so float rounding cannot leave it a sliver of weight.
    k->WaveletChromaFilter32(lum.at(0, 0), red.at(0, 0), blue.at(0, 0),
                             outR.at(0, 0), outB.at(0, 0), 1, lum.Step(),
                             1.0f / 0.1f + 1e-3f, 1.0f / 0.05f, 1.0f / 0.05f);
    EXPECT_FLOAT_EQ(*outR.at(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(*outB.at(0, 0), 0.5f);
    // With a wider guide it contributes to both.
    k->WaveletChromaFilter32(lum.at(0, 0), red.at(0, 0), blue.at(0, 0),
                             outR.at(0, 0), outB.at(0, 0), 1, lum.Step(), 1.0f,
                             1.0f / 0.05f, 1.0f / 0.05f);
    // The luminance difference is now a tenth of the guide threshold and the colour differences of
    // 0.02 stay under their 0.05, so red is drawn up toward 0.52 and blue down toward 0.48.
    EXPECT_GT(*outR.at(0, 0), 0.5f);
    EXPECT_LT(*outB.at(0, 0), 0.5f);
  }
}

TEST(WaveletKernels, SmoothingIsTheThreeTapFilter) {
  for (const fk_kernel_suite* k : kSuites) {
    Plane32 src(3, 9), dst(3, 9);
    src.Fill([](int32_t r, int32_t c) { return float((r * 7 + c * 3) % 5); });
    const float c = 0.3f;
    // Row 0 of dst takes the horizontal result and row 1 the vertical one, both centred on source
    // row 1. The ends read one sample beyond the line. With c = 0.3 the weights are 0.3, 0.4 and
    // 0.3; they sum to 1, so a flat area keeps its level.
    k->Smooth3Horizontal32(src.at(1, 0), dst.at(0, 0), 9, c);
    k->Smooth3Vertical32(src.at(1, 0), dst.at(1, 0), 9, src.Step(), c);
    for (int32_t i = 0; i < 9; ++i) {
      EXPECT_NEAR(*dst.at(0, i),
                  c * (*src.at(1, i - 1) + *src.at(1, i + 1)) +
                      (1 - 2 * c) * *src.at(1, i),
                  1e-6);
      EXPECT_NEAR(
          *dst.at(1, i),
          c * (*src.at(0, i) + *src.at(2, i)) + (1 - 2 * c) * *src.at(1, i),
          1e-6);
    }
  }
}

TEST(WaveletKernels, SSE2FormsMatchThePortableForms) {
  const fk_kernel_suite& p = PortableKernelSuite();
  const fk_kernel_suite& v = SSE2KernelSuite();
  std::mt19937 rng(11);
  // Samples differ by up to 0.4, while the reciprocal 8 given to the luminance filters means a
  // threshold of 0.125, so some neighbours count and others drop out.
  std::uniform_real_distribution<float> unit(0.3f, 0.7f);
  for (uint32_t cols : {1u, 4u, 7u, 16u, 33u}) {
    Plane32 l(4, cols), r(4, cols), b(4, cols);
    for (Plane32* plane : {&l, &r, &b})
      plane->Fill([&](int32_t, int32_t) { return unit(rng); });
    Plane32 p0(4, cols), p1(4, cols), v0(4, cols), v1(4, cols);
    // An ASSERT inside the lambda leaves only the lambda, so the blocks further down still run
    // after a mismatch.
    auto expectSame = [&](const char* what) {
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < int32_t(cols); ++x) {
          ASSERT_NEAR(*v0.at(y, x), *p0.at(y, x), 1e-5) << what << " " << cols;
          ASSERT_NEAR(*v1.at(y, x), *p1.at(y, x), 1e-5) << what << " " << cols;
        }
    };
    for (int32_t y = 0; y < 4; ++y) {
      p.WaveletLumaFilter32(l.at(y, 0), p0.at(y, 0), cols, l.Step(), 8.0f,
                            0.7f);
      v.WaveletLumaFilter32(l.at(y, 0), v0.at(y, 0), cols, l.Step(), 8.0f,
                            0.7f);
      p.WaveletPlainFilter32(l.at(y, 0), p1.at(y, 0), cols, l.Step(), 8.0f,
                             0.7f);
      v.WaveletPlainFilter32(l.at(y, 0), v1.at(y, 0), cols, l.Step(), 8.0f,
                             0.7f);
    }
    expectSame("luma/plain");
    for (int32_t y = 0; y < 4; ++y) {
      p.WaveletChromaFilter32(l.at(y, 0), r.at(y, 0), b.at(y, 0), p0.at(y, 0),
                              p1.at(y, 0), cols, l.Step(), 5.0f, 9.0f, 12.0f);
      v.WaveletChromaFilter32(l.at(y, 0), r.at(y, 0), b.at(y, 0), v0.at(y, 0),
                              v1.at(y, 0), cols, l.Step(), 5.0f, 9.0f, 12.0f);
      p.Smooth3Horizontal32(l.at(y, 0), p0.at(y, 0), cols, 0.3f);
      v.Smooth3Horizontal32(l.at(y, 0), v0.at(y, 0), cols, 0.3f);
      p.Smooth3Vertical32(r.at(y, 0), p1.at(y, 0), cols, r.Step(), 0.2f);
      v.Smooth3Vertical32(r.at(y, 0), v1.at(y, 0), cols, r.Step(), 0.2f);
    }
    expectSame("chroma/smooth");
    for (uint32_t n : {2u, 8u, 14u}) {
      Plane32 a(n, cols * 2), c(n, cols * 2);
      a.Fill([&](int32_t, int32_t) { return unit(rng); });
      c.Fill([&](int32_t y, int32_t x) { return *a.at(y, x); });
      // The same buffers serve rows of 2 * cols samples and columns of n, so their size covers the
      // sum of the two.
      LineBuffers ta(2 * cols + n), tc(2 * cols + n);
      p.WaveletLiftRows32(a.at(0, 0), ta.A(), ta.B(), n, cols * 2, a.Step());
      v.WaveletLiftRows32(c.at(0, 0), tc.A(), tc.B(), n, cols * 2, c.Step());
      // The row lift leaves its low band in the first cols columns, and only those are lifted
      // again along the columns.
      p.WaveletLiftColumns32(a.at(0, 0), ta.A(), ta.B(), cols, n, a.Step());
      v.WaveletLiftColumns32(c.at(0, 0), tc.A(), tc.B(), cols, n, c.Step());
      for (int32_t y = 0; y < int32_t(n); ++y)
        for (int32_t x = 0; x < int32_t(cols * 2); ++x)
          ASSERT_NEAR(*c.at(y, x), *a.at(y, x), 1e-5) << "lift " << n;
      // The inverse runs in the opposite order, because the column lift worked on the row lift's
      // output. Only the final pass clamps: before it the samples are bands, not image values.
      p.WaveletUnliftColumns32(a.at(0, 0), ta.A(), ta.B(), cols, n, a.Step(),
                               false);
      v.WaveletUnliftColumns32(c.at(0, 0), tc.A(), tc.B(), cols, n, c.Step(),
                               false);
      p.WaveletUnliftRows32(a.at(0, 0), ta.A(), ta.B(), n, cols * 2, a.Step(),
                            true);
      v.WaveletUnliftRows32(c.at(0, 0), tc.A(), tc.B(), n, cols * 2, c.Step(),
                            true);
      for (int32_t y = 0; y < int32_t(n); ++y)
        for (int32_t x = 0; x < int32_t(cols * 2); ++x)
          ASSERT_NEAR(*c.at(y, x), *a.at(y, x), 1e-5) << "unlift " << n;
    }
  }
}

TEST(WaveletStage, ParametersFollowTheAmounts) {
  // The arguments are the luminance amount, the colour amount and the noise level. Without a
  // colour amount the stage takes in one plane and smooths no colour.
  const fk_stage_wavelet lumaOnly(0.5, 0.0, 2.0);
  EXPECT_EQ(lumaOnly.Planes(), 1u);
  EXPECT_EQ(lumaOnly.ColorSmoothing(), 0.0f);
  EXPECT_DOUBLE_EQ(lumaOnly.LumFilterStrength(), 0.375);
  const double e = 0.016;
  // The first threshold is 0.016 for amount 0.5 at noise 2; the next levels take fixed shares of
  // it, 0.012, 0.0064 and 0.004.
  const double lum[4] = {e, 0.75 * e, 0.4 * e, 0.25 * e};
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_DOUBLE_EQ(lumaOnly.LumThreshold(i), lum[i]);

  struct Case {
    double b;
    float smoothing;
  } cases[] = {{0.1, 0.2f}, {0.375, 0.75f}, {0.5, 0.75f}, {1.0, 0.75f}};
  // Smoothing is twice the colour amount, limited to 0.75: 0.1 gives 0.2, and from 0.375 on it no
  // longer grows.
  for (const Case& c : cases) {
    const fk_stage_wavelet stage(0.0, c.b, 1.0);
    EXPECT_EQ(stage.Planes(), 3u);
    EXPECT_FLOAT_EQ(stage.ColorSmoothing(), c.smoothing) << c.b;
  }
  const fk_stage_wavelet color(0.0, 0.5, 1.0);
  const double guide[3] = {0.1, 0.05, 0.02};
  const double red[3] = {0.04, 0.03, 0.02};
  // Colour levels count from 1, unlike the luminance levels above, which count from 0. Blue
  // follows red at 0.7, so its thresholds are 0.028, 0.021 and 0.014.
  for (uint32_t level = 1; level <= 3; ++level) {
    EXPECT_DOUBLE_EQ(color.GuideThreshold(level), guide[level - 1]);
    EXPECT_DOUBLE_EQ(color.RedThreshold(level), red[level - 1]);
    EXPECT_DOUBLE_EQ(color.BlueThreshold(level), 0.7 * red[level - 1]);
  }
}

TEST(WaveletStage, AreasAlignToEightAndGrowBy43) {
  const fk_stage_wavelet stage(0.5, 0.5, 1.0);
  // 10 goes down to 8 and 20 up to 24; the margin of 43 on each side then gives -35 to 67.
  EXPECT_EQ(stage.SrcArea(dng_rect_int32(10, 10, 20, 20)),
            dng_rect_int32(8 - 43, 8 - 43, 24 + 43, 24 + 43));
  // Negative edges must round down too: -3 goes to -8, where cutting toward zero would give 0 and
  // lose samples. Edges already on a multiple of eight stay.
  EXPECT_EQ(stage.SrcArea(dng_rect_int32(-3, 0, 8, 9)),
            dng_rect_int32(-8 - 43, -43, 8 + 43, 16 + 43));
  EXPECT_EQ(stage.MapArea(dng_rect_int32(10, 10, 20, 20)),
            stage.SrcArea(dng_rect_int32(10, 10, 20, 20)));
  // The tile grows as its worst-placed area does.
  const dng_point_int32 tile =
      stage.SrcTileSize(dng_point_int32(64, 100), dng_rect_int32());
  // A length of 64 that starts off the grid touches nine blocks of eight, so 72. A length of 100
  // can touch fourteen, as from 5 to 105, so 112. The two margins add 86.
  EXPECT_EQ(tile, dng_point_int32(72 + 86, 112 + 86));
  // Alignment repeats every eight samples, so these eight starts cover each case.
  for (int32_t top = 0; top < 8; ++top) {
    const dng_rect_int32 src =
        stage.SrcArea(dng_rect_int32(top, top, top + 64, top + 100));
    EXPECT_LE(int32_t(src.H()), tile.v);
    EXPECT_LE(int32_t(src.W()), tile.h);
  }
}

TEST(WaveletStage, AppendsOnlyWithAnAmount) {
  dng_host host;
  struct Case {
    double a, b;
    uint32_t stages;
  } cases[] = {{0, 0, 0}, {0.5, 0, 1}, {0, 0.5, 1}, {0.2, 0.3, 1}};
  for (const Case& c : cases) {
    fk_pipe pipe;
    // One stage handles either amount or both; with both at 0 the pipe is left as it was.
    AppendWaveletStage(host, pipe, c.a, c.b, 1.0);
    EXPECT_EQ(pipe.StageCount(), c.stages) << c.a << " " << c.b;
  }
}

TEST(WaveletStage, LegacyPathNeedsAnOldVersionFullDetailAndTheOwnImage) {
  fk_host host;
  auto negative = fk_negative::Make(host);
  fk_params settings;
  settings.fAdjust.fProcessVersion.SetWord(fk_process_version::kVersion5_0);
  EXPECT_FALSE(negative->ReplacedImage());
  EXPECT_TRUE(UseLegacyWaveletNoiseReduction(true, *negative, settings));
  EXPECT_FALSE(UseLegacyWaveletNoiseReduction(false, *negative, settings));
  // An unset version counts as an old one.
  settings.fAdjust.fProcessVersion.SetWord(fk_process_version::kUnset);
  EXPECT_TRUE(UseLegacyWaveletNoiseReduction(true, *negative, settings));
  settings.fAdjust.fProcessVersion.SetWord(fk_process_version::kVersion5_7);
  EXPECT_FALSE(UseLegacyWaveletNoiseReduction(true, *negative, settings));
  // Back to a version that qualifies, so that the replaced image alone changes the answer.
  settings.fAdjust.fProcessVersion.SetWord(fk_process_version::kVersion5_0);
  negative->SetReplacedImage(true);
  EXPECT_FALSE(UseLegacyWaveletNoiseReduction(true, *negative, settings));
}

// Three unsigned planes through the stage: luminance, and two colour
// differences around the middle code.
class WaveletPipe : public ::testing::Test {
 protected:
  void SetUp() override {
    src_ = std::make_unique<dng_simple_image>(kBounds, 3, kPixelType_uint16,
                                              DefaultMemoryAllocator());
    std::mt19937 rng(21);
    std::normal_distribution<double> noise(0.0, 900.0);
    for (int32_t r = 0; r < kBounds.b; ++r)
      for (int32_t c = 0; c < kBounds.r; ++c) {
        // Two flat halves with noise on every plane.
        const double lum = c < kBounds.r / 2 ? 14000.0 : 40000.0;
        // Colour differences are stored unsigned with 32768 as their zero, so these stand for
        // +3000 and -2000.
        const double base[3] = {lum, 32768.0 + 3000.0, 32768.0 - 2000.0};
        for (uint32_t p = 0; p < 3; ++p)
          ImageSample<uint16_t>(*src_, r, c, p) =
              uint16_t(std::clamp(base[p] + noise(rng), 0.0, 65535.0));
      }
  }

  std::unique_ptr<dng_simple_image> Run(double a, double b, int32_t tile = 0,
                                        bool sse2 = true,
                                        uint32_t threads = 1) {
    // The kernel table is global, so the previous one is put back after the run; otherwise a
    // portable run would decide which kernels later tests use.
    const fk_kernel_suite saved = gFkKernels;
    gFkKernels = sse2 ? SSE2KernelSuite() : PortableKernelSuite();
    auto dst = std::make_unique<dng_simple_image>(kBounds, 3, kPixelType_uint16,
                                                  DefaultMemoryAllocator());
    fk_stage_get_image get(*src_);
    fk_stage_put_image put(*dst, false);
    fktest::ThreadedHost threaded;
    dng_host& host = threads > 1 ? threaded : host_;
    fktest::TestPipe pipe(threads);
    pipe.fTileSize = tile;
    pipe.Append(&get, false);
    AppendWaveletStage(host, pipe, a, b, noise_);
    pipe.Append(&put, false);
    pipe.Run(host, kBounds, 1, 0);
    gFkKernels = saved;
    return dst;
  }

  // Spread of a plane over the inner part of the left half.
  double Deviation(const dng_simple_image& image, uint32_t p) {
    // The spread is the root of the mean square less the squared mean. Leaving out eight samples
    // on each side keeps the image border and the step at column 75 from adding to it.
    double sum = 0, sum2 = 0, n = 0;
    for (int32_t r = 8; r < kBounds.b - 8; ++r)
      for (int32_t c = 8; c < kBounds.r / 2 - 8; ++c) {
        const double v = ImageSample<uint16_t>(image, r, c, p);
        sum += v;
        sum2 += v * v;
        ++n;
      }
    return std::sqrt(sum2 / n - (sum / n) * (sum / n));
  }

  // Neither side is a multiple of eight, so areas aligned to the grid reach past the image.
  const dng_rect_int32 kBounds{0, 0, 90, 150};
  dng_host host_;
  // The image's noise level: thresholds of about three deviations.
  double noise_ = 6.0;
  std::unique_ptr<dng_simple_image> src_;
};

TEST_F(WaveletPipe, ColourOnlyLeavesLuminanceAlone) {
  // Luminance must come back bit for bit, although it passes through the same stage as the colour
  // planes.
  auto dst = Run(0.0, 0.6);
  for (int32_t r = 0; r < kBounds.b; ++r)
    for (int32_t c = 0; c < kBounds.r; ++c)
      ASSERT_EQ(ImageSample<uint16_t>(*dst, r, c, 0),
                ImageSample<uint16_t>(*src_, r, c, 0));
  for (uint32_t p = 1; p <= 2; ++p)
    EXPECT_LT(Deviation(*dst, p), 0.5 * Deviation(*src_, p)) << p;
}

TEST_F(WaveletPipe, LuminanceOnlyLeavesTheColourDifferences) {
  auto dst = Run(1.0, 0.0);
  for (int32_t r = 0; r < kBounds.b; ++r)
    for (int32_t c = 0; c < kBounds.r; ++c)
      for (uint32_t p = 1; p <= 2; ++p)
        ASSERT_EQ(ImageSample<uint16_t>(*dst, r, c, p),
                  ImageSample<uint16_t>(*src_, r, c, p));
  EXPECT_LT(Deviation(*dst, 0), 0.7 * Deviation(*src_, 0));
  // The edge between the halves stays.
  const int32_t mid = kBounds.r / 2;
  // Columns 72 and 77 are each the third sample from the step. The source difference is 26000, so
  // a mean above 20000 over the 70 rows allows a little blur but no smearing across the step.
  double left = 0, right = 0;
  for (int32_t r = 10; r < 80; ++r) {
    left += ImageSample<uint16_t>(*dst, r, mid - 3, 0);
    right += ImageSample<uint16_t>(*dst, r, mid + 2, 0);
  }
  EXPECT_GT((right - left) / 70.0, 20000.0);
}

TEST_F(WaveletPipe, TilesAndKernelFormsAgree) {
  // A tile of 512 holds the 90 by 150 image in one piece, while 64 splits it. The two can agree to
  // the last bit only if tiles work on the same grid of eight and their margins hold the samples
  // the filter reads.
  auto big = Run(0.8, 0.5, 512);
  auto small = Run(0.8, 0.5, 64);
  auto portable = Run(0.8, 0.5, 64, false);
  // Each worker thread has its own scratch and row buffers.
  auto threaded = Run(0.8, 0.5, 64, true, 4);
  for (int32_t r = 0; r < kBounds.b; ++r)
    for (int32_t c = 0; c < kBounds.r; ++c)
      for (uint32_t p = 0; p < 3; ++p) {
        ASSERT_EQ(ImageSample<uint16_t>(*small, r, c, p),
                  ImageSample<uint16_t>(*big, r, c, p))
            << r << "," << c << " plane " << p;
        ASSERT_EQ(ImageSample<uint16_t>(*threaded, r, c, p),
                  ImageSample<uint16_t>(*small, r, c, p))
            << r << "," << c << " plane " << p;
        // Float rounding steps, steepened by the inverse flattening.
        ASSERT_NEAR(ImageSample<uint16_t>(*portable, r, c, p),
                    ImageSample<uint16_t>(*big, r, c, p), 3)
            << r << "," << c << " plane " << p;
      }
}

}  // namespace noise_wavelet_test
