// The denoise parameters: which parts of the noise reduction run, the
// luminance strengths, the colour-detail coring, the white-balance limits
// of the colour ranges and the luminance/colour-difference matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_camera_color.h"
#include "dng/color/dng_camera_profile.h"
#include "fk/color/fk_camera_to_rgb.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/noise/fk_denoise_params.h"
#include "fk/pipe/fk_render_context.h"
#include "fk/settings/fk_params.h"

namespace noise_denoise_params_test {

// Checks how fk_denoise_params turns settings, a negative's noise and the render geometry into
// filter parameters. The fixture's builders make the three inputs, a test changes one of them,
// constructs the parameters and reads their public fields. The constructor first settles whether
// luminance and colour reduction run, and the early tests cover those gates. Later tests recompute
// strengths, thresholds, widths and weights from the flatten curve's normaliser or from the camera
// white. The matrix tests call the static builders directly, then compare the constructor's result
// with theirs.
class DenoiseParams : public testing::Test {
 protected:
  // A raw three-channel negative with its own noise profile of the given
  // shot-noise scale; the profile's matrix divides the camera's red by 40
  // unless told otherwise.
  std::unique_ptr<fk_negative> Negative(uint32_t channels = 3,
                                        double scale = 4e-4,
                                        double redGain = 0.025) {
    auto negative = fk_negative::Make(host_);
    negative->SetColorChannels(channels);
    // Other channel counts get no camera profile, so tests using them must expect results that
    // need no camera colour.
    if (channels == 3) {
      auto profile = std::make_unique<dng_camera_profile>();
      profile->SetProfileName("Test");
      profile->SetCalibrationIlluminant1(21);
      profile->SetColorMatrix1(
          dng_matrix_3by3(redGain, 0, 0, 0, 1, 0, 0, 0, 1));
      negative->AddProfile(std::move(profile));
    }
    // The single noise function has a tiny constant term, so the scale argument in effect decides
    // how noisy the negative is.
    negative->SetNoiseProfile(
        dng_noise_profile({dng_noise_function(scale, 1e-8)}));
    return negative;
  }

  // The detail and contrast values are neutral: luminance detail 50 gives a threshold factor of 1,
  // and contrast 0 leaves the coarsest level at full strength. A test that varies one of them
  // overrides it afterwards.
  fk_params Settings(int32_t luminance, int32_t color) {
    fk_params settings;
    settings.fAdjust.SetParam(kAdjustLuminanceSmoothing, luminance);
    settings.fAdjust.SetParam(kAdjustColorNoiseReduction, color);
    settings.fAdjust.SetParam(kAdjustLuminanceNoiseReductionDetail, 50);
    settings.fAdjust.SetParam(kAdjustLuminanceNoiseReductionContrast, 0);
    settings.fAdjust.SetParam(kAdjustColorNoiseReductionDetail, 50);
    return settings;
  }

  fk_render_geometry Geometry(bool detail = true, double scale = 1.0) {
    fk_render_geometry geometry;
    geometry.detail = detail;
    geometry.scale = scale;
    return geometry;
  }

