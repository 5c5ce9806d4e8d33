// Geometric corrections through the whole render: a dot-grid camera file
// written by our writer, its dots captured where each perspective,
// distortion, aberration or lens-profile setting says a lens or a tilted
// camera put them, rendered with that setting. The dots must come back to
// the grid in every plane, the edges the warp uncovers fade to the fill,
// and reduced-size renders agree with the full-size one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dng/color/dng_color_space.h"
#include "dng/color/dng_matrix.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_render_caches.h"
#include "fk/lens/fk_ca_plane_model.h"
#include "fk/lens/fk_lens_profile_setup.h"
#include "fk/lens/fk_manual_ca.h"
#include "fk/lens/profiles/fk_lens_profile.h"
#include "fk/lens/profiles/fk_lens_profile_manager.h"
#include "fk/lens/profiles/fk_lens_profile_match_key.h"
#include "fk/lens/warp/fk_lens_profile_warp.h"
#include "fk/render/fk_render_negative.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_params.h"
#include "tests/fk/dot_grid_negative.h"
#include "tests/fk/fk_test_support.h"

namespace render_warp_test {

using fktest::DotCentroid;
using fktest::ImageSamples;

constexpr int32_t kRows = 144;
constexpr int32_t kCols = 216;
// The warp mask's fill as a linear output sample.
constexpr double kFill = 8192;

// Linear 16-bit output and no detail stages: what the warp does shows
// plainly.
fk_params Settings() {
  fk_params s;
  s.fAdjust.SetParam(kAdjustLuminanceSmoothing, 0);
  s.fAdjust.SetParam(kAdjustColorNoiseReduction, 0);
  s.fAdjust.SetParam(kAdjustSharpness, 0);
  s.fAdjust.SetParam(kAdjustBrightness, 0);
  s.fAdjust.SetParam(kAdjustContrast, 0);
  s.fAdjust.SetParam(kAdjustShadows, 0);
  s.fAdjust.fToneCurve.Reset();
  s.fOutputSpace = dng_color_space_type_ProPhoto_Linear;
  s.fBitDepth = 16;
  return s;
}

dng_point_real64 Centre() {
  return dng_point_real64((kRows - 1) / 2.0, (kCols - 1) / 2.0);
}

// Destination pixels to source pixels.
using PointMap = std::function<dng_point_real64(dng_point_real64)>;

// The perspective model: normalised source to destination points by
// N^-1 Sk R(-theta) P R(theta) R(rho) N, for a 35 mm focal length (the
// file has none).
PointMap PerspectiveModel(const fk_adjust_set& set) {
  const double V = set.Param(kAdjustPerspectiveVertical);
  const double H = set.Param(kAdjustPerspectiveHorizontal);
  double theta = 0, g = 0;
  if (V != 0 || H != 0) {
    theta = std::atan2(V, -H);
    g = 0.006 * std::hypot(V, H);
  }
  const double f = 35, L = std::hypot(12.0, 18.0);
  const double s = (g + 1) * std::hypot(g * f / L, 1 - g);
  const double k = set.Param(kAdjustPerspectiveScale) * 0.01;
  const double rho = set.Param(kAdjustPerspectiveRotate) * 0.1 * M_PI / 180;
  const double a = double(kCols) / kRows;
  const double h = a / std::sqrt(1 + a * a), w = std::sqrt(1 + a * a);
  auto rot = [](double t) {
    return dng_matrix_3by3(std::cos(t), -std::sin(t), 0, std::sin(t),
                           std::cos(t), 0, 0, 0, 1);
  };
  const dng_matrix_3by3 N(2 * h, 0, -h, 0, 2 / w, -1 / w, 0, 0, 1);
  const dng_matrix_3by3 P(s, 0, 0, 0, 1, 0, g, 0, 1);
  const dng_matrix_3by3 Sk(k, 0, 0, 0, k, 0, 0, 0, 1);
  const dng_matrix M =
      MatrixInvert(N) * Sk * rot(-theta) * P * rot(theta) * rot(rho) * N;
  const dng_matrix_3by3 Mi(MatrixInvert(M));
  return [Mi](dng_point_real64 d) {
    const double x = (d.h + 0.5) / kCols, y = (d.v + 0.5) / kRows;
    const double q = Mi[2][0] * x + Mi[2][1] * y + Mi[2][2];
    const double sx = (Mi[0][0] * x + Mi[0][1] * y + Mi[0][2]) / q;
    const double sy = (Mi[1][0] * x + Mi[1][1] * y + Mi[1][2]) / q;
    return dng_point_real64(sy * kRows - 0.5, sx * kCols - 0.5);
  };
}

// Manual distortion: k r^3 + (1 - k) r with the corners at radius 1.
PointMap DistortionModel(const fk_adjust_set& set) {
  const int32_t amount = set.Param(kAdjustLensManualDistortionAmount);
  const double k = amount > 0 ? -0.004 * amount : -0.005 * amount;
  return [k](dng_point_real64 d) {
    const dng_point_real64 c = Centre();
    const double O = (kRows * kRows + kCols * kCols) / 4.0;
    const double dv = d.v - c.v, dh = d.h - c.h;
    const double e = (1 - k) + k * std::min(1.0, (dv * dv + dh * dh) / O);
    return dng_point_real64(c.v + dv * e, c.h + dh * e);
  };
}

struct Case {
  const char* name;
  std::function<void(fk_adjust_set&)> set;
  // The same map for every plane; null for manual aberration.
  std::function<PointMap(const fk_adjust_set&)> model;
  bool uncovers;  // leaves edges without source
};

std::vector<Case> Cases() {
  auto param = [](uint32_t index, int32_t value) {
    return [=](fk_adjust_set& s) { s.SetParam(index, value); };
  };
  const auto perspective = PerspectiveModel;
  const auto distortion = DistortionModel;
  return {
      {"vertical", param(kAdjustPerspectiveVertical, 40), perspective, true},
      {"horizontal", param(kAdjustPerspectiveHorizontal, -40), perspective,
       true},
      {"rotate", param(kAdjustPerspectiveRotate, 50), perspective, true},
      {"scale", param(kAdjustPerspectiveScale, 80), perspective, true},
      {"scale up", param(kAdjustPerspectiveScale, 130), perspective, false},
      {"pincushion", param(kAdjustLensManualDistortionAmount, 60), distortion,
       true},
      {"barrel", param(kAdjustLensManualDistortionAmount, -60), distortion,
       false},
      {"red", param(kAdjustChromaticAberrationR, 100), nullptr, false},
      {"blue", param(kAdjustChromaticAberrationB, -100), nullptr, false},
  };
}

class RenderWarp : public ::testing::Test {
 protected:
  void SetUp() override {
    fktest::InstallDotCameraLcp();
    fk_lens_profile_manager::Initialize();
  }
  void TearDown() override { fk_lens_profile_manager::Terminate(); }

