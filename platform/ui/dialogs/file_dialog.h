// The open and save dialogs. GetOpenFileNameW and GetSaveFileNameW take a
// request record (the fields of the framework's file-dialog record) and
// ask the installed dialog responder first; when it leaves the dialog to
// the user, our own modal dialog runs (file_dialog_window.h). A confirmed
// path goes through the same checks either way: a name without extension
// gets the default extension, an open dialog may insist that the file
// exists, a save dialog may ask before replacing a file (a message box;
// No cancels an answered dialog and returns the user to a shown one), a
// hook may refuse it. The chosen path is written into the record's file
// buffer in the host's path form, with the offsets of its name and
// extension and the name alone in the title buffer. Paths too long for a
// buffer fail with FNERR_BUFFERTOOSMALL, the file buffer's first unit then
// holding the size needed. Templates are not supported: their flags are
// ignored. UI thread only.
#pragma once

#include <cstdint>

#include "platform/ui/window_messages.h"

namespace platform {

// Flags.
inline constexpr uint32_t kOfnReadOnly = 0x1;
inline constexpr uint32_t kOfnOverwritePrompt = 0x2;
inline constexpr uint32_t kOfnHideReadOnly = 0x4;
inline constexpr uint32_t kOfnEnableHook = 0x20;
inline constexpr uint32_t kOfnEnableTemplate = 0x40;
inline constexpr uint32_t kOfnEnableTemplateHandle = 0x80;
inline constexpr uint32_t kOfnPathMustExist = 0x800;
inline constexpr uint32_t kOfnFileMustExist = 0x1000;
inline constexpr uint32_t kOfnNoReadOnlyReturn = 0x8000;
inline constexpr uint32_t kOfnExplorer = 0x80000;
inline constexpr uint32_t kOfnEnableSizing = 0x800000;

// CommDlgExtendedError codes.
inline constexpr uint32_t kCderrInitialization = 0x0002;
inline constexpr uint32_t kFnerrInvalidFilename = 0x3002;
inline constexpr uint32_t kFnerrBufferTooSmall = 0x3003;

// Hook messages: WM_INITDIALOG with the record, then WM_NOTIFY with an
// OfNotify whose header (NotifyHeader) carries one of the notification codes.
inline constexpr uint32_t kWmInitDialog = 0x0110;
inline constexpr int32_t kCdnInitDone = -601;
inline constexpr int32_t kCdnSelChange = -602;
inline constexpr int32_t kCdnFolderChange = -603;
inline constexpr int32_t kCdnFileOk = -606;
inline constexpr int32_t kCdnTypeChange = -607;

// A hook answering CDN_FILEOK with non-zero keeps the dialog from closing.
using OfnHookProc = intptr_t (*)(WindowHandle dialog, uint32_t message, WParam wParam,
                                 LParam lParam);

struct OpenFileName {
  WindowHandle owner;
  // Pairs of terminated texts (description, patterns "*.a;*.b"), then a 0.
  const char16_t* filter = nullptr;
  uint32_t filterIndex = 0;  // 1-based; 0 takes the first
  // In: a proposed name or path (terminated); out: the chosen path.
  char16_t* file = nullptr;
  uint32_t maxFile = 0;  // units, the terminator included
  char16_t* fileTitle = nullptr;
  uint32_t maxFileTitle = 0;
  const char16_t* initialDir = nullptr;
  const char16_t* title = nullptr;
  uint32_t flags = 0;
  uint16_t fileOffset = 0;     // where the name starts in `file`
  uint16_t fileExtension = 0;  // where the extension starts, 0 without one
  const char16_t* defaultExtension = nullptr;
  OfnHookProc hook = nullptr;  // called with kOfnEnableHook
  uintptr_t custData = 0;
};

struct OfNotify {
  NotifyHeader hdr;
  OpenFileName* ofn = nullptr;
  const char16_t* file = nullptr;
};

// True when the user confirmed a file; false for a cancelled dialog (the
// extended error 0) or a failed one.
bool GetOpenFileNameW(OpenFileName* ofn);
bool GetSaveFileNameW(OpenFileName* ofn);
// Why the last dialog failed; 0 for a cancelled one.
[[nodiscard]] uint32_t CommDlgExtendedError();

}  // namespace platform
