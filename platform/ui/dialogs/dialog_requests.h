// What a dialog responder is asked besides message boxes: the open and
// save dialogs and popup menus, as plain copies of the caller's request,
// and what it may answer instead of the user.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/handles.h"

namespace platform {

struct FileDialogRequest {
  bool save = false;
  WindowHandle owner;
  std::u16string title;
  std::u16string initialDir;
  std::u16string proposedName;  // what the file buffer held
  std::u16string defaultExtension;
  // (description, patterns) pairs of the filter, in order.
  std::vector<std::pair<std::u16string, std::u16string>> filters;
  uint32_t filterIndex = 0;
  uint32_t flags = 0;
};

// A confirmed path (absolute, or relative to the start folder), or a
// cancelled dialog.
struct FileDialogAnswer {
  bool confirmed = false;
  std::u16string path;
};

struct PopupMenuRequest {
  MenuHandle menu;
  WindowHandle owner;
  uint32_t flags = 0;
  int32_t x = 0;
  int32_t y = 0;
  // The labels of the entries as shown ('&' markers out), separators empty.
  std::vector<std::u16string> labels;
};

}  // namespace platform
