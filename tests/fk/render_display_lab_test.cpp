// Clipping displays, Lab stages and the local-adjustment kernels: the
// thresholds' edges, the order of the warnings, L, a and b at their ends,
// the fast power of two and the capped gain against their SSE2 forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "dng/base/dng_host.h"
#include "dng/color/dng_color_space.h"
#include "fk/color/fk_clip_display.h"
#include "fk/color/fk_lab_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_local_kernels.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_render_stage_kernels.h"
#include "fk/render/fk_kernel_assembly.h"
#include "tests/fk/color_test_support.h"

namespace render_display_lab_test {

using namespace fk_render_stage_kernels;

// Runs the pixel kernels on small hand-made rows, and the functions that append stages on empty
// pipes, then checks the results against numbers worked out by hand. 16-bit samples are signed and
// offset by 32768, so -32768 is black and 32767 is full scale. The kernels that change pixels do
// so in place, so a test that needs the input afterwards copies it first or keeps a second set of
// planes. The tests share no fixture and can run in any order.
TEST(ThresholdStage, SampleAtTheThresholdTurnsBlack) {
  fk_stage_threshold stage(0.5, 3);
  const int16_t t = stage.Threshold();
  // 0.5 * 65535 is 32767.5, truncated to 32767, so t is -1. Rounding instead would give 0 and move
  // the edge by one code.
  EXPECT_EQ(t, int16_t(std::trunc(0.5 * 65535.0) - 32768));
  int16_t row[8] = {t, int16_t(t + 1), int16_t(t - 1), -32768, 32767};
  // Only samples strictly above t become white: with t = -1, 0 goes to 32767 while -1 and -2 go to
  // -32768.
  Threshold16(row, 1, 5, 8, t);
  EXPECT_EQ(row[0], -32768);
  EXPECT_EQ(row[1], 32767);
  EXPECT_EQ(row[2], -32768);
  EXPECT_EQ(row[3], -32768);
  EXPECT_EQ(row[4], 32767);
}

// A shadow needs all three planes at or below low, so one plane at low + 1 leaves the pixel alone.
// A highlight needs just one plane above high, and a pixel exactly at high is unchanged.
TEST(ClipWarning, ShadowTestComesFirstAndEdgesAreExclusive) {
  const int16_t low = -30000, high = 30000;
  const int16_t blue[3] = {-32768, -32768, 32767};
  const int16_t red[3] = {32767, -32768, -32768};
  struct Case {
    bool shadows, highlights;
    int16_t in[3];
    const int16_t* expect;  // null: unchanged
  } cases[] = {
      {true, true, {low, low, low}, blue},
      {true, true, {low, low, int16_t(low + 1)}, nullptr},
      {true, true, {high, high, high}, nullptr},
      {true, true, {int16_t(high + 1), 0, 0}, red},
      // All at low yet one past high cannot happen; a shadow pixel is
      // never tested for highlights even with a highlight-coloured input.
      {true, false, {int16_t(high + 1), 0, 0}, nullptr},
      {false, true, {low, low, low}, nullptr},
      {false, true, {0, 0, int16_t(high + 1)}, red},
  };
  for (const Case& c : cases) {
    // Just the first sample of each plane is set and processed; the planes are separate arrays
    // because the kernel replaces all three components of a pixel together.
    int16_t p0[8] = {c.in[0]}, p1[8] = {c.in[1]}, p2[8] = {c.in[2]};
    ClipWarning16(p0, p1, p2, 1, 1, 8, c.shadows, c.highlights, low, high, blue,
                  red);
    const int16_t* e = c.expect ? c.expect : c.in;
    EXPECT_EQ(p0[0], e[0]);
    EXPECT_EQ(p1[0], e[1]);
    EXPECT_EQ(p2[0], e[2]);
  }
}

// The space is passed by reference and updated to the one the pipe ends in, so later stages must
// be built from the returned value. The first case goes from 6 to 5 with a single stage, and the
// last option on its own appends nothing.
TEST(ClippingDisplay, InstallerChoosesStageAndSpace) {
  dng_host host;
  struct Case {
    fk_clipping_display options;
    uint32_t space;
    uint32_t stages;
    uint32_t spaceAfter;
  } cases[] = {
      {{true, false, false, false, false}, 6, 1, 5},
      {{false, true, false, false, false}, 12, 1, 12},
      {{false, false, true, false, false}, 12, 2, 5},  // gray: to RGB first
      {{false, false, false, true, false}, 7, 1, 7},
      {{false, false, false, false, true}, 7, 0, 7},
  };
  for (const Case& c : cases) {
    // A new pipe for each case keeps StageCount from including the stages of earlier cases.
    fk_pipe pipe;
    uint32_t space = c.space;
    AppendClippingDisplayStages(host, pipe, c.options, space);
    EXPECT_EQ(pipe.StageCount(), c.stages);
    EXPECT_EQ(space, c.spaceAfter);
  }
}

TEST(ClippingDisplay, WideSpaceColoursClampToTheSampleRange) {
  dng_host host;
  fk_pipe pipe;
  uint32_t space = dng_color_space_type_ProPhoto_Linear;
  fk_clipping_display options;
  options.shadowWarning = options.highlightWarning = true;
  AppendClippingDisplayStages(host, pipe, options, space);
  ASSERT_EQ(pipe.StageCount(), 1u);
  // The cast proves which stage was appended and gives access to its thresholds; the assertion
  // after it stops the test before a null pointer is used.
  auto* stage = dynamic_cast<fk_stage_clip_warning*>(pipe.Stage(0));
  ASSERT_NE(stage, nullptr);
  // sRGB blue and red sit inside ProPhoto, so their components stay in
  // range; the linear thresholds are the identity's 1/510 and 509/510.
  EXPECT_EQ(stage->Low(), int16_t(std::trunc(65535.0 / 510.0) - 32768));
  // 65535 * 509 / 510 is 65406.5, truncated to 65406 and stored as 32638. The low threshold is
  // 128.5, truncated to 128 and stored as -32640.
  EXPECT_EQ(stage->High(),
            int16_t(std::trunc(65535.0 * 509.0 / 510.0) - 32768));
  const double big[3] = {1.7, -0.4, 0.5};
  const double none[3] = {0, 0, 0};
  // Components outside 0..1 must be clamped before they are narrowed to int16_t, or 1.7 would wrap
  // to an unrelated value. Here 1.7 becomes 32767 and -0.4 becomes -32768.
  fk_stage_clip_warning wide(true, true, 0.0, 1.0, big, none);
  EXPECT_EQ(wide.ShadowColor()[0], 32767);
  EXPECT_EQ(wide.ShadowColor()[1], -32768);
  // Colours are rounded where thresholds are truncated: 32767.5 becomes 32768, which is stored as
  // 0.
  EXPECT_EQ(wide.ShadowColor()[2], int16_t(std::round(0.5 * 65535) - 32768));
}

// L is twice the unsigned Y': -1000 is 31768 unsigned, doubled to 63536 and stored as 30768. Equal
// X, Y and Z give a = b = 0, and the last two cases push a and b past both ends, where they must
// saturate and not wrap.
TEST(LabStages, NeutralWhiteAndSaturation) {
  struct Case {
    int16_t x, y, z;
    int16_t L, a, b;
  } cases[] = {
      {0, 0, 0, 32767, 0, 0},  // Y' 0 (unsigned 32768): L* = 100
      {-1000, -1000, -1000, 30768, 0, 0},
      {-32768, -32768, -32768, -32768, 0, 0},
      {32767, -32768, 32767, -32768, 32767, -32768},
      {-32768, 32767, -32768, 32767, -32768, 32767},
  };
  for (const Case& c : cases) {
    int16_t p0[8] = {c.x}, p1[8] = {c.y}, p2[8] = {c.z};
    // The planes are reused for the result: X is replaced by L, Y by a and Z by b.
    XYZToLab16(p0, p1, p2, 1, 1, 8);
    EXPECT_EQ(p0[0], c.L);
    EXPECT_EQ(p1[0], c.a);
    EXPECT_EQ(p2[0], c.b);
  }
}

TEST(LabStages, EncodingCurveAndChain) {
  fk_encode_lab_gamma g;
  // Code 32768 is a fixed point of the curve, which agrees with the kernel reading that code as L*
  // = 100.
  EXPECT_NEAR(g.Evaluate(32768.0 / 65535.0), 32768.0 / 65535.0, 1e-9);
  EXPECT_EQ(g.Evaluate(0.0), 0.0);
  dng_host host;
  fk_pipe pipe;
  AppendLabStages(host, pipe);
  EXPECT_EQ(pipe.StageCount(), 3u);
}

TEST(FastPow2, ExactAtWholeNumbersAndFiniteWhenStacked) {
  // Whole stops are compared without tolerance, so a gain of one stop is exactly 2; between whole
  // numbers the function only approximates, as the 0.01 tolerance below shows.
  for (int i = -20; i <= 20; ++i)
    EXPECT_EQ(FastPow2(float(i)), std::ldexp(1.0f, i)) << i;
  EXPECT_NEAR(FastPow2(0.5f), std::sqrt(2.0f), 0.01f);
  // Twenty +1 corrections at amount 2: 4 x 40 stops.
  const float g = FastPow2(160.0f);
  // 2^160 is beyond the float range, which ends just under 2^128, so the exponent has to be
  // limited to avoid infinity.
  EXPECT_TRUE(std::isfinite(g));
  EXPECT_GT(g, 1e38f);
  // Very negative exponents stop at 2^-126, the smallest normal float, and do not reach zero.
  EXPECT_EQ(FastPow2(-500.0f), std::ldexp(1.0f, -126));
}

TEST(LocalKernels, ExposureGainWithoutPlanesIsOne) {
  float gain[8];
  // With no correction planes and no exposure plane, the gain must still be written for each
  // requested sample, since the buffer starts uninitialized.
  fk_local_kernels::LocalExposureGain32(nullptr, 0, nullptr, 0, gain, 8, 1, 5,
                                        nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(gain[i], 1.0f);
  // One unit is four stops, gain = 2^(4e): 0.25 gives 2, -0.25 gives 0.5, and 40 asks for 160
  // stops, which must stay finite.
  const float e[8] = {0.25f, 0.0f, -0.25f, 40.0f};
  fk_local_kernels::LocalExposureGain32(nullptr, 0, e, 8, gain, 8, 1, 4,
                                        nullptr);
  EXPECT_EQ(gain[0], 2.0f);
  EXPECT_EQ(gain[1], 1.0f);
  EXPECT_EQ(gain[2], 0.5f);
  EXPECT_TRUE(std::isfinite(gain[3]));
}

TEST(LocalKernels, CappedGainPortableAndSSE2) {
  const uint32_t rows = 5, cols = 13;
  fktest::Planes<float> a(3, rows, cols), b(3, rows, cols), g(1, rows, cols);
  fktest::Noise noise(7);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      g.At(0, r, c) = noise.Unit() * 3.0f;
      // One draw fills both copies, so the two kernels start from identical pixels.
      for (uint32_t k = 0; k < 3; ++k)
        a.At(k, r, c) = b.At(k, r, c) = noise.Unit() * 1.2f - 0.2f;
    }
  // A marker in the sample before the span: with a gain of 2, touching it would turn -0.5 into -1,
  // which the check after the loops would catch for the portable form.
  a.At(0, 0, 0) = b.At(0, 0, 0) = -0.5f;
  g.At(0, 0, 0) = 2.0f;
  // Start one sample into the row so the SSE2 form aligns down.
  PortableKernelSuite().ApplyGainCapped32(
      a.Plane(0) + 1, a.Plane(1) + 1, a.Plane(2) + 1, a.RowStep(),
      g.Plane(0) + 1, g.RowStep(), rows, cols - 1);
  SSE2KernelSuite().ApplyGainCapped32(
      b.Plane(0) + 1, b.Plane(1) + 1, b.Plane(2) + 1, b.RowStep(),
      g.Plane(0) + 1, g.RowStep(), rows, cols - 1);
  // Within the span the forms agree (the SSE2 one also rewrites the
  // aligned-down lead sample, which lies outside it).
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 1; c < cols; ++c) {
        // The comparison is exact, so both forms must do the same single-precision arithmetic,
        // including in the columns left over after whole vectors.
        EXPECT_EQ(a.At(k, r, c), b.At(k, r, c)) << k << " " << r << " " << c;
        EXPECT_LE(a.At(k, r, c), 1.0f);
      }
  EXPECT_EQ(a.At(0, 0, 0), -0.5f);
  float p0[8] = {-0.5f, 0.75f}, p1[8] = {0.1f, 0.2f}, p2[8] = {0.3f, 0.0f};
  const float gain[8] = {2.0f, 2.0f};
  fk_local_kernels::ApplyGainCapped32(p0, p1, p2, 8, gain, 8, 1, 2);
  // The cap is on the upper side only: -0.5 * 2 stays -1, while 0.75 * 2 = 1.5 is cut to 1. Each
  // plane is capped by itself, so 0.2 beside it still doubles to 0.4.
  EXPECT_EQ(p0[0], -1.0f);
  EXPECT_EQ(p0[1], 1.0f);
  EXPECT_EQ(p1[1], 0.4f);
}

