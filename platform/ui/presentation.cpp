/*
 * Takes a snapshot of the top-level windows for a presenter, in list order, turning style bits
 * into plain flags.
 */
#include "platform/ui/presentation.h"

#include "platform/ui/layered.h"
#include "platform/ui/window_system.h"
#include "platform/ui/windows.h"

namespace platform {

using namespace ui_detail;

std::vector<PresentedWindow> PresentedWindows() {
  std::vector<PresentedWindow> out;
  for (WindowHandle h : System().topLevel) {
    const WindowObject* w = PeekWindowObject(h);
    // A handle without an object is skipped, so the result can be shorter than the list.
    if (!w) continue;
    PresentedWindow& p = out.emplace_back();
    p.window = h;
    p.owner = w->owner;
    p.rect = w->window;
    p.shown = w->visible && !w->minimized;
    // A hidden window gets neither flag, even when minimized.
    p.minimized = w->visible && w->minimized;
    p.popup = (w->style & kWsPopup) != 0;
    // All bits of kWsCaption must be set; without them, either extended style alone makes this
    // false.
    p.managedPopup = p.popup && ((w->style & kWsCaption) == kWsCaption ||
                                 !(w->exStyle & (kWsExTopmost | kWsExNoActivate)));
    p.sizable = (w->style & kWsThickFrame) != 0;
    p.toolWindow = (w->exStyle & kWsExToolWindow) != 0;
    p.topmost = (w->exStyle & kWsExTopmost) != 0;
    p.maximized = w->maximized;
    p.enabled = w->enabled;
    p.layered = (w->exStyle & kWsExLayered) != 0;
    p.title = w->title;
    // Shares the surface; no pixels are copied.
    p.framebuffer = w->framebuffer;
  }
  return out;
}

}  // namespace platform
