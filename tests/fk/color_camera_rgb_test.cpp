// The camera-to-RGB stages: multipliers, matrix shift, order and clip as
// the stage derives them, the tone set-up's headroom arithmetic, the
// direct and reconstructing kernel paths, and the SSE2 forms against the
// portable ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "fk/color/fk_camera_to_rgb.h"
#include "fk/color/fk_color_kernels.h"
#include "fk/color/fk_tone_setup.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"
#include "tests/fk/color_test_support.h"
#include "tests/fk/pipe_test_stages.h"

namespace color_camera_rgb_test {

// Sets only the matrix, the white and a neutral analog balance. The other inputs keep their
// defaults, so a test that changes one of them sees the effect of that one alone.
fk_camera_rgb_inputs Inputs3(double w0, double w1, double w2,
                             const dng_matrix& m) {
  fk_camera_rgb_inputs in;
  in.fMatrix = m;
  in.fCameraWhite = dng_vector_3(w0, w1, w2);
  in.fAnalogBalance = dng_vector_3(1.0, 1.0, 1.0);
  return in;
}

dng_matrix Identity3() {
  dng_matrix m;
  m.SetIdentity(3);
  return m;
}

// Starts from zero exposure. Initialize writes channel offsets into the set-up it is given, so a
// test takes a set-up of its own instead of sharing a constant.
fk_tone_setup NeutralSetup() {
  fk_tone_setup setup;
  setup.Init(0.0, 1.0);
  return setup;
}

// A multiplier is 1 / white with 12 fraction bits, so white 1.0 gives 4096. White 0.0625 gives 16
// * 4096 = 65536, one more than 16 bits hold, and is clamped to 65535. White 0.01 would give
// 409600 and meets the same clamp.
TEST(CameraToRGBStage, WhitesAtOrBelowOneSixteenthClampTheMultiplier) {
  fk_stage_ABCtoRGB stage;
  fk_tone_setup setup = NeutralSetup();
  stage.Initialize(Inputs3(1.0, 0.0625, 0.01, Identity3()), setup, false,
                   false);
  EXPECT_EQ(stage.Mult16(0), 4096u);
  EXPECT_EQ(stage.Mult16(1), 65535u);
  EXPECT_EQ(stage.Mult16(2), 65535u);
  // The float multiplier comes from the clamped integer, not from 1 / white, so it is just under
  // 16. Otherwise the integer and float kernels would scale such a channel differently.
  EXPECT_FLOAT_EQ(stage.MultF(1), 65535.0f / 4096.0f);
}

// The shift is the number of fraction bits in the integer matrix. An entry of 2.0 gives up one bit
// against 1.0, and both then encode as 8192. Small entries gain nothing beyond 13 bits. The lower
// end of 1 matters because the rounding term is 1 << (shift - 1), which has no meaning for a shift
// of 0.
TEST(CameraToRGBStage, ShiftStaysBetweenOneAndThirteen) {
  struct Case {
    double entry;
    uint32_t shift;
  } cases[] = {{1e-4, 13}, {1.0, 13}, {2.0, 12}, {5000.0, 1}, {1e6, 1}};
  for (const Case& c : cases) {
    dng_matrix m = Identity3();
    for (uint32_t k = 0; k < 3; ++k) m[k][k] = c.entry;
    fk_stage_ABCtoRGB stage;
    fk_tone_setup setup = NeutralSetup();
    stage.Initialize(Inputs3(1.0, 1.0, 1.0, m), setup, false, false);
    EXPECT_EQ(stage.Shift(), c.shift) << c.entry;
  }
}

// The limit is held between 0.5 and 1.0 and then scaled to 16 bits with rounding. So 0.3 is
// treated as 0.5, which gives 32767.5 and rounds to 32768, while 0.75 gives 49151.25 and becomes
// 49151.
TEST(CameraToRGBStage, ResponseLimitSetsTheClip) {
  struct Case {
    double limit;
    uint32_t clip;
  } cases[] = {
      {0.5, 32768}, {0.3, 32768}, {0.75, 49151}, {1.0, 65535}, {1.5, 65535}};
  for (const Case& c : cases) {
    fk_camera_rgb_inputs in = Inputs3(1.0, 1.0, 1.0, Identity3());
    in.fResponseLimit = c.limit;
    fk_stage_ABCtoRGB stage;
    fk_tone_setup setup = NeutralSetup();
    stage.Initialize(in, setup, false, false);
    EXPECT_EQ(stage.Clip16(), c.clip) << c.limit;
    // The float clip is the rounded integer clip divided by 65535, so both kernel forms clip at
    // the same level.
    EXPECT_FLOAT_EQ(stage.ClipF(), float(c.clip) / 65535.0f);
  }
}

// The multipliers are the reciprocals of the whites: {0.5, 1.0, 0.25} gives 2, 1 and 4, hence the
// order 2, 0, 1. Equal multipliers keep their channel order, as the first and last rows show. The
// channel with the smallest multiplier comes last, where the kernels take no multiplier for it.
TEST(CameraToRGBStage, ChannelOrderFollowsDescendingMultipliers) {
  struct Case {
    double w[3];
    uint32_t order[3];
  } cases[] = {{{1.0, 1.0, 1.0}, {0, 1, 2}},
               {{0.5, 1.0, 0.25}, {2, 0, 1}},
               {{1.0, 0.5, 0.5}, {1, 2, 0}}};
  for (const Case& c : cases) {
    fk_stage_ABCtoRGB stage;
    fk_tone_setup setup = NeutralSetup();
    stage.Initialize(Inputs3(c.w[0], c.w[1], c.w[2], Identity3()), setup, false,
                     false);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(stage.Order(i), c.order[i]);
  }
}

TEST(CameraToRGBStage, WhiteScalesTheMatrixColumnsAndMergesMoveThem) {
  dng_matrix m(3, 3);
  // Each entry is different, so a column that lands in the wrong place cannot go unnoticed.
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t i = 0; i < 3; ++i) m[k][i] = 0.1 * (k + 1) + 0.01 * i;
  fk_stage_ABCtoRGB plain;
  fk_tone_setup setup = NeutralSetup();
  plain.Initialize(Inputs3(1.0, 0.5, 1.0, m), setup, false, false);
  // Channel 1 is multiplied by 1 / 0.5 = 2 before the matrix, so its column is halved to balance
  // that: 0.11 becomes 0.055. The tolerance covers the rounding to fixed point.
  EXPECT_NEAR(plain.CoefF(0, 1), 0.11 * 0.5, 1e-4);
  fk_stage_ABCtoRGB merged;
  // With both flags set, the columns of channels 0 and 2 are added to that of channel 1 and then
  // cleared.
  merged.Initialize(Inputs3(1.0, 0.5, 1.0, m), setup, true, true);
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(merged.Coef16(k, 0), 0);
    EXPECT_EQ(merged.Coef16(k, 2), 0);
    // Sums of rounded integers are compared exactly, which works only while the merged stage keeps
    // the same shift as the plain one.
    EXPECT_EQ(merged.Coef16(k, 1),
              plain.Coef16(k, 0) + plain.Coef16(k, 1) + plain.Coef16(k, 2));
  }
}

