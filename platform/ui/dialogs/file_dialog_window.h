// Our own open and save dialog, for file_dialog.cpp: a folder line with an
// Up button, a list of the folder's entries (folders first, then the files
// the chosen type's patterns match, case-insensitively, each group sorted
// without regard to case; a byte of a name that is not UTF-8 shows as
// U+FFFD, and a picked name is taken by its own bytes), a name line, the
// list of types, and the Open/Save and Cancel buttons. Double clicks and
// Enter on a folder go into it; a pattern typed as the name filters the
// list. The caller's checks decide whether a path is taken.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/dialogs/dialog_requests.h"
#include "platform/ui/dialogs/file_dialog.h"

namespace platform {

// Control identifiers, for tests and hooks.
inline constexpr int32_t kFileDialogFolderLine = 1152;
inline constexpr int32_t kFileDialogUp = 1153;
inline constexpr int32_t kFileDialogList = 1120;
inline constexpr int32_t kFileDialogNameLine = 1154;
inline constexpr int32_t kFileDialogTypes = 1136;

namespace ui_detail {

struct FileDialogRun {
  const FileDialogRequest* request = nullptr;
  OpenFileName* ofn = nullptr;  // for the hook's notifications
  // Decides on a path the user confirmed (absolute): true takes it and
  // closes the dialog. Boxes it shows are owned by the dialog.
  std::function<bool(const std::u16string& path, WindowHandle dialog)> accept;
  uint32_t filterIndex = 0;  // out: 1-based index of the type chosen last
};

// Runs the dialog; true when a path was accepted.
bool RunFileDialogWindow(FileDialogRun& run);

// A name as the dialog shows it: a byte that is not UTF-8 (a unit of
// FileNameText's) as U+FFFD.
[[nodiscard]] std::u16string ShownName(std::u16string name);

// Whether a name matches one of the patterns ("*.dcp;*.dcpr"), ASCII
// letters compared without regard to case; "*.*" matches every name.
[[nodiscard]] bool MatchesPatterns(std::u16string_view name, std::u16string_view patterns);

}  // namespace ui_detail
}  // namespace platform
