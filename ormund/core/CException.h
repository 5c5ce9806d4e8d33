// The framework's exceptions: thrown by value, caught as CException and
// queried only through the virtual operations. Texts are stored as given
// (usually localisation key strings) and resolved only when shown.
//
// CException stores nothing and answers the defaults; CError carries its own
// texts and flags; CSystemError a system error code whose message comes from
// the system; CDebugError a debugging event with its source position.
#pragma once

#include <cstdint>
#include <exception>

#include "ormund/core/CString.h"

namespace Ormund {

// System error codes the framework itself raises.
inline constexpr uint32_t kErrorOutOfMemory = 14;
inline constexpr uint32_t kErrorInvalidParameter = 87;

class CException {
 public:
  CException() = default;
  CException(const CException&) = default;
  CException& operator=(const CException&) = default;
  virtual ~CException();

  // Swallowed without any sign.
  virtual bool IsSilent() const { return false; }
  // Shown in an alert; false: only the warning sound.
  virtual bool WantsAlert() const { return true; }

  // What was being attempted: by default "The operation could not be
  // completed." as a key string.
  CString GetTaskText() const;
  virtual void GetTaskText(CString& text) const;
  virtual void SetTaskText(const CString&) {}
  // Why it failed: empty by default.
  CString GetMessageText() const;
  virtual void GetMessageText(CString& text) const;
  virtual void SetMessageText(const CString&) {}
};

class CError : public CException {
 public:
  CError() = default;
  CError(bool silent, bool alert) : silent_(silent), alert_(alert) {}
  CError(const char* message, bool silent, bool alert)
      : message_(message), silent_(silent), alert_(alert) {}
  CError(const char* task, const char* message, bool silent, bool alert)
      : task_(task), message_(message), silent_(silent), alert_(alert) {}
  CError(const CString& message, bool silent, bool alert)
      : message_(message), silent_(silent), alert_(alert) {}
  CError(const CString& task, const CString& message, bool silent, bool alert)
      : task_(task), message_(message), silent_(silent), alert_(alert) {}
  explicit CError(const CString& task) : task_(task) {}
  // The other's texts and flags as it answers them.
  explicit CError(const CException& other);
  CError(const CString& task, const CException& other);
  // Takes nothing from a standard exception, not even its description.
  explicit CError(const std::exception&) {}
  CError(const CError&) = default;
  CError& operator=(const CError&) = default;
  ~CError() override;

  bool IsSilent() const override { return silent_; }
  bool WantsAlert() const override { return alert_; }
  using CException::GetMessageText;
  using CException::GetTaskText;
  // An empty task text stays empty: no fall-back to the default.
  void GetTaskText(CString& text) const override { text = task_; }
  void SetTaskText(const CString& text) override { task_ = text; }
  void GetMessageText(CString& text) const override { text = message_; }
  void SetMessageText(const CString& text) override { message_ = text; }

 private:
  CString task_;
  CString message_;
  bool silent_ = false;
  bool alert_ = true;
};

class CSystemError : public CException {
 public:
  CSystemError() = default;
  explicit CSystemError(uint32_t code) : code_(code) {}
  CSystemError(const CSystemError&) = default;
  CSystemError& operator=(const CSystemError&) = default;
  ~CSystemError() override;

  uint32_t GetCode() const { return code_; }
  void SetCode(uint32_t code) { code_ = code; }

  using CException::GetMessageText;
  // The system's text for the code, trailing line break included; code 0
  // and codes the system has no text for give the unknown-error text.
  void GetMessageText(CString& text) const override;

 private:
  uint32_t code_ = 0;
};

// Borrows its texts (in practice literals): they must outlive it.
class CDebugError : public CException {
 public:
  CDebugError() = default;
  CDebugError(const char* message, const char* file, int32_t line)
      : message_(message), file_(file), line_(line) {}
  CDebugError(const CDebugError&) = default;
  CDebugError& operator=(const CDebugError&) = default;
  ~CDebugError() override;

  using CException::GetMessageText;
  using CException::GetTaskText;
  // The message, or a fixed sentence when there is none.
  void GetTaskText(CString& text) const override;
  // "File <file>, Line <line>." or "File not specified."
  void GetMessageText(CString& text) const override;

  const char* GetMessage() const { return message_; }
  const char* GetFile() const { return file_; }
  int32_t GetLine() const { return line_; }

 private:
  const char* message_ = nullptr;
  const char* file_ = nullptr;
  int32_t line_ = 0;
};

}  // namespace Ormund
