// What the core asks of the windowing layer: the native message box, the
// warning beep and the debug log. The windowing layer installs its own host;
// until then a headless host records what would have been shown, sounded or
// logged, and tests read that record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ormund/core/CObjID.h"
#include "ormund/core/CString.h"

namespace Ormund {

// Button sets: 0 is a single OK button; 1 to 8 are other sets.
inline constexpr int kAlertButtonsOk = 0;
// Icons.
inline constexpr int kAlertIconNone = 0;
inline constexpr int kAlertIconInformation = 1;
inline constexpr int kAlertIconQuestion = 2;
inline constexpr int kAlertIconWarning = 3;
inline constexpr int kAlertIconError = 4;
// Modality.
inline constexpr int kAlertModeless = 0;
inline constexpr int kAlertTaskModal = 1;
inline constexpr int kAlertSystemModal = 2;

// Opaque handle of an owner window; null means the application's current one.
using WindowHandle = void*;

// A message box as the host is asked to show it: texts already resolved.
struct CNativeAlertRequest {
  int buttonSet = kAlertButtonsOk;
  int icon = kAlertIconNone;
  int modality = kAlertModeless;
  CString text;  // the task text, then a blank line and the message text
  CString title;
  CObjID defaultButton;
  WindowHandle owner = nullptr;
};

class CAlertHost {
 public:
  virtual ~CAlertHost();
  // Shows the box and answers the identifier of the button pressed.
  virtual CObjID ShowMessageBox(const CNativeAlertRequest& request) = 0;
  virtual void WarningBeep() = 0;
  // One line of the debug log: message, file, line.
  virtual void WriteDebugLine(const char* message, const char* file, int32_t line) = 0;
};

// Records instead of showing; a message box answers its default button.
// The record keeps the newest entries, up to a limit. Debug lines may come
// from any thread, so the record is locked and read as copies.
class CHeadlessAlertHost : public CAlertHost {
 public:
  static constexpr size_t kRecordLimit = 256;

  CObjID ShowMessageBox(const CNativeAlertRequest& request) override;
  void WarningBeep() override;
  void WriteDebugLine(const char* message, const char* file, int32_t line) override;

  std::vector<CNativeAlertRequest> Alerts() const;
  uint32_t BeepCount() const;
  // Lines as "message,file,line".
  std::vector<std::string> DebugLines() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<CNativeAlertRequest> alerts_;
  std::vector<std::string> debugLines_;
  uint32_t beeps_ = 0;
};

// The installed host, or the process's headless one.
CAlertHost& GetAlertHost();
// Installs a host (not owned); null goes back to the headless one.
void SetAlertHost(CAlertHost* host);
// The headless host that serves while no other is installed.
CHeadlessAlertHost& HeadlessAlertHost();

namespace NativeAlert {
// Resolves the three texts' keys, composes the box text (the task text,
// then "\n\n" and the message text when there is one) and shows it.
CObjID Show(int buttonSet, int icon, int modality, const CString& task, const CString& message,
            const CString& title, CObjID defaultButton, WindowHandle owner);
}  // namespace NativeAlert

// The warning system sound.
void WarningBeep();

// Writes one debug line and, when asked, throws CDebugError with the same
// three values.
void DebugSink(const char* message, const char* file, int32_t line, bool throwError);

}  // namespace Ormund
