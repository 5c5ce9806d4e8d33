/*
 * Checks the cubic spline used for tone curves and the point list that feeds it. Knots are added
 * in rising input order, Solve computes a slope at each, and Evaluate then works from the knots
 * and slopes, so Solve must come first. dng_curve_point_list judges whether its points make a
 * usable curve and loads them into a solver with SolveInto. Coordinate order differs: the solver's
 * Add takes input then output, while list points hold output first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dng/color/dng_spline.h"
#include "dng/color/dng_tone_curve.h"

namespace spline_test {

class SplineProbe : public dng_spline_solver {
 public:
  // Read this after Solve; the reference lasts as long as the probe.
  const std::vector<double>& Slopes() const { return S; }
};

TEST(DngSpline, IdentityAndStraightLines) {
  dng_spline_solver two;
  two.Add(0.0, 0.0);
  two.Add(1.0, 1.0);
  two.Solve();
  EXPECT_TRUE(two.IsIdentity());

  dng_spline_solver three;
  three.Add(0.0, 0.0);
  three.Add(0.5, 0.5);
  three.Add(1.0, 1.0);
  three.Solve();
  // IsIdentity goes by the knots, not the shape: a third knot on the diagonal makes it false
  // although values still come back unchanged.
  EXPECT_FALSE(three.IsIdentity());
  for (double x : {0.1, 0.3, 0.77, 0.95})
    EXPECT_NEAR(three.Evaluate(x), x, 1e-15) << x;

  // Two knots give the straight line between them.
  dng_spline_solver line;
  // The slope is 0.8 / 0.4 = 2, so 0.4 gives 0.1 + 2 * 0.2 = 0.5.
  line.Add(0.2, 0.1);
  line.Add(0.6, 0.9);
  line.Solve();
  EXPECT_NEAR(line.Evaluate(0.4), 0.5, 1e-15);
  EXPECT_NEAR(line.Evaluate(0.3), 0.3, 1e-15);
}

TEST(DngSpline, HeldFlatBeyondTheEndsAndExactAtKnots) {
  dng_spline_solver s;
  s.Add(0.0, 0.0);
  s.Add(0.25, 0.5);
  s.Add(1.0, 1.0);
  s.Solve();
  EXPECT_EQ(s.Evaluate(-1.0), 0.0);
  EXPECT_EQ(s.Evaluate(2.0), 1.0);
  EXPECT_EQ(s.Evaluate(0.25), 0.5);

  dng_spline_solver t;
  const double xs[] = {0.0, 0.1, 0.3, 0.35, 0.7, 1.0};
  const double ys[] = {0.0, 0.15, 0.42, 0.47, 0.8, 1.0};
  for (int i = 0; i < 6; i++) t.Add(xs[i], ys[i]);
  t.Solve();
  for (int i = 0; i < 6; i++) EXPECT_EQ(t.Evaluate(xs[i]), ys[i]) << i;

  // The inherited inverse finds the input of an output.
  EXPECT_NEAR(t.Evaluate(t.EvaluateInverse(0.6)), 0.6, 1e-9);
}

TEST(DngSpline, SlopesSolveTheTridiagonalSystem) {
  SplineProbe s;
  s.Add(0.0, 0.0);
  s.Add(0.5, 0.8);
  s.Add(1.0, 1.0);
  s.Solve();
  const std::vector<double>& k = s.Slopes();
  ASSERT_EQ(k.size(), 3u);

  // Initial estimates: secants 1.6 and 0.4, interior 1.0, ends 2.2 and -0.2.
  EXPECT_NEAR(k[0] + 0.5 * k[1], 0.75 * (2.2 + 1.0), 1e-14);
  // The three equations give slopes 1.9, 1.0 and 0.1; here 0.25 * 1.9 + 1.0 + 0.25 * 0.1 = 1.5.
  EXPECT_NEAR(0.25 * k[0] + k[1] + 0.25 * k[2], 1.5 * 1.0, 1e-14);
  EXPECT_NEAR(0.5 * k[1] + k[2], 0.75 * (1.0 - 0.2), 1e-14);

  // Continuous second derivative at the inner knot.
  const double h = 1e-6;
  // Each difference stays on one side of the knot, within a single cubic. Dividing by h * h =
  // 1e-12 magnifies rounding, hence the loose tolerance; both sides come to about -3.6.
  const double left =
      (s.Evaluate(0.5) - 2 * s.Evaluate(0.5 - h) + s.Evaluate(0.5 - 2 * h));
  const double right =
      (s.Evaluate(0.5 + 2 * h) - 2 * s.Evaluate(0.5 + h) + s.Evaluate(0.5));
  EXPECT_NEAR(left / (h * h), right / (h * h), 1e-2);
}

TEST(DngSpline, HermiteSegment) {
  // The segment runs from (0, 0.2) with slope 5 to (2, 0.8) with slope -1.
  EXPECT_DOUBLE_EQ(EvaluateHermiteSegment(0.0, 0.0, 0.2, 5.0, 2.0, 0.8, -1.0),
                   0.2);
  EXPECT_DOUBLE_EQ(EvaluateHermiteSegment(2.0, 0.0, 0.2, 5.0, 2.0, 0.8, -1.0),
                   0.8);
  const double h = 1e-7;
  EXPECT_NEAR(
      (EvaluateHermiteSegment(h, 0.0, 0.2, 5.0, 2.0, 0.8, -1.0) - 0.2) / h, 5.0,
      1e-5);
  EXPECT_NEAR(
      (0.8 - EvaluateHermiteSegment(2.0 - h, 0.0, 0.2, 5.0, 2.0, 0.8, -1.0)) /
          h,
      -1.0, 1e-5);
}

TEST(DngCurvePointList, States) {
  dng_curve_point_list list;
  EXPECT_TRUE(list.IsLinear());
  EXPECT_TRUE(list.IsValid());
  list.Clear();
  EXPECT_FALSE(list.IsLinear());
  EXPECT_FALSE(list.IsValid());
  EXPECT_TRUE(list.IsNull());
  list.SetLinear();
  EXPECT_TRUE(list.IsLinear());

  dng_curve_point_list other;
  other.Add(dng_point_real64(0.5, 0.4));
  EXPECT_FALSE(other == list);
  list = other;
  EXPECT_TRUE(other == list);
}

TEST(DngCurvePointList, Validity) {
  struct Case {
    std::vector<dng_point_real64> points;  // (output, input)
    bool valid;
  };
  // Two points are the least, and the ends need not reach the corners: outputs from 0.1 to 0.9
  // pass.
  const Case cases[] = {
      {{{0, 0}, {0.6, 0.5}, {0.7, 0.5}, {1, 1}}, false},  // inputs repeat
      {{{0, 0}, {1.0001, 0.5}, {1, 1}}, false},           // output above 1
      {{{0, 0}, {0.5, -0.1}, {1, 1}}, false},             // input below 0
      {{{0.5, 0.5}}, false},                              // one point
      {{{0, 0}, {0.2, 0.3}, {1, 1}}, true},
      {{{0.1, 0.0}, {0.9, 1.0}}, true},
      // NaN compares false both ways, so it must fail on its own.
      {{{0, 0}, {0.5, std::nan("")}, {1, 1}}, false},    // NaN input
      {{{0, 0}, {std::nan(""), 0.5}, {1, 1}}, false},    // NaN output
      {{{0, 0}, {0.5, 0.5}, {1, std::nan("")}}, false},  // NaN last input
  };
  for (const Case& c : cases) {
    dng_curve_point_list list;
    // A new list already stands for the straight line, so it is emptied before the case's points
    // go in.
    list.Clear();
    for (const dng_point_real64& p : c.points) list.Add(p);
    EXPECT_EQ(list.IsValid(), c.valid) << list.Count() << " points";
  }
}

TEST(DngCurvePointList, SolveInto) {
  dng_curve_point_list list;
  list.Clear();
  list.Add(dng_point_real64(0.0, 0.0));
  // Output 0.6 at input 0.4, which puts the curve above the diagonal.
  list.Add(dng_point_real64(0.6, 0.4));
  list.Add(dng_point_real64(1.0, 1.0));

  dng_spline_solver solver;
  solver.Add(0.3, 0.3);  // replaced
  list.SolveInto(solver);
  EXPECT_EQ(solver.Evaluate(0.4), 0.6);
  EXPECT_EQ(solver.Evaluate(1.0), 1.0);
  EXPECT_GT(solver.Evaluate(0.2), 0.2);

  dng_spline_solver linear;
  dng_curve_point_list().SolveInto(linear);
  EXPECT_TRUE(linear.IsIdentity());
}

}  // namespace spline_test