  static std::vector<dng_point_real64> Dots() {
    return fktest::DotGrid(kRows, kCols, 12, 24);
  }

  std::unique_ptr<fk_negative> Negative(const fktest::DotCapture& capture) {
    return fktest::WriteAndReadDotDng(
        host, *fktest::DotPicture(host, kRows, kCols, Dots(), capture),
        "Dot Camera");
  }

  std::unique_ptr<dng_image> Render(const fk_negative& negative,
                                    const fk_params& settings,
                                    uint32_t level = 0) {
    const dng_rect_int32 area = negative.LevelCropArea(1, 1, level);
    return fk_render_negative::RenderNegativeAtSize(
        host, negative, settings, dng_point_int32(area.H(), area.W()), level);
  }

  // Per plane, the manual aberration's scale about the centre.
  static dng_vector CAScales(const fk_negative& negative,
                             const fk_adjust_set& set) {
    const fk_ca_plane_model model(
        negative, negative.ProfileByNameDigest(set.fCameraProfile, true));
    return ManualCAScaleVector(model, set.Param(kAdjustChromaticAberrationR),
                               set.Param(kAdjustChromaticAberrationB));
  }

  // The worst centroid error over the dots whose window and source stay
  // inside the image; how far red and blue sat from green before.
  static double Worst(
      const dng_image& out,
      const std::function<dng_point_real64(dng_point_real64, int)>& source) {
    const ImageSamples s(out);
    double worst = 0;
    uint32_t checked = 0;
    const double m = fktest::kDotRadius + 3;
    for (const dng_point_real64& d : Dots()) {
      bool inside = true;
      for (int p = 0; p < 3; ++p) {
        const dng_point_real64 at = source(d, p);
        inside = inside && at.v >= m && at.h >= m && at.v <= kRows - 1 - m &&
                 at.h <= kCols - 1 - m;
      }
      if (!inside) continue;
      ++checked;
      for (uint32_t p = 0; p < 3; ++p) {
        const dng_point_real64 at = DotCentroid(s, d, p);
        worst = std::max(worst, std::hypot(at.v - d.v, at.h - d.h));
      }
    }
    EXPECT_GE(checked, 12u);
    return worst;
  }

