// The tracker that resizes a window while its size box is dragged: the
// client size follows the pointer within the window's size limits, Shift
// keeps one axis, the corner stays out of the main monitor's task bar,
// and every window is redrawn at each change.
#pragma once

#include "ormund/core/CGeometry.h"
#include "ormund/windows/tracking/CTracker.h"

namespace Ormund {

class CWindow;

class CLiveResizer : public CTracker {
 public:
  explicit CLiveResizer(CWindow* window);

  bool StartTracking() override;
  bool ContinueTracking(bool moved, bool modifiersChanged) override;
  void StopTracking(bool aborted) override;

  CPoint GetCurrentSize() const { return fCurrentSize; }
  CPoint GetStartSize() const { return fStartSize; }

 private:
  CWindow* fWindow;
  CPoint fPress;
  CPoint fCurrentSize;
  CPoint fStartSize;
  CPoint fMinimumSize;
  CPoint fMaximumSize;
  CRect fMainMonitor;
  CRect fMainUsable;
};

// Resizes the window live from a press on its size box (in screen
// coordinates) until the button comes up. The size box calls this rather
// than running the tracker itself, which lives above the window folder.
void TrackLiveResize(CWindow* window, const CMouseButtonEvent& screenPress);

}  // namespace Ormund
