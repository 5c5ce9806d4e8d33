// Root solvers and the radial search of the lens warps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "dng/base/dng_exceptions.h"
#include "fk/lens/warp/fk_warp_math.h"

namespace warp_math_test {

// Checks the polynomial root solvers, the fold radius of a radial model and the secant search
// against known answers. Vec takes coefficients with the highest power first, and Sorted puts the
// roots in order, so the order in which a solver finds them does not matter. The radius tests
// share a model with the term -0.10: its fold radius, 1.8257, is found in one test and handed to
// the secant search in the next.
dng_vector Vec(std::initializer_list<double> values) {
  dng_vector v(uint32_t(values.size()));
  uint32_t i = 0;
  for (double x : values) v[i++] = x;
  return v;
}

std::vector<double> Sorted(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(WarpMath, Roots) {
  struct Case {
    std::initializer_list<double> coefficients;
    std::vector<double> roots;
  };
  // 2x^3 - 16 has the single real root 2, so its complex pair must not be reported.
  const Case cubics[] = {
      {{1, -6, 11, -6}, {1, 2, 3}}, {{2, 0, 0, -16}, {2}},
      {{0, 1, -3, 2}, {1, 2}},  // no cubic term: the quadratic's roots
      {{0, 0, -0.3, 1}, {1 / 0.3}}, {{0, 0, 0, 1}, {}},
  };
  for (const Case& c : cubics) {
    const std::vector<double> got =
        Sorted(SolveCubicRoots(Vec(c.coefficients)));
    ASSERT_EQ(got.size(), c.roots.size());
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], c.roots[i], 1e-9);
  }
  EXPECT_EQ(SolveQuadraticRoots(Vec({1, 0, 1})).size(), 0u);
  EXPECT_EQ(Sorted(SolveQuadraticRoots(Vec({1, 0, -4}))),
            (std::vector<double>{-2, 2}));
  EXPECT_THROW(SolveCubicRoots(Vec({1, 2, 3})), dng_exception);
  EXPECT_THROW(SolveQuadraticRoots(Vec({1, 2})), dng_exception);
}

TEST(WarpMath, FoldRadiusOfARadialModel) {
  double r = 0;
  // The curve r(1 - 0.10 r^2) stops rising where 1 - 0.30 r^2 = 0, so r = 1 / sqrt(0.30) = 1.8257.
  ASSERT_TRUE(RectilinearFoldRadius(1, -0.10, 0, 0, r));
  EXPECT_NEAR(r, 1.8257, 1e-4);  // beyond a corner at 1.8021: no fold
  ASSERT_TRUE(RectilinearFoldRadius(1, -0.11, 0, 0, r));
  EXPECT_NEAR(r, 1.7408, 1e-4);  // inside it: folds
  ASSERT_TRUE(RectilinearFoldRadius(2, -0.10, 0, 0, r));
  EXPECT_LT(r, std::hypot(1.4995, 0.9995));
  EXPECT_FALSE(RectilinearFoldRadius(1, 0.1, 0, 0, r));
  EXPECT_FALSE(RectilinearFoldRadius(0, -0.1, 0, 0, r));
}

TEST(WarpMath, SecantFindsTheRadius) {
  const fk_rectilinear_model_radius_function radius(
      fk_rectilinear_model_ratio_function(1, -0.10, 0, 0, 1));
  const double target = 1.0;  // the curve peaks at 1.217
  const double x = SolveRadiusSecant(radius, target, 1.8257);
  EXPECT_NEAR(radius.Evaluate(x), target, 1e-9);
  // Identity model: the radius itself.
  const fk_rectilinear_model_radius_function identity(
      fk_rectilinear_model_ratio_function(1, 0, 0, 0, 0));
  EXPECT_NEAR(SolveRadiusSecant(identity, 1.25, 4), 1.25, 1e-12);
}

}  // namespace warp_math_test