  fktest::EngineFolders folders;
  fk_host host;
};

// Each setting: the dots captured where its model puts them come back to
// the grid in all planes; the uncovered edges take the mask's fill, faded
// over one pixel as the model's source position says.
TEST_F(RenderWarp, DotsLandWhereTheModelPutsThem) {
  // The aberration's scales come from the file's plane model.
  auto probe = Negative([](dng_point_real64 d, int) { return d; });
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    fk_params settings = Settings();
    c.set(settings.fAdjust);
    const dng_vector ca = CAScales(*probe, settings.fAdjust);
    const PointMap model = c.model ? c.model(settings.fAdjust) : PointMap();
    auto source = [&](dng_point_real64 d, int p) {
      if (model) return model(d);
      const dng_point_real64 o = Centre();
      const double k = ca.Count() == 3 ? ca[p] : 1.0;
      return dng_point_real64(o.v + (d.v - o.v) * k, o.h + (d.h - o.h) * k);
    };
    auto negative = Negative(source);
    auto out = Render(*negative, settings);
    const double worst = Worst(*out, source);
    EXPECT_LT(worst, 0.25);
    // The setting moves the dots (by the aberration's fraction of a pixel
    // at least).
    double moved = 0;
    for (const dng_point_real64& d : Dots())
      for (int p = 0; p < 3; ++p)
        moved = std::max(
            moved, std::hypot(source(d, p).v - d.v, source(d, p).h - d.h));
    EXPECT_GT(moved, model ? 2.0 : 0.15);

    // Edges: where the warp (without the aberration, which the mask
    // leaves out) reads outside the picture, the mask's ramp between the
    // fill and the background is exact, away from the dots.
    auto maskSource = [&](dng_point_real64 d) { return model ? model(d) : d; };
    auto weight = [](dng_point_real64 src) {
      const double wx =
          std::clamp(1 - std::max(-src.h, src.h - (kCols - 1)), 0.0, 1.0);
      const double wy =
          std::clamp(1 - std::max(-src.v, src.v - (kRows - 1)), 0.0, 1.0);
      return wx * wy;
    };
    const ImageSamples s(*out);
    double background[3];
    for (uint32_t p = 0; p < 3; ++p) {
      std::vector<double> values;
      for (int32_t r = 0; r < kRows; r += 2)
        for (int32_t col = 0; col < kCols; col += 2)
          if (weight(maskSource(dng_point_real64(r, col))) >= 1)
            values.push_back(s.At(r, col, p));
      std::nth_element(values.begin(), values.begin() + values.size() / 2,
                       values.end());
      background[p] = values[values.size() / 2];
    }
    std::vector<dng_point_real64> captured;
    for (const dng_point_real64& d : Dots()) captured.push_back(source(d, 1));
    uint32_t filled = 0, faded = 0;
    for (int32_t r = 0; r < kRows; ++r)
      for (int32_t col = 0; col < kCols; ++col) {
        const dng_point_real64 src = maskSource(dng_point_real64(r, col));
        const double w = weight(src);
        if (w >= 1) continue;
        ASSERT_TRUE(c.uncovers) << r << " " << col;
        const dng_point_real64 edge(std::clamp(src.v, 0.0, kRows - 1.0),
                                    std::clamp(src.h, 0.0, kCols - 1.0));
        bool nearDot = false;
        for (const dng_point_real64& at : captured)
          nearDot = nearDot || std::hypot(at.v - edge.v, at.h - edge.h) < 10;
        if (nearDot) continue;
        (w <= 0 ? filled : faded) += 1;
        for (uint32_t p = 0; p < 3; ++p)
          ASSERT_NEAR(s.At(r, col, p), kFill + (background[p] - kFill) * w,
                      0.02 * background[p] + 2)
              << r << " " << col << " " << p;
      }
    if (c.uncovers) {
      EXPECT_GT(filled, 0u);
      EXPECT_GT(faded, 0u);
    }
  }
}

