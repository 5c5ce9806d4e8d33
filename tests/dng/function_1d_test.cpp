/*
 * Checks one-dimensional functions: the gamma encodings, identity, concatenation, inversion,
 * piecewise-linear curves and the near-identity test. ScaleFunction gives results that can be
 * worked out by hand, and RecordingFunction shows where a function is sampled. Calls qualified
 * with dng_1d_function bypass an override to reach the generic inverse search of the base class.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "dng/color/dng_1d_function.h"

namespace function_1d_test {

// y = scale * x, with an exact inverse.
class ScaleFunction : public dng_1d_function {
 public:
  explicit ScaleFunction(double scale) : fScale(scale) {}
  double Evaluate(double x) const override { return fScale * x; }
  // A scale of 0 would divide by zero here, so the flat function below is inverted only through
  // the base class.
  double EvaluateInverse(double y) const override { return y / fScale; }

 private:
  double fScale;
};

// Records every input it sees.
class RecordingFunction : public dng_1d_function {
 public:
  double Evaluate(double x) const override {
    inputs.push_back(x);
    return x;
  }
  // Mutable because Evaluate is const in the interface but has to log its input.
  mutable std::vector<double> inputs;
};

TEST(Dng1DFunction, SRGB) {
  const dng_1d_function& f = dng_function_GammaEncode_sRGB::Get();
  EXPECT_FALSE(f.IsIdentity());
  // The expected value is 12.92 * 0.0031308, so the breakpoint itself belongs to the linear
  // segment. The power segment differs there by far more than 1e-16.
  EXPECT_NEAR(f.Evaluate(0.0031308), 0.040449936, 1e-16);
  EXPECT_NEAR(f.EvaluateInverse(0.040449936), 0.0031308, 1e-16);
  EXPECT_DOUBLE_EQ(f.Evaluate(1.0), 1.0);
  EXPECT_DOUBLE_EQ(f.EvaluateInverse(1.0), 1.0);
  for (double x : {0.001, 0.01, 0.18, 0.5, 0.9})
    EXPECT_NEAR(f.EvaluateInverse(f.Evaluate(x)), x, 1e-12) << x;
  // Get hands out one shared object, so its address can be kept, as the table in the next test
  // does.
  EXPECT_EQ(&f, &dng_function_GammaEncode_sRGB::Get());
}

TEST(Dng1DFunction, GammaToes) {
  struct Case {
    const dng_1d_function* f;
    double x1;
    double y1;
    double gamma;
  };
  const Case cases[] = {
      {&dng_function_GammaEncode_1_8::Get(), 0.00082118790552, 0.019310851,
       1.8},
      {&dng_function_GammaEncode_2_2::Get(), 0.0034800731, 0.0763027458, 2.2},
  };
  for (const Case& c : cases) {
    const dng_1d_function& f = *c.f;
    EXPECT_EQ(f.Evaluate(0.0), 0.0);
    // Slope 32 at the origin.
    EXPECT_NEAR(f.Evaluate(1e-9) / 1e-9, 32.0, 1e-4);
    // The toe and the power curve meet at the knee.
    EXPECT_EQ(f.Evaluate(c.x1), c.y1);
    EXPECT_NEAR(std::pow(c.x1, 1.0 / c.gamma), c.y1, 1e-10);
    // Just above the knee the power curve takes over; a jump between the two branches would show
    // here.
    EXPECT_NEAR(f.Evaluate(c.x1 * (1 + 1e-9)), c.y1, 1e-9);

    // Inside the toe the inverse is the secant search.
    const double y = c.y1 * 0.6;
    // For gamma 2.2 the target is 0.0763 * 0.6 = 0.0458, below the knee. The search is
    // approximate, so its answer is checked by evaluating it again.
    const double x = f.EvaluateInverse(y);
    EXPECT_NEAR(f.Evaluate(x), y, 1e-10);
    EXPECT_LT(x, c.x1);
    // Above it the power curve.
    EXPECT_DOUBLE_EQ(f.EvaluateInverse(0.5), std::pow(0.5, c.gamma));
  }
  const dng_1d_function& g22 = dng_function_GammaEncode_2_2::Get();
  EXPECT_NEAR(g22.Evaluate(g22.EvaluateInverse(0.05)), 0.05, 1e-10);
}

TEST(Dng1DFunction, BaseInverseIsASecantSearch) {
  // 0.5 * x reaches 0.25 at x = 0.5, but 2.0 would need x = 4, so the search ends at the upper
  // limit 1.
  ScaleFunction half(0.5);
  // The base inverse lands on [0, 1] even for an unreachable target.
  EXPECT_DOUBLE_EQ(half.dng_1d_function::EvaluateInverse(0.25), 0.5);
  EXPECT_DOUBLE_EQ(half.dng_1d_function::EvaluateInverse(2.0), 1.0);

  // A flat function stops at once and answers 1.
  ScaleFunction flat(0.0);
  // Equal outputs leave the secant no slope to divide by.
  EXPECT_EQ(flat.dng_1d_function::EvaluateInverse(0.3), 1.0);
}

TEST(Dng1DFunction, IdentityConcatenateInverse) {
  const dng_1d_function& id = dng_1d_identity::Get();
  EXPECT_TRUE(id.IsIdentity());
  EXPECT_EQ(id.Evaluate(0.3), 0.3);
  EXPECT_EQ(id.EvaluateInverse(0.7), 0.7);

  const dng_1d_concatenate idid(id, id);
  EXPECT_TRUE(idid.IsIdentity());

  // An overshooting first function feeds 1 into the second one; the inverse
  // is not pinned.
  ScaleFunction twice(2.0);
  ScaleFunction third(1.0 / 3.0);
  const dng_1d_concatenate chain(twice, third);
  EXPECT_FALSE(chain.IsIdentity());
  EXPECT_DOUBLE_EQ(chain.Evaluate(0.75), 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(chain.Evaluate(0.25), 0.5 / 3.0);
  // Backwards: 0.5 / (1/3) = 1.5, then 1.5 / 2 = 0.75. Pinning the 1.5 to 1 would give 0.5.
  EXPECT_DOUBLE_EQ(chain.EvaluateInverse(0.5), 0.75);

  const dng_1d_inverse inverse(twice);
  EXPECT_FALSE(inverse.IsIdentity());
  // The wrapper swaps the two directions: Evaluate divides by 2 and EvaluateInverse multiplies by
  // 2.
  EXPECT_EQ(inverse.Evaluate(0.5), 0.25);
  EXPECT_EQ(inverse.EvaluateInverse(0.25), 0.5);
  EXPECT_TRUE(dng_1d_inverse(id).IsIdentity());
}

TEST(Dng1DFunction, PiecewiseLinear) {
  dng_piecewise_linear f;
  f.Add(0.0, 0.0);
  // Two knots at the same x make a vertical jump from 0.5 to 0.7.
  f.Add(0.5, 0.5);
  f.Add(0.5, 0.7);
  f.Add(1.0, 1.0);
  EXPECT_FALSE(f.IsIdentity());

  EXPECT_EQ(f.Evaluate(0.5), 0.7);  // the search meets the third knot first
  // Beyond the knots the forward direction holds the end outputs, unlike the inverse below.
  EXPECT_EQ(f.Evaluate(2.0), 1.0);
  EXPECT_EQ(f.Evaluate(-1.0), 0.0);
  EXPECT_DOUBLE_EQ(f.Evaluate(0.25), 0.25);
  // Halfway along the last segment: 0.7 + 0.5 * 0.3 = 0.85.
  EXPECT_DOUBLE_EQ(f.Evaluate(0.75), 0.85);

  // Outside the outputs the inverse extends the end segments.
  EXPECT_NEAR(f.EvaluateInverse(2.0), 0.5 + (2.0 - 0.7) / (1.0 - 0.7) * 0.5,
              1e-12);
  // The first segment has slope 1, so extending it downwards maps -0.5 to itself.
  EXPECT_DOUBLE_EQ(f.EvaluateInverse(-0.5), -0.5);
  EXPECT_DOUBLE_EQ(f.EvaluateInverse(0.85), 0.75);
  // 0.6 falls inside the jump, where both ends have x = 0.5.
  EXPECT_DOUBLE_EQ(f.EvaluateInverse(0.6), 0.5);

  dng_piecewise_linear g;
  g.Add(0.0, 0.0);
  g.Add(1.0, 1.0);
  EXPECT_TRUE(g.IsIdentity());
  // Without the reset the new knots would join the old ones.
  g.Reset();
  g.Add(0.0, 0.0);
  g.Add(1.0, 0.9);
  EXPECT_FALSE(g.IsIdentity());
}

TEST(Dng1DFunction, NearIdentitySampling) {
  RecordingFunction rec;
  EXPECT_TRUE(Is1DFunctionNearIdentity(rec, 0.0, 255));
  // A count of 255 gives 256 samples at i / 256, so the last one is at 255/256 and 1.0 itself is
  // not sampled.
  ASSERT_EQ(rec.inputs.size(), 256u);
  for (size_t i = 0; i < rec.inputs.size(); i++)
    EXPECT_DOUBLE_EQ(rec.inputs[i], i / 256.0);

  ScaleFunction almost(1.001);
  // The largest error is at the last sample: 0.001 * 255/256 = 0.000996, which is within 0.001 but
  // above 0.0009.
  EXPECT_TRUE(Is1DFunctionNearIdentity(almost, 0.001, 255));
  EXPECT_FALSE(Is1DFunctionNearIdentity(almost, 0.0009, 255));
  EXPECT_TRUE(Is1DFunctionNearIdentity(dng_1d_identity::Get(), 0.0, 0));
  EXPECT_FALSE(Is1DFunctionNearIdentity(dng_function_GammaEncode_sRGB::Get(),
                                        0.01, 255));
}

}  // namespace function_1d_test
