/*
 * Finds the link object stored in a native control's user data and passes the control's
 * notifications, scroll codes and draw requests to it. The dispatchers look the link up on each
 * call and return false when there is none, so the caller can go on with its own processing.
 */
#include "ormund/windows/window/CNativeControlLink.h"

#include "ormund/windows/window/CWindowClass.h"
#include "platform/ui/windows.h"

namespace Ormund {

bool IsFrameworkControlHandle(platform::WindowHandle window) {
  if (!window) return false;
  const auto id = uint32_t(platform::GetWindowLongPtrW(window, platform::kGwlpId));
  for (int32_t kind = 2; kind <= 4; ++kind)
    if (id == WindowKindCode(kind)) return true;
  return false;
}

CNativeControlLink* NativeControlLinkFromHandle(platform::WindowHandle window) {
  // User data is read as a pointer only after the identifier has matched; a CWindow, for one,
  // keeps a marker number there.
  if (!IsFrameworkControlHandle(window)) return nullptr;
  return reinterpret_cast<CNativeControlLink*>(
      platform::GetWindowLongPtrW(window, platform::kGwlpUserData));
}

bool DispatchControlCommand(platform::WindowHandle control, uint32_t code, uint32_t) {
  CNativeControlLink* link = NativeControlLinkFromHandle(control);
  return link && link->HandleNotification(code);
}

bool DispatchScrollBarMessage(platform::WindowHandle control, uint32_t code, uint32_t position) {
  CNativeControlLink* link = NativeControlLinkFromHandle(control);
  return link && link->HandleScroll(code, position);
}

bool DispatchDrawItem(platform::WindowHandle control, platform::LParam record) {
  CNativeControlLink* link = NativeControlLinkFromHandle(control);
  return link && link->DrawOwnerItem(record);
}

}  // namespace Ormund
