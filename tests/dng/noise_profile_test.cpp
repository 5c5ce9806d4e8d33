/*
 * Checks a noise model in which a function maps a signal x to sqrt(scale * x + offset) and a
 * profile holds a list of such functions. ProfileOf builds profiles of identical valid functions,
 * so a test can vary the count alone. FakeNegative supplies the channel count that a profile is
 * matched against.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/image/dng_noise_profile.h"

namespace noise_profile_test {

struct FakeNegative {
  uint32_t channels;
  uint32_t ColorChannels() const { return channels; }
};

dng_noise_profile ProfileOf(size_t count) {
  return dng_noise_profile(
      std::vector<dng_noise_function>(count, dng_noise_function(2e-5, 1e-7)));
}

TEST(DngNoiseFunction, ValueAndValidity) {
  // At 0.25 the variance is 0.0004 * 0.25 + 0.0001 = 0.0002. The inverse of 0.015 is (0.000225 -
  // 0.0001) / 0.0004 = 0.3125, inside the searched range.
  const dng_noise_function f(0.0004, 0.0001);
  EXPECT_DOUBLE_EQ(f.Evaluate(0.25), std::sqrt(0.0002));
  EXPECT_FALSE(f.IsIdentity());
  // The base inverse searches [0, 1].
  EXPECT_NEAR(f.Evaluate(f.EvaluateInverse(0.015)), 0.015, 1e-9);

  struct Case {
    double scale;
    double offset;
    bool valid;
  };
  const Case cases[] = {
      {1e-5, 0.0, true},  {1e-5, 1e-8, true},   {1e-5, -0.001, false},
      {0.0, 1e-8, false}, {-1e-5, 1e-8, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dng_noise_function(c.scale, c.offset).IsValid(), c.valid)
        << c.scale << " " << c.offset;
}

TEST(DngNoiseProfile, Validity) {
  EXPECT_FALSE(dng_noise_profile().IsValid());
  EXPECT_TRUE(ProfileOf(1).IsValid());
  EXPECT_TRUE(ProfileOf(4).IsValid());
  // The five functions are valid one by one, so the count is what fails.
  EXPECT_FALSE(ProfileOf(5).IsValid());

  dng_noise_profile mixed = ProfileOf(2);
  mixed.AddFunction(dng_noise_function(0.0, 1e-8));
  EXPECT_EQ(mixed.FunctionCount(), 3u);
  EXPECT_FALSE(mixed.IsValid());

  EXPECT_FALSE(ProfileOf(3).IsValidForNegative(FakeNegative{4}));
  EXPECT_TRUE(ProfileOf(3).IsValidForNegative(FakeNegative{3}));
  EXPECT_TRUE(ProfileOf(1).IsValidForNegative(FakeNegative{4}));
  // Zero functions match zero channels here, yet an empty profile is still rejected.
  EXPECT_FALSE(dng_noise_profile().IsValidForNegative(FakeNegative{0}));
}

TEST(DngNoiseProfile, PlaneLookup) {
  const dng_noise_profile single(
      std::vector<dng_noise_function>{dng_noise_function(3e-5, 0)});
  EXPECT_EQ(single.NoiseFunction(0).Scale(), 3e-5);
  // A lone function serves any plane index, while a longer profile throws past its end.
  EXPECT_EQ(single.NoiseFunction(7).Scale(), 3e-5);

  const dng_noise_profile three(std::vector<dng_noise_function>{
      dng_noise_function(1e-5, 0), dng_noise_function(2e-5, 0),
      dng_noise_function(3e-5, 0)});
  EXPECT_EQ(three.NoiseFunction(2).Scale(), 3e-5);
  // Caught by hand because EXPECT_THROW checks the exception type but not its error code.
  try {
    three.NoiseFunction(3);
    FAIL() << "no throw";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_program);
  }
  EXPECT_THROW(dng_noise_profile().NoiseFunction(0), dng_exception);

  dng_noise_profile copy;
  copy = three;
  EXPECT_EQ(copy.FunctionCount(), 3u);
  EXPECT_EQ(copy.NoiseFunction(1).Scale(), 2e-5);
}

}  // namespace noise_profile_test
