#include <gtest/gtest.h>

#include <cmath>

#include "dng/color/dng_temperature.h"

namespace temperature_test {

// CIE 1960 (u, v) of a chromaticity.
void ToUV(const dng_chroma_xy& xy, double& u, double& v) {
  const double d = 1.5 - xy.x + 6.0 * xy.y;
  u = 2.0 * xy.x / d;
  v = 3.0 * xy.y / d;
}

TEST(DngTemperature, D50RoundTrip) {
  const dng_chroma_xy d50(0.3457, 0.3585);
  const dng_temperature_tint tt(d50);
  EXPECT_NEAR(tt.Temperature(), 5000.7, 0.05);
  EXPECT_NEAR(tt.Tint(), 9.56, 0.01);

  const dng_chroma_xy back = tt.ToChromaticity();
  EXPECT_NEAR(back.x, d50.x, 1e-8);
  EXPECT_NEAR(back.y, d50.y, 1e-8);
}

TEST(DngTemperature, RoundTripsAcrossTheTable) {
  // The two directions blend the table differently (along the lines one
  // way, linearly in mireds the other), so the trip is close, not exact.
  const double temperatures[] = {2000, 2856, 3200,  4000, 5500,
                                 6504, 7500, 10000, 25000};
  const double tints[] = {-40, 0, 25};
  for (double t : temperatures)
    for (double tint : tints) {
      const dng_chroma_xy xy = dng_temperature_tint(t, tint).ToChromaticity();
      const dng_temperature_tint back(xy);
      EXPECT_NEAR(back.Temperature(), t, t * 1e-5) << t << " " << tint;
      EXPECT_NEAR(back.Tint(), tint, 1e-4) << t << " " << tint;
      const dng_chroma_xy again = back.ToChromaticity();
      EXPECT_NEAR(again.x, xy.x, 1e-6) << t << " " << tint;
      EXPECT_NEAR(again.y, xy.y, 1e-6) << t << " " << tint;
    }
}

TEST(DngTemperature, EndsOfTheTable) {
  // Bluer than the first isotemperature line: 1,000,000 / 10.
  const dng_temperature_tint blue(dng_chroma_xy(0.2, 0.2));
  EXPECT_EQ(blue.Temperature(), 100000.0);

  // Redder than the last line: 1,000,000 / 600.
  const dng_temperature_tint red(dng_chroma_xy(0.6, 0.38));
  EXPECT_DOUBLE_EQ(red.Temperature(), 1.0e6 / 600.0);

  // Beyond the ends the conversion extrapolates instead of failing.
  const dng_chroma_xy hot = dng_temperature_tint(200000, 0).ToChromaticity();
  const dng_chroma_xy cold = dng_temperature_tint(1500, 0).ToChromaticity();
  EXPECT_TRUE(std::isfinite(hot.x) && std::isfinite(hot.y));
  EXPECT_TRUE(std::isfinite(cold.x) && std::isfinite(cold.y));
  EXPECT_GT(cold.x, dng_temperature_tint(1700, 0).ToChromaticity().x);
}

TEST(DngTemperature, ZeroTintLiesOnTheLocus) {
  // Temperatures exactly on a table row give that row's (u, v).
  struct Row {
    double mired;
    double u;
    double v;
  };
  const Row rows[] = {
      {200, 0.21142, 0.32312},
      {300, 0.24010, 0.34308},
      {325, 0.24792, 0.34655},
      {350, 0.25591, 0.34951},
  };
  for (const Row& row : rows) {
    double u = 0.0;
    double v = 0.0;
    ToUV(dng_temperature_tint(1.0e6 / row.mired, 0.0).ToChromaticity(), u, v);
    EXPECT_NEAR(u, row.u, 1e-12) << row.mired;
    EXPECT_NEAR(v, row.v, 1e-12) << row.mired;
  }

  // Between rows, the black-body point is the blend of the two rows.
  double u = 0.0;
  double v = 0.0;
  ToUV(dng_temperature_tint(1.0e6 / 312.5, 0.0).ToChromaticity(), u, v);
  EXPECT_NEAR(u, (0.24010 + 0.24792) / 2, 1e-12);
  EXPECT_NEAR(v, (0.34308 + 0.34655) / 2, 1e-12);
}

TEST(DngTemperature, PositiveTintMovesAgainstTheLine) {
  // At 200 mireds the line's slope is -1.0182; its direction is (1, t).
  double u0 = 0.0, v0 = 0.0, u1 = 0.0, v1 = 0.0;
  ToUV(dng_temperature_tint(5000, 0).ToChromaticity(), u0, v0);
  ToUV(dng_temperature_tint(5000, 30).ToChromaticity(), u1, v1);
  const double t = -1.0182;
  const double along = (u1 - u0) * 1.0 + (v1 - v0) * t;
  EXPECT_LT(along, 0.0);
  // 30 units of tint are 0.01 of (u, v) distance.
  EXPECT_NEAR(std::hypot(u1 - u0, v1 - v0), 0.01, 1e-12);
}

}  // namespace temperature_test
