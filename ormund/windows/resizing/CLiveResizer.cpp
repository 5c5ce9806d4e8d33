/*
 * Resizes a window while the pointer is dragged. StartTracking records the press, the starting
 * size, the limits and the main monitor; ContinueTracking works out each size from those fixed
 * values, and StopTracking ends the window's resizing state.
 */
#include "ormund/windows/resizing/CLiveResizer.h"

#include <algorithm>
#include <cstdlib>

#include "ormund/windows/desktop/CDesktop.h"
#include "ormund/windows/window/CWindow.h"
#include "platform/ui/input.h"

namespace Ormund {

CLiveResizer::CLiveResizer(CWindow* window) : CTracker(window, 0), fWindow(window) {}

bool CLiveResizer::StartTracking() {
  if (CDesktop* desktop = CDesktop::Instance(true)) {
    desktop->Refresh();
    if (const CMonitorInfo* main = desktop->GetMainMonitor()) {
      fMainMonitor = main->fMonitor;
      fMainUsable = main->fUsable;
    }
  }
  // The pointer in screen coordinates, whatever the port's origin.
  platform::Point press;
  if (platform::GetCursorPos(&press)) fPress = CPoint(press.x, press.y);
  fStartSize = fWindow->GetClientSize();
  fCurrentSize = fStartSize;
  fMinimumSize = fWindow->GetMinimumSize();
  fMaximumSize = fWindow->GetMaximumSize();
  fWindow->SetResizing(true);
  return true;
}

bool CLiveResizer::ContinueTracking(bool, bool) {
  const CPoint press = fPress;
  platform::Point cursor;
  // A step without a pointer position is skipped, and tracking goes on.
  if (!platform::GetCursorPos(&cursor)) return true;
  CPoint now(cursor.x, cursor.y);
  // Keep the corner out from under the task bar.
  if (fMainMonitor.ContainsPoint(now)) {
    // The right and bottom edges are exclusive: usable x from 0 to 1920 allows 0 to 1919. The
    // inner max keeps the upper bound from falling below the lower one, which std::clamp requires.
    now.x = std::clamp(now.x, fMainUsable.left, std::max(fMainUsable.left, fMainUsable.right - 1));
    now.y = std::clamp(now.y, fMainUsable.top, std::max(fMainUsable.top, fMainUsable.bottom - 1));
  }
  int32_t dx = now.x - press.x;
  int32_t dy = now.y - press.y;
  const CModifierKeys modifiers = GetCurrentEvent().GetModifiers();
  // Shift with Option keeps only the width change, Shift with Control or Command only the height
  // change. Shift alone follows the larger movement, and a tie such as 30 and -30 goes to the
  // height.
  if (modifiers.IsShiftDown()) {
    if (modifiers.IsOptionDown())
      dy = 0;
    else if (modifiers.IsControlDown() || modifiers.IsCommandDown())
      dx = 0;
    else if (std::abs(dy) >= std::abs(dx))
      dx = 0;
    else
      dy = 0;
  }
  // Measured from the start, not the last step, so overshoot is not lost: from width 400 with
  // minimum 300, a dx of -150 gives 300, and coming back to -50 gives 350.
  const CPoint size(
      std::clamp(fStartSize.x + dx, fMinimumSize.x, std::max(fMinimumSize.x, fMaximumSize.x)),
      std::clamp(fStartSize.y + dy, fMinimumSize.y, std::max(fMinimumSize.y, fMaximumSize.y)));
  if (size == fCurrentSize) return true;
  fCurrentSize = size;
  fWindow->SetSize(size.x, size.y);
  fWindow->Refresh(true);
  CWindow::RefreshAllWindows();
  return true;
}

void CLiveResizer::StopTracking(bool) { fWindow->SetResizing(false); }

void TrackLiveResize(CWindow* window, const CMouseButtonEvent& screenPress) {
  CLiveResizer resizer(window);
  resizer.Track(screenPress);
}

}  // namespace Ormund
