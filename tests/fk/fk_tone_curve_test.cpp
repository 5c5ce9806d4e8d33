/*
 * Tests a tone curve of up to 16 points with coordinates from 0 to 255: when it is valid, how it
 * becomes a spline over 0 to 1, how that spline fills a 256-entry byte table, and how curves and
 * built-in presets map to each other. Curve() builds the inputs, and the spline solver serves as
 * the reference for the table. An invalid curve still has to solve, as a straight line. The last
 * test checks the camera profile digest in the parameter set instead.
 */
#include <gtest/gtest.h>

#include "dng/color/dng_spline.h"
#include "fk/settings/fk_params.h"
#include "fk/settings/fk_tone_curve.h"

namespace fk_tone_curve_test {

// The count takes the full list length while at most kMaxPoints points are copied, so an overlong
// list gives a curve with too high a count, not a write past the array.
fk_tone_curve Curve(std::initializer_list<std::pair<int32_t, int32_t>> xy) {
  fk_tone_curve curve;
  curve.fCount = int32_t(xy.size());
  int32_t i = 0;
  for (const auto& [x, y] : xy) {
    if (i < fk_tone_curve::kMaxPoints) {
      curve.fPoint[i].x = x;
      curve.fPoint[i].y = y;
    }
    ++i;
  }
  return curve;
}

TEST(FkToneCurve, StartsAndResetsLinear) {
  fk_tone_curve curve = Curve({{0, 10}, {128, 100}, {255, 200}});
  curve.Reset();
  EXPECT_EQ(curve.fCount, 2);
  EXPECT_EQ(curve.fPoint[0].x, 0);
  EXPECT_EQ(curve.fPoint[0].y, 0);
  EXPECT_EQ(curve.fPoint[1].x, 255);
  EXPECT_EQ(curve.fPoint[1].y, 255);
  EXPECT_EQ(curve, fk_tone_curve());
  EXPECT_TRUE(curve.IsValid());
}

// The failing rows have one point, a repeated x of 64, an x falling from 100 to 64, an x of 256
// and a y of -1. The last row fills all 16 slots and repeats y = 9, so only x has to rise.
TEST(FkToneCurve, ValidityNeedsCountRangeAndIncreasingX) {
  const struct {
    fk_tone_curve curve;
    bool valid;
  } cases[] = {
      {Curve({{0, 0}, {64, 80}, {255, 255}}), true},
      {Curve({{0, 0}}), false},
      {Curve({{0, 0}, {64, 80}, {64, 90}, {255, 255}}), false},
      {Curve({{0, 0}, {100, 80}, {64, 90}}), false},
      {Curve({{0, 0}, {256, 255}}), false},
      {Curve({{0, -1}, {255, 255}}), false},
      {Curve({{0, 0},
              {10, 1},
              {20, 2},
              {30, 3},
              {40, 4},
              {50, 5},
              {60, 6},
              {70, 7},
              {80, 8},
              {90, 9},
              {100, 9},
              {110, 9},
              {120, 9},
              {130, 9},
              {140, 9},
              {255, 255}}),
       true},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].curve.IsValid(), cases[i].valid) << i;
  // Both points are good here, so only the count, one past the 16 slots, can make the curve
  // invalid.
  fk_tone_curve tooMany = Curve({{0, 0}, {255, 255}});
  tooMany.fCount = 17;
  EXPECT_FALSE(tooMany.IsValid());
}

TEST(FkToneCurve, SplinePassesThroughThePointsInUnitScale) {
  // The middle point is 51 / 255 = 0.2 and 102 / 255 = 0.4 in unit scale, which is the pair
  // checked below.
  const fk_tone_curve curve = Curve({{0, 0}, {51, 102}, {255, 255}});
  dng_spline_solver solver;
  curve.SetupSpline(solver);
  EXPECT_NEAR(solver.Evaluate(0.0), 0.0, 1e-12);
  EXPECT_NEAR(solver.Evaluate(0.2), 0.4, 1e-12);
  EXPECT_NEAR(solver.Evaluate(1.0), 1.0, 1e-12);
}

TEST(FkToneCurve, AnInvalidCurveSolvesAsLinear) {
  fk_tone_curve curve;
  curve.fCount = 40;  // past the 16 slots: never read
  dng_spline_solver solver;
  curve.SetupSpline(solver);
  EXPECT_NEAR(solver.Evaluate(0.3), 0.3, 1e-12);
  curve.fCount = 0;
  curve.SetupSpline(solver);
  EXPECT_NEAR(solver.Evaluate(0.7), 0.7, 1e-12);
}

