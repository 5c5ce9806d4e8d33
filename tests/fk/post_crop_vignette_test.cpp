// The post-crop vignette's gain curve and the questions about its settings.
#include <gtest/gtest.h>

#include "fk/lens/vignette/fk_post_crop_vignette.h"
#include "fk/settings/fk_adjust_set.h"

namespace post_crop_vignette_test {

fk_adjust_set Settings(int32_t amount, int32_t style) {
  fk_adjust_set s;
  s.SetParam(kAdjustPostCropVignetteAmount, amount);
  s.SetParam(kAdjustPostCropVignetteStyle, style);
  return s;
}

}  // namespace post_crop_vignette_test

using namespace post_crop_vignette_test;

TEST(PostCropVignette, GainCurve) {
  struct Case {
    double amount, midpoint, feather;
    bool style;
    double x, expected;
  } cases[] = {
      // Brightening to white corners: 1 - the sRGB decode of the distance.
      {1.0, 0.5, 0, false, 0.0, 1.0},
      {1.0, 0.5, 0, false, 0.5, 0.785959},
      {1.0, 0.5, 0, false, 1.0, 0.0},
      // Darkening to black corners.
      {-1.0, 0.5, 0, false, 0.0, 1.0},
      {-1.0, 0.5, 0, false, 1.0, 0.0},
      // With feather 0 the style's blend towards the inner curve is nil.
      {-1.0, 0.5, 0, true, 1.0, 0.0},
      {0.0, 0.5, 0.5, false, 0.7, 1.0},
  };
  for (const Case& c : cases) {
    const fk_post_crop_vignette_function f(c.amount, c.midpoint, c.feather,
                                           c.style);
    EXPECT_NEAR(f.Evaluate(c.x), c.expected, 1e-6)
        << c.amount << " at " << c.x << (c.style ? " style" : "");
  }
  // A soft darkening keeps the curve falling from centre to edge.
  const fk_post_crop_vignette_function soft(-0.5, 0.3, 0.6, true);
  double last = soft.Evaluate(0);
  for (int i = 1; i <= 10; ++i) {
    const double v = soft.Evaluate(i * 0.1);
    EXPECT_LE(v, last + 1e-12) << i;
    last = v;
  }
}

TEST(PostCropVignette, SettingsQuestions) {
  struct Case {
    int32_t amount, style, position;
    bool suppressed, at, highlight;
  } cases[] = {
      {-30, 1, 1, false, true, true},  {-30, 1, 2, false, false, true},
      {-30, 2, 2, true, false, true},  {30, 2, 2, false, true, false},
      {-30, 3, 3, false, true, false}, {0, 1, 1, false, false, false},
      {0, 2, 2, false, false, false},  {0, 3, 3, false, false, false},
  };
  for (const Case& c : cases) {
    const fk_adjust_set s = Settings(c.amount, c.style);
    EXPECT_EQ(PostCropVignetteAtPosition(s, c.position, c.suppressed), c.at)
        << c.amount << " style " << c.style << " at " << c.position;
    EXPECT_EQ(PostCropVignetteUsesHighlightContrast(s), c.highlight)
        << c.amount << " style " << c.style;
  }
}