// Manual aberration moves red and blue against green by their scales:
// the picture has them apart by the fraction of a pixel the setting
// corrects, the render brings them onto green.
TEST_F(RenderWarp, AberrationMovesRedAndBlueAgainstGreen) {
  fk_params settings = Settings();
  settings.fAdjust.SetParam(kAdjustChromaticAberrationR, 100);
  settings.fAdjust.SetParam(kAdjustChromaticAberrationB, -100);
  auto probe = Negative([](dng_point_real64 d, int) { return d; });
  const dng_vector ca = CAScales(*probe, settings.fAdjust);
  ASSERT_EQ(ca.Count(), 3u);
  EXPECT_NE(ca[0], ca[1]);
  EXPECT_NE(ca[2], ca[1]);
  const dng_point_real64 o = Centre();
  auto negative = Negative([&](dng_point_real64 d, int p) {
    return dng_point_real64(o.v + (d.v - o.v) * ca[p],
                            o.h + (d.h - o.h) * ca[p]);
  });
  const ImageSamples fixed(*Render(*negative, settings));
  const ImageSamples plain(*Render(*negative, Settings()));
  for (const dng_point_real64& d : Dots()) {
    const double radius = std::hypot(d.v - o.v, d.h - o.h);
    if (radius < 60) continue;
    const dng_point_real64 g = DotCentroid(fixed, d, 1);
    const dng_point_real64 g0 = DotCentroid(plain, d, 1);
    for (uint32_t p : {0u, 2u}) {
      SCOPED_TRACE(p);
      // Before: apart along the radius, outwards for a larger scale (by
      // more than the scales alone say: the colour conversion mixes the
      // planes).
      const dng_point_real64 a0 = DotCentroid(plain, d, p);
      const double apart =
          ((a0.v - g0.v) * (d.v - o.v) + (a0.h - g0.h) * (d.h - o.h)) / radius;
      const double expected = (ca[p] - ca[1]) * radius;
      EXPECT_GT(apart / expected, 0.3);
      EXPECT_LT(apart / expected, 3.0);
      const dng_point_real64 a = DotCentroid(fixed, d, p);
      EXPECT_LT(std::hypot(a.v - g.v, a.h - g.h), 0.06);
    }
  }
}

