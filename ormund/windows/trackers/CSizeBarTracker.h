// Drags a size bar and the panes on both sides of it: the bar follows the
// pointer along one axis, the neighbouring panes grow and shrink with it
// (a pane squeezed to nothing hides), the panes snap to their snap sizes
// or collapse when they come near, and a hard limit keeps them from going
// below the snap sizes. The window is marked resizing during the drag.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/windows/tracking/CTracker.h"

namespace Ormund {

class CSizeBar;

class CSizeBarTracker : public CTracker {
 public:
  // `widths`: the panes lie left and right of the bar and the drag changes
  // their widths; otherwise top and bottom and their heights. A pane may
  // be null. Track takes the press in screen coordinates.
  CSizeBarTracker(CSizeBar* bar, CView* first, CView* second, bool widths);
  ~CSizeBarTracker() override;

  bool StartTracking() override;
  bool ContinueTracking(bool moved, bool modifiersChanged) override;
  void StopTracking(bool aborted) override;

  // Snapping and the hard limit applied to the offset along the axis.
  virtual void AdjustDelta(int32_t& delta);
  // Give a pane its new frame: shown when it has area, else hidden.
  virtual void ApplyFirstFrame(const CRect& frame);
  virtual void ApplySecondFrame(const CRect& frame);

  int32_t GetAppliedOffset() const { return fOffset; }

 private:
  struct PaneTrack {
    CView* view = nullptr;
    int32_t startSize = 0;
    int32_t minimum = 0;
    int32_t maximum = 0x7FFFFFFF;
    CRect startFrame;
  };

  int32_t SizeOf(const CRect& r) const { return fWidths ? r.Width() : r.Height(); }
  int32_t Along(const CPoint& p) const { return fWidths ? p.x : p.y; }
  CRect MovedAlong(CRect r, int32_t d) const { return fWidths ? r.Offset(d, 0) : r.Offset(0, d); }
  // The far (right or bottom) and near (left or top) edge along the axis.
  int32_t& FarEdge(CRect& r) const { return fWidths ? r.right : r.bottom; }
  int32_t& NearEdge(CRect& r) const { return fWidths ? r.left : r.top; }
  static int32_t Saturated(int64_t v) {
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
  }
  int64_t SnappedDelta(int64_t delta) const;
  // Through the bar's own rule: shown with area, else hidden.
  void ApplyFrame(CView* pane, const CRect& frame);
  void EndSnap();
  void SetWindowResizing(bool on);

  CSizeBar* fBar;
  PaneTrack fFirst;
  PaneTrack fSecond;
  CRect fBarStartFrame;
  int32_t fOffset = 0;
  bool fWidths;
};

}  // namespace Ormund
