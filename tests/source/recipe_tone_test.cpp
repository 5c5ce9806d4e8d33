/*
 * Checks two tone curve helpers. FixHue rewrites an RGB triple in place through the inverse of a
 * curve, and reports a curve it cannot use by throwing a TextError, which ErrorOf turns into its
 * text. MakeToneCurveCompensationMap is checked entry by entry for its size and the range of its
 * scales.
 */
#include <gtest/gtest.h>

#include "dng/color/dng_spline.h"
#include "source/tw_recipe.h"
#include "source/tw_recipe_tone.h"
#include "source/tw_text_error.h"

namespace recipe_tone_test {

using namespace Project;

// Gives 0.5 for every input, so no input can be found for any other output and the inverse has to
// fail.
struct Flat : dng_1d_function {
  double Evaluate(double) const override { return 0.5; }
};

// Its own exact inverse, so the inversion itself succeeds and the refusal comes from the check on
// the order of the results.
struct Falling : dng_1d_function {
  double Evaluate(double x) const override { return 1.0 - x; }
  double EvaluateInverse(double y) const override { return 1.0 - y; }
};

std::string ErrorOf(dng_vector_3 rgb, const dng_1d_function& curve) {
  try {
    FixHue(rgb, curve);
  } catch (const TextError& e) {
    return e.Text();
  }
  return "";
}

TEST(FixHue, GreyGoesThroughTheInverse) {
  dng_spline_solver spline;
  Recipe::DefaultBaseToneCurve().SolveInto(spline);
  dng_vector_3 grey(0.4, 0.4, 0.4);
  FixHue(grey, spline);
  EXPECT_EQ(grey[0], grey[1]);
  EXPECT_EQ(grey[1], grey[2]);
  EXPECT_NEAR(spline.Evaluate(grey[0]), 0.4, 1e-6);
}

TEST(FixHue, IdentityCurveLowersOnlyTheMiddleComponent) {
  const dng_1d_function& identity = dng_1d_identity::Get();
  dng_vector_3 p(0.2, 0.8, 0.5);
  FixHue(p, identity);
  EXPECT_NEAR(p[0], 0.2, 1e-12);
  EXPECT_NEAR(p[1], 0.8, 1e-12);
  // The middle drops by 0.5/65535, about 7.6e-6. The tolerance is far finer, so an untouched 0.5
  // would fail.
  EXPECT_NEAR(p[2], 0.5 - 0.5 / 65535.0, 1e-12);
  // A middle equal to the smallest is held there.
  dng_vector_3 q(0.8, 0.2, 0.2);
  FixHue(q, identity);
  EXPECT_NEAR(q[2], 0.2, 1e-12);
  EXPECT_NEAR(q[1], 0.2, 1e-12);
}

TEST(FixHue, CurvesThatCannotBeInvertedAreRefused) {
  EXPECT_EQ(ErrorOf(dng_vector_3(0.9, 0.5, 0.1), Flat()),
            "Tone curve inverse failed!");
  EXPECT_EQ(ErrorOf(dng_vector_3(0.9, 0.5, 0.1), Falling()),
            "Violated assumptions about monotonic tone curve");
}

TEST(ToneCurveCompensation, MapScalesSaturationDownOnly) {
  const dng_hue_sat_map map = MakeToneCurveCompensationMap();
  ASSERT_EQ(map.HueDivisions(), 4u);
  ASSERT_EQ(map.SatDivisions(), 8u);
  ASSERT_EQ(map.ValDivisions(), 32u);
  bool anyBelowOne = false;
  for (uint32_t v = 0; v < 32; ++v)
    for (uint32_t h = 0; h < 4; ++h)
      for (uint32_t s = 0; s < 8; ++s) {
        const auto e = map.GetDelta(h, s, v);
        EXPECT_EQ(e.fHueShift, 0.0f);
        EXPECT_EQ(e.fValScale, 1.0f);
        EXPECT_GE(e.fSatScale, 0.5f) << h << " " << s << " " << v;
        EXPECT_LE(e.fSatScale, 1.0f) << h << " " << s << " " << v;
        if (e.fSatScale < 1.0f) anyBelowOne = true;
        if (s == 0 && v > 0) {
          EXPECT_EQ(e.fSatScale, 1.0f);
        }
      }
  // The bounds above would also accept a map of nothing but ones, so at least one entry must
  // really reduce saturation.
  EXPECT_TRUE(anyBelowOne);
  // Value division 0 repeats division 1.
  EXPECT_EQ(map.GetDelta(2, 5, 0).fSatScale, map.GetDelta(2, 5, 1).fSatScale);
}

}  // namespace recipe_tone_test
