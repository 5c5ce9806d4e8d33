// The tone curves: their fixed points and slopes, the parametric curve's
// splits and region slopes, the tone-stage curve's identity and profile
// cases, the hue-keeping tone kernel, and the division map and split
// toning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "dng/base/dng_host.h"
#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_spline.h"
#include "dng/color/dng_tone_curve.h"
#include "fk/color/fk_color_kernels.h"
#include "fk/color/fk_div_map.h"
#include "fk/color/fk_split_tone.h"
#include "fk/color/fk_tone_curves.h"
#include "fk/color/fk_tone_setup.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/render/fk_kernel_assembly.h"
#include "fk/settings/fk_params.h"
#include "tests/fk/color_test_support.h"

namespace color_tone_curves_test {

// Pins tone curves, and the kernels that apply them, to known points. The scalar curves are
// checked alone through Evaluate; the ToneStageCurve fixture then combines settings, a tone setup
// and a camera profile, from which MakeToneStageCurve builds one curve. The kernel tests feed
// 65536-entry tables to kernels that work in place: a signed 16-bit sample plus 32768 is its table
// index, and inputs needed after a call must be copied first. The split-toning tests go from
// settings to parameters, hue factors and the stage's tables.
TEST(ToneCurves, ContrastKeepsBlackMiddleAndWhite) {
  for (double k : {-0.1, 0.02375, 0.095}) {
    const fk_curve_contrast c(k);
    EXPECT_NEAR(c.Evaluate(0.0), 0.0, 1e-15);
    EXPECT_NEAR(c.Evaluate(0.5), 0.5, 1e-15);
    EXPECT_NEAR(c.Evaluate(1.0), 1.0, 1e-15);
  }
}

TEST(ToneCurves, ExposureIsLinearThenReachesOne) {
  // One stop down halves the value, so 0.2 gives 0.1, but only below the joint at 0.25. Halving
  // all the way would take 1.0 to 0.5, so the upper part has to leave that line.
  const fk_curve_exposure e(-1.0);
  EXPECT_DOUBLE_EQ(e.Evaluate(0.2), 0.1);
  EXPECT_NEAR(e.Evaluate(1.0), 1.0, 1e-12);
  // Continuous at the joint.
  EXPECT_NEAR(e.Evaluate(0.25 + 1e-9), e.Evaluate(0.25), 1e-8);
}

TEST(ToneCurves, BrightnessHasAtMostFourPartsAndInvertsWhenNegative) {
  EXPECT_EQ(fk_curve_brightness(1.0).PartCount(), 1u);
  EXPECT_EQ(fk_curve_brightness(5.0).PartCount(), 3u);
  // The count rises with the amount but stops at four: 12.0 is more than twice 5.0 and gets just
  // one part more.
  EXPECT_EQ(fk_curve_brightness(12.0).PartCount(), 4u);
  const fk_curve_brightness up(1.5);
  const fk_curve_brightness down(-1.5);
  for (double x : {0.05, 0.3, 0.7, 0.95}) {
    EXPECT_GT(up.Evaluate(x), x);
    EXPECT_NEAR(down.Evaluate(up.Evaluate(x)), x, 1e-8);
  }
  EXPECT_NEAR(up.Evaluate(1.0), 1.0, 1e-12);
}

TEST(ToneCurves, SlopeMapAndItsInverse) {
  // Slope 2 holds near black, so 0.1 gives 0.2. Kept up, that line would reach 1.0 at x = 0.5
  // already, so the upper part has to flatten.
  const fk_slope_map map(2.0, 0.5);
  EXPECT_DOUBLE_EQ(map.Evaluate(0.1), 0.2);
  EXPECT_NEAR(map.Evaluate(1.0), 1.0, 1e-12);
  for (double x : {0.1, 0.4, 0.8})
    EXPECT_NEAR(map.EvaluateInverse(map.Evaluate(x)), x, 1e-3);
  EXPECT_TRUE(fk_slope_map(1.0).IsIdentity());
}

TEST(ParametricCurve, SplitsSpreadApart) {
  // Equal splits are pushed 0.1 to either side of the middle one, well-spaced splits stay, and
  // unordered ones come back ascending.
  struct Case {
    double in[3];
    double out[3];
  } cases[] = {{{0.25, 0.25, 0.25}, {0.15, 0.25, 0.35}},
               {{0.25, 0.5, 0.75}, {0.25, 0.5, 0.75}},
               {{0.75, 0.25, 0.5}, {0.25, 0.5, 0.75}}};
  for (const Case& c : cases) {
    // ComputeSplits rewrites its arguments, so it works on copies of the case's values.
    double p = c.in[0], q = c.in[1], r = c.in[2];
    fk_curve_parametric::ComputeSplits(p, q, r);
    EXPECT_NEAR(p, c.out[0], 1e-12);
    EXPECT_NEAR(q, c.out[1], 1e-12);
    EXPECT_NEAR(r, c.out[2], 1e-12);
  }
}

TEST(ParametricCurve, RegionSlopesFromSliders) {
  // The response is not linear in the slider: halfway down gives 0.055, not 0.5. Of these four
  // settings only -100 moves the second slope away from 1.
  struct Case {
    double v, main, second;
  } cases[] = {
      {-100, 0.0, 0.0}, {-50, 0.055, 1.0}, {0, 1.0, 1.0}, {100, 3.0, 1.0}};
  for (const Case& c : cases) {
    const fk_curve_parametric::slopes s =
        fk_curve_parametric::RegionSlopes(c.v);
    EXPECT_NEAR(s.main, c.main, 1e-12) << c.v;
    EXPECT_NEAR(s.second, c.second, 1e-12) << c.v;
  }
}

TEST(ParametricCurve, ZeroAmountsLeaveValuesAndEndsStay) {
  fk_parametric_params flat;
  const fk_curve_parametric none(flat);
  for (double x : {0.0, 0.1, 0.5, 0.9, 1.0})
    EXPECT_NEAR(none.Evaluate(x), x, 1e-9);
  fk_parametric_params lifted;
  lifted.shadows = 60;
  lifted.darks = 30;
  const fk_curve_parametric up(lifted);
  EXPECT_NEAR(up.Evaluate(0.0), 0.0, 1e-12);
  EXPECT_NEAR(up.Evaluate(1.0), 1.0, 1e-12);
  EXPECT_GT(up.Evaluate(0.1), 0.1);
}

TEST(ToneEncoding, ConvertsAndRecordsTheTarget) {
  // The state is passed by reference and carries the current encoding from call to call, so each
  // conversion starts from what the one before recorded.
  uint32_t state = kToneLinear;
  const double g = ConvertToneEncoding(0.25, state, kToneGamma22);
  EXPECT_EQ(state, kToneGamma22);
  EXPECT_NEAR(g, std::pow(0.25, 1 / 2.2), 1e-15);
  const double s = ConvertToneEncoding(g, state, kToneSRGB);
  EXPECT_NEAR(s, dng_function_GammaEncode_sRGB::Get().Evaluate(0.25), 1e-12);
  // The value is already in the target encoding and has to come back as it is.
  EXPECT_DOUBLE_EQ(ConvertToneEncoding(s, state, kToneSRGB), s);
  EXPECT_NEAR(ConvertToneEncoding(s, state, kToneLinear), 0.25, 1e-12);
  // The last call left the state linear, so it is set by hand. A negative base would make the
  // power function return not-a-number, so the value must pass unchanged.
  state = kToneGamma22;
  EXPECT_EQ(ConvertToneEncoding(-0.1, state, kToneLinear), -0.1);
}

// Starts each test from neutral: a profile with an identity matrix and no tone curve set, the
// basic and parametric sliders at 0, and a linear point curve. A test then changes just what it
// wants to see in the result.
class ToneStageCurve : public testing::Test {
 protected:
  void SetUp() override {
    negative_ = fk_negative::Make(host_);
    negative_->SetColorChannels(3);
    auto profile = std::make_unique<dng_camera_profile>();
    profile->SetProfileName("Plain");
    profile->SetColorMatrix1(dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1));
    negative_->AddProfile(std::move(profile));
    // Two index ranges are zeroed and the other parameters keep their defaults. This depends on
    // the order of the enum: a parameter inserted into either range is zeroed as well.
    for (uint32_t i = 0; i < kAdjustParamCount; ++i)
      if (i <= kAdjustContrast ||
          (i >= kAdjustParametricShadows && i <= kAdjustParametricHighlights))
        params_.fAdjust.SetParam(i, 0);
    params_.fAdjust.fToneCurve.SetLinear();
    // The second argument is the brightness divided by 50, given apart from params_, so a test
    // that changes the brightness has to change both.
    setup_.Init(0.0, 0.0);
  }