TEST(LocalKernels, ToningPlanesAtZeroLeaveTheImage) {
  float p0[8] = {0.1f, 0.5f, 0.9f}, p1[8] = {0.2f, 0.4f, 1.0f},
        p2[8] = {0.0f, 0.3f, 0.7f};
  const float zero[8] = {};
  float q0[8], q1[8], q2[8];
  std::copy(p0, p0 + 8, q0);
  std::copy(p1, p1 + 8, q1);
  std::copy(p2, p2 + 8, q2);
  fk_local_kernels::LocalColorToning32(p0, p1, p2, 8, zero, 8, zero, 8, 1, 3);
  // The tolerance of a few float steps allows for rounding in the kernel even when both toning
  // amounts are zero.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(p0[i], q0[i]);
    EXPECT_FLOAT_EQ(p1[i], q1[i]);
    EXPECT_FLOAT_EQ(p2[i], q2[i]);
  }
  // Positive blue-yellow warms the midtones.
  const float by[8] = {1.0f};
  float r[8] = {0.5f}, g[8] = {0.5f}, b[8] = {0.5f};
  fk_local_kernels::LocalColorToning32(r, g, b, 8, by, 8, zero, 8, 1, 1);
  EXPECT_GT(r[0], 0.5f);
  EXPECT_GT(g[0], 0.5f);
  EXPECT_LT(b[0], 0.5f);
}

