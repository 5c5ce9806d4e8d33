// The least of a pane: a child view with a supervisor view, whose outer
// region is its bounds until frame borders exist, and whose draw and mouse
// entries pass on to the view's own operations. The panes subsystem
// completes it.
#pragma once

#include "ormund/windows/views/CView.h"

namespace Ormund {

class CPane : public CView {
 public:
  CPane(CView* supervisor, const CRect& frame, uint32_t options, uint32_t binding,
        int32_t extentWidth = 0, int32_t extentHeight = 0, CObjID id = CObjID());
  ~CPane() override;

  CView* GetSuperView() const override { return fSuperView; }
  CPoint GetContextOffset() const override;
  void GetEnclosingRect(CRect& out) const override;
  void GetBackgroundInk(CInk& ink, CPoint* patternOffset) const override;
  CView* FindTabStop(CView* after, bool forward) override;

  // Attaches to a supervisor view (null detaches).
  virtual void SetSupervisorView(CView* view);
  // The pane's outer region in its own coordinates.
  virtual void GetOuterRegion(CRegion& out) const { GetRegion(out); }
  // The fonts are the supervisor's, so the window decides for the tree.
  CFontSpec GetFont() const override;
  CFontSpec GetBoldFont() const override;
  CFontSpec GetSecondFont() const override;
  CFontSpec GetThirdFont() const override;
  // What the pane does not take goes to its supervisor.
  bool WheelScroll(const CMouseEvent& event, int32_t axis, int32_t amount) override;
  bool WheelScrollHorizontal(const CMouseEvent& event, int32_t amount) override;

  // Draw and mouse entries the supervisor calls. The draw entry draws the
  // frame, then the content and subtree; while a tracker runs on the pane
  // both go to the tracker.
  virtual void DrawPane(const CDrawArea& area);
  virtual void DrawPaneFrame(const CDrawArea& area);
  virtual void DrawPaneContent(const CDrawArea& area);
  virtual void PaneMouseMoved(const CMouseEvent& event) { DispatchMouseMoved(event); }
  virtual void PaneMouseDown(const CMouseButtonEvent& event) { DispatchMouseDown(event); }
  virtual void PaneMouseUp(const CMouseButtonEvent& event) { DispatchMouseUp(event); }

 private:
  CView* fSuperView = nullptr;
};

}  // namespace Ormund