  fk_host host_;
  std::unique_ptr<fk_negative> negative_;
  fk_params params_;
  fk_tone_setup setup_;
};

TEST_F(ToneStageCurve, NeutralSettingsGiveAnIdentityCurve) {
  const std::unique_ptr<fk_tone_stage_curve> curve =
      MakeToneStageCurve(params_, setup_, *negative_, false);
  EXPECT_FALSE(curve->HasProfileTone());
  EXPECT_FALSE(curve->HasParametric());
  EXPECT_FALSE(curve->HasPointCurve());
  EXPECT_TRUE(Is1DFunctionNearIdentity(*curve, 0.0001, 32));
  // With nothing applied, mid grey is the linear input that gamma 2.2 encodes as 0.5: 0.5^2.2,
  // about 0.218.
  EXPECT_NEAR(FindMidGrayInput(setup_, *negative_), std::pow(0.5, 2.2), 1e-12);
}

TEST_F(ToneStageCurve, DefaultBrightnessAndContrastLeaveTheProfileCurve) {
  dng_curve_point_list points;
  points.Clear();
  points.Add({0.0, 0.0});
  points.Add({0.3, 0.2});
  points.Add({0.7, 0.85});
  points.Add({1.0, 1.0});
  auto profile = std::make_unique<dng_camera_profile>();
  profile->SetProfileName("Curved");
  profile->SetColorMatrix1(dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  profile->SetToneCurve(points);
  // The fixture's negative already holds the plain profile, so a new one is made with the curved
  // profile alone.
  negative_ = fk_negative::Make(host_);
  negative_->SetColorChannels(3);
  negative_->AddProfile(std::move(profile));
  params_.fAdjust.SetParam(kAdjustBrightness, 50);
  params_.fAdjust.SetParam(kAdjustContrast, 25);
  params_.fAdjust.fToneCurve.SetStandard();
  setup_.Init(0.0, 50 / 50.0);
  const std::unique_ptr<fk_tone_stage_curve> curve =
      MakeToneStageCurve(params_, setup_, *negative_, false);
  ASSERT_TRUE(curve->HasProfileTone());
  // The expected curve is a spline solved from the same four points that the profile was given.
  dng_spline_solver spline;
  points.SolveInto(spline);
  for (double x : {0.05, 0.2, 0.4, 0.6, 0.8, 0.95})
    EXPECT_NEAR(curve->Evaluate(x), spline.Evaluate(x), 2e-4) << x;
}

TEST_F(ToneStageCurve, ExposureAndShadowStopsChangeTheCurve) {
  setup_.fShadowStops = -1.5;
  const std::unique_ptr<fk_tone_stage_curve> darker =
      MakeToneStageCurve(params_, setup_, *negative_, false);
  EXPECT_LT(darker->Evaluate(0.2), 0.2);
  EXPECT_NEAR(darker->Evaluate(1.0), 1.0, 1e-9);
  // Put back to 0 so that the next curve differs from the identity through the parametric slider
  // alone.
  setup_.fShadowStops = 0.0;
  params_.fAdjust.SetParam(kAdjustParametricDarks, 40);
  const std::unique_ptr<fk_tone_stage_curve> para =
      MakeToneStageCurve(params_, setup_, *negative_, false);
  EXPECT_TRUE(para->HasParametric());
  EXPECT_GT(para->Evaluate(0.2), 0.2);
  // The last argument leaves the parametric part out: the settings that just raised 0.2 must now
  // give 0.2 back.
  const std::unique_ptr<fk_tone_stage_curve> omitted =
      MakeToneStageCurve(params_, setup_, *negative_, true);
  EXPECT_NEAR(omitted->Evaluate(0.2), 0.2, 1e-9);
}

TEST(RGBToneKernel, GrayPixelsMapEveryChannelThroughTheTable) {
  std::vector<uint16_t> table(65536);
  for (uint32_t i = 0; i < 65536; ++i)
    table[i] = uint16_t(std::sqrt(i / 65535.0) * 65535.0 + 0.5);
  fktest::Planes<int16_t> p(3, 1, 3);
  // The first value is table index 0; -20000 is index 12768, which the square root maps to 28927.
  // With equal channels a proportion between lowest and highest would be 0 / 0, so this case needs
  // its own handling.
  const int16_t values[3] = {-32768, -20000, 12000};
  for (uint32_t c = 0; c < 3; ++c)
    for (uint32_t k = 0; k < 3; ++k) p.At(k, 0, c) = values[c];
  fk_color_kernels::RGBTone16(p.Plane(0), p.Plane(1), p.Plane(2), 1, 3,
                              p.RowStep(), table.data());
  for (uint32_t c = 0; c < 3; ++c)
    for (uint32_t k = 0; k < 3; ++k)
      EXPECT_EQ(p.At(k, 0, c) + 32768, table[values[c] + 32768]);
}

TEST(RGBToneKernel, MiddleChannelKeepsItsProportion) {
  std::vector<uint16_t> table(65536);
  for (uint32_t i = 0; i < 65536; ++i) table[i] = uint16_t(65535 - i);
  fktest::Planes<int16_t> p(3, 1, 1);
  // Falling curve: hi 40000 -> 25535, lo 10000 -> 55535, mid 20000 one
  // third of the way: 55535 - 10000 = 45535.
  p.At(0, 0, 0) = 10000 - 32768;
  // The highest value is in the second plane and the middle one in the third, so the kernel has to
  // find the roles per pixel, not from the plane order.
  p.At(1, 0, 0) = 40000 - 32768;
  p.At(2, 0, 0) = 20000 - 32768;
  fk_color_kernels::RGBTone16(p.Plane(0), p.Plane(1), p.Plane(2), 1, 1,
                              p.RowStep(), table.data());
  EXPECT_EQ(p.At(0, 0, 0) + 32768, 55535);
  EXPECT_EQ(p.At(1, 0, 0) + 32768, 25535);
  EXPECT_EQ(p.At(2, 0, 0) + 32768, 45535);
}

TEST(RGBToneKernel, SSE2DiffersByAtMostOneInTheMiddleChannel) {
  const fk_kernel_suite& sse2 = SSE2KernelSuite();
  // Equal pointers mean that both suites hold the same function, and comparing it with itself
  // would prove nothing.
  if (sse2.RGBTone16 == PortableKernelSuite().RGBTone16)
    GTEST_SKIP() << "no SSE2 forms in this build";
  std::vector<uint16_t> table(65536);
  for (uint32_t i = 0; i < 65536; ++i)
    table[i] = uint16_t(std::pow(i / 65535.0, 0.45) * 65535.0 + 0.5);
  // 37 columns are four groups of eight samples plus five, so the row's tail is covered too. The
  // row step is 40 + 8 = 48, which leaves room for a whole group at the end.
  fktest::Planes<int16_t> a(3, 4, 37);
  fktest::Planes<int16_t> b(3, 4, 37);
  fktest::Noise noise(17);
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t r = 0; r < 4; ++r)
      for (uint32_t c = 0; c < 37; ++c)
        a.At(k, r, c) = b.At(k, r, c) = noise.Sample16();
  // Noise seldom makes two channels equal, so one pixel gets a tie between planes 0 and 1.
  a.At(0, 0, 1) = a.At(1, 0, 1) = b.At(0, 0, 1) = b.At(1, 0, 1) = 500;
  fktest::Planes<int16_t> in(3, 4, 37);
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t r = 0; r < 4; ++r)
      for (uint32_t c = 0; c < 37; ++c) in.At(k, r, c) = a.At(k, r, c);
  fk_color_kernels::RGBTone16(a.Plane(0), a.Plane(1), a.Plane(2), 4, 37,
                              a.RowStep(), table.data());
  sse2.RGBTone16(b.Plane(0), b.Plane(1), b.Plane(2), 4, 37, b.RowStep(),
                 table.data());
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t c = 0; c < 37; ++c)
      for (uint32_t k = 0; k < 3; ++k) {
        const int16_t v = in.At(k, r, c);
        const int16_t hi =
            std::max({in.At(0, r, c), in.At(1, r, c), in.At(2, r, c)});
        const int16_t lo =
            std::min({in.At(0, r, c), in.At(1, r, c), in.At(2, r, c)});
        const int diff = std::abs(a.At(k, r, c) - b.At(k, r, c));
        // The highest and lowest channels are plain table lookups and must match exactly; the
        // middle one is interpolated, where rounding may differ by 1. A channel tied with an end
        // counts as that end.
        if (v == hi || v == lo)
          ASSERT_EQ(diff, 0) << r << " " << c << " " << k;
        else
          ASSERT_LE(diff, 1) << r << " " << c << " " << k;
      }
}

