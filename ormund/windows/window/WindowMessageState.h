// The process-wide records the window message handlers keep between
// messages: the key-repeat record, whether the last key-down was handled
// and whether the application was deactivated. They live on the UI thread,
// beside the tables through which the handlers reach the popups, the mouse
// tracker and the MDI client, which live in folders above this one. The
// framework's start fills the tables (startup/WindowLayerHooks.h) and its
// shut-down empties them; a handler that finds one empty throws
// ThrowFrameworkNotStarted's error.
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

// The error of a table that is still empty: a CDebugError with this
// message.
inline constexpr char kFrameworkNotStarted[] =
    "The window framework is used before InitializeFramework or after TerminateFramework.";
[[noreturn]] void ThrowFrameworkNotStarted();

// Closes the open popups when the application is deactivated or a mode
// is cancelled (CPopup::CloseForWindowLayer); null empties the table.
using PopupCloser = void (*)(bool hideVisible);
void SetPopupCloser(PopupCloser closer);
void CloseOpenPopups(bool hideVisible);

// What the handlers hand the running mouse tracker (CTrackerBase::Current,
// CTracker::WindowHooks), which takes presses when the core's press route
// says so (RouteLeftButtonDown). A default (empty) table empties it.
struct CWindowTrackerHooks {
  // Hands it a press in screen coordinates.
  void (*press)(const CMouseButtonEvent& screenEvent) = nullptr;
  // Finishes it when the button is the one that started it.
  void (*release)(CObjID button) = nullptr;
  // Whether it runs and takes keys now (its view, if any, is the current
  // target); key hands it one.
  bool (*takesKeys)() = nullptr;
  void (*key)(CKeyboardMessage* message) = nullptr;
  // Ends it from outside (cancel mode).
  void (*cancel)() = nullptr;
};
void SetWindowTrackerHooks(const CWindowTrackerHooks& hooks);

// Hands a framework MDI client's command notification to its pane; whether
// the pane took it (CMDIPane::NotifyClient). Null empties the table.
using MdiClientNotifier = bool (*)(platform::WindowHandle client, uint32_t code, uint32_t id);
void SetMdiClientNotifier(MdiClientNotifier notifier);

}  // namespace Ormund
