/*
 * Thin readers over CView: the lookups by id and by point answer null for a null root, and the id
 * lookup tests the root before its subviews.
 */
#include "ormund/windows/testing/ViewReaders.h"

#include "ormund/windows/views/CView.h"

namespace Ormund::testing {

CView* ViewByID(CView* root, CObjID id) {
  if (!root) return nullptr;
  if (root->GetID() == id) return root;
  return root->FindSubViewByID(id, true);
}

CView* ViewAt(CView* root, const CPoint& point) { return root ? root->FindViewAt(point) : nullptr; }

CView* HoveredView() { return CView::GetHoveredView(); }

int32_t ClickCount() { return CView::GetClickCount(); }

}  // namespace Ormund::testing
