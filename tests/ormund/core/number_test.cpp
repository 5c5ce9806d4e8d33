// The framework's number: comparisons as the doubles have them (a NaN is
// unequal and never less), rounding half away from zero into 32 bits, and
// the clamp the value models normalise with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "ormund/core/CNumber.h"

namespace number_test {

using Ormund::ClampNumber;
using Ormund::CNumber;

// A result that does not fit becomes INT32_MIN on either side: 3e9 gives INT32_MIN and not
// INT32_MAX. Rounding comes before the range matters, so 2147483647.4 still fits as INT32_MAX.
TEST(Number, RoundsHalvesAwayFromZeroIntoThirtyTwoBits) {
  struct Case {
    double value;
    int32_t rounded;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {{2.5, 3},
                        {-2.5, -3},
                        {2.49, 2},
                        {-0.4, 0},
                        {0.5, 1},
                        {2147483647.4, INT32_MAX},
                        {-2147483648.0, INT32_MIN},
                        {3e9, INT32_MIN},
                        {-3e9, INT32_MIN},
                        {nan, INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(CNumber(c.value).RoundToInt(), c.rounded) << c.value;
}

TEST(Number, ANaNIsUnequalAndNeverLess) {
  const CNumber nan(std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(nan == nan);
  EXPECT_TRUE(nan != nan);
  EXPECT_FALSE(nan < CNumber(1));
  EXPECT_FALSE(CNumber(1) < nan);
  // With a NaN, >= must be false as well, so it cannot be written as the negation of <, which is
  // false here too.
  EXPECT_FALSE(nan >= CNumber(1));
  EXPECT_TRUE(CNumber(1) <= CNumber(1));
}

TEST(Number, ArithmeticAndTheNoValueMarker) {
  EXPECT_EQ(CNumber(3) + CNumber(4), CNumber(7));
  EXPECT_EQ(CNumber(3) - CNumber(4), CNumber(-1));
  EXPECT_EQ(-CNumber(3), CNumber(-3));
  EXPECT_EQ(CNumber(-3).Abs(), CNumber(3));
  EXPECT_EQ(CNumber::ConstructFromInt(-7), CNumber(-7.0));
  // The marker is an ordinary number, -2147483648, the same one RoundToInt gives for a NaN or an
  // out-of-range value. A default CNumber is not the marker.
  EXPECT_EQ(CNumber::NoValue(), CNumber(-2147483648.0));
  EXPECT_TRUE(CNumber::NoValue().IsNoValue());
  EXPECT_FALSE(CNumber().IsNoValue());
}

TEST(Number, ClampKeepsTheValueElseTakesTheNearerEnd) {
  struct Case {
    double value, minimum, maximum, clamped;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The minimum wins when the ends are crossed: with 10 and 5, 7 lies below the minimum and gives
  // 10, while 12 passes the minimum and is cut to the maximum 5. A NaN also gives the minimum, so
  // a plain "less than minimum" check would not be enough.
  const Case cases[] = {{5, 0, 10, 5},  {-1, 0, 10, 0}, {11, 0, 10, 10},
                        {nan, 2, 9, 2}, {7, 10, 5, 10}, {12, 10, 5, 5}};
  for (const Case& c : cases)
    EXPECT_EQ(ClampNumber(c.value, c.minimum, c.maximum), CNumber(c.clamped)) << c.value;
}

}  // namespace number_test
