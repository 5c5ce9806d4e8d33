/*
 * Copies window state into plain records for tests. FrameworkWindows first collects the thread's
 * top-level handles, then keeps those that WindowOf maps to a framework window and reads each
 * through ReadWindow.
 */
#include "ormund/windows/testing/WindowReaders.h"

#include "ormund/windows/window/CWindow.h"
#include "platform/threads.h"
#include "platform/ui/windows.h"

namespace Ormund::testing {

CWindow* WindowOf(platform::WindowHandle handle) { return CWindow::FromHandle(handle); }

WindowRecord ReadWindow(CWindow& window) {
  WindowRecord r;
  r.window = &window;
  r.handle = window.GetHandle();
  r.title = window.GetTitle().ToStdString();
  r.style = window.GetStyle();
  r.flags = window.GetWindowFlags();
  // A window without a native handle reads as false in all four states, and the platform is not
  // asked about it.
  r.visible = r.handle && platform::IsWindowVisible(r.handle);
  r.enabled = r.handle && platform::IsWindowEnabled(r.handle);
  r.minimized = r.handle && platform::IsIconic(r.handle);
  r.maximized = r.handle && platform::IsZoomed(r.handle);
  r.placement = window.GetWindowState();
  r.frame = window.GetFrameRect();
  r.client = window.GetClientRectInParent();
  return r;
}

std::vector<WindowRecord> FrameworkWindows() {
  std::vector<platform::WindowHandle> handles;
  (void)platform::EnumThreadWindows(
      platform::CurrentThreadId(),
      [](platform::WindowHandle h, platform::LParam data) -> bool {
        // The data word carries the address of the caller's vector, which outlives the
        // enumeration; answering true keeps the enumeration going.
        reinterpret_cast<std::vector<platform::WindowHandle>*>(data)->push_back(h);
        return true;
      },
      reinterpret_cast<platform::LParam>(&handles));
  std::vector<WindowRecord> out;
  for (platform::WindowHandle h : handles)
    if (CWindow* w = WindowOf(h)) out.push_back(ReadWindow(*w));
  return out;
}

}  // namespace Ormund::testing
