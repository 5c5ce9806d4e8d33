/*
 * Keeps the area that still needs drawing for a whole view tree and draws it on demand.
 * Invalidation adds to the update region while the context is visible; an update cuts out the
 * requested part, converts it to local coordinates, clips the port to it and draws the tree. Each
 * of these steps, if made while invisible, empties the region instead, so old requests do not pile
 * up.
 */
#include "ormund/windows/views/CContext.h"

#include "ormund/core/CCriticalSection.h"
#include "ormund/core/CFrameworkStatics.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "platform/ui/input.h"

namespace Ormund {

CContext::CContext(CMessenger* supervisor, const CRect& frame, uint32_t binding, CObjID id)
    : CContext(supervisor, frame,
               kView_Invisible | kView_Disabled | kView_ChunkyScroll | kView_EntireScroll, binding,
               0, 0, id) {}

CContext::CContext(CMessenger* supervisor, const CRect& frame, uint32_t options, uint32_t binding,
                   int32_t extentWidth, int32_t extentHeight, CObjID id)
    : CView(supervisor, nullptr, frame, options, binding, extentWidth, extentHeight, id) {
  // The root is its own context and port. The base constructor got a null context, and the panes
  // below take both values from here.
  SetContextAndPort(this, this);
  // The root has nothing above it that hides or disables it.
  SetViewFlags(GetViewFlags() | kViewSuperVisible | kViewSuperEnabled);
}

CContext::~CContext() {
  // Children go while the port part still exists.
  DeleteChildren();
}

void CContext::GetRegion(CRegion& out) const {
  auto* self = const_cast<CContext*>(this);
  self->GetWindowShape(out);
  ContextRegionToLocal(out);
  out.Intersect(CRegion(GetBounds()));
}

void CContext::GetEnclosingRect(CRect& out) const {
  // Both bases have a GetBounds; the qualified name picks the port's.
  const_cast<CContext*>(this)->CWindowPort::GetBounds(out);
}

void CContext::FocusAndClip() {
  FocusPort();
  CRegion r;
  GetRegion(r);
  SetClip(r);
}

void CContext::GetUpdateRegion(CRegion& out) const {
  if (IsVisible())
    out = fUpdate;
  else
    out.SetEmpty();
}

void CContext::ValidateRegion(const CRegion& region) {
  if (IsVisible())
    fUpdate.Subtract(region);
  else
    fUpdate.SetEmpty();
}

void CContext::InvalidateUpdateRegion(const CRegion& region) {
  // An invisible window collects nothing.
  if (IsVisible())
    fUpdate.Unite(region);
  else
    fUpdate.SetEmpty();
}

void CContext::UpdateRegionNow(const CRegion& region) {
  CCriticalSectionGuard lock(&DrawingLock());
  if (!IsVisible()) {
    fUpdate.SetEmpty();
    return;
  }
  CRegion pending;
  GetUpdateRegion(pending);
  pending.Intersect(region);
  if (pending.IsEmpty()) return;
  // A copy, because the subtraction below needs context coordinates while drawing needs local
  // ones.
  CRegion q(pending);
  // Taken out before drawing so that drawing may invalidate again.
  ValidateRegion(pending);
  CPortStateSaver saver(*this);
  ContextRegionToLocal(q);
  FocusPort();
  SetClip(q);
  DrawTreeOrTracker(CDrawArea(this, q));
}

void CContext::UpdateNow() {
  CRegion r;
  GetRegion(r);
  // UpdateRegionNow expects context coordinates, and GetRegion gives local ones.
  LocalRegionToContext(r);
  UpdateRegionNow(r);
  fUpdate.SetEmpty();
}

void CContext::ResetView() {
  fUpdate.SetEmpty();
  CView::ResetView();
}

CView* CContext::FindTabStop(CView* after, bool forward) {
  if (CView* hit = CView::FindTabStop(after, forward)) return hit;
  // A disabled context offers no wrap-around, so the search ends with null.
  if (!CMessenger::IsEnabled()) return nullptr;
  // The last stop wraps to the first, and back.
  return forward ? FindFirstTabStop() : FindLastTabStop();
}

void CContext::SetCapture() { platform::SetCapture(GetHWND()); }

void CContext::ReleaseCapture() { platform::ReleaseCapture(); }

}  // namespace Ormund