// The lens profile matched from the file: distortion and aberration put
// right, the vignetting lifted where the profile's model darkened.
TEST_F(RenderWarp, LensProfileCorrectsDistortionAberrationAndVignetting) {
  fk_params settings = Settings();
  settings.fAdjust.SetParam(kAdjustLensProfileEnable, 1);
  fktest::DotLens lens{kRows, kCols, -0.08, {0, 0, 0}, {1.001, 1, 0.999}};
  auto blank = Negative([](dng_point_real64 d, int) { return d; });
  fk_lens_profile_match_key key;
  key.FromNegative(*blank);
  ASSERT_TRUE(settings.fAdjust.fLensProfile.SetAuto(key));
  auto master = MakeLensProfileWarp(*blank, settings.fAdjust, false);
  ASSERT_TRUE(master);
  lens.s = master->Master()->Scale();
  auto source = [&](dng_point_real64 d, int p) { return lens.Captured(d, p); };
  auto negative = Negative(source);

  auto out = Render(*negative, settings);
  EXPECT_LT(Worst(*out, source), 0.25);

  // Vignetting: against the same render without it, the background
  // between the dots gains what the profile's model (1 - 0.3 r^2) takes
  // away at the source position.
  fk_lens_profile_setting noVignetting =
      settings.fAdjust.fLensProfile.Current();
  noVignetting.SetScale(2, 0);
  fk_params flat = settings;
  flat.fAdjust.fLensProfile =
      fk_lens_profile_setup(fk_lens_profile_setup::kCustom, noVignetting);
  const ImageSamples lifted(*out);
  const ImageSamples unlifted(*Render(*negative, flat));
  const dng_point_real64 o = Centre();
  const double focal = 0.7 * kCols;
  for (int32_t v = 24; v < kRows - 12; v += 24)
    for (int32_t h = 24; h < kCols - 12; h += 24) {
      const dng_point_real64 src = lens.Captured(dng_point_real64(v, h), 1);
      const double u =
          ((src.v - o.v) * (src.v - o.v) + (src.h - o.h) * (src.h - o.h)) /
          (focal * focal);
      for (uint32_t p = 0; p < 3; ++p)
        EXPECT_NEAR(lifted.At(v, h, p) / unlifted.At(v, h, p),
                    1 / (1 - 0.3 * u), 0.02)
            << v << " " << h << " " << p;
    }
}

// Reduced renders read the reduced levels warped with the same warp: they
// match the full-size render scaled down, and not the unwarped one.
TEST_F(RenderWarp, ReducedRendersMatchTheFullSizeOne) {
  fk_params settings = Settings();
  settings.fAdjust.SetParam(kAdjustPerspectiveVertical, 40);
  settings.fAdjust.SetParam(kAdjustLensManualDistortionAmount, 30);
  const PointMap model = PerspectiveModel(settings.fAdjust);
  auto negative = Negative([&](dng_point_real64 d, int) { return model(d); });
  const ImageSamples full(*Render(*negative, settings));
  for (uint32_t level : {1u, 2u}) {
    SCOPED_TRACE(level);
    ASSERT_TRUE(negative->HasLevel(level));
    const ImageSamples warped(*Render(*negative, settings, level));
    const ImageSamples plain(*Render(*negative, Settings(), level));
    const int32_t f = 1 << level;
    ASSERT_EQ(warped.Rows(), kRows / f);
    double warpedError = 0, plainError = 0;
    uint32_t n = 0;
    for (int32_t r = 0; r < warped.Rows(); ++r)
      for (int32_t c = 0; c < warped.Cols(); ++c)
        for (uint32_t p = 0; p < 3; ++p) {
          double mean = 0;
          for (int32_t i = 0; i < f; ++i)
            for (int32_t j = 0; j < f; ++j)
              mean += full.At(r * f + i, c * f + j, p);
          mean /= f * f;
          warpedError += std::abs(warped.At(r, c, p) - mean);
          plainError += std::abs(plain.At(r, c, p) - mean);
          ++n;
        }
    warpedError /= n;
    plainError /= n;
    // Half-size dots keep their shape; quarter-size ones (sigma 0.4 px)
    // alias, and the two roads resample them differently.
    EXPECT_LT(warpedError, (level == 1 ? 0.1 : 0.3) * plainError);
  }
}