TEST(CameraToRGBStage, FourChannelMergesGoToTheStrongerGreen) {
  dng_matrix m(3, 4);
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t i = 0; i < 4; ++i) m[k][i] = 0.05 * (k + 1) + 0.01 * i;
  fk_camera_rgb_inputs in;
  in.fMatrix = m;
  in.fCameraWhite = dng_vector(4);
  const double white[4] = {0.5, 1.0, 0.9, 0.6};  // red, green, green, blue
  for (uint32_t i = 0; i < 4; ++i) in.fCameraWhite[i] = white[i];
  // Naming the red and blue channels leaves 1 and 2 as the two greens, and the merge needs to know
  // which these are.
  in.fRedChannel = 0;
  in.fBlueChannel = 3;
  fk_tone_setup setup = NeutralSetup();
  fk_stage_ABCDtoRGB plain;
  plain.Initialize(in, setup, false, false);
  // Green 2's multiplier (1 / 0.9) beats green 1's (1 / 1.0).
  fk_stage_ABCDtoRGB merged;
  // Only the first flag is set, so red moves and blue keeps its column. The weaker green is folded
  // into the stronger one as well, which is why column 1 is also empty.
  merged.Initialize(in, setup, true, false);
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(merged.Coef16(k, 0), 0);
    EXPECT_EQ(merged.Coef16(k, 1), 0);
    EXPECT_EQ(merged.Coef16(k, 3), plain.Coef16(k, 3));
    EXPECT_EQ(merged.Coef16(k, 2),
              plain.Coef16(k, 0) + plain.Coef16(k, 1) + plain.Coef16(k, 2));
  }
  // Without a red and a blue channel nothing merges.
  in.fBlueChannel = -1;
  // Both flags are set here, so the unchanged columns come from the absent blue channel and not
  // from the flags.
  fk_stage_ABCDtoRGB unmerged;
  unmerged.Initialize(in, setup, true, true);
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t i = 0; i < 4; ++i)
      EXPECT_EQ(unmerged.Coef16(k, i), plain.Coef16(k, i));
  // The multipliers are 2, 1, 1.11 and 1.67, so red leads the order and green 1 comes last.
  EXPECT_EQ(plain.Order(0), 0u);
  EXPECT_EQ(plain.Order(3), 1u);
}

