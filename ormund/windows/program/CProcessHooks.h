// What the process object asks of the window layers built over it: the
// window under the pointer and hover tracking, the open popups and tips
// that see every message first, the desktop's modal state, floating
// windows' mnemonics. They answer from the windows, the popups, the tips
// and the desktop, called directly (program/ reaches window/ and popups/
// through back-arrows the link check lists).
#pragma once

#include "platform/ui/window_messages.h"

namespace Ormund {

class CMouseEvent;
class CKeyboardMessage;

class CProcessHooks {
 public:
  // The pointer moved or a message came with a point: find the view under
  // it and hover it.
  void UpdateHover(const CMouseEvent& event);
  void ClearHoveredView();
  // Tips and open popups see each message first; false drops it.
  // Presses go through the popups' click rule while any popup is open.
  bool FilterMessage(const platform::Msg& msg);
  bool IsDesktopModal();
  void SetApplicationActive(bool active);
  // The Enter key with a floating window's view as target, and mnemonics
  // in floating windows.
  bool HandleKeyInFloatingWindows(CKeyboardMessage* message);
};

CProcessHooks& ProcessHooks();

}  // namespace Ormund
