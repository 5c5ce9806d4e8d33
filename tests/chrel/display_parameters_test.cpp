/*
 * Checks the conversion between RGB primaries, given as chromaticities with one gamma, and full
 * display parameters, given as XYZ colorants, white, black and a gamma per channel. The tests go
 * forward and back with the sRGB values, refuse primaries that cannot reach the white, and pin
 * down the comparison tolerances and the limits on computed chromaticities.
 */
#include "chrel/icc/chrel_display_parameters.h"

#include <gtest/gtest.h>

namespace display_parameters_test {

using namespace chrel;

ChrelRGBPrimaries SRGB() {
  ChrelRGBPrimaries p;
  p.gamma = 2.2;
  p.red[0] = 0.64, p.red[1] = 0.33;
  p.green[0] = 0.30, p.green[1] = 0.60;
  p.blue[0] = 0.15, p.blue[1] = 0.06;
  p.white[0] = 0.3127, p.white[1] = 0.3290;
  return p;
}

TEST(ChrelDisplayParameters, SRGBPrimariesGiveTheirColorants) {
  ChrelRGBDisplayParameters d;
  ASSERT_TRUE(PrimariesToXYZ(SRGB(), d));
  const double expected[4][3] = {{0.4124, 0.2126, 0.0193},
                                 {0.3576, 0.7152, 0.1192},
                                 {0.1805, 0.0722, 0.9505},
                                 {0.9505, 1.0, 1.0891}};
  const double* got[4] = {d.red, d.green, d.blue, d.white};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(got[i][k], expected[i][k], 0.00006) << i << "," << k;
  EXPECT_EQ(d.black[1], 0);
  // The single gamma of the primaries is copied to the channels, and black starts at zero.
  EXPECT_EQ(d.gamma[2], 2.2);

  ChrelRGBPrimaries back;
  bool exact = false;
  ASSERT_TRUE(XYZToPrimaries(d, back, exact));
  EXPECT_TRUE(exact);
  EXPECT_NEAR(back.red[0], 0.64, 1e-9);
  EXPECT_NEAR(back.white[1], 0.3290, 1e-9);
}

TEST(ChrelDisplayParameters, DegeneratePrimariesAreRefused) {
  ChrelRGBDisplayParameters d;
  ChrelRGBPrimaries p = SRGB();
  // A chromaticity with y = 0 has no finite XYZ for a given Y, so it is refused.
  p.blue[1] = 0;
  EXPECT_FALSE(PrimariesToXYZ(p, d));
  p = SRGB();
  // With all three primaries at one point, no mixture of them can reach the white.
  p.green[0] = p.red[0], p.green[1] = p.red[1];
  p.blue[0] = p.red[0], p.blue[1] = p.red[1];
  EXPECT_FALSE(PrimariesToXYZ(p, d));
}

TEST(ChrelDisplayParameters, ComparisonTolerances) {
  ChrelRGBDisplayParameters a;
  ASSERT_TRUE(PrimariesToXYZ(SRGB(), a));
  ChrelRGBDisplayParameters b = a;
  // A colorant that is off by 0.002 already counts as different, while a gamma may be off by
  // 0.004.
  b.red[0] += 0.002;
  EXPECT_FALSE(SameRGBDisplayParameters(a, b));
  b = a;
  b.gamma[0] += 0.004;
  EXPECT_TRUE(SameRGBDisplayParameters(a, b));
  // This adds to the earlier change, so the gamma is now off by 0.006 and past its tolerance.
  b.gamma[0] += 0.002;
  EXPECT_FALSE(SameRGBDisplayParameters(a, b));
  EXPECT_TRUE(NearlyEqual(1, 1.0009, 0.001));
  EXPECT_FALSE(NearlyEqual(1, 1.0011, 0.001));
}

TEST(ChrelDisplayParameters, ChromaticityIsLimited) {
  double xy[2];
  XYToChromaticity(0, 0, 0, xy);
  EXPECT_EQ(xy[0], 0);
  EXPECT_EQ(xy[1], 0.0001);
  // The raw result is x = 1 and y = 0. Raising y to its floor of 0.0001 forces x down to 0.9999,
  // so that their sum stays at 1.
  XYToChromaticity(1, 0, 0, xy);
  EXPECT_EQ(xy[1], 0.0001);
  EXPECT_EQ(xy[0], 1 - 0.0001);
  // The sum is 1, so the raw values are x = -1 and y = 2, and both are cut to the range 0 to 1.
  XYToChromaticity(-1, 2, 0, xy);
  EXPECT_EQ(xy[0], 0);
  EXPECT_EQ(xy[1], 1);
}

}  // namespace display_parameters_test
