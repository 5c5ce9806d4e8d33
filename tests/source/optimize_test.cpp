/*
 * Runs a minimiser of several variables and a one-dimensional golden section search on objectives
 * whose answers can be worked out by hand. The minimiser is used in a fixed order: construct it
 * with the dimension, set as many start values, then call Minimize. It calls the objective through
 * a function pointer and hands on a user pointer, which several objectives use to count their
 * calls. Objectives read their coordinates from index 1, while the start and result vectors count
 * from 0. The remaining tests feed it flat, NaN and unbounded objectives and wrong dimensions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "recipe_test_util.h"
#include "source/tw_optimize.h"

namespace optimize_test {

using Project::PowellOptimizer;
using twtest::FailedAssertion;

// The minimum is 0 at x[1] = 1, x[2] = -2, which the caller sees as result[0] and result[1]. The
// user pointer must point to an int, as it is written without a check.
float Bowl(const float* x, void* user) {
  ++*static_cast<int*>(user);
  const float a = x[1] - 1.0f;
  const float b = x[2] + 2.0f;
  return a * a + b * b;
}

TEST(PowellOptimizer, FindsTheSeparableBowlInTwoIterationsKeepingDirections) {
  PowellOptimizer optimizer(2);
  optimizer.SetInitialValues({0.0f, 0.0f});
  int calls = 0;
  std::vector<float> result;
  EXPECT_TRUE(optimizer.Minimize(&Bowl, &calls, result));
  ASSERT_EQ(result.size(), 2u);
  EXPECT_NEAR(result[0], 1.0f, 1e-3);
  EXPECT_NEAR(result[1], -2.0f, 1e-3);
  // Two iterations with wider intermediates; in strict single precision
  // 4 + (x - 1)^2 rounds to 4 within 5e-4 of the minimum, so the first line
  // search may stop 4e-4 short and one more iteration polishes it.
  EXPECT_GE(optimizer.Iterations(), 2u);
  EXPECT_LE(optimizer.Iterations(), 3u);
  EXPECT_GT(calls, 0);
  // The matrix is stored with an unused row 0 and column 0, so two dimensions take 9 values with
  // the ones at 4 and 8. The axes already suit a separable bowl, so none is replaced.
  const std::vector<float> identity = {0, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(optimizer.Directions(), identity);
}

// A coupled bowl: the extrapolation pays, so a direction is replaced.
float Valley(const float* x, void*) {
  // At the minimum the first two terms give x[1] + x[2] = 3 and x[1] - x[2] = -1, so the answer is
  // 1, 2, and x[3] is 0.5.
  const float a = x[1] + x[2] - 3.0f;
  const float b = x[1] - x[2] + 1.0f;
  const float c = x[3] - 0.5f;
  return 10.0f * a * a + b * b + c * c;
}

TEST(PowellOptimizer, FindsACoupledMinimumFromAGivenStart) {
  PowellOptimizer optimizer(3);
  optimizer.SetInitialValues({5.0f, -4.0f, 2.0f});
  std::vector<float> result;
  // The user pointer may be null here because Valley does not read it.
  ASSERT_TRUE(optimizer.Minimize(&Valley, nullptr, result));
  ASSERT_EQ(result.size(), 3u);
  EXPECT_NEAR(result[0], 1.0f, 2e-3);
  EXPECT_NEAR(result[1], 2.0f, 2e-3);
  EXPECT_NEAR(result[2], 0.5f, 2e-3);
  // Staying below the cap shows that the search met its stopping test and did not just run out.
  EXPECT_LT(optimizer.Iterations(), PowellOptimizer::kMaxIterations);
}

float Constant(const float*, void* user) {
  ++*static_cast<int*>(user);
  return 7.0f;
}

TEST(PowellOptimizer, AConstantObjectiveStopsAfterOneIteration) {
  PowellOptimizer optimizer(3);
  optimizer.SetInitialValues({0.5f, -1.0f, 2.0f});
  int calls = 0;
  std::vector<float> result;
  ASSERT_TRUE(optimizer.Minimize(&Constant, &calls, result));
  EXPECT_EQ(optimizer.Iterations(), 1u);
  ASSERT_EQ(result.size(), 3u);
  // Any point is a minimum of a constant, so only finite coordinates are asked for, not a
  // position.
  EXPECT_TRUE(std::isfinite(result[0]) && std::isfinite(result[1]) &&
              std::isfinite(result[2]));
}

float NotANumber(const float*, void* user) {
  ++*static_cast<int*>(user);
  return std::numeric_limits<float>::quiet_NaN();
}

// Once the objective turns NaN it never meets the stopping test.
float NaNAwayFromStart(const float* x, void*) {
  // The start, 2, is exact in single precision, so this comparison holds there and every other
  // abscissa gives NaN.
  if (x[1] != 2.0f) return std::numeric_limits<float>::quiet_NaN();
  return 1.0f;
}

TEST(PowellOptimizer, ANaNObjectiveEndsAtTheIterationCapWithTheBestPoint) {
  PowellOptimizer optimizer(2);
  optimizer.SetInitialValues({2.0f, 3.0f});
  int calls = 0;
  std::vector<float> result;
  // Keeps whatever the search prints out of the test log. The capture has to be ended with
  // GetCapturedStdout before another one can start.
  testing::internal::CaptureStdout();
  // Reaching the cap is not reported as a failure: the result is still true, and only Iterations()
  // shows it.
  ASSERT_TRUE(optimizer.Minimize(&NotANumber, &calls, result));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(optimizer.Iterations(), PowellOptimizer::kMaxIterations);
  ASSERT_EQ(result.size(), 2u);
  // No value was ever better than the start's, so the start is the best.
  EXPECT_EQ(result, (std::vector<float>{2.0f, 3.0f}));

  PowellOptimizer second(1);
  second.SetInitialValues({2.0f});
  testing::internal::CaptureStdout();
  // The vector still holds two values from the first run, so this also checks that Minimize
  // resizes it.
  ASSERT_TRUE(second.Minimize(&NaNAwayFromStart, nullptr, result));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(second.Iterations(), PowellOptimizer::kMaxIterations);
  EXPECT_EQ(result, (std::vector<float>{2.0f}));
}

// Unbounded below: the bracket runs off to infinity and Brent's method
// cannot converge on it.
float Cliff(const float* x, void*) { return -std::fabs(x[1]); }

TEST(PowellOptimizer, AGivingUpLineSearchReportsAndKeepsItsBestPoint) {
  PowellOptimizer optimizer(1);
  optimizer.SetInitialValues({5.0f});
  std::vector<float> result;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(optimizer.Minimize(&Cliff, nullptr, result));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Too many iterations in brent\n"), std::string::npos);
  ASSERT_EQ(result.size(), 1u);
  // The line search moved to the best abscissa it saw, not to a made-up one.
  EXPECT_FALSE(std::isnan(result[0]));
  // Index 0 is padding, because Cliff reads x[1].
  const float start[] = {0.0f, 5.0f};
  const float end[] = {0.0f, result[0]};
  // Only an improvement on the start is required. An infinite result would pass as well, since the
  // check above rules out NaN alone.
  EXPECT_LT(Cliff(end, nullptr), Cliff(start, nullptr));
}

TEST(PowellOptimizer, RefusesBadDimensions) {
  struct Case {
    uint32_t n;
    size_t values;
    std::string expected;
  };
  const Case cases[] = {
      {0, 0, "PowellOptimizer: bad dim"},
      {PowellOptimizer::kMaxDimension + 1, 0, "PowellOptimizer: bad dim"},
      {3, 2, "PowellOptimizer::SetInitialValues (): bad dim"},
      {3, 4, "PowellOptimizer::SetInitialValues (): bad dim"},
      {3, 3, ""},
      {PowellOptimizer::kMaxDimension, PowellOptimizer::kMaxDimension, ""},
  };
  for (const Case& c : cases) {
    // The first assertion to fire decides the text, and an empty text means that none fired. With
    // n = 0 the constructor already stops, before the values are looked at. The largest dimension
    // itself is allowed.
    EXPECT_EQ(FailedAssertion([&] {
                PowellOptimizer optimizer(c.n);
                optimizer.SetInitialValues(std::vector<float>(c.values, 1.0f));
              }),
              c.expected)
        << "n " << c.n << " values " << c.values;
  }
}

// Takes the abscissa directly, unlike the objectives above with their arrays.
float Parabola(float x, void* user) {
  ++*static_cast<int*>(user);
  return (x - 0.3f) * (x - 0.3f);
}

TEST(GoldenSectionSearch, RefinesABracketToTheTolerance) {
  struct Case {
    float ax, bx, cx;
  };
  // The middle point must lie lower than both ends: at 0.5 the value is 0.04 against 0.09 and
  // 0.49. The second case runs from high to low, and the third has its minimum between the middle
  // and the far end.
  for (const Case& c : {Case{0.0f, 0.5f, 1.0f}, Case{1.0f, 0.5f, 0.0f},
                        Case{0.0f, 0.2f, 1.0f}}) {
    int calls = 0;
    // Starts outside every bracket, so the search has to write it.
    float xmin = -1.0f;
    const float tol = 1e-4f;
    const float fmin = Project::GoldenSectionSearch(c.ax, c.bx, c.cx, &Parabola,
                                                    tol, xmin, &calls);
    EXPECT_NEAR(xmin, 0.3f, tol) << c.bx;
    // The returned value belongs to the abscissa handed back, not to some other point tried.
    EXPECT_FLOAT_EQ(fmin, (xmin - 0.3f) * (xmin - 0.3f));
    EXPECT_GT(calls, 2);
  }
}

}  // namespace optimize_test
