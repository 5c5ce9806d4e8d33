// The exposure ramp and the colour-space conversion stages: what the
// installers append, the ramp's toe, the YCC arithmetic and its round
// trip, and the SSE2 forms against the portable ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dng/base/dng_host.h"
#include "dng/color/dng_color_space.h"
#include "fk/color/fk_color_kernels.h"
#include "fk/color/fk_color_space_stages.h"
#include "fk/color/fk_stage_ramp.h"
#include "fk/color/fk_table_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/render/fk_kernel_assembly.h"
#include "tests/fk/color_test_support.h"

namespace color_conversion_stages_test {

// Exercises the ramp and colour conversion code at two levels. The installer cases append to a
// pipe and look only at the stages that result: how many, of which type, with how many output
// planes. The kernel cases fill small buffers and call the arithmetic directly, with no pipe. The
// YCC kernels overwrite their three planes, so a case that needs the input afterwards keeps a copy
// or builds a second buffer from the same seed. Their coefficients come from an fk_stage_RGBtoYCC
// built for a given saturation.
TEST(RampStage, NeutralOffsetsAndScalesAppendNothing) {
  dng_host host;
  fk_pipe pipe;
  const double zero[3] = {0, 0, 0};
  const double one[3] = {1, 1, 1};
  AppendRampStage(host, pipe, zero, one);
  EXPECT_EQ(pipe.StageCount(), 0u);
  // One channel away from the neutral scale is enough to need a stage. The pipe is still empty
  // from the first call, so a count of 1 comes from this call alone.
  const double scales[3] = {1, 1, 0.9};
  AppendRampStage(host, pipe, zero, scales);
  EXPECT_EQ(pipe.StageCount(), 1u);
}

// A scale is the input level that maps to full output, so 0.5 gives a slope of 1 / (0.5 - 0) = 2.
// Entry 16384 therefore becomes 32768, while entry 32768 would become 65536 and is held at 65535.
// With no offset there is no room for a toe, and the radius is exactly 0.
TEST(RampStage, ZeroOffsetsGiveAPlainClippedScale) {
  dng_host host;
  fk_stage_ramp stage;
  const double offsets[3] = {0, 0, 0};
  const double scales[3] = {0.5, 0.5, 0.5};
  stage.Initialize(host, offsets, scales);
  EXPECT_TRUE(stage.Shared());
  EXPECT_EQ(stage.Ramp(0).radius, 0.0);
  EXPECT_EQ(stage.Ramp(0).slope, 2.0);
  const uint16_t* t = stage.Table(2);
  // Compares addresses, not contents: channels with equal ramps must use one table.
  EXPECT_EQ(t, stage.Table(0));
  EXPECT_EQ(t[0], 0);
  EXPECT_NEAR(t[16384], 32768, 1);
  EXPECT_EQ(t[32768], 65535);
  EXPECT_EQ(t[65535], 65535);
}

// Two limits hold for the radius, and the cases make each of them the tighter one. For the first,
// half the smallest offset is 0.01 against 0.0625 * 0.98 = 0.06125 for channel 0. For the second,
// half the offset is 0.1 but 0.0625 * (0.9 - 0.2) = 0.04375 is lower.
TEST(RampStage, ToeRadiusIsBoundedByHalfTheSmallestOffset) {
  dng_host host;
  struct Case {
    double offsets[3];
    double scales[3];
  } cases[] = {{{0.02, 0.04, 0.03}, {1, 1, 1}},
               {{0.2, 0.3, 0.25}, {0.9, 1, 1.2}},
               {{0.001, 0.001, 0.001}, {1, 1, 1}}};
  for (const Case& c : cases) {
    fk_stage_ramp stage;
    stage.Initialize(host, c.offsets, c.scales);
    const double lowest = std::min({c.offsets[0], c.offsets[1], c.offsets[2]});
    // With a shared ramp only index 0 is examined; otherwise each channel is held to its own scale
    // and offset.
    const uint32_t n = stage.Shared() ? 1 : 3;
    for (uint32_t k = 0; k < n; ++k) {
      EXPECT_LE(stage.Ramp(k).radius, lowest / 2 + 1e-15);
      EXPECT_LE(stage.Ramp(k).radius,
                0.0625 * (c.scales[k] - c.offsets[k]) + 1e-15);
      EXPECT_NE(stage.Table(k), nullptr);
    }
  }
}

// Fills in plane, row, column order from one generator, so equal seeds and equal dimensions give
// identical buffers. The SSE2 comparison depends on this.
void FillRGB(fktest::Planes<int16_t>& p, uint32_t seed) {
  fktest::Noise noise(seed);
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t r = 0; r < p.Rows(); ++r)
      for (uint32_t c = 0; c < p.Cols(); ++c) p.At(k, r, c) = noise.Sample16();
}

