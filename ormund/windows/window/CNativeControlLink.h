// The window layer's view of a native child control that a pane stands
// for. The control classes live above this layer; a native window carries
// a window-kind code as its identifier and this link in its user data, so
// the window can hand the control its own notifications.
#pragma once

#include <cstdint>

#include "platform/ui/handles.h"
#include "platform/ui/window_messages.h"

namespace Ormund {

class CNativeControlLink {
 public:
  virtual ~CNativeControlLink() = default;
  // A WM_COMMAND notification code sent by the control; whether it was
  // handled (otherwise the window goes on with its own processing).
  [[nodiscard]] virtual bool HandleNotification(uint32_t code) = 0;
  // A WM_HSCROLL / WM_VSCROLL code and position from a scroll-bar control;
  // whether it was taken.
  virtual bool HandleScroll(uint32_t, uint32_t) { return false; }
  // A WM_DRAWITEM request (its record in lParam); whether it was drawn.
  virtual bool DrawOwnerItem(platform::LParam) { return false; }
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
// Hands a scroll-bar control's scroll code and position to its link.
[[nodiscard]] bool DispatchScrollBarMessage(platform::WindowHandle control, uint32_t code,
                                            uint32_t position);
// Hands an owner-draw request to the link of the control it names.
[[nodiscard]] bool DispatchDrawItem(platform::WindowHandle control, platform::LParam record);

}  // namespace Ormund
