// What the process object asks of the window layers built over it: the
// window under the pointer and hover tracking, the open popups and tips
// that see every message first, the desktop's modal state, floating
// windows' mnemonics. Each later layer installs its answer; the defaults
// act as if there were no windows, popups or tips.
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
  virtual void UpdateHover(const CMouseEvent&) {}
  virtual void ClearHoveredView() {}
  // Tips and open popups see each message first; false drops it.
  virtual bool FilterMessage(const platform::Msg&) { return true; }
  virtual bool IsDesktopModal() { return false; }
  virtual void SetApplicationActive(bool) {}
  // The Enter key with a floating window's view as target, and mnemonics
  // in floating windows.
  virtual bool HandleKeyInFloatingWindows(CKeyboardMessage*) { return false; }
};

// The installed hooks, or the defaults.
CProcessHooks& ProcessHooks();
// Not owned; null puts the defaults back.
void SetProcessHooks(CProcessHooks* hooks);

}  // namespace Ormund