TEST(DivMap, MovesAPointAndInverts) {
  EXPECT_TRUE(fk_div_map(0.5, 0.5).IsIdentity());
  const fk_div_map map(0.2, 0.5);
  EXPECT_NEAR(map.Evaluate(0.2), 0.5, 1e-15);
  EXPECT_EQ(map.Evaluate(0.0), 0.0);
  EXPECT_NEAR(map.Evaluate(1.0), 1.0, 1e-15);
  for (double x : {0.0, 0.1, 0.35, 0.8, 1.0})
    EXPECT_NEAR(map.EvaluateInverse(map.Evaluate(x)), x, 1e-14);
}

TEST(SplitTone, NoSaturationAndNoPreviewAppendsNothing) {
  dng_host host;
  fk_adjust_set settings;
  settings.SetParam(kAdjustSplitToningShadowSaturation, 0);
  settings.SetParam(kAdjustSplitToningHighlightSaturation, 0);
  fk_pipe pipe;
  AppendSplitToneStage(host, pipe, settings, kSplitTonePreviewNone);
  EXPECT_EQ(pipe.StageCount(), 0u);
  // The same pipe is used again, so a count of 1 means that this call added a stage and the first
  // did not. A preview is enough, even with both saturations at 0.
  AppendSplitToneStage(host, pipe, settings, kSplitTonePreviewShadows);
  EXPECT_EQ(pipe.StageCount(), 1u);
  fk_split_tone_params params;
  EXPECT_TRUE(ReadSplitToneParams(params, settings, kSplitTonePreviewBoth));
  EXPECT_EQ(params.shadowSaturation, 100.0);
  EXPECT_EQ(params.highlightSaturation, 100.0);
}

