/*
 * Checks that an ISO is multiplied by two to the power of the shift and then rounded: 125 at -1
 * gives 62.5 and so 63.
 */
#include "fk/noise/fk_noise_adjust.h"

#include <gtest/gtest.h>

TEST(NoiseAdjust, AdjustedISOShiftsByStopsRoundingHalfUp) {
  struct Case {
    double shift;
    uint32_t iso, expected;
  } cases[] = {{0.0, 123, 123}, {-1.0, 800, 400}, {1.0, 100, 200},
               {-1.0, 125, 63}, {0.5, 100, 141},  {-40.0, 100, 0}};
  for (const Case& c : cases) {
    fk_noise_adjust adjust;
    adjust.isoShift = c.shift;
    EXPECT_EQ(adjust.AdjustedISO(c.iso), c.expected) << c.shift << " " << c.iso;
  }
  EXPECT_EQ(fk_noise_adjust{}.noiseScale, 1.0);
  EXPECT_EQ(fk_noise_adjust{}.variant, 0);
}
