/*
 * Derives an enclosure's window and size from its view, with a null window or default point when
 * it has none.
 */
#include "ormund/lists/tabdock/CTabInterfaces.h"

#include "ormund/windows/views/CView.h"

namespace Ormund {

CWindow* CTabEnclosure::GetWindow() {
  CView* view = GetView();
  return view ? view->GetWindow() : nullptr;
}

CPoint CTabEnclosure::GetSize() {
  CView* view = GetView();
  if (!view) return CPoint();
  const CRect frame = view->GetFrame();
  return CPoint(frame.Width(), frame.Height());
}

}  // namespace Ormund