TEST(CameraToRGBStage, ShadowTintZeroGivesNoOffsets) {
  fk_camera_rgb_inputs in = Inputs3(1.0, 0.6, 0.8, Identity3());
  in.fShadowTint = 0.0;
  fk_stage_ABCtoRGB stage;
  fk_tone_setup setup = NeutralSetup();
  stage.Initialize(in, setup, false, false);
  // Initialize returns the offsets through the set-up. The comparison is exact: a zero tint must
  // leave no rounding residue behind.
  for (double offset : setup.fChannelOffset) EXPECT_EQ(offset, 0.0);

  // With a tint of -0.01 the offsets are placed so that the smallest is exactly 0. Offsets
  // therefore only ever raise a channel here, and none goes below zero.
  in.fShadowTint = 50 * -0.0002;
  stage.Initialize(in, setup, false, false);
  EXPECT_EQ(
      std::fmin(setup.fChannelOffset[0],
                std::fmin(setup.fChannelOffset[1], setup.fChannelOffset[2])),
      0.0);
}

TEST(CameraToRGBStage, ZeroAnalogBalanceTintsNothingInsteadOfNaN) {
  fk_camera_rgb_inputs in = Inputs3(1.0, 0.6, 0.8, Identity3());
  // An all-zero balance leaves nothing to normalise by, and a plain division would give 0 / 0. The
  // tint is nonzero so that the offsets are really computed.
  in.fAnalogBalance = dng_vector_3(0.0, 0.0, 0.0);
  in.fShadowTint = 80 * -0.0002;
  fk_stage_ABCtoRGB stage;
  fk_tone_setup setup = NeutralSetup();
  stage.Initialize(in, setup, false, false);
  for (double offset : setup.fChannelOffset) {
    EXPECT_FALSE(std::isnan(offset));
    EXPECT_GE(offset, 0.0);
  }
}

// In each row exposure plus baseline is zero or more, for example -0.2 + 0.4 = 0.2. There is then
// no darkening to move into the scale, whatever the headroom h, and the whole sum stays in
// fExposure.
TEST(ToneSetup, NoRecoveryAndNonNegativeExposureKeepScaleOne) {
  struct Case {
    double exposure, baseline, h;
  } cases[] = {
      {0.0, 0.0, 1.0}, {0.5, -0.3, 1.0}, {-0.2, 0.4, 0.7}, {1.0, 0.0, 0.0}};
  for (const Case& c : cases) {
    fk_tone_setup setup;
    setup.Init(c.exposure, 1.0);
    setup.fBaselineStops = c.baseline;
    // ApplyHeadroom comes last because it works from the exposure, baseline, recovery and offsets
    // set before it.
    setup.ApplyHeadroom(c.h);
    EXPECT_EQ(setup.fScale, 1.0) << c.exposure << " " << c.baseline;
    EXPECT_DOUBLE_EQ(setup.fExposure, c.exposure + c.baseline);
  }
}

TEST(ToneSetup, NegativeExposureMovesIntoTheScale) {
  fk_tone_setup setup;
  setup.Init(-1.0, 1.0);
  setup.fChannelOffset[0] = 0.1;
  // Of the one stop of darkening, only the 0.5 that the headroom allows moves into the scale,
  // 2^-0.5 or about 0.707. The other half stop stays in fExposure. The channel offsets shrink by
  // the same factor, so they keep their size relative to the scaled samples.
  setup.ApplyHeadroom(0.5);
  EXPECT_DOUBLE_EQ(setup.fExposure, -0.5);
  EXPECT_DOUBLE_EQ(setup.fScale, std::pow(2.0, -0.5));
  EXPECT_DOUBLE_EQ(setup.fChannelOffset[0], 0.1 * std::pow(2.0, -0.5));

  // A negative baseline lowers the shadows first.
  setup.Init(0.0, 1.0);
  // The whole half stop goes to fShadowStops. Nothing is left for the scale, which stays at 1
  // although a full stop of headroom is on offer.
  setup.fBaselineStops = -0.5;
  setup.ApplyHeadroom(1.0);
  EXPECT_DOUBLE_EQ(setup.fExposure, 0.0);
  EXPECT_DOUBLE_EQ(setup.fShadowStops, -0.5);
  EXPECT_EQ(setup.fScale, 1.0);

  // Local exposure always takes the whole headroom.
  setup.Init(0.3, 1.0);
  // An exposure of +0.3 would otherwise leave the scale at 1. With the flag set, all 0.25 stops
  // are taken, giving about 0.841.
  setup.fLocalExposure = true;
  setup.ApplyHeadroom(0.25);
  EXPECT_DOUBLE_EQ(setup.fScale, std::pow(2.0, -0.25));
}

