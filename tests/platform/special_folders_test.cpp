// Standard folders by number, and the test override of a machine-wide one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "env_guard.h"
#include "platform/shell.h"
#include "temp_folder.h"

namespace special_folders_test {

// The variable is redirected into a temporary folder for the length of the test, so the user's
// real data folder is not involved.
TEST(SpecialFolders, UserFoldersFollowTheXdgVariables) {
  twtest::TempFolder temp;
  const std::string data = temp / "data";
  twtest::ScopedEnv env("XDG_DATA_HOME", data.c_str());
  std::string path;
  // The second argument asks for the folder to be made. The data folder does not exist yet, so the
  // lookup without it fails, and the next one creates it.
  EXPECT_FALSE(platform::GetSpecialFolder(platform::kFolderLocalApplicationData, false, path));
  ASSERT_TRUE(platform::GetSpecialFolder(platform::kFolderLocalApplicationData, true, path));
  EXPECT_EQ(path, data);
  EXPECT_TRUE(std::filesystem::is_directory(data));
  EXPECT_FALSE(platform::GetSpecialFolder(0x7777, true, path)) << "no such number";
}

TEST(SpecialFolders, ATestFolderStandsInForAMachineWideOne) {
  twtest::TempFolder temp;
  const std::string common = temp / "common";
  std::string host;
  // The host's own answer is taken before the override, because the machine may or may not have
  // this folder; the end of the test compares against it.
  const bool hostHasOne =
      platform::GetSpecialFolder(platform::kFolderCommonProgramFiles, false, host);

  platform::SetSpecialFolderForTesting(platform::kFolderCommonProgramFiles, common.c_str());
  std::string path;
  EXPECT_FALSE(platform::GetSpecialFolder(platform::kFolderCommonProgramFiles, false, path))
      << "missing and not made";
  ASSERT_TRUE(platform::GetSpecialFolder(platform::kFolderCommonProgramFiles, true, path));
  EXPECT_EQ(path, common);
  platform::SetSpecialFolderForTesting(platform::kFolderCommonProgramFiles, nullptr);

  // The path still holds the test folder here. Emptying it lets the last check expect an empty
  // string when the host has no such folder.
  path.clear();
  EXPECT_EQ(platform::GetSpecialFolder(platform::kFolderCommonProgramFiles, false, path),
            hostHasOne);
  EXPECT_EQ(path, hostHasOne ? host : std::string());
}

}  // namespace special_folders_test
