// What the file dialogs ask of the windowing layer: the open and save
// dialogs themselves, the process object's navigator text, the executable
// whose modal loop runs, and the desktop's external-dialog section. The
// windowing layer installs its own host; until then a scripted host serves,
// which answers from a queue (cancelling when it is empty) and records every
// dialog it was asked to show.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ormund/core/CAlertHost.h"
#include "ormund/core/CBlock.h"
#include "ormund/core/CString.h"

namespace Ormund {

// Something a dialog can be opened for (every object with a CMessenger
// base): it names the window that should own the dialog, or null.
class CDialogOwner {
 public:
  virtual ~CDialogOwner();
  virtual WindowHandle GetOwnerHandle() const = 0;
};

// Dialog flags.
inline constexpr uint32_t kOFN_OverwritePrompt = 0x2;
inline constexpr uint32_t kOFN_HideReadOnly = 0x4;
inline constexpr uint32_t kOFN_EnableHook = 0x20;
inline constexpr uint32_t kOFN_EnableTemplateHandle = 0x80;
inline constexpr uint32_t kOFN_PathMustExist = 0x800;
inline constexpr uint32_t kOFN_FileMustExist = 0x1000;
inline constexpr uint32_t kOFN_NoReadOnlyReturn = 0x8000;
inline constexpr uint32_t kOFN_Explorer = 0x80000;
inline constexpr uint32_t kOFN_EnableSizing = 0x800000;

// Hook messages.
inline constexpr uint32_t kWM_Notify = 0x4E;
inline constexpr int32_t kCDN_InitDone = -601;
inline constexpr int32_t kCDN_IncludeItem = -608;

// The header that a notification's lParam points to.
struct CDialogNotifyHeader {
  WindowHandle from = nullptr;
  uintptr_t id = 0;
  int32_t code = 0;
};

using DialogHookProc = intptr_t (*)(WindowHandle dialog, uint32_t message, uintptr_t wParam,
                                    intptr_t lParam);

// One dialog request. The host writes the chosen path into `file` (at most
// maxFile units with its terminator), the offset of its name part into
// fileOffset, and the name alone into `fileTitle` when that is given.
struct CFileDialogRecord {
  WindowHandle owner = nullptr;
  const CBlock* dialogTemplate = nullptr;
  // Pairs of terminated texts (description, pattern), then one more 0 unit.
  const char16_t* filter = nullptr;
  uint32_t filterIndex = 0;
  char16_t* file = nullptr;
  uint32_t maxFile = 0;
  char16_t* fileTitle = nullptr;
  uint32_t maxFileTitle = 0;
  const char16_t* initialDir = nullptr;
  const char16_t* title = nullptr;
  uint32_t flags = 0;
  uint16_t fileOffset = 0;
  const char16_t* defaultExtension = nullptr;
  DialogHookProc hook = nullptr;
};

class CFileDialogHost {
 public:
  virtual ~CFileDialogHost();
  // Modal dialogs: true when the user confirmed a file.
  virtual bool RunSaveDialog(CFileDialogRecord& record) = 0;
  virtual bool RunOpenDialog(CFileDialogRecord& record) = 0;
  // Why the last dialog failed; 0 for a cancelled one.
  virtual uint32_t ExtendedError() = 0;

  // The process object's text for new dialogs; false when there is no
  // process object.
  virtual bool GetNavigatorText(CString& text) = 0;
  // The executable whose modal loop runs, or null.
  virtual CDialogOwner* CurrentExecutable() = 0;
  // The desktop's section around dialogs that run outside the framework.
  virtual void BeginExternalDialog() = 0;
  virtual void EndExternalDialog() = 0;
};

// A dialog as the scripted host saw it, texts copied out of the record.
struct CFileDialogRequest {
  bool save = false;
  WindowHandle owner = nullptr;
  // The filter's units up to and including its final 0 unit.
  std::u16string filter;
  uint32_t filterIndex = 0;
  CString proposedName;
  std::optional<CString> title;
  std::optional<CString> initialFolder;
  std::optional<CString> defaultExtension;
  uint32_t flags = 0;
  bool hasTemplate = false;
  bool hasHook = false;
};

// What the scripted "user" does with the next dialog.
struct CScriptedDialogAnswer {
  enum Kind { Confirm, Cancel, Fail };
  Kind kind = Cancel;
  // Confirm: the full path chosen, separators and all.
  CString path;
  // Fail: the extended error code.
  uint32_t error = 0;

  static CScriptedDialogAnswer Chosen(const CString& path) { return {Confirm, path, 0}; }
  static CScriptedDialogAnswer Cancelled() { return {Cancel, CString(), 0}; }
  static CScriptedDialogAnswer Failed(uint32_t error) { return {Fail, CString(), error}; }
};

class CScriptedFileDialogHost : public CFileDialogHost {
 public:
  bool RunSaveDialog(CFileDialogRecord& record) override;
  bool RunOpenDialog(CFileDialogRecord& record) override;
  uint32_t ExtendedError() override { return lastError_; }
  bool GetNavigatorText(CString& text) override;
  CDialogOwner* CurrentExecutable() override { return executable_; }
  void BeginExternalDialog() override { ++externalDepth_; }
  void EndExternalDialog() override;

  void QueueAnswer(const CScriptedDialogAnswer& answer) { answers_.push_back(answer); }
  const std::vector<CFileDialogRequest>& Requests() const { return requests_; }
  // A process object with this navigator text; none when not set.
  void SetNavigatorText(std::optional<CString> text) { navigatorText_ = std::move(text); }
  void SetCurrentExecutable(CDialogOwner* owner) { executable_ = owner; }
  int32_t ExternalDialogDepth() const { return externalDepth_; }
  // Empties the queue and the record and forgets the settings.
  void Reset();

 private:
  bool Run(CFileDialogRecord& record, bool save);

  std::deque<CScriptedDialogAnswer> answers_;
  std::vector<CFileDialogRequest> requests_;
  std::optional<CString> navigatorText_;
  CDialogOwner* executable_ = nullptr;
  int32_t externalDepth_ = 0;
  uint32_t lastError_ = 0;
};

// The installed host, or the process's scripted one.
CFileDialogHost& GetFileDialogHost();
// Installs a host (not owned); null goes back to the scripted one.
void SetFileDialogHost(CFileDialogHost* host);
CScriptedFileDialogHost& ScriptedFileDialogHost();

}  // namespace Ormund
