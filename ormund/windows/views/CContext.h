// The root of a view tree and its drawing port: it owns the tree's pending
// update region (in its own client coordinates) and draws what is pending
// through the tree under the process-wide drawing lock.
#pragma once

#include "ormund/drawing/ports/CWindowPort.h"
#include "ormund/windows/views/CView.h"

namespace Ormund {

class CContext : public CView, public CWindowPort {
 public:
  // Not shown, not enabled, both scroll-mode bits, an empty extent.
  CContext(CMessenger* supervisor, const CRect& frame, uint32_t binding, CObjID id);
  CContext(CMessenger* supervisor, const CRect& frame, uint32_t options, uint32_t binding,
           int32_t extentWidth, int32_t extentHeight, CObjID id);
  ~CContext() override;

  CPoint GetContextOffset() const override { return GetSuperOffset(); }
  void GetRegion(CRegion& out) const override;
  void GetEnclosingRect(CRect& out) const override;
  void UpdateNow() override;
  void ResetView() override;
  using CView::GetBounds;
  using CView::GetScreenOffset;
  using CView::LocalToScreen;
  using CView::ScreenToLocal;
  CView* FindTabStop(CView* after, bool forward) override;

  virtual void FocusAndClip();
  virtual void GetUpdateRegion(CRegion& out) const;
  virtual void ValidateRegion(const CRegion& region);
  // Context coordinates; named apart from the view's clipped form.
  virtual void InvalidateUpdateRegion(const CRegion& region);
  virtual void UpdateRegionNow(const CRegion& region);
  virtual void SetCapture();
  virtual void ReleaseCapture();

  // Now draws, otherwise invalidates.
  void Refresh(bool now) override { now ? UpdateNow() : Invalidate(); }

 private:
  CRegion fUpdate;
};

}  // namespace Ormund