// With equal channels the luminance must be exactly that value, extremes included, and both
// differences exactly 0. An error of one code here would tint neutral pixels.
TEST(YCCKernels, GrayHasNoColourDifferences) {
  fktest::Planes<int16_t> p(3, 1, 5);
  const int16_t values[5] = {-32768, -1000, 0, 12345, 32767};
  for (uint32_t c = 0; c < 5; ++c)
    for (uint32_t k = 0; k < 3; ++k) p.At(k, 0, c) = values[c];
  fk_color_kernels::RGBToYCC16(p.Plane(0), p.Plane(1), p.Plane(2), 1, 5,
                               p.RowStep(), 2877, 1024);
  for (uint32_t c = 0; c < 5; ++c) {
    EXPECT_EQ(p.At(0, 0, c), values[c]);
    EXPECT_EQ(p.At(1, 0, c), 0);
    EXPECT_EQ(p.At(2, 0, c), 0);
  }
}

TEST(YCCKernels, SaturationZeroRemovesAndLargeSaturates) {
  fktest::Planes<int16_t> p(3, 1, 1);
  p.At(0, 0, 0) = 30000;
  p.At(1, 0, 0) = -30000;
  p.At(2, 0, 0) = -32768;
  // Saturation 0 makes the coefficients vanish, so even this strongly coloured pixel must end with
  // both differences at 0.
  const fk_stage_RGBtoYCC none(0.0, false, false);
  EXPECT_EQ(none.KR(), 0);
  fk_color_kernels::RGBToYCC16(p.Plane(0), p.Plane(1), p.Plane(2), 1, 1,
                               p.RowStep(), none.KR(), none.KB());
  EXPECT_EQ(p.At(1, 0, 0), 0);
  EXPECT_EQ(p.At(2, 0, 0), 0);

  // Red and blue at the top with green at the bottom give large positive differences. Tripled by
  // the saturation below, they pass the 16-bit range and must stop at 32767 instead of wrapping to
  // negative values.
  p.At(0, 0, 0) = 32767;
  p.At(1, 0, 0) = -32768;
  p.At(2, 0, 0) = 32767;
  const fk_stage_RGBtoYCC strong(3.0, false, false);
  fk_color_kernels::RGBToYCC16(p.Plane(0), p.Plane(1), p.Plane(2), 1, 1,
                               p.RowStep(), strong.KR(), strong.KB());
  EXPECT_EQ(p.At(1, 0, 0), 32767);
  EXPECT_EQ(p.At(2, 0, 0), 32767);
}

TEST(YCCKernels, RoundTripAtSaturationOneIsWithinRounding) {
  // Moderate colours: no colour difference reaches its clamp.
  fktest::Planes<int16_t> p(3, 4, 33);
  FillRGB(p, 5);
  // Halving keeps samples within -16384..16383, so the difference of two samples still fits in 16
  // bits.
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t r = 0; r < 4; ++r)
      for (uint32_t c = 0; c < 33; ++c)
        p.At(k, r, c) = int16_t(p.At(k, r, c) / 2);
  // The forward kernel works in place, so the input has to be copied before it runs.
  fktest::Planes<int16_t> original(3, 4, 33);
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t r = 0; r < 4; ++r)
      for (uint32_t c = 0; c < 33; ++c) original.At(k, r, c) = p.At(k, r, c);
  // The inverse multiplies the red difference by 5832 / 4096, and 2877 / 4096 is almost exactly
  // its reciprocal. Likewise 1024 / 4096 undoes the blue factor of 4. Changing a coefficient on
  // one side alone breaks the round trip.
  const fk_stage_RGBtoYCC stage(1.0, false, false);
  EXPECT_EQ(stage.KR(), 2877);
  EXPECT_EQ(stage.KB(), 1024);
  fk_color_kernels::RGBToYCC16(p.Plane(0), p.Plane(1), p.Plane(2), 4, 33,
                               p.RowStep(), stage.KR(), stage.KB());
  fk_color_kernels::YCCToRGB16(p.Plane(0), p.Plane(1), p.Plane(2), 4, 33,
                               p.RowStep());
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t r = 0; r < 4; ++r)
      for (uint32_t c = 0; c < 33; ++c)
        // The colour differences are stored rounded (blue's in steps of
        // 4), so a channel comes back within a few codes.
        EXPECT_LE(std::abs(p.At(k, r, c) - original.At(k, r, c)), 3)
            << k << " " << r << " " << c;
}

