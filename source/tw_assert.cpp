/*
 * Turns a failed check into a report and the end of the process. The hook runs first, then the
 * message is built and shown by the installed shower or, without one, by the native alert, and
 * then the process exits. Both callbacks are process-wide pointers, and their setters return the
 * old value so that a caller can restore it.
 */
#include "source/tw_assert.h"

#include <cstdlib>
#include <cstring>

#include "ormund/core/CAlertHost.h"
#include "ormund/core/CObjID.h"

namespace Project {

namespace {

AssertFailureHook gHook = nullptr;
FatalAlertShower gShower = nullptr;

// Accepts both separators: "a/b\c.cpp" gives "c.cpp", and a path without one comes back whole. The
// result points into the argument, so it is valid only as long as that path.
const char* FileNameOf(const char* path) {
  if (!path) return "";
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

}  // namespace

Ormund::CString FatalAssertionMessage(const char* description,
                                      const char* sourcePath, int32_t line) {
  // Appended piece by piece as UTF-8: a path may hold any character.
  std::string text = "A fatal runtime error has occurred.\n\n";
  text += "Description: ";
  // Appending a null pointer to a std::string is undefined, hence the empty text instead.
  text += description ? description : "";
  text += "\nSource filename: ";
  text += FileNameOf(sourcePath);
  text += "\nSource line: ";
  text += std::to_string(line);
  text += "\n\nTintwell will now quit.";
  return Ormund::CString::FromUTF8(text);
}

void FatalAssertionFailed(const char* description, const char* sourcePath,
                          int32_t line) {
  if (gHook) {
    AssertFailure failure;
    failure.description = description ? description : "";
    failure.fileName = FileNameOf(sourcePath);
    failure.line = line;
    // Called outside any try block, which is what lets the hook's exception leave this function
    // before an alert or exit.
    gHook(failure);
  }
  const Ormund::CString message =
      FatalAssertionMessage(description, sourcePath, line);
  if (gShower) {
    // Whatever the alert does, the process ends with status 1.
    try {
      gShower(message);
    } catch (...) {
    }
  } else {
    Ormund::NativeAlert::Show(Ormund::kAlertButtonsOk, Ormund::kAlertIconError,
                              Ormund::kAlertTaskModal, message,
                              Ormund::CString(),
                              Ormund::CString("Runtime Error (TW_ASSERT)"),
                              Ormund::CObjID("Ormund/Alert/Ok"), nullptr);
  }
  // The normal exit: exit handlers and static destructors still run.
  std::exit(1);
}

FatalAlertShower SetFatalAlertShower(FatalAlertShower shower) {
  FatalAlertShower old = gShower;
  gShower = shower;
  return old;
}

AssertFailureHook SetAssertFailureHook(AssertFailureHook hook) {
  AssertFailureHook old = gHook;
  gHook = hook;
  return old;
}

}  // namespace Project
