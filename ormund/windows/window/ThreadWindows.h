// Walking the framework windows among the top-level windows of a thread,
// shared by the window's own code and its message handlers.
#pragma once

#include "ormund/windows/window/CWindow.h"
#include "platform/threads.h"
#include "platform/ui/windows.h"

namespace Ormund {

// The visitor answers false to stop. An exception ends the walk quietly.
template <typename Visit>
void ForEachThreadWindow(platform::ThreadId thread, Visit visit) {
  struct State {
    Visit* visit;
  } state{&visit};
  (void)platform::EnumThreadWindows(
      thread,
      [](platform::WindowHandle handle, platform::LParam data) -> bool {
        auto* s = reinterpret_cast<State*>(data);
        try {
          if (CWindow* window = CWindow::FromHandle(handle)) return (*s->visit)(*window);
          return true;
        } catch (...) {
          return false;
        }
      },
      reinterpret_cast<platform::LParam>(&state));
}

inline platform::ThreadId ThreadOf(platform::WindowHandle handle) {
  return handle ? platform::GetWindowThreadProcessId(handle) : platform::CurrentThreadId();
}

}  // namespace Ormund
