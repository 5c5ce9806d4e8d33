/*
 * Checks the platform folder lookups against the environment variables they read. Each test pins
 * variables through scoped guards, calls a lookup and compares the path as text. The last test
 * also needs real folders, because the system color lookup picks by what exists on disk.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "env_guard.h"

namespace folders_test {

TEST(Folders, XdgVariablesWin) {
  twtest::ScopedEnv home("HOME", "/home/someone");
  twtest::ScopedEnv cfg("XDG_CONFIG_HOME", "/cfg/");
  twtest::ScopedEnv data("XDG_DATA_HOME", "/data");
  twtest::ScopedEnv tmp("TMPDIR", "/scratch");
  EXPECT_EQ(platform::HomeFolder(), "/home/someone");
  EXPECT_EQ(platform::UserConfigFolder(), "/cfg");
  EXPECT_EQ(platform::UserDataFolder(), "/data");
  EXPECT_EQ(platform::TempFolder(), "/scratch");
}

TEST(Folders, FallBackToHomeAndTmp) {
  twtest::ScopedEnv home("HOME", "/home/someone");
  twtest::ScopedEnv cfg("XDG_CONFIG_HOME", nullptr);
  // A relative path and an empty string count as not set, as nullptr does, so all three lookups
  // take their defaults.
  twtest::ScopedEnv data("XDG_DATA_HOME", "relative/is/ignored");
  twtest::ScopedEnv tmp("TMPDIR", "");
  EXPECT_EQ(platform::UserConfigFolder(), "/home/someone/.config");
  EXPECT_EQ(platform::UserDataFolder(), "/home/someone/.local/share");
  EXPECT_EQ(platform::TempFolder(), "/tmp");
}

TEST(Folders, TheSystemColorFolderIsTheFirstDataFolderThatHasOne) {
  std::string base = platform::TempFolder() + "/tintwell-xdg-XXXXXX";
  ASSERT_NE(mkdtemp(base.data()), nullptr);
  std::filesystem::create_directories(base + "/second/color/icc");
  std::filesystem::create_directories(base + "/third/color/icc");
  // first is listed but never created, and relative is not an absolute path, so the search passes
  // both and stops at second, ahead of third. The slash after second does not show in the result.
  const std::string dirs = base + "/first:relative:" + base + "/second/:" + base + "/third";
  {
    twtest::ScopedEnv data("XDG_DATA_DIRS", dirs.c_str());
    EXPECT_EQ(platform::SystemColorFolder(), base + "/second/color/icc");
  }
  {
    const std::string none = base + "/first";
    twtest::ScopedEnv data("XDG_DATA_DIRS", none.c_str());
    // The host's folder stays out of a list of one's own.
    EXPECT_EQ(platform::SystemColorFolder(), base + "/first/color/icc");
  }
  {
    // A list without an absolute entry gives the /usr/share default.
    twtest::ScopedEnv data("XDG_DATA_DIRS", "relative");
    EXPECT_EQ(platform::SystemColorFolder(), "/usr/share/color/icc");
  }
  std::filesystem::remove_all(base);
}

}  // namespace folders_test
