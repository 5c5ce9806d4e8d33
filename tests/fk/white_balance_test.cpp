// White-balance scales, snapping, presets and the kinds' names.
#include "fk/settings/fk_white_balance_values.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dng/base/dng_string.h"
#include "dng/color/dng_temperature.h"

namespace white_balance_test {

// Checks the white-balance conversions against fixed figures and against their own inverses.
// Colours move between chromaticity, temperature with tint, and a relative scale from -100 to 100
// whose zero is D50. Limits are applied before a value is converted, so input beyond them gives
// the same result as the limit itself. Presets and names are tied together by kind numbers, with
// 10 for a name that is not known.
TEST(WhiteBalanceScales, TemperatureSliderSteps) {
  struct Case {
    // The figures fit slider steps of 50 K up to 7900, 100 K up to 10000, 250 K up to 17000 and
    // 1000 K above; outside 2000 to 50000 the slider stays at its end.
    double kelvin, slider;
  } cases[] = {{1000, 0},    {2000, 0},    {5500, 70},   {7900, 118},
               {9000, 129},  {10000, 139}, {12500, 149}, {17000, 167},
               {33000, 183}, {50000, 200}, {60000, 200}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(TemperatureToSlider(c.kelvin), c.slider) << c.kelvin;
  EXPECT_DOUBLE_EQ(SliderToTemperature(118), 7900);
  for (double s : {0.0, 50.0, 118.0, 130.0, 139.0, 150.0, 167.0, 180.0, 200.0})
    EXPECT_NEAR(TemperatureToSlider(SliderToTemperature(s)), s, 1e-9) << s;
  // (5234 - 2000) / 50 = 64.68 rounds to 65, while 5224.4 gives 64.49 and rounds to 64.
  EXPECT_EQ(QuantizeTemperature(5234), 65);
  EXPECT_EQ(QuantizeTemperature(5224.4), 64);
}

TEST(WhiteBalanceScales, RelativeEndsAndInverses) {
  EXPECT_DOUBLE_EQ(RelativeToTemperature(-100), 2000);
  EXPECT_DOUBLE_EQ(RelativeToTemperature(0), 5000);
  EXPECT_DOUBLE_EQ(RelativeToTemperature(100), 50000);
  EXPECT_DOUBLE_EQ(RelativeToTint(-100), -150);
  // Zero is not the middle of the tint range: 159.56 lies below it and 140.44 above, so the two
  // halves cannot share one linear scale.
  EXPECT_DOUBLE_EQ(RelativeToTint(0), 9.562965);
  EXPECT_DOUBLE_EQ(RelativeToTint(100), 150);
  for (double r = -100; r <= 100; r += 12.5) {
    EXPECT_NEAR(TemperatureToRelative(RelativeToTemperature(r)), r, 1e-9) << r;
    EXPECT_NEAR(TintToRelative(RelativeToTint(r)), r, 1e-9) << r;
  }
  // Beyond the limits the inputs clamp first.
  EXPECT_DOUBLE_EQ(RelativeToTemperature(250), 50000);
  EXPECT_DOUBLE_EQ(RelativeToTint(-400), -150);
  EXPECT_DOUBLE_EQ(TemperatureToRelative(100000), 100);
  EXPECT_DOUBLE_EQ(TemperatureToRelative(1000), -100);
  EXPECT_NEAR(TintToRelative(400), 100, 1e-9);
}

TEST(WhiteBalanceNumbers, SnappingKeepsToTheSliderSteps) {
  const dng_chroma_xy snapped = WhiteBalanceFromTemperatureTint(5234, 10);
  const dng_temperature_tint tt(snapped);
  // 5234 snaps to step 65, which is 2000 + 65 * 50 = 5250.
  EXPECT_NEAR(tt.Temperature(), 5250, 0.5);
  EXPECT_NEAR(tt.Tint(), 10, 0.5);
  const auto n = WhiteBalanceToNumbers(snapped, false);
  EXPECT_EQ(n.first, 5250);
  EXPECT_EQ(n.second, 10);
}

TEST(WhiteBalanceNumbers, RelativeZeroIsExactlyD50) {
  const dng_chroma_xy zero = NumbersToWhiteBalance(0, 0, true);
  EXPECT_EQ(zero.x, 0.3457);
  EXPECT_EQ(zero.y, 0.3585);
  // One step of tint must leave the exact D50 point and still read back as 1, so the special zero
  // may not swallow its neighbours.
  const dng_chroma_xy one = NumbersToWhiteBalance(0, 1, true);
  EXPECT_FALSE(one.x == 0.3457 && one.y == 0.3585);
  const auto back = WhiteBalanceToNumbers(one, true);
  EXPECT_EQ(back.first, 0);
  EXPECT_EQ(back.second, 1);
}

TEST(WhiteBalanceNumbers, LimitsClampBeforeConverting) {
  EXPECT_TRUE(NumbersToWhiteBalance(90000, 400, false) ==
              NumbersToWhiteBalance(50000, 150, false));
  EXPECT_TRUE(NumbersToWhiteBalance(1000, -400, false) ==
              NumbersToWhiteBalance(2000, -150, false));
  EXPECT_TRUE(NumbersToWhiteBalance(300, -300, true) ==
              NumbersToWhiteBalance(100, -100, true));
  const auto n = WhiteBalanceToNumbers(
      dng_temperature_tint(80000, 200).ToChromaticity(), false);
  EXPECT_EQ(n.first, 50000);
  EXPECT_EQ(n.second, 150);
}

TEST(WhiteBalancePresets, EachPresetIsSnappedAndOthersAreZero) {
  const dng_chroma_xy daylight = DaylightWhiteBalance();
  EXPECT_TRUE(daylight == PresetWhiteBalance(2));
  EXPECT_TRUE(SnapWhiteBalance(daylight, false) == daylight);
  EXPECT_NEAR(daylight.x, 0.3324, 2e-3);
  EXPECT_NEAR(PresetWhiteBalance(5).x, 0.4476, 5e-3);
  for (uint32_t kind : {0u, 1u, 8u, 9u, 10u}) {
    EXPECT_EQ(PresetWhiteBalance(kind).x, 0.0);
    EXPECT_EQ(PresetWhiteBalance(kind).y, 0.0);
  }
}

TEST(WhiteBalanceNames, NamesAndKinds) {
  EXPECT_EQ(WhiteBalanceKindFromName("daylight"), 2u);
  EXPECT_EQ(WhiteBalanceKindFromName("AS SHOT"), 0u);
  EXPECT_EQ(WhiteBalanceKindFromName("Overcast"), 10u);
  EXPECT_EQ(WhiteBalanceKindFromName(nullptr), 10u);
  EXPECT_EQ(WhiteBalanceKindFromName("Custom"), 8u);
  EXPECT_STREQ(WhiteBalanceName(9), "As Shot");
  EXPECT_STREQ(WhiteBalanceName(6), "Fluorescent");
  EXPECT_EQ(WhiteBalanceName(10), nullptr);
  dng_utf8_string s;
  s.AssignText("tungsten");
  EXPECT_EQ(WhiteBalanceKindFromString(s), 5u);
  s.Clear();
  EXPECT_EQ(WhiteBalanceKindFromString(s), 10u);
  // The loop stops at 8 because kind 9 is also named "As Shot", which reads back as 0.
  for (uint32_t kind = 0; kind <= 8; ++kind)
    EXPECT_EQ(WhiteBalanceKindFromName(WhiteBalanceName(kind)), kind);
}

}  // namespace white_balance_test
