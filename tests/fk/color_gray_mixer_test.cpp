// The gray mixer: band weights from sliders and back, the gray of pure
// and neutral colours, the negative-weight encoding, the stage in 16-bit
// and float pipes, and the SSE2 kernel against the portable one.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "fk/color/fk_color_adjust_kernels.h"
#include "fk/color/fk_gray_mixer.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/render/fk_kernel_assembly.h"
#include "fk/settings/fk_adjust_params.h"
#include "fk/settings/fk_params.h"
#include "tests/fk/color_test_support.h"
#include "tests/fk/pipe_test_stages.h"

namespace color_gray_mixer_test {

// Checks the gray mixer from its slider arithmetic up to whole pipe runs. These are the band
// weights with all sliders at 0, from which the expected values below are built. Slider settings
// go into an fk_params, the stage turns them into a table of weights by hue, and the kernel looks
// up a pixel's weight to place the gray between its lowest and highest channel. Most colour checks
// push one pixel through both kernel suites, while the later cases compare whole buffers and pipe
// results.
const double kBase[8] = {0.288086, 0.644043, 0.940674, 0.83195,
                         0.711914, 0.118652, 0.16805,  0.288086};

// Zeroes the eight bands before applying the listed ones, so a case never depends on the defaults
// of fk_params. Values are in hundredths: 30 here corresponds to a slider of 0.3 in GrayMixWeight.
fk_params Sliders(std::initializer_list<std::pair<uint32_t, int32_t>> set) {
  fk_params params;
  for (uint32_t i = 0; i < 8; ++i)
    params.fAdjust.SetParam(kAdjustGrayMixerFirst + i, 0);
  for (const auto& [band, value] : set)
    params.fAdjust.SetParam(kAdjustGrayMixerFirst + band, value);
  return params;
}

// One pixel through a kernel table's gray mixer with the stage's table.
float MixOne(const fk_kernel_suite& suite, const fk_stage_GrayMixer& stage,
             float r, float g, float b) {
  float out = -1.0f;
  // The row steps can be 0 because there is just one row to visit.
  suite.GrayMixHue32(&r, &g, &b, &out, 1, 1, 0, 0, stage.Table(),
                     kGrayMixTableSteps);
  return out;
}

const fk_kernel_suite* const kSuites[] = {&PortableKernelSuite(),
                                          &SSE2KernelSuite()};

// Three points fix each band: -2 at the bottom, the base weight at rest, and the base plus 2.25 at
// the top. For band 0 the top is 0.288086 + 2.25 = 2.538086.
TEST(GrayMixWeight, EndsAndMiddleOfEveryBand) {
  for (uint32_t n = 0; n < 8; ++n) {
    EXPECT_NEAR(GrayMixWeight(n, -1.0), -2.0, 1e-12) << n;
    EXPECT_NEAR(GrayMixWeight(n, 0.0), kBase[n], 1e-12) << n;
    EXPECT_NEAR(GrayMixWeight(n, 1.0), kBase[n] + 2.25, 1e-12) << n;
    // Sliders outside -1..1 are pinned.
    EXPECT_EQ(GrayMixWeight(n, 7.0), GrayMixWeight(n, 1.0)) << n;
    EXPECT_EQ(GrayMixWeight(n, -3.0), GrayMixWeight(n, -1.0)) << n;
  }
  // Bands run from 0 to 7, and both directions must refuse the first index past the end.
  EXPECT_THROW(GrayMixWeight(8, 0.0), dng_exception);
  EXPECT_THROW(GrayMixSlider(8, 0.0), dng_exception);
}

TEST(GrayMixWeight, SliderUndoesWeightUpToThePin) {
  for (uint32_t n = 0; n < 8; ++n) {
    // Starts below the lowest weight, -2, so that the first step also passes the strict
    // comparison.
    double previous = -3.0;
    for (int i = -100; i <= 100; ++i) {
      const double s = i / 100.0;
      const double w = GrayMixWeight(n, s);
      EXPECT_GT(w, previous) << n << " " << s;  // strictly increasing
      previous = w;
      // Weights up to 2.25 convert back to their slider. Above that the inverse is flat: band 0
      // reaches 2.538086 at the top, yet returns the same slider as 2.25 does.
      if (w <= 2.25)
        EXPECT_NEAR(GrayMixSlider(n, w), s, 1e-9) << n << " " << s;
      else
        EXPECT_EQ(GrayMixSlider(n, w), GrayMixSlider(n, 2.25)) << n << " " << s;
    }
    // Every band pins at 2.25, below its own top weight.
    EXPECT_LT(GrayMixSlider(n, 2.25), 1.0) << n;
    EXPECT_NEAR(GrayMixSlider(n, -5.0), -1.0, 1e-12) << n;
  }
}

// Lowest and highest channel are equal, so there is no span for a weight to act on. The comparison
// is exact, and 1.5 must survive too, although a coloured pixel above 1 is held at 1.
TEST(GrayMixer, NeutralPixelsKeepTheirValue) {
  const fk_stage_GrayMixer stage(Sliders({{0, 100}, {3, -60}, {5, -100}}));
  for (const fk_kernel_suite* suite : kSuites)
    for (float v : {0.0f, 0.01f, 0.37f, 1.0f, 1.5f})
      EXPECT_EQ(MixOne(*suite, stage, v, v, v), v);
}

// The initializer_list member only refers to its elements. They live as long as the array that is
// brace-initialised with them, so a MixCase should not be copied out to outlive that array.
struct MixCase {
  const char* name;
  std::initializer_list<std::pair<uint32_t, int32_t>> sliders;
  float r, g, b;
  double expect;
};

// With lo and hi the lowest and highest channel, the gray is lo + (hi - lo) * weight, held to
// 0..1. Red at +100 has weight 2.538086 and stops at 1; blue at -100 has weight -2 and stops at 0.
// The bright case would reach 1.5 + 0.5 * 0.288086 = 1.644. Hues between two bands take a linear
// blend of their weights, so yellow gets about 0.92708.
TEST(GrayMixer, ColoursTakeTheirHuesWeight) {
  const MixCase cases[] = {
      {"red at rest", {}, 1, 0, 0, 0.288086},
      {"red +100", {{0, 100}}, 1, 0, 0, 1.0},
      {"blue -100", {{5, -100}}, 0, 0, 1, 0.0},
      // 60 degrees: an eighth of the way from yellow (55) to green (95).
      {"yellow", {}, 1, 1, 0, 0.940674 + (0.83195 - 0.940674) / 8.0},
      // 180 degrees: between aqua (160) and blue (230).
      {"cyan", {}, 0, 1, 1, 0.711914 + (0.118652 - 0.711914) * 20.0 / 70.0},
      // 300 degrees: between purple (275) and magenta (330).
      {"magenta", {}, 1, 0, 1, 0.16805 + (0.288086 - 0.16805) * 25.0 / 55.0},
      // Between lo and hi at the weight: 0.2 + 0.6 * 0.288086.
      {"dark red", {}, 0.8f, 0.2f, 0.2f, 0.2 + 0.6 * 0.288086},
      // Above 1 is held at 1.
      {"bright", {}, 2.0f, 1.5f, 1.5f, 1.0},
  };
  for (const MixCase& c : cases) {
    const fk_stage_GrayMixer stage(Sliders(c.sliders));
    for (const fk_kernel_suite* suite : kSuites)
      EXPECT_NEAR(MixOne(*suite, stage, c.r, c.g, c.b), c.expect, 2e-6)
          << c.name;
  }
}

TEST(GrayMixer, NegativeWeightsMixInTheEncodedSpace) {
  // Weight -0.5 everywhere: enc(0.2) = 0.4, enc(0.8) = 0.85, m = 0.175,
  // decoded 0.175 / (12 - 27 * 0.175).
  std::vector<float> table(kGrayMixTableSteps + 2, -0.5f);
  // The mix is 0.4 - 0.5 * (0.85 - 0.4) = 0.175, which decodes to about 0.02406. Mixing the plain
  // values would give 0.2 - 0.3 = -0.1 and end at 0, so the result shows that the encoding was
  // used.
  const double expect = 0.175 / (12.0 - 27.0 * 0.175);
  for (const fk_kernel_suite* suite : kSuites) {
    // Blue is the middle channel and can only affect the hue, which does not matter while the
    // table holds one constant.
    const float r = 0.8f, g = 0.2f, b = 0.5f;
    float out = 0;
    suite->GrayMixHue32(&r, &g, &b, &out, 1, 1, 0, 0, table.data(),
                        kGrayMixTableSteps);
    EXPECT_NEAR(out, expect, 1e-6);
    // Small values use the curved part of the encoding: lo = 0.01 encodes
    // to 0.03 / 0.3175; a weight of -2 pushes below 0, which pins to 0.
    const float r2 = 0.01f, g2 = 0.02f, b2 = 0.05f;
    std::vector<float> strong(kGrayMixTableSteps + 2, -2.0f);
    suite->GrayMixHue32(&r2, &g2, &b2, &out, 1, 1, 0, 0, strong.data(),
                        kGrayMixTableSteps);
    // The variable still held the positive result of the first call, so 0 shows that the second
    // call really wrote it.
    EXPECT_EQ(out, 0.0f);
  }
}

TEST(GrayMixer, StageConvertsThreePlanesIntoOne) {
  dng_host host;
  fk_pipe pipe;
  AppendGrayMixerStage(host, pipe, Sliders({}));
  ASSERT_EQ(pipe.StageCount(), 1u);
  const fk_pipe_stage& s = *pipe.Stage(0);
  EXPECT_EQ(s.fDstPlanes, 1u);
  EXPECT_TRUE(s.fInPlace);
  EXPECT_TRUE(s.fSupports16);
  EXPECT_TRUE(s.fSupports32);
  // The table repeats its first two samples after the 72.
  const fk_stage_GrayMixer stage(Sliders({{0, 30}, {1, -20}}));
  // A hue in the last step interpolates toward the entry after it; the repeated samples let that
  // read run past 72 without wrapping.
  EXPECT_EQ(stage.Table()[72], stage.Table()[0]);
  EXPECT_EQ(stage.Table()[73], stage.Table()[1]);
  EXPECT_NEAR(stage.Table()[0], GrayMixWeight(0, 0.3), 1e-6);
  // 72 entries over 360 degrees are 5 degrees apart, so entry 6 is 30 degrees, where band 1 has
  // its full weight.
  EXPECT_NEAR(stage.Table()[6], GrayMixWeight(1, -0.2), 1e-6);
}

// Runs the same pattern, sliders and area with buffers of the requested kind, and returns the gray
// samples by position. The area is larger than the tile size of 32 both ways, so the result is
// assembled from several tiles.
std::map<uint64_t, uint16_t> RunGrayPipe(uint32_t kind) {
  fktest::ThreadedHost host;
  fktest::TestPipe pipe(2);
  fktest::RecordingSink sink(1, true, true);
  pipe.Append(std::make_unique<fktest::PatternSource>(3, true, true));
  AppendGrayMixerStage(host, pipe,
                       Sliders({{0, 40}, {2, -70}, {3, 25}, {5, -100}}));
  // The sink is a local that is read after the run, so it is passed by address and not handed over
  // like the source.
  pipe.Append(&sink, false);
  pipe.fTileSize = 32;
  pipe.Run(host, dng_rect_int32(0, 0, 37, 69), kind);
  // Confirms that the requested kind was really used; otherwise the caller could compare two runs
  // in the same format.
  EXPECT_EQ(pipe.BufferKind(1), kind);
  return sink.fSamples;
}

TEST(GrayMixer, SixteenBitAndFloatPipesAgreeWithinOneCode) {
  const std::map<uint64_t, uint16_t> a = RunGrayPipe(kPipeBufferKind16);
  const std::map<uint64_t, uint16_t> b = RunGrayPipe(kPipeBufferKind32);
  // 37 * 69 = 2553 distinct keys mean that each pixel arrived. The check has to come before the
  // loop, which looks up each key of one map in the other.
  ASSERT_EQ(a.size(), size_t(37 * 69));
  ASSERT_EQ(b.size(), a.size());
  for (const auto& [key, value] : a)
    ASSERT_NEAR(int(value), int(b.at(key)), 1) << key;
}

TEST(GrayMixer, SSE2MatchesPortableWithinFloatRounding) {
  const fk_kernel_suite& sse2 = SSE2KernelSuite();
  if (sse2.GrayMixHue32 == PortableKernelSuite().GrayMixHue32)
    GTEST_SKIP() << "no SSE2 forms in this build";
  const fk_stage_GrayMixer stage(
      Sliders({{0, 80}, {1, -40}, {4, 100}, {5, -100}, {6, -30}}));
  // An SSE2 register holds four floats, so these widths cover less than one vector, exactly one,
  // and whole vectors with a remainder.
  for (uint32_t cols : {1u, 3u, 4u, 7u, 33u}) {
    fktest::Planes<float> in(3, 4, cols);
    fktest::Planes<float> a(1, 4, cols);
    fktest::Planes<float> b(1, 4, cols);
    fktest::Noise noise(cols);
    for (uint32_t k = 0; k < 3; ++k)
      for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < cols; ++c) in.At(k, r, c) = noise.Unit();
    // Ties between channels and a neutral pixel.
    in.At(1, 0, 0) = in.At(0, 0, 0);
    // The special pixels sit in column 0 of separate rows, so they exist even at width 1. Ties
    // matter because the hue depends on which channel is highest and lowest, and a neutral pixel
    // has no span to divide by.
    in.At(0, 1, 0) = in.At(1, 1, 0) = in.At(2, 1, 0) = 0.5f;
    in.At(2, 2, 0) = in.At(1, 2, 0);
    PortableKernelSuite().GrayMixHue32(
        in.Plane(0), in.Plane(1), in.Plane(2), a.Plane(0), 4, cols,
        in.RowStep(), a.RowStep(), stage.Table(), kGrayMixTableSteps);
    sse2.GrayMixHue32(in.Plane(0), in.Plane(1), in.Plane(2), b.Plane(0), 4,
                      cols, in.RowStep(), b.RowStep(), stage.Table(),
                      kGrayMixTableSteps);
    for (uint32_t r = 0; r < 4; ++r)
      for (uint32_t c = 0; c < cols; ++c)
        ASSERT_NEAR(a.At(0, r, c), b.At(0, r, c), 2e-6f)
            << cols << " " << r << " " << c;
  }
}

// Zero rows and then zero columns must leave the output alone. The starting -1 cannot be mistaken
// for a gray, since results do not go below 0 for these inputs.
TEST(GrayMixer, EmptyAreasTouchNothing) {
  const fk_stage_GrayMixer stage(Sliders({}));
  for (const fk_kernel_suite* suite : kSuites) {
    float r = 0.9f, g = 0.1f, b = 0.1f, out = -1.0f;
    suite->GrayMixHue32(&r, &g, &b, &out, 0, 1, 0, 0, stage.Table(), 72);
    suite->GrayMixHue32(&r, &g, &b, &out, 1, 0, 0, 0, stage.Table(), 72);
    EXPECT_EQ(out, -1.0f);
  }
}

}  // namespace color_gray_mixer_test