TEST(ToneSetup, RecoverySpendsExposureThenCurve) {
  fk_tone_setup setup;
  setup.Init(0.0, 1.0);
  setup.fRecovery = 0.5;                                 // r = 2
  fk_tone_setup::ApplyWhiteBalanceHeadroom(2.0, setup);  // h = 1
  EXPECT_DOUBLE_EQ(setup.fHeadroom, 1.0);
  // The two stops of recovery are split: one goes to exposure, as much as the headroom h holds,
  // and the remaining one goes to the curve.
  EXPECT_DOUBLE_EQ(setup.fRecoveryExposure, 1.0);
  EXPECT_DOUBLE_EQ(setup.fRecoveryCurve, 1.0);
  // Exposure -1 then the headroom stop moves into the scale.
  EXPECT_DOUBLE_EQ(setup.fExposure, 0.0);
  EXPECT_DOUBLE_EQ(setup.fScale, 0.5);
}

TEST(ToneSetup, WhiteBalanceHeadroomIsAtMostOneStop) {
  fk_tone_setup setup;
  setup.Init(-3.0, 1.0);
  // A ratio of 8 is three stops, and an exposure of -3 could use them all. The cap still holds the
  // headroom at one stop, so the scale is 0.5 and not 0.125.
  fk_tone_setup::ApplyWhiteBalanceHeadroom(8.0, setup);
  EXPECT_DOUBLE_EQ(setup.fHeadroom, 1.0);
  EXPECT_DOUBLE_EQ(setup.fScale, 0.5);
}

// Independent direct-path arithmetic for one pixel in channel order.
void DirectPixel16(const int32_t* in, const uint32_t* mult, const int32_t* m,
                   uint32_t shift, int32_t* out) {
  // The sums need 64 bits: a single product of a 16-bit coefficient and 65535 can come close to
  // 2^31, and three of them are added.
  int64_t v[3];
  for (int j = 0; j < 3; ++j) {
    // Samples are stored as signed values with 32768 taken off, while the arithmetic runs on 0 to
    // 65535.
    const int64_t u = in[j] + 32768;
    // The first two channels are scaled with 12 fraction bits, rounded and capped. With a
    // multiplier of 9000, 1000 becomes 2197 and 65535 is held at 65535. The third channel passes
    // through unscaled.
    v[j] = j < 2 ? std::min<int64_t>(65535, (mult[j] * u + 2048) >> 12) : u;
  }
  for (int i = 0; i < 3; ++i) {
    // Starting from half a unit, 2048 for a shift of 12, makes the shift below round to nearest
    // instead of down.
    int64_t s = int64_t(1) << (shift - 1);
    for (int j = 0; j < 3; ++j) s += int64_t(m[i * 3 + j]) * v[j];
    s >>= shift;
    // The clamp has to come before the 32768 is taken off again, since the matrix can give results
    // below 0 or above 65535.
    out[i] = int32_t(std::min<int64_t>(65535, std::max<int64_t>(0, s))) - 32768;
  }
}

