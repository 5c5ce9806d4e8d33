// The process-wide records the window message handlers keep between
// messages: the key-repeat record, whether the last key-down was handled
// and whether the application was deactivated. They live on the UI thread,
// beside the hooks through which the handlers reach the popups, the mouse
// tracker and the MDI client, which live in folders above this one.
#pragma once

#include <cstdint>

#include "ormund/core/CObjID.h"
#include "platform/ui/handles.h"
#include "platform/ui/window_messages.h"

namespace Ormund {

class CKeyboardMessage;
class CMouseButtonEvent;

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

// The current mouse tracker as the handlers see it; the tracker's unit
// installs these, so without it in the program no tracker is ever current.
// All but isCurrent act on the current tracker and need one.
struct CWindowTrackerHooks {
  bool (*isCurrent)() = nullptr;
  // Whether it runs and takes presses; press hands it one in screen
  // coordinates.
  bool (*takesPresses)() = nullptr;
  void (*press)(const CMouseButtonEvent& screenEvent) = nullptr;
  // Finishes it when the button is the one that started it.
  void (*release)(CObjID button) = nullptr;
  // Whether it runs and takes keys; key hands it one.
  bool (*takesKeys)() = nullptr;
  void (*key)(CKeyboardMessage* message) = nullptr;
  // Ends it from outside (cancel mode).
  void (*cancel)() = nullptr;
};
void SetWindowTrackerHooks(const CWindowTrackerHooks& hooks);

// Hands a framework MDI client's command notification to its pane; whether
// the pane took it. The MDI pane's unit installs it.
using MdiClientNotifier = bool (*)(platform::WindowHandle client, uint32_t code, uint32_t id);
void SetMdiClientNotifier(MdiClientNotifier notifier);

}  // namespace Ormund
