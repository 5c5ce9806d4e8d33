// What a test needs from outside the tree: the shared data's real files
// (TW_SHARED_DATA_DIR) and the reference tools and libraries it compares
// with. A developer's machine may lack them, and the test skips there; CI
// has them all, so under CI (`CI=true`) a missing one fails the test,
// naming what is missing, rather than letting it pass having checked
// nothing.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/env_guard.h"

namespace twtest {

// Whether the command is on the PATH.
inline bool HaveTool(const char* name) {
  const std::string command =
      std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// For a test that checks the file or folder `path` when it is there and
// otherwise goes on with what it makes itself: whether it is there. Under
// CI it must be, and its absence fails the test (which still runs the
// rest).
inline bool HaveFileOrFailInCI(const std::string& path) {
  if (std::filesystem::exists(path)) return true;
  if (InCI()) ADD_FAILURE() << "no " << path << " (CI must have it)";
  return false;
}

}  // namespace twtest

// In a test body or SetUp: the test cannot run here, `why` says what is
// missing ("no <file>", "<tool> is not installed"). Skips the test outside
// CI; fails it under CI.
#define TW_SKIP_OR_FAIL_IN_CI(why)                                   \
  do {                                                               \
    const std::string tw_why_ = (why);                               \
    if (::twtest::InCI())                                            \
      FAIL() << tw_why_ << " (skipped outside CI; CI must have it)"; \
    GTEST_SKIP() << tw_why_;                                         \
  } while (0)

// The file or folder `path` must exist.
#define TW_REQUIRE_FILE(path)                  \
  do {                                         \
    const std::string tw_path_ = (path);       \
    if (!std::filesystem::exists(tw_path_))    \
      TW_SKIP_OR_FAIL_IN_CI("no " + tw_path_); \
  } while (0)

// The shared data's `relative` file or folder must exist ("icc",
// "dng/colorchart.dng"); for a target built with TW_SHARED_DATA_DIR. In a
// fixture's SetUp when each of its tests reads the shared data.
#define TW_REQUIRE_SHARED(relative) \
  TW_REQUIRE_FILE(std::string(TW_SHARED_DATA_DIR) + "/" + (relative))

// The command `name` must be on the PATH.
#define TW_REQUIRE_TOOL(name)                                         \
  do {                                                                \
    if (!::twtest::HaveTool(name))                                    \
      TW_SKIP_OR_FAIL_IN_CI(std::string(name) + " is not installed"); \
  } while (0)