TEST(CameraToRGBKernels, ScaleOneAndFullClipTakeTheDirectPath) {
  const uint32_t mult[2] = {9000, 6000};
  const uint32_t shift = 12;
  // A matrix that sends some values below 0 and above full scale.
  const int32_t m[9] = {6000, -1500, -400, -900, 5500, -500, 300, -2500, 6500};
  fktest::Planes<int16_t> p(3, 3, 29);
  fktest::Noise noise(7);
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t r = 0; r < 3; ++r)
      for (uint32_t c = 0; c < 29; ++c) p.At(k, r, c) = noise.Sample16();
  // This pixel reaches both limits whatever the noise holds. Its first channel is full and the
  // others are 0, so row 0 gives 6000 * 65535 / 4096, far above full scale, and the -900 in row 1
  // gives a negative value.
  p.At(0, 0, 0) = 32767;
  p.At(1, 0, 0) = -32768;
  p.At(2, 0, 0) = -32768;
  // The expected values are worked out before the kernel runs, because it writes its output over
  // the same planes it reads.
  int32_t expect[3][3][29];
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 29; ++c) {
      const int32_t in[3] = {p.At(0, r, c), p.At(1, r, c), p.At(2, r, c)};
      int32_t out[3];
      DirectPixel16(in, mult, m, shift, out);
      for (int k = 0; k < 3; ++k) expect[k][r][c] = out[k];
    }
  const int16_t* src[3] = {p.Plane(0), p.Plane(1), p.Plane(2)};
  int16_t* dst[3] = {p.Plane(0), p.Plane(1), p.Plane(2)};
  // A clip of 65535 and a scale of 32768, which stands for 1.0, are the pair that selects the
  // direct path.
  fk_color_kernels::ABCToRGB16(src, dst, 3, 29, p.RowStep(), p.RowStep(), mult,
                               65535, 32768, m, shift);
  bool sawLow = false;
  bool sawHigh = false;
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t r = 0; r < 3; ++r)
      for (uint32_t c = 0; c < 29; ++c) {
        ASSERT_EQ(p.At(k, r, c), expect[k][r][c]) << k << " " << r << " " << c;
        sawLow |= p.At(k, r, c) == -32768;
        sawHigh |= p.At(k, r, c) == 32767;
      }
  // Without these two checks the test could pass on data that never touches either clamp.
  EXPECT_TRUE(sawLow);
  EXPECT_TRUE(sawHigh);
}

TEST(CameraToRGBKernels, OnlyTheLastChannelAboveClipStillReconstructs) {
  // Identity in channel order, scale 1, clip 40000: the last channel at
  // 50000 is clipped to 40000, boosted to 43333 and then raised to its
  // target 50000 by the spread step.
  const uint32_t mult[2] = {4096, 4096};
  // At a shift of 13 the entry 8192 is exactly 1.0, so the results below show the reconstruction
  // alone.
  const int32_t m[9] = {8192, 0, 0, 0, 8192, 0, 0, 0, 8192};
  fktest::Planes<int16_t> p(3, 1, 1);
  p.At(0, 0, 0) = 10000 - 32768;
  p.At(1, 0, 0) = 10000 - 32768;
  p.At(2, 0, 0) = 50000 - 32768;
  const int16_t* src[3] = {p.Plane(0), p.Plane(1), p.Plane(2)};
  int16_t* dst[3] = {p.Plane(0), p.Plane(1), p.Plane(2)};
  fk_color_kernels::ABCToRGB16(src, dst, 1, 1, p.RowStep(), p.RowStep(), mult,
                               40000, 32768, m, 13);
  // The other two channels grow by the same factor as the clipped one: 43333 / 40000 is about
  // 1.0833, which takes 10000 to 10833. The 43333 itself is the clip plus a third of the 10000 by
  // which the last channel exceeds it.
  EXPECT_EQ(p.At(0, 0, 0) + 32768, 10833);
  EXPECT_EQ(p.At(1, 0, 0) + 32768, 10833);
  EXPECT_EQ(p.At(2, 0, 0) + 32768, 50000);

  fktest::Planes<float> f(3, 1, 1);
  f.At(0, 0, 0) = 10000.0f / 65535.0f;
  f.At(1, 0, 0) = 10000.0f / 65535.0f;
  f.At(2, 0, 0) = 50000.0f / 65535.0f;
  // The float form takes plain coefficients and samples from 0 to 1, so it needs no shift and no
  // offset of 32768.
  const float fm[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float fmult[2] = {1.0f, 1.0f};
  const float* fsrc[3] = {f.Plane(0), f.Plane(1), f.Plane(2)};
  float* fdst[3] = {f.Plane(0), f.Plane(1), f.Plane(2)};
  fk_color_kernels::ABCToRGB32(fsrc, fdst, 1, 1, f.RowStep(), f.RowStep(),
                               fmult, 40000.0f / 65535.0f, 1.0f, fm);
  EXPECT_NEAR(f.At(0, 0, 0) * 65535.0f, 10833.3f, 0.5f);
  EXPECT_NEAR(f.At(2, 0, 0) * 65535.0f, 50000.0f, 0.5f);
}

TEST(CameraToRGBKernels, SixteenBitFollowsTheFloatFormWithHeadroom) {
  const uint32_t mult16[3] = {9500, 7000, 5000};
  // The float multipliers are the integer ones divided by 4096, so no difference between the two
  // forms can come from the inputs.
  const float multf[3] = {9500 / 4096.0f, 7000 / 4096.0f, 5000 / 4096.0f};
  const double md[12] = {0.9, 0.2,  -0.1, 0.05, -0.2, 1.1,
                         0.1, 0.02, 0.05, -0.3, 1.2,  0.1};
  const uint32_t shift = 12;
  for (uint32_t n : {3u, 4u}) {
    int32_t m16[12];
    float mf[12];
    for (uint32_t k = 0; k < 3; ++k)
      for (uint32_t j = 0; j < n; ++j) {
        // The table has four columns a row, while the kernel matrix is packed with n. The float
        // entry is made from the rounded integer: 0.9 * 4096 = 3686.4 becomes 3686, and the float
        // kernel gets 3686 / 4096 rather than 0.9.
        m16[k * n + j] = int32_t(std::lround(md[k * 4 + j] * 4096.0));
        mf[k * n + j] = float(m16[k * n + j]) / 4096.0f;
      }
    fktest::Planes<int16_t> p(4, 4, 37);
    fktest::Planes<float> f(4, 4, 37);
    fktest::Noise noise(11);
    for (uint32_t k = 0; k < n; ++k)
      for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 37; ++c) {
          p.At(k, r, c) = noise.Sample16();
          // The float sample is the same value on the 0 to 1 scale, with the 32768 offset removed
          // first.
          f.At(k, r, c) = (p.At(k, r, c) + 32768) / 65535.0f;
        }
    const int16_t* src[4] = {p.Plane(0), p.Plane(1), p.Plane(2), p.Plane(3)};
    int16_t* dst[3] = {p.Plane(0), p.Plane(1), p.Plane(2)};
    const float* fsrc[4] = {f.Plane(0), f.Plane(1), f.Plane(2), f.Plane(3)};
    float* fdst[3] = {f.Plane(0), f.Plane(1), f.Plane(2)};
    // A clip below full scale and a scale below 1 keep both kernels off the direct path.
    const uint32_t clip = 52000;
    const uint32_t scale = 23170;  // 2^-0.5
    if (n == 3) {
      fk_color_kernels::ABCToRGB16(src, dst, 4, 37, p.RowStep(), p.RowStep(),
                                   mult16, clip, scale, m16, shift);
      fk_color_kernels::ABCToRGB32(fsrc, fdst, 4, 37, f.RowStep(), f.RowStep(),
                                   multf, clip / 65535.0f, scale / 32768.0f,
                                   mf);
    } else {
      fk_color_kernels::ABCDToRGB16(src, dst, 4, 37, p.RowStep(), p.RowStep(),
                                    mult16, clip, scale, m16, shift);
      fk_color_kernels::ABCDToRGB32(fsrc, fdst, 4, 37, f.RowStep(), f.RowStep(),
                                    multf, clip / 65535.0f, scale / 32768.0f,
                                    mf);
    }
    for (uint32_t k = 0; k < 3; ++k)
      for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 37; ++c)
          ASSERT_NEAR(p.At(k, r, c) + 32768, f.At(k, r, c) * 65535.0f, 24.0f)
              << n << " " << k << " " << r << " " << c;
  }
}

