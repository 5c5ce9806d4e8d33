// Our own message box: a modal dialog with the box type's stock icon, the
// text broken into lines, and the type's buttons right-aligned under it,
// the default one focused. Enter presses the focused button, Escape and
// the close box answer Cancel (OK in a box with only OK; nothing in a box
// without either), a button's mnemonic (Alt+N for No) presses it. The
// owner's top-level window is disabled while the box is up; a task-modal
// or system-modal box without an owner disables every top-level window,
// and a system-modal box stays on top. UI thread only.
#pragma once

#include <cstdint>

#include "platform/ui/message_box.h"

namespace platform {

inline constexpr uint32_t kMbSystemModal = 0x1000;
inline constexpr uint32_t kMbTaskModal = 0x2000;
inline constexpr char16_t kDialogClass[] = u"#32770";

// The button pressed.
int32_t RunMessageBoxDialog(const MessageBoxRequest& request);

}  // namespace platform
