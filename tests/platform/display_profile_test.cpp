// The host's display query: one display, the primary, whose profile is the
// file the environment names.
#include "platform/display_profile.h"

#include <gtest/gtest.h>

#include "tests/env_guard.h"

namespace display_profile_test {

// Null and "DISPLAY" both give the primary display. The match is exact and case-sensitive, and an
// empty name is not treated like null.
TEST(DisplayProfile, OnlyThePrimaryDisplayExists) {
  EXPECT_TRUE(platform::CreateDisplayContext(nullptr));
  EXPECT_TRUE(platform::CreateDisplayContext("DISPLAY"));
  EXPECT_FALSE(platform::CreateDisplayContext("DISPLAY1"));
  EXPECT_FALSE(platform::CreateDisplayContext("Display"));  // the caller's job
  EXPECT_FALSE(platform::CreateDisplayContext(""));
}

TEST(DisplayProfile, TheVariableNamesThePrimarysProfile) {
  const auto display = platform::CreateDisplayContext(nullptr);
  ASSERT_TRUE(display);
  // Unset and empty variables both mean no profile, and a failing query must leave `path` as it
  // was, which this value shows.
  std::string path = "kept";
  {
    twtest::ScopedEnv unset(platform::kDisplayProfileVariable, nullptr);
    EXPECT_FALSE(platform::GetDisplayProfilePath(*display, path));
  }
  {
    twtest::ScopedEnv empty(platform::kDisplayProfileVariable, "");
    EXPECT_FALSE(platform::GetDisplayProfilePath(*display, path));
  }
  EXPECT_EQ(path, "kept");
  twtest::ScopedEnv set(platform::kDisplayProfileVariable, "/x/monitor.icc");
  ASSERT_TRUE(platform::GetDisplayProfilePath(*display, path));
  EXPECT_EQ(path, "/x/monitor.icc");
  // The variable is still set here, so the refusal comes from the context's name and not from a
  // missing profile.
  EXPECT_FALSE(platform::GetDisplayProfilePath(platform::DisplayContext{"OTHER"}, path));
}

}  // namespace display_profile_test
