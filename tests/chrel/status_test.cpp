/*
 * Checks how status codes are packed from four characters, that a thrown code is read back
 * unchanged from the caught exception, and which codes count as resource errors.
 */
#include "chrel/core/chrel_status.h"

#include <gtest/gtest.h>

namespace status_test {

using namespace chrel;

TEST(ChrelStatus, CodesAreFourCharactersFirstInTheHighByte) {
  EXPECT_EQ(kChrelBadParameter, 0x7061726Du);
  EXPECT_EQ(kChrelGeneralFailure, 0x67656E20u);
  EXPECT_EQ(ChrelFourCC("MSFT"), 0x4D534654u);
}

TEST(ChrelStatus, ExceptionsCarryTheirCodeAndTheSelfTestGivesZero) {
  try {
    ThrowChrelException(kChrelBadProfile);
    // Reached only if the throw returns, so a helper that failed to throw could not pass
    // unnoticed.
    FAIL();
  } catch (const ChrelException& e) {
    EXPECT_EQ(e.Code(), kChrelBadProfile);
  }
  EXPECT_EQ(ChrelCheckExceptions(), 0u);
}

TEST(ChrelStatus, OnlyTheThreeResourceFailuresAreResourceErrors) {
  EXPECT_TRUE(ChrelIsResourceError(kChrelOutOfMemory));
  EXPECT_TRUE(ChrelIsResourceError(kChrelScratchFailure));
  EXPECT_TRUE(ChrelIsResourceError(kChrelStackExhausted));
  for (uint32_t code : {kChrelOK, kChrelBadParameter, kChrelGeneralFailure,
                        kChrelBadProfile, kChrelEndOfData, kChrelTextOverflow})
    EXPECT_FALSE(ChrelIsResourceError(code)) << code;
}

}  // namespace status_test
