/*
 * Checks the lookup of the host's colour library and the device model profile query through their
 * test overrides. Loads that succeed are counted, and unloading takes the count back down.
 */
#include "platform/colorlib.h"

#include <gtest/gtest.h>

namespace colorlib_test {

TEST(ColorLibrary, IsAbsentUnlessATestInstallsOne) {
  EXPECT_EQ(platform::LoadColorLibrary(), nullptr);
  EXPECT_EQ(platform::ColorLibraryLoadsForTesting(), 0);

  platform::ColorLibrary fake;
  fake.selectCMM = [](uint32_t) -> int32_t { return 1; };
  platform::SetColorLibraryForTesting(&fake);
  const platform::ColorLibrary* library = platform::LoadColorLibrary();
  ASSERT_EQ(library, &fake);
  EXPECT_EQ(platform::ColorLibraryLoadsForTesting(), 1);
  EXPECT_EQ(library->selectCMM(0), 1);
  // Calls the fake does not fill in stay null, so a test sets just those it needs.
  EXPECT_EQ(library->openColorProfileW, nullptr);
  platform::UnloadColorLibrary(library);
  EXPECT_EQ(platform::ColorLibraryLoadsForTesting(), 0);

  // `fake` is a local and must be removed before it goes.
  platform::SetColorLibraryForTesting(nullptr);
  EXPECT_EQ(platform::LoadColorLibrary(), nullptr);
}

TEST(ColorLibrary, ReportsNoDeviceModelProfilesUnlessATestSaysSo) {
  EXPECT_FALSE(platform::HasDeviceModelProfiles());
  platform::SetDeviceModelProfilesForTesting(true);
  EXPECT_TRUE(platform::HasDeviceModelProfiles());
  platform::SetDeviceModelProfilesForTesting(false);
  EXPECT_FALSE(platform::HasDeviceModelProfiles());
}

}  // namespace colorlib_test
