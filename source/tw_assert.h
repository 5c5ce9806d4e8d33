// The application's fatal assertion. A broken internal condition is not a
// user error: the program names the check and the place in an error alert
// and quits with exit status 1. Tests install a failure hook that throws
// instead, so a failed check can be observed without ending the process.
#pragma once

#include <cstdint>
#include <string>

#include "ormund/core/CString.h"

namespace Project {

// What a failed check reports.
struct AssertFailure {
  std::string description;
  std::string fileName;  // the part of the path after the last separator
  int32_t line = 0;
};

// The alert text of a failed check.
Ormund::CString FatalAssertionMessage(const char* description,
                                      const char* sourcePath, int32_t line);

// Shows the alert and ends the process; a hook that throws takes over.
[[noreturn]] void FatalAssertionFailed(const char* description,
                                       const char* sourcePath, int32_t line);

// Called first by a failed check. A hook that returns lets the alert and
// the exit follow; one that throws unwinds the caller instead. Null removes
// it. Returns the previous hook.
using AssertFailureHook = void (*)(const AssertFailure& failure);
AssertFailureHook SetAssertFailureHook(AssertFailureHook hook);

// Shows the alert of a failed check; the application installs its own so
// that the alert is its window. Null goes back to the system's message box.
// Returns the previous one.
using FatalAlertShower = void (*)(const Ormund::CString& message);
FatalAlertShower SetFatalAlertShower(FatalAlertShower shower);

// The condition, when it holds.
inline bool CheckAssertion(bool condition, const char* description,
                           const char* sourcePath, int32_t line) {
  if (!condition) FatalAssertionFailed(description, sourcePath, line);
  return true;
}

}  // namespace Project

#define TW_ASSERT(condition, description)                              \
  ::Project::CheckAssertion(static_cast<bool>(condition), description, \
                            __FILE__, __LINE__)
