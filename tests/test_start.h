// The starts a test program makes before its first test, as the program
// makes them (tests/engine_start.cpp, tests/process_start.cpp; the START
// option of tw_add_test), and a child run of the test program in which
// nothing was started: what a program that forgot its start gets.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/self_run.h"

namespace twtest {

inline constexpr char kNoStartVariable[] = "TW_TEST_NO_START";

// True in the child run: the test programs' starts were left out.
inline bool StartLeftOut() {
  const char* value = std::getenv(kNoStartVariable);
  return value && std::strcmp(value, "1") == 0;
}

// Runs the one (disabled) test `filter` in a child of this program that
// starts nothing before it; the child's exit status.
inline int RunUnstarted(const std::string& filter) {
  return RunSelf(filter, {{kNoStartVariable, "1"}});
}

}  // namespace twtest
