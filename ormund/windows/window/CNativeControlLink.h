// The window layer's view of a native child control that a pane stands
// for. The control classes live above this layer; a native window carries
// a window-kind code as its identifier and this link in its user data, so
// the window can hand the control its own notifications.
#pragma once

#include <cstdint>

#include "platform/ui/handles.h"

namespace Ormund {

class CNativeControlLink {
 public:
  virtual ~CNativeControlLink() = default;
  // A WM_COMMAND notification code sent by the control; whether it was
  // handled (otherwise the window goes on with its own processing).
  [[nodiscard]] virtual bool HandleNotification(uint32_t code) = 0;
};

// True when the window's identifier is the code of window kind 2, 3 or 4
// (the kinds native controls carry).
[[nodiscard]] bool IsFrameworkControlHandle(platform::WindowHandle window);
// The link in such a window's user data, or null.
[[nodiscard]] CNativeControlLink* NativeControlLinkFromHandle(platform::WindowHandle window);
// Hands a control's notification to its link; false when there is none or
// it did not handle it.
[[nodiscard]] bool DispatchControlCommand(platform::WindowHandle control, uint32_t code,
                                          uint32_t id);

}  // namespace Ormund