TEST(SplitTone, HueFactors) {
  double f[3];
  SplitToneHueFactors(40.0, 0.0, 0.05, 2.5, false, f);
  for (double v : f) EXPECT_DOUBLE_EQ(v, 1.0);
  double a[3], b[3];
  // Hues wrap around: 360 must equal 0 here, and -30 must equal 330 below.
  SplitToneHueFactors(360.0, 0.5, 0.05, 2.5, false, a);
  SplitToneHueFactors(0.0, 0.5, 0.05, 2.5, false, b);
  for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(a[k], b[k]);
  SplitToneHueFactors(-30.0, 0.5, 0.2, 2.5, true, a);
  SplitToneHueFactors(330.0, 0.5, 0.2, 2.5, true, b);
  for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(a[k], b[k]);
  // Red at a moderate amount: red up, the weighted sum stays 1.
  SplitToneHueFactors(0.0, 0.2, 0.05, 2.5, false, f);
  EXPECT_GT(f[0], f[2]);
  // The two weights add up to 1, so if red rises above 1, green has to fall below it.
  EXPECT_NEAR(0.2880859375 * f[0] + 0.7119140625 * f[1], 1.0, 1e-12);
}

TEST(SplitTone, BalancePlacesTheSplit) {
  dng_host host;
  // The split lies at 0.5 - 0.4 * balance / 100 on the sRGB-encoded scale, so -100 gives 0.9. The
  // stage holds it in linear form, hence the inverse in the check.
  struct Case {
    double balance, encoded;
  } cases[] = {{0.0, 0.5}, {-100.0, 0.9}, {100.0, 0.1}};
  for (const Case& c : cases) {
    fk_split_tone_params params;
    params.shadowSaturation = 30;
    params.balance = c.balance;
    fk_stage_SplitTone stage;
    stage.Initialize(host, params);
    EXPECT_NEAR(stage.Balance(),
                dng_function_GammaEncode_sRGB::Get().EvaluateInverse(c.encoded),
                1e-12);
    // The highlight side is untouched: factors 1, stored 3 - 1.
    for (uint32_t k = 0; k < 3; ++k)
      EXPECT_DOUBLE_EQ(stage.HighlightValue(k), 2.0);
    // The ends of each table stay fixed, so the shadow tint cannot move black or white.
    for (uint32_t k = 0; k < 3; ++k) {
      EXPECT_EQ(stage.Table(k)[0], 0);
      EXPECT_EQ(stage.Table(k)[65535], 65535);
    }
  }
}