  // The negatives are locals of the test bodies, so they are destroyed before this host.
  fk_host host_;
};

TEST(DenoiseParamsHelpers, LerpClampedPinsTheFraction) {
  // 1100 lies (1100 - 200) / 1800 = 0.5 of the way, giving 6 + 0.5 * 18 = 15. 100 and 5000 lie
  // outside the range and give the end values instead of extrapolating.
  struct Case {
    double x, expected;
  } cases[] = {{100, 6}, {200, 6}, {1100, 15}, {2000, 24}, {5000, 24}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(LerpClamped(200, 2000, c.x, 6, 24), c.expected) << c.x;
  // Falling ranges interpolate the same way.
  EXPECT_DOUBLE_EQ(LerpClamped(0, 1, 0.25, 4, 0), 3.0);
}

TEST(DenoiseParamsHelpers, ColorDetailFollowsTheRenderMode) {
  fk_render_geometry detailed, reduced;
  detailed.detail = true;
  reduced.detail = false;
  // In mode 0 the geometry decides. The loops below pair each other mode with the opposite
  // geometry, which shows that the mode alone decides there.
  EXPECT_EQ(ColorDetailEnabledForMode(0, detailed), 1);
  EXPECT_EQ(ColorDetailEnabledForMode(0, reduced), 0);
  for (int32_t mode : {2, 4}) {
    EXPECT_EQ(ColorDetailEnabledForMode(mode, detailed), 0) << mode;
  }
  for (int32_t mode : {1, 3, 5}) {
    EXPECT_EQ(ColorDetailEnabledForMode(mode, reduced), 1) << mode;
  }
}

TEST_F(DenoiseParams, NothingAskedLooksNothingUp) {
  auto negative = Negative();
  const fk_denoise_params p(host_, *negative, Settings(0, 0), Geometry(), 0);
  EXPECT_FALSE(p.fDoLuminance);
  EXPECT_FALSE(p.fDoColor);
  // The negative does carry a noise profile, so a count of zero shows that the constructor never
  // fetched it.
  EXPECT_EQ(p.fNoiseProfile.FunctionCount(), 0u);
  EXPECT_FALSE(p.fFlattenCurve);
  EXPECT_TRUE(p.fToYCC.IsEmpty());
  EXPECT_TRUE(p.fFromYCC.IsEmpty());
}

TEST_F(DenoiseParams, RenderModeOneTakesNoNoiseReduction) {
  auto negative = Negative();
  fk_params settings = Settings(50, 50);
  // Both amounts are well above zero, so the mode alone must switch the two parts off.
  settings.fRenderOptions.fRenderMode = 1;
  const fk_denoise_params p(host_, *negative, settings, Geometry(), 0);
  EXPECT_FALSE(p.fDoLuminance);
  EXPECT_FALSE(p.fDoColor);
  EXPECT_TRUE(p.fToYCC.IsEmpty());
}

TEST_F(DenoiseParams, OneChannelNeverGetsColour) {
  auto negative = Negative(1);
  const fk_denoise_params colorOnly(host_, *negative, Settings(0, 100),
                                    Geometry(), 0);
  // The requested 100 is reset to zero in the stored amount as well, not just masked by the flag.
  EXPECT_EQ(colorOnly.fColorAmount, 0.0);
  EXPECT_FALSE(colorOnly.fDoColor);
  EXPECT_FALSE(colorOnly.fDoLuminance);

  // Dropping colour must not take luminance with it, and luminance alone still needs the matrices
  // filled in.
  const fk_denoise_params both(host_, *negative, Settings(40, 100), Geometry(),
                               0);
  EXPECT_TRUE(both.fDoLuminance);
  EXPECT_FALSE(both.fDoColor);
  // A gray negative takes the fixed matrices.
  dng_matrix to, from;
  fk_denoise_params::MakeFixedYCCMatrix(to, from, 1.0);
  EXPECT_EQ(both.fToYCC, to);
}

TEST_F(DenoiseParams, CleanRawImagesSkipReducedRenders) {
  // n * 65535 about 33: far below the floor of 150.
  auto clean = Negative(3, 1e-6);
  // Modes 2 and 3 are cleared even with detail, and mode 0 only without it. Modes 4 and 5 keep
  // their noise reduction even without detail.
  struct Case {
    int32_t mode;
    bool detail;
    bool cleared;
  } cases[] = {{2, true, true},  {3, true, true},   {0, false, true},
               {0, true, false}, {4, false, false}, {5, false, false}};
  for (const Case& c : cases) {
    fk_params settings = Settings(50, 50);
    settings.fRenderOptions.fRenderMode = c.mode;
    const fk_denoise_params p(host_, *clean, settings, Geometry(c.detail), 0);
    EXPECT_EQ(p.fDoLuminance, !c.cleared) << c.mode << " " << c.detail;
    EXPECT_EQ(p.fDoColor, !c.cleared) << c.mode << " " << c.detail;
  }
  // A noisy one keeps its noise reduction in the same modes.
  auto noisy = Negative(3, 4e-4);
  fk_params settings = Settings(50, 50);
  settings.fRenderOptions.fRenderMode = 2;
  const fk_denoise_params p(host_, *noisy, settings, Geometry(true), 0);
  EXPECT_TRUE(p.fDoLuminance);
  EXPECT_TRUE(p.fDoColor);
}

TEST_F(DenoiseParams, LuminanceStrengthsPerLevel) {
  auto negative = Negative();
  // The finest level's strength is the amount over 50, held at 1: 25 gives 0.5 and 100 gives 1.
  // The coarsest level's strength is 1 - contrast / 100, whatever the amount.
  struct Case {
    int32_t amount, contrast;
    float s0, s3;
  } cases[] = {{25, 0, 0.5f, 1.0f},
               {100, 0, 1.0f, 1.0f},
               {10, 0, 0.2f, 1.0f},
               {100, 100, 1.0f, 0.0f},
               {25, 100, 0.5f, 0.0f}};
  for (const Case& c : cases) {
    fk_params settings = Settings(c.amount, 0);
    settings.fAdjust.SetParam(kAdjustLuminanceNoiseReductionContrast,
                              c.contrast);
    const fk_denoise_params p(host_, *negative, settings, Geometry(), 0);
    ASSERT_TRUE(p.fDoLuminance);
    EXPECT_FLOAT_EQ(p.fLumStrength[0], c.s0) << c.amount << " " << c.contrast;
    EXPECT_FLOAT_EQ(p.fLumStrength[3], c.s3) << c.amount << " " << c.contrast;
    // The middle levels lie at 0.33 and 0.66 between the ends. Amount 25 with contrast 0 gives
    // 0.665 and 0.83; contrast 100 gives 0.335 and 0.17. The sum is done in double and rounded
    // once to float.
    EXPECT_FLOAT_EQ(p.fLumStrength[1], float(c.s0 + 0.33 * (c.s3 - c.s0)));
    EXPECT_FLOAT_EQ(p.fLumStrength[2], float(c.s0 + 0.66 * (c.s3 - c.s0)));
  }
}

TEST_F(DenoiseParams, LuminanceThresholdsFollowTheNoise) {
  auto negative = Negative();
  const fk_denoise_params p(host_, *negative, Settings(50, 0), Geometry(), 0);
  // This has to stop the test on failure, because the next line dereferences the curve.
  ASSERT_TRUE(p.fFlattenCurve);
  const double n = p.fFlattenCurve->Normaliser();
  // Detail 50 gives the factor 1; level 0 on an unscaled negative.
  const double r = n * 65535.0;
  // The factors shrink the thresholds for coarser levels. With r = 100, level 1 has a weak
  // threshold of 4 * 0.43 * 100 = 172, a strong one of about 243, and a range weight of -1 /
  // 215^2.
  static const double kFactor[4] = {1.0, 0.43, 0.21, 0.12};
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(p.fLumWeakThreshold[k], float(4 * kFactor[k] * r)) << k;
    EXPECT_FLOAT_EQ(p.fLumStrongThreshold[k],
                    float(1.414 * 4 * kFactor[k] * r));
    EXPECT_FLOAT_EQ(p.fLumRangeWeight[k],
                    float(-1.0 / std::pow(5 * kFactor[k] * r, 2)));
  }
  EXPECT_FALSE(p.fFastLuminance);
  // Reduced renders use the fast procedure.
  fk_params settings = Settings(50, 0);
  // The geometry still has detail here, so the mode alone selects the fast procedure. The second
  // check goes back to mode 0 and drops the detail instead.
  settings.fRenderOptions.fRenderMode = 4;
  EXPECT_TRUE(fk_denoise_params(host_, *negative, settings, Geometry(), 0)
                  .fFastLuminance);
  settings.fRenderOptions.fRenderMode = 0;
  EXPECT_TRUE(fk_denoise_params(host_, *negative, settings, Geometry(false), 0)
                  .fFastLuminance);
}

TEST_F(DenoiseParams, ColourDetailRankCode) {
  auto negative = Negative();
  // The rank falls linearly from 1024 at detail 25 to 256 at detail 75 and stays flat outside.
  // Detail 50 is halfway: 1024 - 0.5 * 768 = 640.
  struct Case {
    int32_t detail, rank;
  } cases[] = {{0, 1024}, {25, 1024}, {50, 640}, {75, 256}, {100, 256}};
  for (const Case& c : cases) {
    fk_params settings = Settings(0, 50);
    settings.fAdjust.SetParam(kAdjustColorNoiseReductionDetail, c.detail);
    const fk_denoise_params p(host_, *negative, settings, Geometry(), 0);
    ASSERT_TRUE(p.fDoColor);
    EXPECT_EQ(p.fColorDetailEnabled, 1);
    EXPECT_EQ(p.fRankCode, c.rank) << c.detail;
    EXPECT_TRUE(p.HasColorDetail());
    EXPECT_NEAR(p.fCoringWeight, -1.0 / (p.fCoringWidth * p.fCoringWidth),
                1e-18);
  }
  // Without coring there is no colour detail.
  fk_params settings = Settings(0, 50);
  // Mode 4 switches colour detail off even though the geometry has detail, which leaves the rank
  // code at 0.
  settings.fRenderOptions.fRenderMode = 4;
  const fk_denoise_params p(host_, *negative, settings, Geometry(), 0);
  EXPECT_EQ(p.fRankCode, 0);
  EXPECT_FALSE(p.HasColorDetail());
}

TEST_F(DenoiseParams, WhiteBalanceRatiosArePinned) {
  auto negative = Negative(3, 4e-4, 0.025);
  const fk_params settings = Settings(0, 50);
  // The camera white's green over red is far beyond 16 for this profile.
  const dng_vector white =
      MakeRenderColorSpec(host_, *negative, settings)->CameraWhiteVector();
  // Without this premise the red ratio would not reach the limit, and the check for 16 below would
  // test nothing.
  ASSERT_GT(white[1] / white[0], 16.0);
  const fk_denoise_params p(host_, *negative, settings, Geometry(), 0);
  const double e = p.fColorRange;
  EXPECT_DOUBLE_EQ(p.fColorRangeWeightY, -1.0 / (e * e));
  // Each weight is -1 over a squared range, so the root of two weights' quotient gives back the
  // ratio of their ranges. A red range of 16 * e gives sqrt(256) = 16.
  EXPECT_NEAR(std::sqrt(p.fColorRangeWeightY / p.fColorRangeWeightR), 16.0,
              1e-9);
  // The profile scales green and blue alike, so this ratio stays within the limits and must come
  // through unchanged.
  const double hB = white[1] / white[2];
  EXPECT_NEAR(std::sqrt(p.fColorRangeWeightY / p.fColorRangeWeightB), hB, 1e-9);
}

TEST_F(DenoiseParams, ColourFilterWidthHalvesPerLevel) {
  auto negative = Negative();
  // The two objects differ in the last argument alone, the level. Each level halves the width: if
  // v is 15, level 0 gets 7.5 and level 1 gets 3.75.
  const fk_denoise_params full(host_, *negative, Settings(0, 50), Geometry(),
                               0);
  const fk_denoise_params half(host_, *negative, Settings(0, 50), Geometry(),
                               1);
  ASSERT_TRUE(full.fFlattenCurve);
  const double v =
      LerpClamped(200, 2000, full.fFlattenCurve->Normaliser() * 65535, 6, 24);
  EXPECT_DOUBLE_EQ(full.fColorWidth, v * 0.5);
  EXPECT_DOUBLE_EQ(half.fColorWidth, v * 0.25);
  EXPECT_DOUBLE_EQ(full.fColorSpatialWeight,
                   -1.0 / std::pow(2 * full.fColorWidth, 2));
  // Radii are whole numbers, so two levels may share one; the smaller must still be at least 1. A
  // width of 7.5 caps the radius at 30.
  EXPECT_GE(full.fColorRadius, half.fColorRadius);
  EXPECT_GE(half.fColorRadius, 1);
  EXPECT_LE(full.fColorRadius, int32_t(std::lround(4 * full.fColorWidth)));
  // Colour detail 50 through the inverse sRGB encoding.
  EXPECT_NEAR(full.fColorDetail, 0.21404, 1e-5);
}

TEST(DenoiseParamsMatrices, FixedMatrices) {
  // Amount 1 gives the familiar BT.601 luma weights and amount 0 drops blue entirely. Both rows
  // sum to 1, so gray keeps its value as luminance.
  struct Case {
    double amount, r, g, b;
  } cases[] = {{1.0, 0.299, 0.587, 0.114}, {0.0, 0.29, 0.71, 0.0}};
  for (const Case& c : cases) {
    dng_matrix to, from;
    fk_denoise_params::MakeFixedYCCMatrix(to, from, c.amount);
    ASSERT_EQ(to.Rows(), 3u);
    EXPECT_NEAR(to[0][0], c.r, 1e-12);
    EXPECT_NEAR(to[0][1], c.g, 1e-12);
    EXPECT_NEAR(to[0][2], c.b, 1e-12);
    // Gray has no colour difference.
    for (uint32_t row = 1; row < 3; ++row)
      EXPECT_NEAR(to[row][0] + to[row][1] + to[row][2], 0.0, 1e-12);
    // Red leads the first difference row and blue the second. As each row sums to zero, its other
    // two entries must add up to -0.5.
    EXPECT_DOUBLE_EQ(to[1][0], 0.5);
    EXPECT_DOUBLE_EQ(to[2][2], 0.5);
    // The second output must undo the first, so converting there and back loses nothing but
    // rounding.
    const dng_matrix product = from * to;
    for (uint32_t i = 0; i < 3; ++i)
      for (uint32_t j = 0; j < 3; ++j)
        EXPECT_NEAR(product[i][j], i == j ? 1.0 : 0.0, 1e-12);
  }
}

TEST_F(DenoiseParams, OptimizedMatricesNeedThreeChannels) {
  fk_params settings = Settings(0, 50);
  dng_matrix to, from;
  auto two = fk_negative::Make(host_);
  two->SetColorChannels(2);
  // A plain try block is used because the error code is checked, not just the fact that something
  // was thrown.
  try {
    fk_denoise_params::MakeOptimizedYCCMatrix(host_, *two, settings, 1.0, to,
                                              from);
    ADD_FAILURE() << "no error";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), 100000);
  }
  auto four = fk_negative::Make(host_);
  four->SetColorChannels(4);
  // Four channels are accepted but fall back to the fixed matrices. The comparison is exact, with
  // no tolerance.
  fk_denoise_params::MakeOptimizedYCCMatrix(host_, *four, settings, 1.0, to,
                                            from);
  dng_matrix fixedTo, fixedFrom;
  fk_denoise_params::MakeFixedYCCMatrix(fixedTo, fixedFrom, 1.0);
  EXPECT_EQ(to, fixedTo);
  EXPECT_EQ(from, fixedFrom);
}

