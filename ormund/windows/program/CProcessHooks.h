// What the process object asks of the window layers built over it: the
// window under the pointer and hover tracking, the open popups and tips
// that see every message first, the desktop's modal state, floating
// windows' mnemonics. The defaults answer from the windows and the
// desktop, as if there were no popups or tips; later layers install their
// own answers over them.
#pragma once

#include "platform/ui/window_messages.h"

namespace Ormund {

class CMouseEvent;
class CKeyboardMessage;

class CProcessHooks {
 public:
  virtual ~CProcessHooks();
  // The pointer moved or a message came with a point: find the view under
  // it and hover it.
  virtual void UpdateHover(const CMouseEvent& event);
  virtual void ClearHoveredView();
  // Tips and open popups see each message first; false drops it.
  // Presses go through the popups' click rule while any popup is open.
  virtual bool FilterMessage(const platform::Msg& msg);
  virtual bool IsDesktopModal();
  virtual void SetApplicationActive(bool active);
  // The Enter key with a floating window's view as target, and mnemonics
  // in floating windows.
  virtual bool HandleKeyInFloatingWindows(CKeyboardMessage* message);
};

// The installed hooks, or the defaults.
CProcessHooks& ProcessHooks();
// Not owned; null puts the defaults back.
void SetProcessHooks(CProcessHooks* hooks);

}  // namespace Ormund
