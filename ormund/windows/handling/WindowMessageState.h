// The process-wide records the window message handlers keep between
// messages: the key-repeat record, whether the last key-down was handled
// and whether the application was deactivated. They live on the UI thread.
#pragma once

#include <cstdint>

#include "platform/ui/window_messages.h"

namespace Ormund {

struct CKeyRepeatRecord {
  platform::WParam key = 0;
  uint32_t count = 0;
};

CKeyRepeatRecord& KeyRepeatRecord();
bool& LastKeyHandled();
bool& ApplicationInactive();

// Closes the open popups when the application is deactivated or a mode
// is cancelled; the popup layer installs it.
using PopupCloser = void (*)(bool hideVisible);
void SetPopupCloser(PopupCloser closer);
void CloseOpenPopups(bool hideVisible);

}  // namespace Ormund