TEST(LocalKernels, LocalizedDetailKeepsNeutralAndBlack) {
  const float* E = SharedEncodingTable();
  EXPECT_EQ(E[0], 0.0f);
  EXPECT_NEAR(E[65535], 1.0f, 1e-6f);
  const int16_t y[8] = {-32768, 0, 1000, -20000};
  int16_t p0[8] = {-32768, 0, 1000, -20000}, p1[8] = {-32768, 100, 900, -21000},
          p2[8] = {-32768, -100, 1100, -19000};
  int16_t k0[8], k1[8], k2[8];
  std::copy(p0, p0 + 8, k0);
  std::copy(p1, p1 + 8, k1);
  std::copy(p2, p2 + 8, k2);
  // The blurred values differ from y in three of the four pixels, so an unchanged result shows
  // that the zero amounts switch the detail off, not that there was no detail to change.
  const int16_t blur[8] = {-32768, 500, 500, -10000};
  const float zero[8] = {};
  fk_local_kernels::LocalizedDetail16(p0, p1, p2, 8, y, 8, blur, 8, zero, 8,
                                      blur, 8, blur, 8, zero, 8, 1, 4, 0.0f,
                                      0.5f, 1.0f, E);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p0[i], k0[i]);
    EXPECT_EQ(p1[i], k1[i]);
    EXPECT_EQ(p2[i], k2[i]);
  }
  // With clarity on, black stays black (the divisor is 1 there).
  const float q[8] = {1.0f, 1.0f, 1.0f, 1.0f};
  // This call works on the first call's output, which the loop has just shown to equal the input.
  // Only pixel 0, black in the image, y and blur alike, is checked afterwards.
  fk_local_kernels::LocalizedDetail16(p0, p1, p2, 8, y, 8, blur, 8, q, 8, blur,
                                      8, blur, 8, q, 8, 1, 4, 0.5f, 0.5f, 1.0f,
                                      E);
  EXPECT_EQ(p0[0], -32768);
  EXPECT_EQ(p1[0], -32768);
  EXPECT_EQ(p2[0], -32768);
}

}  // namespace render_display_lab_test
