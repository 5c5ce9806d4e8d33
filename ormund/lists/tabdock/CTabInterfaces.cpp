#include "ormund/lists/tabdock/CTabInterfaces.h"

#include "ormund/lists/tabdock/CTabPane.h"
#include "ormund/windows/views/CView.h"

namespace Ormund {

CTabPanel::~CTabPanel() {
  CTabPane* kept = fDetached;
  fDetached = nullptr;
  if (fTabPane == kept) fTabPane = nullptr;
  delete kept;
}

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