// Traces one pixel with luminance 100 and differences 7 and -3. Red is 100 + (42872 >> 12) = 110
// and blue is 100 + 4 * -3 = 88. Green is 100 + (-14472 >> 12) = 96, because the shift rounds
// toward negative infinity; dividing would give 97. The blue difference has no part in green.
TEST(YCCKernels, GreenFromColourDifferenceRoundsAsSpecified) {
  fktest::Planes<int16_t> p(3, 1, 1);
  p.At(0, 0, 0) = 100;
  p.At(1, 0, 0) = 7;
  p.At(2, 0, 0) = -3;
  fk_color_kernels::YCCToRGB16(p.Plane(0), p.Plane(1), p.Plane(2), 1, 1,
                               p.RowStep());
  EXPECT_EQ(p.At(0, 0, 0), 100 + ((5832 * 7 + 2048) >> 12));
  EXPECT_EQ(p.At(1, 0, 0), 100 + ((2048 - 2360 * 7) >> 12));
  EXPECT_EQ(p.At(2, 0, 0), 100 - 12);
}

TEST(YCCKernels, SSE2MatchesPortable) {
  const fk_kernel_suite& sse2 = SSE2KernelSuite();
  // Equal function pointers mean that the SSE2 suite holds the portable kernel, so a comparison
  // would check it against itself.
  if (sse2.RGBToYCC16 == PortableKernelSuite().RGBToYCC16)
    GTEST_SKIP() << "no SSE2 forms in this build";
  for (double x : {0.0, 0.5, 1.0, 2.0}) {
    const fk_stage_RGBtoYCC stage(x, false, false);
    fktest::Planes<int16_t> a(3, 3, 41);
    fktest::Planes<int16_t> b(3, 3, 41);
    FillRGB(a, 9);
    FillRGB(b, 9);
    // Red and green at the bottom with blue at the top form the widest blue difference, which
    // random samples are unlikely to hit.
    a.At(0, 0, 0) = b.At(0, 0, 0) = -32768;
    a.At(1, 0, 0) = b.At(1, 0, 0) = -32768;
    a.At(2, 0, 0) = b.At(2, 0, 0) = 32767;
    fk_color_kernels::RGBToYCC16(a.Plane(0), a.Plane(1), a.Plane(2), 3, 41,
                                 a.RowStep(), stage.KR(), stage.KB());
    sse2.RGBToYCC16(b.Plane(0), b.Plane(1), b.Plane(2), 3, 41, b.RowStep(),
                    stage.KR(), stage.KB());
    for (uint32_t k = 0; k < 3; ++k)
      for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 41; ++c)
          ASSERT_EQ(a.At(k, r, c), b.At(k, r, c)) << x << " " << k << " " << c;
    // The inverse runs on each buffer's own forward result. Those were just asserted equal, so a
    // mismatch below belongs to the inverse kernel.
    fk_color_kernels::YCCToRGB16(a.Plane(0), a.Plane(1), a.Plane(2), 3, 41,
                                 a.RowStep());
    sse2.YCCToRGB16(b.Plane(0), b.Plane(1), b.Plane(2), 3, 41, b.RowStep());
    for (uint32_t k = 0; k < 3; ++k)
      for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 41; ++c)
          ASSERT_EQ(a.At(k, r, c), b.At(k, r, c)) << x << " " << k << " " << c;
  }
  // Arbitrary colour differences, extremes included.
  fktest::Planes<int16_t> a(3, 2, 19);
  fktest::Planes<int16_t> b(3, 2, 19);
  // Here noise stands directly for luminance and differences, including combinations that no
  // forward pass need produce. Width 19 is not a multiple of eight 16-bit samples, so some columns
  // are left over after full vectors.
  FillRGB(a, 13);
  FillRGB(b, 13);
  fk_color_kernels::YCCToRGB16(a.Plane(0), a.Plane(1), a.Plane(2), 2, 19,
                               a.RowStep());
  sse2.YCCToRGB16(b.Plane(0), b.Plane(1), b.Plane(2), 2, 19, b.RowStep());
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t c = 0; c < 19; ++c) ASSERT_EQ(a.At(k, 1, c), b.At(k, 1, c));
}