// The set-up's questions about its current profile, answered from the
// profile folder for the file's camera and lens.
TEST_F(RenderWarp, TheSetupAnswersForItsCurrentProfile) {
  auto negative = Negative([](dng_point_real64 d, int) { return d; });
  fk_lens_profile_match_key key;
  key.FromNegative(*negative);
  fk_lens_profile_setup setup;
  EXPECT_FALSE(setup.IsCurrentCompatible(negative.get()));
  EXPECT_EQ(setup.FindCurrentInProfileList(negative.get()), -1);
  ASSERT_TRUE(setup.SetAuto(key));

  fk_lens_profile_info info;
  ASSERT_TRUE(setup.GetCurrentProfileInfo(info));
  fk_lens_profile_id resolved;
  ASSERT_TRUE(setup.ResolveCurrentID(resolved));
  EXPECT_EQ(resolved, setup.Current().fProfile);
  EXPECT_TRUE(setup.IsCurrentCompatible(negative.get()));
  EXPECT_TRUE(setup.IsCurrentUsable(negative.get()));
  EXPECT_NE(setup.GetCompatibleCurrentProfile(*negative), nullptr);
  dng_utf8_string make, lens;
  ASSERT_TRUE(setup.GetCurrentLensMake(negative.get(), make));
  ASSERT_TRUE(setup.GetCurrentLensName(negative.get(), lens));
  EXPECT_STREQ(make.Text(), "Tintwell");
  EXPECT_STREQ(lens.Text(), "Dot lens");
  std::vector<dng_utf8_string> names;
  ASSERT_TRUE(setup.ListLensNamesForCurrent(negative.get(), names));
  ASSERT_EQ(names.size(), 1u);
  EXPECT_STREQ(names[0].Text(), "Dot lens");
  ASSERT_TRUE(setup.ListProfileNamesForCurrent(negative.get(), names));
  ASSERT_EQ(names.size(), 1u);
  EXPECT_STREQ(names[0].Text(), "Dots");
  EXPECT_EQ(setup.FindCurrentInProfileList(negative.get()), 0);
  // No stored default: the current setting differs from it.
  EXPECT_FALSE(fk_lens_profile_setup::HasLensDefault(negative.get()));
  EXPECT_TRUE(setup.IsLensDefaultDifferent(negative.get()));

  // Without a negative nothing is known.
  EXPECT_FALSE(setup.IsCurrentCompatible(nullptr));
  EXPECT_FALSE(setup.GetCurrentLensMake(nullptr, make));
  EXPECT_EQ(setup.FindCurrentInProfileList(nullptr), -1);
  EXPECT_FALSE(setup.IsLensDefaultDifferent(nullptr));
  EXPECT_FALSE(setup.MergeFrom(nullptr, setup, false));

  // A profile the folder does not hold answers nothing.
  fk_lens_profile_setting missing;
  missing.fProfile.fProfileName.AssignText("Nowhere");
  const fk_lens_profile_setup lost(fk_lens_profile_setup::kCustom, missing);
  EXPECT_FALSE(lost.GetCurrentProfileInfo(info));
  EXPECT_FALSE(lost.IsCurrentUsable(negative.get()));
  EXPECT_EQ(lost.GetCompatibleCurrentProfile(*negative), nullptr);
  EXPECT_EQ(lost.FindCurrentInProfileList(negative.get()), -1);

  // The form for a negative merges with the negative's key.
  fk_lens_profile_setup merged(fk_lens_profile_setup::kCustom, missing);
  EXPECT_TRUE(merged.MergeFrom(negative.get(), fk_lens_profile_setup(), false));
  EXPECT_EQ(merged.Mode(), fk_lens_profile_setup::kLensDefaults);
  EXPECT_EQ(merged.Current().fProfile, setup.Current().fProfile);
}

}  // namespace render_warp_test
