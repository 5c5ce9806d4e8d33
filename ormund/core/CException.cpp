/*
 * Produces the task and message texts of the framework's exceptions. The by-value getters run the
 * virtual overloads on a fresh string, so a caller holding only a CException gets the derived
 * class's answer. CError asks another exception for its texts and flags once, at construction, and
 * does not refer to it afterwards.
 */
#include "ormund/core/CException.h"

#include <string>

#include "ormund/core/CNumberText.h"
#include "platform/syserror.h"

namespace Ormund {

// ---- CException ----

CException::~CException() = default;

CString CException::GetTaskText() const {
  CString text;
  GetTaskText(text);
  return text;
}

void CException::GetTaskText(CString& text) const {
  text = "$$$/Ormund/Exception/Task=The operation could not be completed.";
}

CString CException::GetMessageText() const {
  CString text;
  GetMessageText(text);
  return text;
}

void CException::GetMessageText(CString& text) const { text.Clear(); }

// ---- CError ----

CError::CError(const CException& other)
    : task_(other.GetTaskText()),
      message_(other.GetMessageText()),
      silent_(other.IsSilent()),
      alert_(other.WantsAlert()) {}

CError::CError(const CString& task, const CException& other)
    : task_(task),
      message_(other.GetMessageText()),
      silent_(other.IsSilent()),
      alert_(other.WantsAlert()) {}

CError::~CError() = default;

// ---- CSystemError ----

CSystemError::~CSystemError() = default;

void CSystemError::GetMessageText(CString& text) const {
  std::u16string message;
  // The system's text goes into a separate string first, so a failed lookup falls through to the
  // fixed text below.
  if (code_ != 0 && platform::FormatSystemMessage(code_, message)) {
    text.SetUTF16(message);
    return;
  }
  text = "$$$/Ormund/SystemError/Win/Unknown=An unknown operating system error has occurred.";
}

// ---- CDebugError ----

CDebugError::~CDebugError() = default;

void CDebugError::GetTaskText(CString& text) const {
  text = message_ ? message_ : "An unknown debugging error was generated.";
}

void CDebugError::GetMessageText(CString& text) const {
  if (!file_) {
    text = "File not specified.";
    return;
  }
  text = CString("File ") + CString(file_) + CString(", Line ") + FormatLong(line_) + CString(".");
}

}  // namespace Ormund