// Weights are fixed point with 16384 as one: 0.25 becomes 4096, 0.75 becomes 12288, and the
// negative weight is pinned to 0.
TEST(GrayStages, WeightsAndTheGrayKernel) {
  dng_matrix m(1, 3);
  m[0][0] = 0.25;
  m[0][1] = 0.75;
  m[0][2] = -0.1;
  const fk_stage_rgb_gray stage(m);
  EXPECT_EQ(stage.Weight(0), 4096u);
  EXPECT_EQ(stage.Weight(1), 12288u);
  EXPECT_EQ(stage.Weight(2), 0u);
  fktest::Planes<int16_t> p(4, 1, 3);
  const int16_t r[3] = {-32768, 0, 32767};
  const int16_t g[3] = {-32768, 100, 32767};
  for (uint32_t c = 0; c < 3; ++c) {
    p.At(0, 0, c) = r[c];
    p.At(1, 0, c) = g[c];
    p.At(2, 0, c) = 5000;
  }
  // The fourth plane receives the gray. The weights add up to 16384, so equal red and green at
  // either extreme come back unchanged. The middle pixel gives 12288 * 100 / 16384 = 75, and
  // blue's 5000 must not show because its weight is 0.
  fk_color_kernels::RGBToGray16(p.Plane(0), p.Plane(1), p.Plane(2), p.Plane(3),
                                1, 3, p.RowStep(), p.RowStep(), 4096, 12288, 0);
  EXPECT_EQ(p.At(3, 0, 0), -32768);
  EXPECT_EQ(p.At(3, 0, 1), 75);
  EXPECT_EQ(p.At(3, 0, 2), 32767);
}

// The two flags tell whether the source and the destination are encoded. Each block uses a fresh
// pipe, so its count covers only its own conversion.
TEST(ColorSpaceConversion, ChoosesTheStagesBetweenSpaces) {
  dng_host host;
  const dng_color_space& prophoto = *ColorSpaceByType(4);
  {
    fk_pipe pipe;
    AppendColorSpaceConversion(host, pipe, prophoto, prophoto, true, true);
    // Both calls share one pipe: equal spaces with equal flags need nothing, whether encoded or
    // linear.
    AppendColorSpaceConversion(host, pipe, prophoto, prophoto, false, false);
    EXPECT_EQ(pipe.StageCount(), 0u);
  }
  {
    fk_pipe pipe;
    AppendColorSpaceConversion(host, pipe, prophoto, prophoto, false, true);
    // A fatal check, since the lines after it index the stage list.
    ASSERT_EQ(pipe.StageCount(), 1u);
    EXPECT_NE(dynamic_cast<fk_stage_1d_table*>(pipe.Stage(0)), nullptr);
    EXPECT_EQ(pipe.Stage(0)->fDstPlanes, 3u);
  }
  {
    fk_pipe pipe;
    AppendColorSpaceConversion(host, pipe, *ColorSpaceByType(10),
                               *ColorSpaceByType(11), true, true);
    // Decoding and encoding fold into a single table here, on one plane, although the two
    // encodings differ.
    ASSERT_EQ(pipe.StageCount(), 1u);
    EXPECT_NE(dynamic_cast<fk_stage_1d_table*>(pipe.Stage(0)), nullptr);
    EXPECT_EQ(pipe.Stage(0)->fDstPlanes, 1u);
  }
  {
    // Linear ProPhoto to encoded sRGB: a matrix, then the encoding.
    fk_pipe pipe;
    AppendColorSpaceConversion(host, pipe, *ColorSpaceByType(8),
                               *ColorSpaceByType(5), false, true);
    EXPECT_EQ(pipe.StageCount(), 2u);
  }
  {
    // Encoded ProPhoto to linear gray: decode, then to gray.
    fk_pipe pipe;
    AppendColorSpaceConversion(host, pipe, prophoto, *ColorSpaceByType(12),
                               true, false);
    ASSERT_EQ(pipe.StageCount(), 2u);
    EXPECT_NE(dynamic_cast<fk_stage_rgb_gray*>(pipe.Stage(1)), nullptr);
  }
}

}  // namespace color_conversion_stages_test
