// The framework's exceptions: thrown by value, caught as CException.
// CError carries its own texts and flags; CSystemError a system error code.
#pragma once

#include <cstdint>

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

  virtual bool IsSilent() const { return false; }
  virtual bool WantsAlert() const { return true; }

  CString GetTaskText() const;
  virtual void GetTaskText(CString& text) const;
  virtual void SetTaskText(const CString&) {}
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
  CError(const CString& task, const CString& message, bool silent, bool alert)
      : task_(task), message_(message), silent_(silent), alert_(alert) {}

  bool IsSilent() const override { return silent_; }
  bool WantsAlert() const override { return alert_; }
  using CException::GetMessageText;
  using CException::GetTaskText;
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

  uint32_t GetCode() const { return code_; }
  void SetCode(uint32_t code) { code_ = code; }

 private:
  uint32_t code_ = 0;
};

}  // namespace Ormund