TEST(SplitTone, TablesPassThroughTheRowKernel) {
  std::vector<uint16_t> identity(65536);
  for (uint32_t i = 0; i < 65536; ++i) identity[i] = uint16_t(i);
  fktest::Planes<int16_t> p(1, 2, 9);
  fktest::Noise noise(3);
  for (uint32_t r = 0; r < 2; ++r)
    for (uint32_t c = 0; c < 9; ++c) p.At(0, r, c) = noise.Sample16();
  fktest::Planes<int16_t> q(1, 2, 9);
  for (uint32_t r = 0; r < 2; ++r)
    for (uint32_t c = 0; c < 9; ++c) q.At(0, r, c) = p.At(0, r, c);
  fk_color_kernels::ApplyTable16Rows(p.Plane(0), 2, 9, p.RowStep(),
                                     identity.data());
  // With no rows or no columns there is nothing to look up, so the kernel must return without
  // reading the table, here null.
  fk_color_kernels::ApplyTable16Rows(p.Plane(0), 0, 9, p.RowStep(), nullptr);
  fk_color_kernels::ApplyTable16Rows(p.Plane(0), 2, 0, p.RowStep(), nullptr);
  for (uint32_t r = 0; r < 2; ++r)
    for (uint32_t c = 0; c < 9; ++c) EXPECT_EQ(p.At(0, r, c), q.At(0, r, c));
}

}  // namespace color_tone_curves_test
