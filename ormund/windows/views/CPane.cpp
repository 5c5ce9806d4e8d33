#include "ormund/windows/views/CPane.h"

#include "ormund/drawing/text/CFont.h"
#include "ormund/windows/tracking/CTracker.h"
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

CFontSpec CPane::GetFont() const { return fSuperView ? fSuperView->GetFont() : CView::GetFont(); }

CFontSpec CPane::GetBoldFont() const {
  return fSuperView ? fSuperView->GetBoldFont() : CView::GetBoldFont();
}

CFontSpec CPane::GetSecondFont() const {
  return fSuperView ? fSuperView->GetSecondFont() : CView::GetSecondFont();
}

CFontSpec CPane::GetThirdFont() const {
  return fSuperView ? fSuperView->GetThirdFont() : CView::GetThirdFont();
}

bool CPane::WheelScroll(const CMouseEvent& event, int32_t axis, int32_t amount) {
  if (CView::WheelScroll(event, axis, amount)) return true;
  if (!fSuperView) return false;
  CMouseEvent outer(LocalToSuper(event.GetPoint()), event.GetModifiers(), event.GetTime());
  return fSuperView->WheelScroll(outer, axis, amount);
}

bool CPane::WheelScrollHorizontal(const CMouseEvent& event, int32_t amount) {
  if (CView::WheelScrollHorizontal(event, amount)) return true;
  if (!fSuperView) return false;
  CMouseEvent outer(LocalToSuper(event.GetPoint()), event.GetModifiers(), event.GetTime());
  return fSuperView->WheelScrollHorizontal(outer, amount);
}

void CPane::DrawPane(const CDrawArea& area) {
  DrawPaneFrame(area);
  DrawPaneContent(area);
}

void CPane::DrawPaneFrame(const CDrawArea& area) {
  if (CTracker* tracker = TrackerFor(kDrawEntryPaneFrame)) tracker->DrawFrame(area);
  // No frame border yet: nothing of its own to draw.
}

void CPane::DrawPaneContent(const CDrawArea& area) {
  if (CTracker* tracker = TrackerFor(kDrawEntryPaneContent))
    tracker->DrawContent(area);
  else
    DrawTreeOrTracker(area);
}

}  // namespace Ormund
