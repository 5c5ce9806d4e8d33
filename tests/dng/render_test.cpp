/*
 * Checks the rendering stage from its parts up to whole images. The exposure ramp, exposure tone
 * and default tone curve are first evaluated on their own against hand-computed values. Then
 * dng_render runs on small negatives built in a Fixture, where size, defaults and pixel values can
 * be predicted, and on a camera file, where only loose statistics are checked. The profile tests
 * share one path: RenderWithProfile turns a profile into a flat list of samples, and
 * LargestDifference or a sample-by-sample count compares two such lists. The negative is set up
 * before the dng_render is built from it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_color_space.h"
#include "dng/io/dng_file_stream.h"
#include "dng/io/dng_info.h"
#include "dng/negative/dng_render.h"
#include "dng_test_util.h"
#include "opcode_test_util.h"
#include "tests/outside_data.h"

namespace render_test {

using namespace optest;

TEST(ExposureRamp, StraightAndCurvedForms) {
  const dng_function_exposure_ramp straight(1.0, 0.0, 0.0);
  EXPECT_EQ(straight.fRadius, 0.0);
  EXPECT_DOUBLE_EQ(straight.Evaluate(0.3), 0.3);
  EXPECT_EQ(straight.Evaluate(1.5), 1.0);
  EXPECT_EQ(straight.Evaluate(-0.1), 0.0);

  // The slope is 1 / (0.5 - 0.1) = 2.5. The curve has three pieces: zero up to 0.1 - 0.025 =
  // 0.075, a parabola up to 0.125, then a straight line, so 0.2 gives (0.2 - 0.1) * 2.5 = 0.25.
  const dng_function_exposure_ramp ramp(0.5, 0.1, 0.1);
  EXPECT_DOUBLE_EQ(ramp.fSlope, 2.5);
  EXPECT_DOUBLE_EQ(ramp.fRadius, 0.025);
  EXPECT_DOUBLE_EQ(ramp.fQScale, 25.0);
  EXPECT_EQ(ramp.Evaluate(0.075), 0.0);
  EXPECT_EQ(ramp.Evaluate(0.05), 0.0);
  EXPECT_DOUBLE_EQ(ramp.Evaluate(0.2), 0.25);
  // The joint, where both forms must agree: the line gives 0.025 * 2.5 and the parabola 25 * 0.05
  // * 0.05, both 0.0625.
  EXPECT_DOUBLE_EQ(ramp.Evaluate(0.125), 0.0625);
  // The parabola meets both pieces.
  EXPECT_NEAR(ramp.Evaluate(0.1249999), 0.0625, 1e-6);
  EXPECT_DOUBLE_EQ(ramp.Evaluate(0.1), 25.0 * 0.025 * 0.025);
}

TEST(ExposureTone, PositiveIsIdentityNegativeKeepsOne) {
  for (double e : {0.0, 1.0}) {
    const dng_function_exposure_tone tone(e);
    EXPECT_DOUBLE_EQ(tone.Evaluate(0.4), 0.4);
  }
  // One stop down halves the input, 2^-1 = 0.5, but only up to 0.25. Above that the curve bends so
  // that 1.0 still maps to 1.0 and white is not darkened.
  const dng_function_exposure_tone tone(-1.0);
  EXPECT_DOUBLE_EQ(tone.fSlope, 0.5);
  EXPECT_DOUBLE_EQ(tone.Evaluate(0.25), 0.125);
  EXPECT_DOUBLE_EQ(tone.Evaluate(1.0), 1.0);
  EXPECT_DOUBLE_EQ(tone.Evaluate(0.1), 0.05);
  // Same slope on both sides of 0.25.
  const double h = 1e-6;
  EXPECT_NEAR((tone.Evaluate(0.25 + h) - tone.Evaluate(0.25)) / h, 0.5, 1e-4);
}

TEST(DefaultToneCurve, KnownRowsAndInverse) {
  const dng_1d_function& curve = dng_tone_curve_fnk3_default::Get();
  EXPECT_NEAR(curve.Evaluate(0.5), 0.80486, 1e-6);
  EXPECT_NEAR(curve.EvaluateInverse(0.80486), 0.5, 1e-4);
  EXPECT_EQ(curve.Evaluate(0.0), 0.0);
  EXPECT_NEAR(curve.Evaluate(1.0), 1.0, 1e-7);
  EXPECT_NEAR(curve.Evaluate(128 / 1024.0), 0.25961, 1e-6);
  EXPECT_NEAR(curve.EvaluateInverse(960 / 1024.0), 0.74360, 1e-6);
  EXPECT_NEAR(curve.EvaluateInverse(1023 / 1024.0), 0.99291, 1e-6);

  const auto& tables = static_cast<const dng_tone_curve_fnk3_default&>(curve);
  // Strict growth matters, not just order: two equal neighbours would leave a flat segment, where
  // one output belongs to many inputs and the round trips below could not hold.
  for (uint32_t i = 1; i < dng_tone_curve_fnk3_default::kTableSize; ++i) {
    ASSERT_GT(tables.CurveTable()[i], tables.CurveTable()[i - 1]) << i;
    ASSERT_GT(tables.InverseTable()[i], tables.InverseTable()[i - 1]) << i;
  }
  // Steps of 1/4000 rarely coincide with multiples of 1/1024, so the sweep also exercises
  // interpolation. Both directions are tried because the forward and inverse curves have tables of
  // their own.
  for (int i = 0; i <= 4000; ++i) {
    const double x = i / 4000.0;
    ASSERT_NEAR(curve.EvaluateInverse(curve.Evaluate(x)), x, 1e-4) << x;
    ASSERT_NEAR(curve.Evaluate(curve.EvaluateInverse(x)), x, 1e-4) << x;
  }
  // Outside 0..1 the end segments continue.
  EXPECT_LT(curve.Evaluate(-0.01), 0.0);
}

TEST(Render, MaximumSizeKeepsTheAspectRatio) {
  // The longer side is brought down to max and the other follows, rounded: 2000 * 1000 / 3000 =
  // 666.7 gives 667. A max of 0 means no limit, a max above the size does not enlarge, and a side
  // that would round to 0 (1 * 1000 / 3000) stays at 1.
  struct Case {
    uint32_t w, h, max, outW, outH;
  } cases[] = {
      {3000, 2000, 1000, 1000, 667}, {2000, 3000, 1000, 667, 1000},
      {3000, 2000, 0, 3000, 2000},   {3000, 2000, 5000, 3000, 2000},
      {3000, 1, 1000, 1000, 1},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.negative->SetDefaultCropSize(c.w, c.h);
    dng_render render(f.host, *f.negative);
    render.SetMaximumSize(c.max);
    const dng_point_int32 size = render.OutputSize();
    EXPECT_EQ(uint32_t(size.h), c.outW) << c.w << "x" << c.h << " " << c.max;
    EXPECT_EQ(uint32_t(size.v), c.outH) << c.w << "x" << c.h << " " << c.max;
  }
}

TEST(Render, MonochromeNegativeRendersThroughTheCurves) {
  Fixture f;
  f.negative->SetColorChannels(1);
  f.negative->SetDefaultCropSize(8, 4);
  auto stage3 = f.Image(4, 8, 1, kPixelType_uint16);
  // The value depends on the column alone, so any row can be checked later; the largest, 7 * 8000
  // = 56000, still fits 16 bits.
  FillWith<uint16_t>(*stage3,
                     [](int32_t, int32_t c, uint32_t) { return c * 8000; });
  f.negative->SetStage3Image(std::move(stage3));

  dng_render render(f.host, *f.negative);
  // The default shadows of 5.0 would darken the low columns, so they are turned off here; the next
  // settings likewise take out the tone curve and the output gamma.
  render.SetShadows(0.0);
  render.SetToneCurve(dng_1d_identity::Get());
  render.SetFinalSpace(dng_space_Gray_Linear::Get());
  // With 8-bit output one step would span 257 of the 16-bit range, far more than the tolerance of
  // 40 used below.
  render.SetFinalPixelType(kPixelType_uint16);
  std::unique_ptr<dng_image> out = render.Render();
  ASSERT_EQ(out->Planes(), 1u);
  ASSERT_EQ(out->Width(), 8u);
  ASSERT_EQ(out->Height(), 4u);
  // No shadows, identity curve and a linear space: values pass through.
  for (int32_t c = 0; c < 8; ++c)
    EXPECT_NEAR(Get16(*out, 2, c), c * 8000, 40) << c;

  // Smaller output goes through the resampler first.
  render.SetMaximumSize(4);
  std::unique_ptr<dng_image> small = render.Render();
  EXPECT_EQ(small->Width(), 4u);
  EXPECT_EQ(small->Height(), 2u);
}

TEST(Render, OutputReferredNegativesSkipShadowsAndTone) {
  Fixture f;
  f.negative->SetColorimetricReference(1);
  dng_render render(f.host, *f.negative);
  EXPECT_EQ(render.Shadows(), 0.0);
  EXPECT_TRUE(render.ToneCurve().IsIdentity());

  Fixture g;
  dng_render scene(g.host, *g.negative);
  EXPECT_EQ(scene.Shadows(), 5.0);
  // Compares addresses, not curve values: Get() hands out one shared object, and the render must
  // refer to that very one.
  EXPECT_EQ(&scene.ToneCurve(), &dng_tone_curve_fnk3_default::Get());
  EXPECT_EQ(&scene.FinalSpace(), &dng_space_sRGB::Get());
  EXPECT_EQ(scene.FinalPixelType(), kPixelType_uint8);
}

}  // namespace render_test

namespace render_test {

TEST(Render, CameraFileRendersToSRGB) {
  dng_host host;
  // Declares camera for the lines below, or ends the test here when the camera file is not
  // available.
  TW_CAMERA_DNG_OR_SKIP(camera, host, twtest::CameraStage::kStage3);
  std::unique_ptr<dng_negative>& negative = camera->negative;

  dng_render render(host, *negative);
  render.SetMaximumSize(300);
  std::unique_ptr<dng_image> out = render.Render();
  ASSERT_EQ(out->Planes(), 3u);
  EXPECT_EQ(out->PixelType(), kPixelType_uint8);
  EXPECT_EQ(std::max(out->Width(), out->Height()), 300u);

  // A real scene: neither black nor clipped on average, and not grey.
  dng_pixel_buffer view = optest::ViewOf(*out);
  double sum[3] = {};
  double spread = 0.0;
  const dng_rect_int32 b = out->Bounds();
  for (int32_t r = b.t; r < b.b; ++r) {
    for (int32_t c = b.l; c < b.r; ++c) {
      const uint8_t* px[3];
      for (uint32_t p = 0; p < 3; ++p) {
        px[p] = view.ConstPixel_uint8(r, c, p);
        sum[p] += *px[p];
      }
      // Red minus blue is 0 for a neutral pixel, so the mean stays near 0 if colour is lost on the
      // way.
      spread += std::abs(int(*px[0]) - int(*px[2]));
    }
  }
  const double count = double(b.W()) * b.H();
  for (double s : sum) {
    EXPECT_GT(s / count, 20.0);
    EXPECT_LT(s / count, 235.0);
  }
  EXPECT_GT(spread / count, 2.0);
}

}  // namespace render_test

namespace render_test {

// A colour negative whose stage 3 holds a grid of colours, rendered with
// the given profile into 16-bit sRGB.
std::vector<uint16_t> RenderWithProfile(const dng_camera_profile& profile) {
  Fixture f;
  f.negative->SetColorChannels(3);
  f.negative->SetDefaultCropSize(16, 16);
  f.negative->AddProfile(std::make_unique<dng_camera_profile>(profile));
  auto stage3 = f.Image(16, 16, 3, kPixelType_uint16);
  // Red grows with the row, green with the column and blue with both: row 2, column 3 holds 8000,
  // 12000, 10000. The largest value is 60000, so the modulo leaves this 16 x 16 grid unchanged.
  FillWith<uint16_t>(*stage3, [](int32_t r, int32_t c, uint32_t p) {
    return uint16_t((p == 0   ? r * 4000
                     : p == 1 ? c * 4000
                              : (r + c) * 2000) %
                    65536);
  });
  f.negative->SetStage3Image(std::move(stage3));
  dng_render render(f.host, *f.negative);
  // Sixteen bits keep small differences between two profiles visible that 8-bit rounding could
  // hide.
  render.SetFinalPixelType(kPixelType_uint16);
  std::unique_ptr<dng_image> out = render.Render();
  std::vector<uint16_t> values;
  // Plane by plane, then row by row: 3 * 16 * 16 = 768 values. The fixed order and length let two
  // renders be compared index by index.
  for (uint32_t p = 0; p < 3; ++p)
    for (int32_t r = 0; r < 16; ++r)
      for (int32_t c = 0; c < 16; ++c) values.push_back(Get16(*out, r, c, p));
  return values;
}

uint32_t LargestDifference(const std::vector<uint16_t>& a,
                           const std::vector<uint16_t>& b) {
  uint32_t most = 0;
  // Walks the length of a, so b must be at least as long. Empty input gives 0.
  for (size_t i = 0; i < a.size(); ++i)
    most = std::max<uint32_t>(most, uint32_t(std::abs(int(a[i]) - int(b[i]))));
  return most;
}

dng_camera_profile WithoutEncodings(const dng_camera_profile& profile) {
  dng_camera_profile linear = profile;
  // A copy is edited, so it has to be written back with SetExtraTags. The tables themselves stay
  // in the profile; only the two encoding tags are cleared.
  dng_profile_extra_tags extra = linear.ExtraTags();
  extra.fHueSatMapEncoding.reset();
  extra.fLookTableEncoding.reset();
  linear.SetExtraTags(extra);
  return linear;
}

TEST(Render, SRGBEncodedTablesAreLookedUpEncoded) {
  // A look table whose shifts change across value divisions: where the
  // lookup lands depends on the encoding of the value.
  dng_camera_profile profile;
  profile.SetCalibrationIlluminant1(21);
  profile.SetColorMatrix1(
      dng_matrix_3by3(0.9, -0.2, -0.1, -0.3, 1.2, 0.1, -0.1, 0.2, 0.6));
  dng_hue_sat_map look;
  look.SetDivisions(6, 3, 4);
  // The deltas depend on v alone, from no change at v = 0 to a 60 degree turn, saturation x 1.6
  // and value x 0.7 at v = 3. A linear value of 0.2 lies at 0.2 * 3 = 0.6 divisions, but
  // sRGB-encoded it is about 0.48 and lies near 1.45, which gives a clearly different shift.
  for (uint32_t v = 0; v < 4; ++v)
    for (uint32_t h = 0; h < 6; ++h)
      for (uint32_t s = 0; s < 3; ++s)
        look.SetDelta(
            h, s, v,
            {20.0f * float(v), 1.0f + 0.2f * float(v), 1.0f - 0.1f * float(v)});
  profile.SetLookTable(look);
  profile.SetHueSatDeltas1(look);
  dng_profile_extra_tags extra;
  extra.fLookTableEncoding = kProfileEncodingSRGB;
  extra.fHueSatMapEncoding = kProfileEncodingSRGB;
  profile.SetExtraTags(extra);

  const std::vector<uint16_t> encoded = RenderWithProfile(profile);
  const std::vector<uint16_t> linear =
      RenderWithProfile(WithoutEncodings(profile));
  // 256 is about one 8-bit step, so the encoding must change the result by more than rounding.
  EXPECT_GT(LargestDifference(encoded, linear), 256u);
  // The same profile renders the same.
  EXPECT_EQ(LargestDifference(encoded, RenderWithProfile(profile)), 0u);
}

TEST(Render, ProfileExposureOffsetAndBlackRenderingAreHonoured) {
  dng_camera_profile profile;
  profile.SetCalibrationIlluminant1(21);
  profile.SetColorMatrix1(
      dng_matrix_3by3(0.9, -0.2, -0.1, -0.3, 1.2, 0.1, -0.1, 0.2, 0.6));
  const std::vector<uint16_t> plain = RenderWithProfile(profile);

  // Half a stop up brightens the samples that are not black or clipped.
  dng_profile_extra_tags extra;
  extra.fBaselineExposureOffset = dng_ratio_s32(1, 2);
  profile.SetExtraTags(extra);
  const std::vector<uint16_t> brighter = RenderWithProfile(profile);
  // Samples that stay black or clipped count in neither total. Of 768 samples, fewer than 38 may
  // get darker and more than 384 must get brighter.
  size_t up = 0, down = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    up += brighter[i] > plain[i];
    down += brighter[i] < plain[i];
  }
  EXPECT_LT(down, plain.size() / 20);
  EXPECT_GT(up, plain.size() / 2);

  // No default black rendering: the shadows start at 0.
  extra = dng_profile_extra_tags();
  // The tags were reset just before, so the exposure offset no longer plays a part.
  extra.fDefaultBlackRender = 1;
  profile.SetExtraTags(extra);
  Fixture f;
  f.negative->AddProfile(std::make_unique<dng_camera_profile>(profile));
  EXPECT_EQ(dng_render(f.host, *f.negative).Shadows(), 0.0);
  extra.fDefaultBlackRender = 0;
  profile.SetExtraTags(extra);
  // A fresh negative, so the profile added to f cannot influence which one is used.
  Fixture g;
  g.negative->AddProfile(std::make_unique<dng_camera_profile>(profile));
  EXPECT_EQ(dng_render(g.host, *g.negative).Shadows(), 5.0);
}

TEST(Render, SharedProfileWithAnSRGBLookTable) {
  const std::string path =
      std::string(TW_SHARED_DATA_DIR) + "/dcp/Canon EOS RP.dcp";
  dng_camera_profile rp;
  {
    // Probes for the file first, so that a missing one is reported through the skip macro instead
    // of through the stream. The handle is closed before the stream opens the path itself.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) TW_SKIP_OR_FAIL_IN_CI("no " + path);
    std::fclose(file);
    dng_file_stream stream(path.c_str());
    ASSERT_TRUE(rp.ReadFromStream(stream));
  }
  // Must be an ASSERT: the next line dereferences the optional.
  ASSERT_TRUE(rp.ExtraTags().fLookTableEncoding.has_value());
  EXPECT_EQ(*rp.ExtraTags().fLookTableEncoding, kProfileEncodingSRGB);
  // One differing sample is enough here, unlike the 256 asked of the table built to exaggerate the
  // effect.
  EXPECT_GT(LargestDifference(RenderWithProfile(rp),
                              RenderWithProfile(WithoutEncodings(rp))),
            0u);
}

}  // namespace render_test
