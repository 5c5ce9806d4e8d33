// The engine's colour model: as-shot whites snapped to what the
// white-balance controls can show.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "dng/base/dng_host.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_temperature.h"
#include "dng/negative/dng_negative.h"
#include "fk/settings/fk_engine_color.h"
#include "fk/settings/fk_white_balance_values.h"

namespace engine_color_test {

// Only one illuminant and one matrix are set, so there is no second calibration to blend with as
// the temperature changes.
std::unique_ptr<dng_camera_profile> Profile() {
  auto profile = std::make_unique<dng_camera_profile>();
  profile->SetProfileName("Test");
  profile->SetCalibrationIlluminant1(21);
  profile->SetColorMatrix1(
      dng_matrix_3by3(0.7, -0.1, -0.05, -0.45, 1.25, 0.2, -0.1, 0.25, 0.55));
  return profile;
}

// The camera neutral of a white at the temperature.
dng_vector NeutralAt(const fk_color_spec& spec, double kelvin, double tint) {
  // Setting the white changes the spec, hence the cast. It is valid because the callers' specs are
  // not const objects, and the spec keeps this white afterwards.
  fk_color_spec& s = const_cast<fk_color_spec&>(spec);
  s.SetWhiteChromaticity(dng_temperature_tint(kelvin, tint).ToChromaticity());
  return s.CameraWhiteVector();
}

TEST(EngineColorSpec, RawWhiteSnapsToTheSlider) {
  dng_host host;
  auto negative = host.MakeNegative();
  negative->SetColorChannels(3);
  auto profile = Profile();
  fk_color_spec spec(*negative, profile.get());
  EXPECT_FALSE(spec.Incremental());
  const dng_chroma_xy white =
      spec.WhiteBalanceFromNeutral(NeutralAt(spec, 5003, 0));
  // 5003 is off the raw slider's steps and must come back as 5000. The last argument selects the
  // raw scale here and the incremental one in the next test.
  const dng_chroma_xy want = NumbersToWhiteBalance(5000, 0, false);
  EXPECT_NEAR(white.x, want.x, 1e-9);
  EXPECT_NEAR(white.y, want.y, 1e-9);
}

TEST(EngineColorSpec, RenderedWhiteRoundsTheIncrementalPair) {
  dng_host host;
  auto negative = host.MakeNegative();
  negative->SetColorChannels(3);
  // This reference is what makes the spec report incremental white balance.
  negative->SetColorimetricReference(1);
  auto profile = Profile();
  fk_color_spec spec(*negative, profile.get());
  EXPECT_TRUE(spec.Incremental());
  const dng_chroma_xy white =
      spec.WhiteBalanceFromNeutral(NeutralAt(spec, 5003, 3.3));
  // The expected white goes to the incremental numbers and back, so it carries their rounding.
  const auto pair = WhiteBalanceToNumbers(
      dng_temperature_tint(5003, 3.3).ToChromaticity(), true);
  const dng_chroma_xy want =
      NumbersToWhiteBalance(pair.first, pair.second, true);
  EXPECT_NEAR(white.x, want.x, 1e-9);
  EXPECT_NEAR(white.y, want.y, 1e-9);
  // Not the raw slider's step.
  const dng_chroma_xy raw = NumbersToWhiteBalance(5000, 3, false);
  // The gap must exceed 1e-6, a thousand times the tolerance above, so a result on the raw scale
  // cannot pass.
  EXPECT_GT(std::abs(white.x - raw.x) + std::abs(white.y - raw.y), 1e-6);
}

}  // namespace engine_color_test
