// Vignette gain curves and calculators: the strength map, the manual curve
// through the calculator's radius, the profile curves and their choice.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "fk/lens/vignette/fk_vignette_calculator.h"

namespace vignette_calculator_test {

// Gains at single points (row, col) through Calculate.
std::vector<float> GainsAt(const fk_vignette_calculator& calc,
                           const std::vector<float>& rows,
                           const std::vector<float>& cols) {
  std::vector<float> gains(rows.size());
  calc.Calculate(rows.data(), cols.data(), gains.data(), 1,
                 uint32_t(rows.size()), int32_t(rows.size()));
  return gains;
}

}  // namespace vignette_calculator_test

using namespace vignette_calculator_test;

TEST(VignetteCurves, StrengthMap) {
  struct Case {
    double gain, strength, expected;
  } cases[] = {
      {1.5, 2, 2},  {20, 2, 32},   {4, 0.5, 2},        {4, 0, 1},
      {0.25, 0, 1}, {0.7, 1, 0.7}, {0.5, 2, 1.0 / 32},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(StrengthMap(c.gain, c.strength), c.expected, 1e-12)
        << c.gain << " at " << c.strength;
}

TEST(VignetteCalculator, ManualGainsFollowTheSquaredRadius) {
  dng_host host;
  // A 2 x 2 area: centre (0.5, 0.5); the corners' centres sit at squared
  // radius 0.5 at any pixel aspect, the far corner edge at 1.
  const dng_rect_int32 area(0, 0, 2, 2);
  struct Case {
    int32_t amount, midpoint;
    double aspect;
    float row, col;
    double expected;
  } cases[] = {
      {100, 0, 1, 0.5f, 0.5f, 1.0},            // centre
      {100, 0, 1, 1.0f, 1.0f, 1.75},           // r^2 0.25
      {100, 0, 1, 1.5f, 1.5f, 4.0},            // r^2 1
      {100, 0, 1, 9.0f, -7.0f, 4.0},           // beyond the corners
      {100, 0, 2, 1.5f, 1.5f, 4.0},            // wide pixels: still the corner
      {100, 0, 2, 0.5f, 1.0f, 1.0 + 3 * 0.2},  // (0.5 * 2)^2 / 5
      {-50, 50, 1, 1.5f, 0.5f, 0.8888889},     // r^2 0.5
      {-50, 50, 1, 1.5f, 1.5f, 0.5},          {0, 50, 1, 1.5f, 1.5f, 1.0},
  };
  for (const Case& c : cases) {
    const fk_manual_vignette_calculator calc(host, c.amount, c.midpoint,
                                             c.aspect, area);
    EXPECT_NEAR(GainsAt(calc, {c.row}, {c.col})[0], c.expected, 1e-5)
        << c.amount << "/" << c.midpoint << " at (" << c.row << ", " << c.col
        << ") aspect " << c.aspect;
  }
}

TEST(VignetteCalculator, RowStepAndBadInput) {
  dng_host host;
  const fk_manual_vignette_calculator calc(host, 100, 0, 1,
                                           dng_rect_int32(0, 0, 2, 2));
  // Two rows of two, four floats apart; the padding stays untouched.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> rows{0.5f, 1.5f, 0, 0, 1.0f, nan, 0, 0};
  std::vector<float> cols{0.5f, 1.5f, 0, 0, 1.0f, 0.5f, 0, 0};
  std::vector<float> gains(8, -1.0f);
  calc.Calculate(rows.data(), cols.data(), gains.data(), 2, 2, 4);
  EXPECT_NEAR(gains[0], 1.0f, 1e-5);
  EXPECT_NEAR(gains[1], 4.0f, 1e-5);
  EXPECT_NEAR(gains[4], 1.75f, 1e-5);
  EXPECT_TRUE(std::isfinite(gains[5]));
  EXPECT_EQ(gains[2], -1.0f);
  EXPECT_EQ(gains[7], -1.0f);

  const fk_vignette_calculator empty;
  try {
    (void)GainsAt(empty, {0.0f}, {0.0f});
    FAIL() << "no table must throw";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), 100000);
  }
}

TEST(VignetteCalculator, ProfileCurveChoiceAndRange) {
  dng_host host;
  // Model 1 + 0.1 u never reaches 1/16: the real reciprocal; centre (10, 20),
  // focal lengths 100 and 50 pixels, R = 2 (so u = 4 x).
  EXPECT_FALSE(fk_vignette_profile_calculator::UsesApproximation(0.1, 0, 0, 2));
  const fk_vignette_profile_calculator real(host, 0.1, 0, 0, 10, 20, 100, 50, 2,
                                            100);
  // Row 10 + 100 (normalised radius 1, u = 1): gain 1 / 1.1.
  const std::vector<float> g =
      GainsAt(real, {10.0f, 110.0f, 10.0f}, {20.0f, 20.0f, 120.0f});
  EXPECT_NEAR(g[0], 1.0f, 1e-6);
  EXPECT_NEAR(g[1], 1.0 / (1.0 + 0.1f), 1e-5);
  EXPECT_NEAR(g[2], 1.0 / (1.0 + 0.4f), 1e-5);  // the corner radius

  // A user's model that falls below 1/16 inside R: the series is chosen and,
  // though it passes below zero (-0.342 at u = 1), every gain stays finite
  // and within the strength map's range.
  EXPECT_TRUE(
      fk_vignette_profile_calculator::UsesApproximation(0.8, 0, -1.8, 1));
  for (int32_t scale : {150, 100}) {
    const fk_vignette_profile_calculator calc(host, 0.8, 0, -1.8, 0, 0, 1, 1, 1,
                                              scale);
    const float* t = calc.Table().Table();
    for (uint32_t i = 0; i <= dng_1d_table::kTableEntries; ++i) {
      ASSERT_TRUE(std::isfinite(t[i])) << scale << " at " << i;
      ASSERT_GE(t[i], 1.0f / 32) << scale << " at " << i;
      ASSERT_LE(t[i], 32.0f) << scale << " at " << i;
    }
  }
  const fk_vignette_profile_approx_gain_function series(0.8, 0, -1.8, 1);
  EXPECT_DOUBLE_EQ(series.Evaluate(1.0), 1.0 / 16);
  // Inside its good range the series matches the reciprocal's expansion.
  const fk_vignette_profile_approx_gain_function small(0.1, 0.01, 0.001, 1);
  EXPECT_NEAR(small.Evaluate(0.05),
              1.0 / (1 + 0.1 * 0.05 + 0.01 * 0.0025 + 0.001 * 0.000125), 1e-9);
}

TEST(VignetteCalculator, StrengthZeroIsFlat) {
  dng_host host;
  const fk_vignette_profile_calculator calc(host, -0.5, 0.1, 0, 0, 0, 10, 10,
                                            1.5, 0);
  const float* t = calc.Table().Table();
  for (uint32_t i = 0; i <= dng_1d_table::kTableEntries; i += 256)
    EXPECT_NEAR(t[i], 1.0f, 1e-6) << i;
}
