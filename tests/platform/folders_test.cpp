#include "platform/folders.h"

#include <gtest/gtest.h>

#include "env_guard.h"

namespace {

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
  twtest::ScopedEnv data("XDG_DATA_HOME", "relative/is/ignored");
  twtest::ScopedEnv tmp("TMPDIR", "");
  EXPECT_EQ(platform::UserConfigFolder(), "/home/someone/.config");
  EXPECT_EQ(platform::UserDataFolder(), "/home/someone/.local/share");
  EXPECT_EQ(platform::TempFolder(), "/tmp");
}

}  // namespace
