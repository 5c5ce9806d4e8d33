// What a view reaches through its window: the window itself, its
// executable, and the view under a point anywhere on the screen.
#include "ormund/windows/views/CView.h"
#include "ormund/windows/window/CWindow.h"

namespace Ormund {

CWindow* CView::GetWindow() const { return dynamic_cast<CWindow*>(fContext); }

CExecutable* CView::GetExecutable() { return dynamic_cast<CExecutable*>(fContext); }

CView* CView::FindViewAtScreenPoint(const CPoint& screen) {
  CWindow* window = CWindow::WindowUnderPoint(screen);
  if (!window) return nullptr;
  CRect bounds = window->CView::GetBounds();
  bounds += window->CView::GetScreenOffset();
  if (!bounds.ContainsPoint(screen)) return nullptr;
  return window->FindViewAt(window->CView::ScreenToLocal(screen));
}

}  // namespace Ormund