// The SSE2 forms against the portable ones, over random data.
class CameraToRGBSSE2 : public testing::Test {
 protected:
  void SetUp() override {
    sse2_ = SSE2KernelSuite();
    // When the SSE2 suite holds the portable function itself, comparing the two would prove
    // nothing, so the tests are skipped rather than passed.
    if (sse2_.ABCToRGB16 == PortableKernelSuite().ABCToRGB16)
      GTEST_SKIP() << "no SSE2 forms in this build";
  }
  fk_kernel_suite sse2_{};
};

template <class T>
void FillPlanes(fktest::Planes<T>& a, fktest::Planes<T>& b, uint32_t planes,
                uint32_t seed) {
  // Both sets of planes get identical samples, because each kernel overwrites its own input. Float
  // samples are stretched by 5 percent, to try values beyond the usual range.
  fktest::Noise noise(seed);
  for (uint32_t k = 0; k < planes; ++k)
    for (uint32_t r = 0; r < a.Rows(); ++r)
      for (uint32_t c = 0; c < a.Cols(); ++c) {
        if constexpr (sizeof(T) == 2)
          a.At(k, r, c) = noise.Sample16();
        else
          a.At(k, r, c) = noise.Unit() * 1.05f;
        b.At(k, r, c) = a.At(k, r, c);
      }
}

