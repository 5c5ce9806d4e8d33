/*
 * Checks the colour arithmetic and text conversions with small tables of inputs and expected
 * outputs. Hues appear in two scales, degrees from 0 to 360 and sextants from 0 to 6, and the
 * cases concentrate on where they wrap, where rounding decides the result, and where values are
 * pinned. The text tests pass the same bytes through the string types and back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "recipe_test_util.h"
#include "source/tw_utils.h"

namespace tw_utils_test {

using namespace Project;

struct Rgb {
  int32_t r, g, b;
};
// Hue in degrees, saturation and value in percent.
struct Hsv {
  int32_t h, s, v;
};

TEST(ColorUtilities, RGB255ToHSVRoundsAndWrapsTheHue) {
  const struct {
    Rgb in;
    Hsv out;
  } cases[] = {
      {{255, 0, 0}, {0, 100, 100}},  {{0, 0, 255}, {240, 100, 100}},
      {{255, 0, 1}, {0, 100, 100}},  // 359.76 rounds to 360, which is 0
      {{0, 0, 0}, {0, 0, 0}},        {{0, 255, 0}, {120, 100, 100}},
      {{128, 128, 128}, {0, 0, 50}}, {{255, 128, 0}, {30, 100, 100}},
  };
  for (const auto& c : cases) {
    // No conversion yields -1, so an output left unwritten shows up as a failure.
    Hsv got{-1, -1, -1};
    RGB255ToHSV(c.in.r, c.in.g, c.in.b, got.h, got.s, got.v);
    EXPECT_EQ(got.h, c.out.h) << c.in.r << "," << c.in.g << "," << c.in.b;
    EXPECT_EQ(got.s, c.out.s);
    EXPECT_EQ(got.v, c.out.v);
  }
}

TEST(ColorUtilities, HSVToRGB255AndThePercentFormFollowTheSextantTable) {
  // The two forms part in the last step. For {240, 50, 50} the low channels are 0.5 * 0.5 * 255 =
  // 63.75, expected as 64 from the first and 63 from the second; the high channel, 127.5, becomes
  // 128 and 127. A full channel is 254 in the percent form.
  const struct {
    Hsv in;
    Rgb exact;    // HSVToRGB255
    Rgb percent;  // HsvPercentToRgb255
  } cases[] = {
      {{120, 100, 100}, {0, 255, 0}, {0, 254, 0}},
      {{360, 100, 100}, {255, 0, 0}, {254, 0, 0}},
      {{0, 100, 100}, {255, 0, 0}, {254, 0, 0}},
      {{0, 0, 100}, {255, 255, 255}, {254, 254, 254}},
      {{240, 50, 50}, {64, 64, 128}, {63, 63, 127}},
  };
  for (const auto& c : cases) {
    Rgb got{-1, -1, -1};
    HSVToRGB255(c.in.h, c.in.s, c.in.v, got.r, got.g, got.b);
    EXPECT_EQ(got.r, c.exact.r) << c.in.h << "," << c.in.s << "," << c.in.v;
    EXPECT_EQ(got.g, c.exact.g);
    EXPECT_EQ(got.b, c.exact.b);
    Rgb percent{-1, -1, -1};
    HsvPercentToRgb255(c.in.h, c.in.s, c.in.v, percent.r, percent.g, percent.b);
    EXPECT_EQ(percent.r, c.percent.r) << c.in.h << "," << c.in.s;
    EXPECT_EQ(percent.g, c.percent.g);
    EXPECT_EQ(percent.b, c.percent.b);
  }
  // A hue past the table leaves the outputs as they were.
  Rgb untouched{7, 8, 9};
  // The caller gets no error for such a hue, so outputs need a sensible value before the call.
  HsvPercentToRgb255(400, 100, 100, untouched.r, untouched.g, untouched.b);
  EXPECT_EQ(untouched.r, 7);
  EXPECT_EQ(untouched.b, 9);
}

TEST(ColorUtilities, RGB16ToHSVIsUnroundedWithAGreyThreshold) {
  float h, s, v;
  // Full scale is 65535, so green is at half of red and the hue is 60 * 0.5 = 30 degrees.
  RGB16ToHSV(65535.0f, 32767.5f, 0.0f, h, s, v);
  EXPECT_NEAR(h, 30.0f, 1e-3);
  EXPECT_NEAR(s, 100.0f, 1e-3);
  EXPECT_NEAR(v, 100.0f, 1e-3);
  // The largest channel is 20 / 65535, about 0.0003.
  RGB16ToHSV(10.0f, 20.0f, 15.0f, h, s, v);  // max below 0.0005: grey
  EXPECT_EQ(h, 0.0f);
  EXPECT_EQ(s, 0.0f);
}

TEST(ColorUtilities, HueArithmetic) {
  // The difference is signed, first minus second, folded into -180 up to but not including 180: 10
  // - 350 = -340 becomes 20, and exactly opposite hues give -180 in both orders.
  EXPECT_EQ(HueDifference(10, 350), 20.0f);
  EXPECT_EQ(HueDifference(350, 10), -20.0f);
  EXPECT_EQ(HueDifference(190, 10), -180.0f);
  EXPECT_EQ(HueDifference(10, 190), -180.0f);
  // The distance has no sign and takes the shorter way round, so opposite hues give 180.
  EXPECT_EQ(HueDistance(10, 350), 20);
  EXPECT_EQ(HueDistance(0, 180), 180);
  EXPECT_EQ(WrapHueAdd(350, 20), 10);
  EXPECT_EQ(WrapHueAdd(10, -35), 335);
  // Sextants wrap at 6: 5.5 + 1 = 6.5 becomes 0.5.
  EXPECT_EQ(SextantAdd(5.5f, 1.0f), 0.5f);
  EXPECT_EQ(SextantAdd(0.5f, -1.0f), 5.5f);
  EXPECT_EQ(SextantDistance(0.5f, 5.5f), 1.0f);
  // Unlike HueDifference, this fold keeps +180 as it is.
  EXPECT_EQ(FoldAngle(180.0f), 180.0f);
  EXPECT_EQ(FoldAngle(190.0f), -170.0f);
  EXPECT_EQ(FoldAngle(-190.0f), 170.0f);
  // A low end above the high end means a range through 0, here 350 to 10.
  EXPECT_TRUE(HueInRange(5, 350, 10));
  EXPECT_FALSE(HueInRange(20, 350, 10));
  EXPECT_TRUE(HueInRange(10, 10, 20));
  EXPECT_FALSE(HueInRange(21, 10, 20));
  // The arguments are low bound, value, high bound.
  EXPECT_EQ(PinInt32(0, -5, 100), 0);
  EXPECT_EQ(PinInt32(0, 105, 100), 100);
  EXPECT_EQ(Lerp(2.0f, 4.0f, 0.25f), 2.5f);
  EXPECT_EQ(LerpDouble(2.0, 4.0, 0.75), 3.5);
  EXPECT_NEAR(RadiansToDegrees(3.1415927f), 180.0f, 1e-4);
}

TEST(ColorUtilities, WrapHueBringsEveryIntegerIntoRange) {
  const struct {
    int32_t in, out;
  } cases[] = {
      {370, 10},
      {-10, 350},
      {-720, 0},
      {1085, 5},
      {359, 359},
      {0, 0},
      {360, 0},
      {-360, 0},
      {-1, 359},
      {INT_MIN, 232},  // 64-bit arithmetic: |INT_MIN| does
                       // not fit 32 bits
      {INT_MAX, 127},
  };
  // A failed check inside the wrap then throws and fails this test instead of ending the test
  // program.
  twtest::ThrowingAsserts asserts;
  for (const auto& c : cases) {
    int32_t h = c.in;
    WrapHue(h);
    EXPECT_EQ(h, c.out) << c.in;
    EXPECT_EQ(WrappedHue(c.in), c.out) << c.in;
  }
}

TEST(ColorUtilities, LightSourceTemperatures) {
  const struct {
    uint32_t code;
    int32_t kelvin;
  } cases[] = {{17, 2850}, {21, 6500}, {0, 0},     {1, 5500},  {2, 4200},
               {3, 2850},  {11, 7500}, {12, 6400}, {23, 5000}, {15, 3450},
               {24, 3200}, {5, 0},     {16, 0},    {255, 0}};
  // Codes without a temperature, such as 5, 16 and 255, give 0.
  for (const auto& c : cases)
    EXPECT_EQ(LightSourceTemperature(c.code), c.kelvin) << c.code;
}

TEST(ColorUtilities, VectorFormsUseSextantsAndPinOnRequest) {
  // Blue is 240 degrees, which is sextant 4.
  const dng_vector_3 hsv = RGBVectorToHSV(dng_vector_3(0.0, 0.0, 1.0), false);
  EXPECT_NEAR(hsv[0], 4.0, 1e-6);
  EXPECT_NEAR(hsv[1], 1.0, 1e-6);
  EXPECT_NEAR(hsv[2], 1.0, 1e-6);
  const dng_vector_3 pinned =
      RGBVectorToHSV(dng_vector_3(2.0, -1.0, 0.0), true);
  // Pinning turns (2, -1, 0) into (1, 0, 0), pure red.
  EXPECT_NEAR(pinned[0], 0.0, 1e-6);
  EXPECT_NEAR(pinned[2], 1.0, 1e-6);
  // -2 sextants wraps once to 4 (blue); saturation 1.5 pins to 1.
  const dng_vector_3 rgb = HSVVectorToRGB(dng_vector_3(-2.0, 1.5, 1.0), true);
  EXPECT_NEAR(rgb[0], 0.0, 1e-6);
  EXPECT_NEAR(rgb[1], 0.0, 1e-6);
  EXPECT_NEAR(rgb[2], 1.0, 1e-6);
}

TEST(ColorUtilities, TextConversionsKeepTheUtf8Bytes) {
  // The text holds a two-byte and a three-byte character, so a detour through a single-byte
  // character set would alter it.
  const char* text = "Caf\xC3\xA9 \xE2\x84\xA2";
  const Ormund::CString c = CStringFromText(text);
  EXPECT_EQ(c.ToStdString(), text);
  const dng_utf8_string d = DngStringFromCString(c);
  EXPECT_STREQ(d.Text(), text);
  EXPECT_EQ(CStringFromDngString(d).ToStdString(), text);
  EXPECT_EQ(CStringFromStdString(std::string(text)).ToStdString(), text);
  // A null pointer is accepted and gives an empty string.
  EXPECT_TRUE(CStringFromText(nullptr).IsEmpty());
  EXPECT_TRUE(DngStringFromCString(Ormund::CString()).IsEmpty());
}

}  // namespace tw_utils_test
