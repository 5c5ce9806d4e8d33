/*
 * Passes message boxes, beeps and debug lines from free functions to the installed host, or to the
 * headless one when none is. Each call asks GetAlertHost afresh, so a newly installed host takes
 * over from the next call. The headless host guards its three records with one mutex: writers add
 * under it and readers get copies.
 */
#include "ormund/core/CAlertHost.h"

#include <cstdio>
#include <utility>

#include "ormund/core/CException.h"

namespace Ormund {

namespace {

// Not owned and not locked: a host must stay alive while installed, and should be changed when no
// other thread is calling in.
CAlertHost* gHost = nullptr;

// The caller holds the mutex. Both arguments must give the same T, so an lvalue item doesn't
// compile; hence the explicit copy in ShowMessageBox.
template <class T>
void Keep(std::vector<T>& record, T&& item) {
  if (record.size() >= CHeadlessAlertHost::kRecordLimit) record.erase(record.begin());
  record.push_back(std::forward<T>(item));
}

}  // namespace

CAlertHost::~CAlertHost() = default;

CObjID CHeadlessAlertHost::ShowMessageBox(const CNativeAlertRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  Keep(alerts_, CNativeAlertRequest(request));
  return request.defaultButton;
}

void CHeadlessAlertHost::WarningBeep() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++beeps_;
}

void CHeadlessAlertHost::WriteDebugLine(const char* message, const char* file, int32_t line) {
  // Null pointers become text, since a std::string can't be built from one. The line is put
  // together before the lock is taken.
  std::string text = message ? message : "(null)";
  text += ',';
  text += file ? file : "(null)";
  text += ',';
  text += std::to_string(line);
  std::lock_guard<std::mutex> lock(mutex_);
  Keep(debugLines_, std::move(text));
}

std::vector<CNativeAlertRequest> CHeadlessAlertHost::Alerts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The copy is complete before the lock is released.
  return alerts_;
}

uint32_t CHeadlessAlertHost::BeepCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return beeps_;
}

std::vector<std::string> CHeadlessAlertHost::DebugLines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return debugLines_;
}

void CHeadlessAlertHost::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  alerts_.clear();
  debugLines_.clear();
  beeps_ = 0;
}

CHeadlessAlertHost& HeadlessAlertHost() {
  static CHeadlessAlertHost host;
  return host;
}

CAlertHost& GetAlertHost() { return gHost ? *gHost : HeadlessAlertHost(); }
void SetAlertHost(CAlertHost* host) { gHost = host; }

CObjID NativeAlert::Show(int buttonSet, int icon, int modality, const CString& task,
                         const CString& message, const CString& title, CObjID defaultButton,
                         WindowHandle owner) {
  CNativeAlertRequest request;
  request.buttonSet = buttonSet;
  request.icon = icon;
  request.modality = modality;
  request.text = task;
  request.text.Localize();
  CString second = message;
  second.Localize();
  // Tested after Localize, so a message that resolves to nothing adds no blank line.
  if (second.IsNotEmpty()) {
    request.text.Append(CString("\n\n"));
    request.text.Append(second);
  }
  request.title = title;
  request.title.Localize();
  request.defaultButton = defaultButton;
  request.owner = owner;
  return GetAlertHost().ShowMessageBox(request);
}

void WarningBeep() { GetAlertHost().WarningBeep(); }

void DebugSink(const char* message, const char* file, int32_t line, bool throwError) {
  // Logged before the throw, so the line is written even if the exception is swallowed further up.
  GetAlertHost().WriteDebugLine(message, file, line);
  if (throwError) throw CDebugError(message, file, line);
}

}  // namespace Ormund
