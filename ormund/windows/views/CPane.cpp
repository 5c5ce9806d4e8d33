#include "ormund/windows/views/CPane.h"

#include "ormund/windows/views/CContext.h"

namespace Ormund {

CPane::CPane(CView* supervisor, const CRect& frame, uint32_t options, uint32_t binding,
             int32_t extentWidth, int32_t extentHeight, CObjID id)
    : CView(supervisor, nullptr, frame, options, binding, extentWidth, extentHeight, id) {}

CPane::~CPane() = default;

CPoint CPane::GetContextOffset() const {
  CPoint own = GetSuperOffset();
  if (!fSuperView) return own;
  CPoint super = fSuperView->GetContextOffset();
  return CPoint(super.x + own.x, super.y + own.y);
}

void CPane::GetEnclosingRect(CRect& out) const {
  out = fSuperView ? fSuperView->GetContentRect() : CRect();
}

void CPane::GetBackgroundInk(CInk& ink, CPoint* patternOffset) const {
  if (!fSuperView) {
    CView::GetBackgroundInk(ink, patternOffset);
    return;
  }
  fSuperView->GetBackgroundInk(ink, patternOffset);
  // Patterns line up across the tree.
  if (patternOffset) *patternOffset += GetSuperOffset();
}

CView* CPane::FindTabStop(CView* after, bool forward) {
  if (!CMessenger::IsEnabled()) return nullptr;
  if (CView* hit = CView::FindTabStop(after, forward)) return hit;
  return fSuperView ? fSuperView->FindTabStop(this, forward) : nullptr;
}

void CPane::SetSupervisorView(CView* view) {
  fSuperView = view;
  if (!view) {
    SetSupervisor(nullptr);
    SetContextAndPort(nullptr, nullptr);
    SetViewFlags(GetViewFlags() & ~(kViewSuperVisible | kViewSuperEnabled | kViewActive |
                                    kViewMinimized | kViewMaximized));
    return;
  }
  SetSupervisor(view);
  SetContextAndPort(view->GetContext(), view->GetPort());
  uint32_t flags = GetViewFlags() & ~(kViewSuperVisible | kViewSuperEnabled | kViewActive |
                                      kViewMinimized | kViewMaximized);
  if (view->IsVisible()) flags |= kViewSuperVisible;
  if (view->IsViewEnabled()) flags |= kViewSuperEnabled;
  if (view->IsActive()) flags |= kViewActive;
  if (view->IsMinimized()) flags |= kViewMinimized;
  if (view->IsMaximized()) flags |= kViewMaximized;
  SetViewFlags(flags);
  UpdateMessengerState();
  AdjustToParentResize(CRect());
  if (IsVisible()) Invalidate();
}

}  // namespace Ormund
