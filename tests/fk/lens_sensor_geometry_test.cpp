// Sensor geometry for lens profiles: pixel densities of a negative, the
// sensor scale of an area and one model's geometry in pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "dng/io/dng_tag_types.h"
#include "dng/metadata/dng_exif.h"
#include "dng/metadata/dng_metadata.h"
#include "fk/lens/profiles/fk_lens_profile.h"
#include "fk/lens/profiles/fk_lens_profile_match_key.h"
#include "fk/lens/profiles/fk_lens_sensor_geometry.h"
#include "fk_test_support.h"

namespace lens_sensor_geometry_test {

// Checks how pixel densities, sensor scale and a profile's relative numbers become a geometry in
// pixels. A Shot describes the EXIF values and image size that Negative turns into a negative.
// Densities come from that negative first, the sensor scale and crop factor follow from them, and
// MakeProfileGeometry combines these with a model head and an area. Results are empty or invalid
// when an input they need is missing, so the tests check them before reading any field.
struct Shot {
  const char* model;
  uint32_t rows, columns;
  double focal;
  dng_ratio_u32 resolution;
  uint32_t unit;
};

// The EXIF is replaced by a new one, so only the values set here count. The focal length is stored
// in tenths, 50 as 500/10, and zero rows leave the negative without a stage 3 image.
std::unique_ptr<dng_negative> Negative(dng_host& host, const Shot& s) {
  auto negative = fktest::MakeNegative(host, s.model);
  negative->Metadata().ResetExif(std::make_unique<dng_exif>());
  dng_exif& exif = *negative->Metadata().GetExif();
  exif.fModel.AssignText(s.model);
  exif.fFocalLength = dng_ratio_u32(uint32_t(s.focal * 10), 10);
  exif.fFocalPlaneXResolution = s.resolution;
  exif.fFocalPlaneYResolution = s.resolution;
  exif.fFocalPlaneResolutionUnit = s.unit;
  if (s.rows)
    negative->SetStage3Image(host.MakeImage(
        dng_rect_int32(0, 0, int32_t(s.rows), int32_t(s.columns)), 3, ttShort));
  return negative;
}

TEST(LensSensorGeometry, DensitiesFromResolutionOrTable) {
  dng_host host;
  // 3000 per inch.
  auto inch = Negative(host, {"Any", 100, 150, 50, {3000, 1}, 2});
  auto info = fk_negative_resolution_info::FromNegative(*inch);
  // Densities are per millimetre: 3000 / 25.4 = 118.110.
  EXPECT_NEAR(info.fDensityH, 118.110, 1e-3);
  EXPECT_TRUE(info.IsValid());
  // Unit 1 is unusable; a model in the table answers instead.
  auto table = Negative(host, {"Canon EOS 550D", 3465, 5202, 50, {3000, 1}, 1});
  info = fk_negative_resolution_info::FromNegative(*table);
  EXPECT_NEAR(info.fDensityH, 233.05, 0.005);
  auto none = Negative(host, {"Unknown", 100, 150, 50, {3000, 1}, 1});
  // With an unusable unit and a model the table does not know, no source is left, and a sensor
  // scale cannot be made either.
  EXPECT_FALSE(fk_negative_resolution_info::FromNegative(*none).IsValid());
  EXPECT_FALSE(MakeSensorScale(*none));

  const std::optional<fk_lens_sensor_scale> scale = MakeSensorScale(*table);
  ASSERT_TRUE(scale);
  // The image diagonal of 6250.4 pixels at 233.05 per millimetre is 26.82 mm, and 43.27 / 26.82 =
  // 1.6132.
  EXPECT_NEAR(scale->fCropFactor, 1.6132, 1e-4);
  EXPECT_NEAR(scale->fFocalLengthPixels, 50 * 233.05, 1);
  fk_lens_profile_match_key key;
  // The match key must arrive at the same factor as the sensor scale, since profiles are compared
  // by it.
  key.FromNegative(*table);
  EXPECT_NEAR(key.fSensorFormatFactor, 1.6132, 1e-4);
}

TEST(LensSensorGeometry, ProfileGeometryScalesFocalLengthsByCrop) {
  dng_host host;
  // The 0/0 resolution is unusable, so the densities here come from the model table.
  auto negative = Negative(host, {"Canon EOS 550D", 3465, 5202, 50, {0, 0}, 0});
  const auto res = fk_negative_resolution_info::FromNegative(*negative);
  const dng_rect_int32 area(0, 0, 3465, 5202);
  fk_lens_profile_common head;
  head.fFocalLengthX = head.fFocalLengthY = 0.7;
  fk_lens_profile_info profile;

  struct Case {
    double factor;
    double fx;
  };
  // The fraction 0.7 of 5202 columns is 3641.4 pixels. A profile made at factor 1.0 is scaled by
  // 1.6132 to about 5874. At 1.6 the ratio is 1.008, close enough to leave alone, and a factor of
  // 0 is unknown and also means no scaling.
  for (const Case& c : {Case{1.0, 0.7 * 1.6132 * 5202}, Case{1.6, 0.7 * 5202},
                        Case{0, 0.7 * 5202}}) {
    profile.fSensorFormatFactor = c.factor;
    const auto g = MakeProfileGeometry(res, profile, head, area, 50);
    ASSERT_TRUE(g);
    EXPECT_NEAR(g->fFx, c.fx, 0.5) << c.factor;
    EXPECT_NEAR(g->fFy, g->fFx, 1e-9);
  }
  // 1.6132 / 1.55 = 1.04: left alone.
  profile.fSensorFormatFactor = 1.55;
  EXPECT_NEAR(MakeProfileGeometry(res, profile, head, area, 50)->fFx,
              0.7 * 5202, 1e-6);

  // A head without focal lengths takes the sensor scale's.
  const auto g =
      MakeProfileGeometry(res, profile, fk_lens_profile_common(), area, 50);
  ASSERT_TRUE(g);
  EXPECT_NEAR(g->fFx, 50 * 233.05, 2);
  // Pixel positions run from 0 to 5201, so the centre is 5201 / 2 = 2600.5, which is also the
  // farthest horizontal distance.
  EXPECT_NEAR(g->fCenterColumn, 2600.5, 1e-9);
  EXPECT_NEAR(g->fMaxDistanceH, 2600.5, 1e-9);
  // Neither the head nor the image supplies a focal length here, so the geometry is empty rather
  // than built on zero.
  EXPECT_FALSE(MakeProfileGeometry(res, profile, fk_lens_profile_common(), area,
                                   0));  // nothing to take
  EXPECT_FALSE(MakeProfileGeometry(res, profile, head, dng_rect_int32(), 50));

  // Portrait areas divide fx by the pixel aspect instead of scaling fy.
  fk_negative_resolution_info wide = res;
  // With an aspect of 2 the longer side of 200 gives 140 pixels. The portrait area keeps 140 for
  // fy and halves fx to 70; the landscape one keeps 140 for fx and doubles fy to 280.
  wide.fPixelAspectRatio = 2;
  const auto portrait = MakeProfileGeometry(wide, profile, head,
                                            dng_rect_int32(0, 0, 200, 100), 0);
  ASSERT_TRUE(portrait);
  EXPECT_NEAR(portrait->fFx, 0.7 * 200 / 2, 1e-9);
  EXPECT_NEAR(portrait->fFy, 0.7 * 200, 1e-9);
  const auto landscape = MakeProfileGeometry(wide, profile, head,
                                             dng_rect_int32(0, 0, 100, 200), 0);
  EXPECT_NEAR(landscape->fFy, 0.7 * 200 * 2, 1e-9);
  // PixelHead hands the head back with its focal lengths already in pixels instead of fractions.
  EXPECT_EQ(landscape->PixelHead().fFocalLengthX, landscape->fFx);

  fk_lens_profile_node node;
  node.fFocalLength = 50;
  node.fVignetting.fCommon = head;
  // Only the first and third terms are set, so the two checks below each isolate one power.
  node.fVignetting.fParams[0] = -0.5;
  node.fVignetting.fParams[2] = 0.1;
  dng_vector k;
  const auto vg = VignetteCoefficients(node, *negative, profile, area, k);
  ASSERT_TRUE(vg);
  // The coefficients are rescaled so that radius 1 is the farthest point. With r^2 = x times the
  // new radius squared, the first term picks up x and the third x cubed.
  const double x = vg->fMaxNormalizedRadiusSquared;
  ASSERT_EQ(k.Count(), 3u);
  EXPECT_NEAR(k[0], -0.5 * x, 1e-12);
  EXPECT_NEAR(k[2], 0.1 * x * x * x, 1e-12);
}

}  // namespace lens_sensor_geometry_test
