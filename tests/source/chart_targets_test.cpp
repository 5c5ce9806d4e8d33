/*
 * Checks the functions that turn a chart patch, given by row and column, into a target hue,
 * saturation and value. One table here pairs the functions for the small and the large chart under
 * three illuminants, and most tests loop over it and call through its pointers. The last two tests
 * go beneath those functions, to the adaptation to D50 and the conversion from XYZ to ProPhoto
 * HSV.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dng/base/dng_utils.h"
#include "recipe_test_util.h"
#include "source/tw_chart_targets.h"

namespace chart_targets_test {

using Project::ChartTarget;
using twtest::FailedAssertion;

struct Choice {
  const char* name;
  ChartTarget target24;
  ChartTarget targetSG;
};
// The order is a contract: the position here is also the index into Project's two tables and into
// the expected hues and saturations below.
const Choice kChoices[] = {
    {"D50", &Project::Target24D50, &Project::TargetSGD50},
    {"A", &Project::Target24A, &Project::TargetSGA},
    {"D65", &Project::Target24D65, &Project::TargetSGD65},
};

TEST(ChartTargets, TablesFollowTheColourTableChoice) {
  // kChoices needs an entry for each of the kChartTargetChoices, since both sides are read with
  // the same index.
  for (uint32_t i = 0; i < Project::kChartTargetChoices; ++i) {
    EXPECT_EQ(Project::kChartTargets24[i], kChoices[i].target24) << i;
    EXPECT_EQ(Project::kChartTargetsSG[i], kChoices[i].targetSG) << i;
  }
}

TEST(ChartTargets, TheFirstPatchIsAnOrangeRedUnderEveryChoice) {
  // Hue runs from 0 to 6, so 0.446 is about 27 degrees. D50 and A differ by only 0.002 in hue, the
  // size of the tolerance; it is the saturation, 0.518 against 0.544, that tells them apart.
  const double hue[] = {0.446, 0.444, 0.452};
  const double sat[] = {0.518, 0.544, 0.507};
  for (int i = 0; i < 3; ++i) {
    dng_vector_3 hsv;
    dng_vector_3& out = kChoices[i].target24(hsv, 0, 0);
    // The function fills its first argument and returns a reference to that same object.
    EXPECT_EQ(&out, &hsv);
    EXPECT_NEAR(hsv[0], hue[i], 0.002) << kChoices[i].name;
    EXPECT_NEAR(hsv[1], sat[i], 0.002) << kChoices[i].name;
  }
}

TEST(ChartTargets, TheNeutralRowIsNearlyGreyAtItsOwnValue) {
  for (const Choice& c : kChoices) {
    dng_vector_3 white;
    // Rows and columns count from 0, so this is the first patch of the fourth row, and column 5
    // below is its last.
    c.target24(white, 3, 0);
    // The lower bound matters too: the white patch keeps a slight tint and is not forced to a
    // saturation of 0.
    EXPECT_GE(white[1], 0.034) << c.name;
    EXPECT_LE(white[1], 0.042) << c.name;
    EXPECT_NEAR(white[2], 0.914, 0.002) << c.name;
    dng_vector_3 black;
    c.target24(black, 3, 5);
    EXPECT_NEAR(black[2], 0.032, 0.001) << c.name;
  }
}

TEST(ChartTargets, RowsAndColumnsOutsideTheChartStop) {
  struct Case {
    int32_t row, column;
    bool sg;
  };
  // The small chart has rows 0 to 3 and columns 0 to 5, the large one rows 0 to 9 and columns 0 to
  // 13. Each case is just one step outside on one axis.
  const Case cases[] = {{4, 0, false}, {0, 6, false}, {-1, 0, false},
                        {10, 0, true}, {0, 14, true}, {0, -1, true}};
  for (const Choice& choice : kChoices) {
    for (const Case& c : cases) {
      dng_vector_3 hsv;
      ChartTarget target = c.sg ? choice.targetSG : choice.target24;
      EXPECT_EQ(FailedAssertion([&] { target(hsv, c.row, c.column); }),
                "bad row or col")
          << choice.name << " " << c.row << "," << c.column;
    }
  }
}

TEST(ChartTargets, EverySGTargetIsFiniteAndTheRampsAreNeutral) {
  for (const Choice& c : kChoices) {
    for (int32_t row = 0; row < 10; ++row) {
      for (int32_t column = 0; column < 14; ++column) {
        dng_vector_3 hsv;
        c.targetSG(hsv, row, column);
        // Stops the test at the first bad number, as the range checks below would tell little
        // about a NaN.
        for (uint32_t k = 0; k < 3; ++k)
          ASSERT_TRUE(std::isfinite(hsv[k]))
              << c.name << " " << row << "," << column;
        EXPECT_GE(hsv[0], 0.0);
        // The hue range is half open: a full turn has to come back as 0, not 6.
        EXPECT_LT(hsv[0], 6.0);
      }
    }
    // E5-J5 and E6-K6 (rows 4 and 5 counted from 0).
    for (int32_t column = 4; column <= 9; ++column) {
      dng_vector_3 hsv;
      c.targetSG(hsv, 4, column);
      EXPECT_LT(hsv[1], 0.1) << c.name << " row 4 column " << column;
    }
    // Column A is 0, so E is 4 and K is 10; this ramp has one patch more than the row above.
    for (int32_t column = 4; column <= 10; ++column) {
      dng_vector_3 hsv;
      c.targetSG(hsv, 5, column);
      EXPECT_LT(hsv[1], 0.1) << c.name << " row 5 column " << column;
    }
  }
}

TEST(ChartTargets, AdaptationTakesTheIlluminantsWhiteToD50) {
  const dng_xyz_value d50 = D50WhiteAsXYZ();
  for (const Project::Spectrum* s :
       {&Project::GetSpectrumSA(), &Project::GetSpectrumD65()}) {
    const dng_chroma_xy white = Project::WhitePointOf(*s);
    // Turns the chromaticity into XYZ with Y = 1: x 0.25 and y 0.5 would give 0.5, 1, 0.5.
    const dng_vector_3 xyz(white.x / white.y, 1.0,
                           (1.0 - white.x - white.y) / white.y);
    dng_vector_3 adapted;
    Project::AdaptToD50(adapted, *s, xyz);
    EXPECT_NEAR(adapted[0], d50.X, 1e-6);
    EXPECT_NEAR(adapted[1], d50.Y, 1e-6);
    EXPECT_NEAR(adapted[2], d50.Z, 1e-6);
  }
  // D50 patches are taken as they are.
  dng_vector_3 plain, adapted;
  // Takes the patch without adaptation, to compare with the adapted path; under D50 the two must
  // match exactly.
  Project::GetColorChecker24().PatchXYZAt(plain, 1, 1,
                                          Project::GetSpectrumD50());
  Project::AdaptedPatchXYZ(adapted, Project::GetColorChecker24(), 1, 1,
                           Project::GetSpectrumD50());
  EXPECT_EQ(plain, adapted);
  Project::AdaptedPatchXYZ(adapted, Project::GetColorChecker24(), 1, 1,
                           Project::GetSpectrumSA());
  EXPECT_NE(plain, adapted);
}

TEST(ChartTargets, ProPhotoHSVOfWhiteGreyAndPrimaries) {
  const dng_xyz_value d50 = D50WhiteAsXYZ();
  dng_vector_3 hsv;
  // D50 is ProPhoto's own white, so the three channels come out equal at 1. Hue is left unchecked
  // because a grey has none.
  Project::XYZToProPhotoHSV(hsv, dng_vector_3(d50.X, d50.Y, d50.Z));
  EXPECT_NEAR(hsv[1], 0.0, 1e-6);
  EXPECT_NEAR(hsv[2], 1.0, 1e-6);
  // The ProPhoto red primary comes back as pure red, unclipped.
  Project::XYZToProPhotoHSV(hsv, dng_vector_3(0.7977, 0.2880, 0.0));
  EXPECT_NEAR(hsv[0], 0.0, 1e-3);
  EXPECT_NEAR(hsv[1], 1.0, 1e-3);
  // Out of gamut: the value may exceed 1.
  Project::XYZToProPhotoHSV(hsv, dng_vector_3(2 * d50.X, 2 * d50.Y, 2 * d50.Z));
  EXPECT_NEAR(hsv[2], 2.0, 1e-5);
  // Values are rounded to single precision.
  EXPECT_EQ(hsv[2], double(float(hsv[2])));
}

}  // namespace chart_targets_test