TEST_F(CameraToRGBSSE2, SixteenBitMatchesPortable) {
  // The multipliers 32767 and 40000 lie on either side of the signed 16-bit limit, where lane
  // arithmetic is easiest to get wrong. The last row lowers clip and scale to leave the direct
  // path.
  struct Case {
    uint32_t mult[3];
    uint32_t clip, scale;
  } cases[] = {{{9000, 6000, 5000}, 65535, 32768},
               {{32767, 32767, 32767}, 65535, 32768},
               {{40000, 6000, 4096}, 65535, 32768},
               {{9000, 6000, 5000}, 50000, 30000}};
  // For n = 3 only the first nine numbers are used, as three rows of three, so the two kernels see
  // quite different matrices.
  const int32_t m[12] = {3000, -700, 900,  1200, -300, 3900,
                         -400, 800,  -200, -500, 2900, 2100};
  for (const Case& c : cases)
    for (uint32_t n : {3u, 4u}) {
      // With 45 columns, eight samples at a time leave five over, so the end of each row is tested
      // too.
      fktest::Planes<int16_t> a(4, 5, 45);
      fktest::Planes<int16_t> b(4, 5, 45);
      FillPlanes(a, b, 4, 3);
      // The first two inputs are swapped against the outputs. A kernel that stored one result
      // before it had read all channels of a pixel would spoil its own input.
      const int16_t* sa[4] = {a.Plane(1), a.Plane(0), a.Plane(2), a.Plane(3)};
      int16_t* da[3] = {a.Plane(0), a.Plane(1), a.Plane(2)};
      const int16_t* sb[4] = {b.Plane(1), b.Plane(0), b.Plane(2), b.Plane(3)};
      int16_t* db[3] = {b.Plane(0), b.Plane(1), b.Plane(2)};
      auto portable =
          n == 3 ? fk_color_kernels::ABCToRGB16 : fk_color_kernels::ABCDToRGB16;
      auto fast = n == 3 ? sse2_.ABCToRGB16 : sse2_.ABCDToRGB16;
      portable(sa, da, 5, 45, a.RowStep(), a.RowStep(), c.mult, c.clip, c.scale,
               m, 12);
      fast(sb, db, 5, 45, b.RowStep(), b.RowStep(), c.mult, c.clip, c.scale, m,
           12);
      for (uint32_t k = 0; k < 3; ++k)
        for (uint32_t r = 0; r < 5; ++r)
          for (uint32_t col = 0; col < 45; ++col)
            ASSERT_EQ(a.At(k, r, col), b.At(k, r, col))
                << n << " " << k << " " << r << " " << col;
    }
}

TEST_F(CameraToRGBSSE2, FloatMatchesPortableWithinRounding) {
  const float mult[3] = {2.2f, 1.6f, 1.2f};
  const float m[12] = {0.7f, -0.2f, 0.2f, 0.3f,  -0.1f, 0.9f,
                       0.1f, 0.1f,  0.0f, -0.1f, 0.8f,  0.3f};
  struct Case {
    float clip, scale;
  } cases[] = {{1.0f, 1.0f}, {0.8f, 1.0f}, {1.0f, 0.7071f}, {0.6f, 0.5f}};
  for (const Case& c : cases)
    for (uint32_t n : {3u, 4u}) {
      // 23 columns leave three over after groups of four floats.
      fktest::Planes<float> a(4, 3, 23);
      fktest::Planes<float> b(4, 3, 23);
      FillPlanes(a, b, 4, 5);
      const float* sa[4] = {a.Plane(2), a.Plane(0), a.Plane(1), a.Plane(3)};
      float* da[3] = {a.Plane(0), a.Plane(1), a.Plane(2)};
      const float* sb[4] = {b.Plane(2), b.Plane(0), b.Plane(1), b.Plane(3)};
      float* db[3] = {b.Plane(0), b.Plane(1), b.Plane(2)};
      auto portable =
          n == 3 ? fk_color_kernels::ABCToRGB32 : fk_color_kernels::ABCDToRGB32;
      auto fast = n == 3 ? sse2_.ABCToRGB32 : sse2_.ABCDToRGB32;
      portable(sa, da, 3, 23, a.RowStep(), a.RowStep(), mult, c.clip, c.scale,
               m);
      fast(sb, db, 3, 23, b.RowStep(), b.RowStep(), mult, c.clip, c.scale, m);
      // Floats are compared with a tolerance because the two forms may round in a different order;
      // the integer forms above must agree exactly.
      for (uint32_t k = 0; k < 3; ++k)
        for (uint32_t r = 0; r < 3; ++r)
          for (uint32_t col = 0; col < 23; ++col)
            ASSERT_NEAR(a.At(k, r, col), b.At(k, r, col), 2e-6f)
                << n << " " << k << " " << r << " " << col;
    }
}

}  // namespace color_camera_rgb_test