TEST_F(DenoiseParams, OptimizedLuminanceMatchesTheCameraMix) {
  auto negative = Negative(3, 4e-4, 0.8);
  const fk_params settings = Settings(0, 50);
  dng_matrix to, from;
  fk_denoise_params::MakeOptimizedYCCMatrix(host_, *negative, settings, 1.0, to,
                                            from);
  const dng_matrix m = MakeCameraToWorkingMatrix(host_, *negative, settings);
  // Y of the working RGB that camera values give is 0.25, 0.5, 0.25 of
  // the camera channels, up to the normalisation.
  double y[3] = {};
  // Row 0 of the matrix times the camera matrix expresses luminance directly in camera channels.
  for (uint32_t j = 0; j < 3; ++j)
    for (uint32_t k = 0; k < 3; ++k) y[j] += to[0][k] * m[k][j];
  ASSERT_GT(y[1], 0.0);
  // Normalising scales all three weights alike, so their ratios survive it: 0.25 / 0.5 = 0.5 on
  // both sides of green. The positive y[1] asserted above keeps the division valid.
  EXPECT_NEAR(y[0] / y[1], 0.5, 1e-9);
  EXPECT_NEAR(y[2] / y[1], 0.5, 1e-9);
  EXPECT_NEAR(to[0][0] + to[0][1] + to[0][2], 1.0, 1e-12);
  const dng_matrix product = from * to;
  for (uint32_t i = 0; i < 3; ++i)
    for (uint32_t j = 0; j < 3; ++j)
      EXPECT_NEAR(product[i][j], i == j ? 1.0 : 0.0, 1e-12);

  // The constructor uses it for raw three-channel negatives.
  const fk_denoise_params p(host_, *negative, settings, Geometry(), 0);
  // Exact equality means a colour setting of 50 must lead to the same matrix as the amount 1.0
  // passed above.
  EXPECT_EQ(p.fToYCC, to);
}

}  // namespace noise_denoise_params_test