TEST(FkToneCurve, LinearClearedAndDefault) {
  fk_tone_curve curve = Curve({{0, 10}, {128, 100}, {255, 200}});
  EXPECT_FALSE(curve.IsDefault());
  curve.SetLinear();
  // Holds although slot 2 still carries the old point, so leftovers past the count do not make a
  // curve non-default.
  EXPECT_TRUE(curve.IsDefault());
  EXPECT_EQ(curve.fPoint[2].x, 255);  // slots past the count stay
  // Clearing is not resetting: with no points the curve is neither valid nor the default line.
  curve.Clear();
  EXPECT_EQ(curve.fCount, 0);
  EXPECT_FALSE(curve.IsValid());
  EXPECT_FALSE(curve.IsDefault());
}

TEST(FkToneCurve, TheTableFollowsTheSplineRoundedAndPinned) {
  uint8_t table[256];
  fk_tone_curve().MakeTable8(table);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], i);

  // Steep curves overshoot past the levels: pinned to 0 and 255.
  struct Case {
    fk_tone_curve curve;
    bool below;  // else above
  } cases[] = {
      {Curve({{0, 0}, {20, 200}, {40, 0}, {255, 255}}), true},
      {Curve({{0, 0}, {215, 255}, {235, 55}, {255, 255}}), false},
  };
  for (const Case& c : cases) {
    c.curve.MakeTable8(table);
    dng_spline_solver solver;
    c.curve.SetupSpline(solver);
    // Notes whether the spline really left the range on the expected side; otherwise a curve that
    // never overshoots would pass without testing the pinning.
    bool pinned = false;
    for (int i = 0; i < 256; ++i) {
      const double y = solver.Evaluate(i / 255.0);
      const double inRange = y < 0 ? 0 : (y > 1 ? 1 : y);
      // Rounds half up after pinning: y = 0.5 gives 127.5 + 0.5, so 128.
      ASSERT_EQ(table[i], int(inRange * 255 + 0.5)) << i;
      pinned |= c.below ? y < 0 : y > 1;
    }
    EXPECT_TRUE(pinned) << c.below;
  }
  EXPECT_EQ(table[215], 255);
}

TEST(FkToneCurve, BuiltInPresets) {
  struct Preset {
    uint32_t index;
    const char* name;
    const char* key;
    fk_tone_curve curve;
  } presets[] = {
      {0, "Linear", "$$$/FKrc/ToneCurvePreset/Linear=Linear",
       Curve({{0, 0}, {255, 255}})},
      {1, "Medium Contrast",
       "$$$/FKrc/ToneCurvePreset/MediumContrast=Medium Contrast",
       Curve({{0, 0}, {32, 22}, {64, 56}, {128, 128}, {192, 196}, {255, 255}})},
      {2, "Strong Contrast",
       "$$$/FKrc/ToneCurvePreset/StrongContrast=Strong Contrast",
       Curve({{0, 0}, {32, 16}, {64, 50}, {128, 128}, {192, 202}, {255, 255}})},
  };
  for (const Preset& p : presets) {
    SCOPED_TRACE(p.name);
    // Starts from points that match no preset, so a call that left the curve untouched would fail.
    fk_tone_curve curve = Curve({{0, 9}, {9, 9}});
    GetBuiltInCurvePreset(curve, p.index);
    EXPECT_EQ(curve, p.curve);
    EXPECT_STREQ(BuiltInCurvePresetName(p.index, false), p.name);
    EXPECT_STREQ(BuiltInCurvePresetName(p.index, true), p.key);
    EXPECT_EQ(BuiltInCurvePresetIndex(p.curve), p.index);
  }
  fk_tone_curve standard;
  standard.SetStandard();
  EXPECT_EQ(standard, presets[1].curve);

  // Anything else: a straight curve, named "Custom".
  fk_tone_curve other = presets[2].curve;
  // Strong Contrast is in the curve beforehand, so an index past the presets has to overwrite it
  // with the line.
  GetBuiltInCurvePreset(other, 3);
  EXPECT_TRUE(other.IsDefault());
  EXPECT_STREQ(BuiltInCurvePresetName(3, false), "Custom");
  EXPECT_STREQ(BuiltInCurvePresetName(99, true),
               "$$$/FKrc/ToneCurvePreset/Custom=Custom");
  // A curve that matches no preset gets the preset count as its index, one past the last real one.
  EXPECT_EQ(BuiltInCurvePresetIndex(Curve({{0, 0}, {64, 70}, {255, 255}})),
            kBuiltInCurvePresetCount);
}

TEST(FkParams, NamesNoProfileAtFirst) {
  fk_params params;
  EXPECT_FALSE(params.fAdjust.fCameraProfile.IsValid());
  params.fAdjust.fCameraProfile = dng_profile_name_digest("Preview");
  EXPECT_STREQ(params.fAdjust.fCameraProfile.fName.Text(), "Preview");
}

}  // namespace fk_tone_curve_test