namespace color_camera_rgb_test {

// Puts the live kernel table back when a test has switched it.
class KernelTableGuard {
 public:
  // Copies the whole table, so the destructor can restore it even when a failed ASSERT leaves the
  // test early.
  KernelTableGuard() : fSaved(gFkKernels) {}
  ~KernelTableGuard() { gFkKernels = fSaved; }
  KernelTableGuard(const KernelTableGuard&) = delete;
  KernelTableGuard& operator=(const KernelTableGuard&) = delete;

 private:
  fk_kernel_suite fSaved;
};

TEST(CameraToRGBStage, HeadroomGoesThroughFloatOnlyWithTheSSE2FloatKernel) {
  KernelTableGuard guard;
  fk_camera_rgb_inputs in = Inputs3(1.0, 1.0, 1.0, Identity3());
  // A limit of 0.8 puts the clip below full scale, which takes the stage off the direct path.
  in.fResponseLimit = 0.8;
  for (bool sse2 : {false, true}) {
    // The table is switched before the stage is set up and asked, since the answer depends on the
    // kernels live at that time.
    gFkKernels = sse2 ? SSE2KernelSuite() : PortableKernelSuite();
    const bool haveSSE2 =
        gFkKernels.ABCToRGB32 != &fk_color_kernels::ABCToRGB32;
    fk_stage_ABCtoRGB stage;
    fk_tone_setup setup = NeutralSetup();
    stage.Initialize(in, setup, false, false);
    EXPECT_EQ(stage.Converts16(), haveSSE2);
    fk_stage_ABCtoRGB direct;
    // With full clip and scale 1 the integer kernel does the work under either table, so no
    // conversion is expected.
    direct.Initialize(Inputs3(1.0, 1.0, 1.0, Identity3()), setup, false, false);
    EXPECT_FALSE(direct.Converts16());
  }
}

}  // namespace color_camera_rgb_test

namespace color_camera_rgb_test {

// The stage in a 16-bit pipe: with the portable table it runs the integer
// kernel, with the SSE2 table the headroom path goes through float; both
// agree within the fixed-point rounding.
std::map<uint64_t, uint16_t> RunCameraPipe(const fk_kernel_suite& suite,
                                           bool& converted) {
  // Must stand before the switch, so that it saves the caller's table and restores it on return.
  KernelTableGuard guard;
  gFkKernels = suite;
  dng_matrix m(3, 3);
  const double rows[3][3] = {
      {0.9, 0.2, -0.1}, {0.05, 0.85, 0.1}, {-0.05, 0.15, 0.9}};
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t i = 0; i < 3; ++i) m[k][i] = rows[k][i];
  // Three different whites give three different multipliers, so the channel order matters here.
  // The response limit and the negative exposure keep the run off the direct path.
  fk_camera_rgb_inputs in = Inputs3(0.6, 1.0, 0.75, m);
  in.fResponseLimit = 0.8;
  fk_tone_setup setup;
  setup.Init(-0.5, 1.0);
  auto stage = std::make_unique<fk_stage_ABCtoRGB>();
  stage->Initialize(in, setup, false, false);
  // Has to be read here: after the move into the pipe the local pointer is empty.
  converted = stage->Converts16();
  fktest::ThreadedHost host;
  fktest::TestPipe pipe(2);
  fktest::RecordingSink sink(3, true, false);
  pipe.Append(std::make_unique<fktest::PatternSource>(3, true, false));
  pipe.Append(std::move(stage));
  pipe.Append(&sink, false);
  // Tiles of 32 split the 40 by 70 area, so the stage also runs on partial tiles at the edges.
  pipe.fTileSize = 32;
  pipe.Run(host, dng_rect_int32(0, 0, 40, 70));
  return sink.fSamples;
}

TEST(CameraToRGBStage, HeadroomInAPipeAgreesAcrossKernelTables) {
  // Starts as true, the opposite of what is expected, so the check below fails if the run does not
  // set it.
  bool portableConverted = true;
  bool sse2Converted = false;
  const std::map<uint64_t, uint16_t> a =
      RunCameraPipe(PortableKernelSuite(), portableConverted);
  const std::map<uint64_t, uint16_t> b =
      RunCameraPipe(SSE2KernelSuite(), sse2Converted);
  EXPECT_FALSE(portableConverted);
  EXPECT_EQ(sse2Converted,
            SSE2KernelSuite().ABCToRGB32 != PortableKernelSuite().ABCToRGB32);
  ASSERT_EQ(a.size(), size_t(40 * 70 * 3));
  // Equal sizes come first; b.at() then throws if a sample of one run is absent from the other.
  ASSERT_EQ(b.size(), a.size());
  for (const auto& [key, value] : a)
    ASSERT_NEAR(int(value), int(b.at(key)), 24) << key;
}

}  // namespace color_camera_rgb_test
