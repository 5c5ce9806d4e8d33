// A tracker that hands every tracking callback to the tracked view, so a
// view can implement its own press-drag-release behaviour without a
// tracker class of its own. The view may read the stored mode.
#pragma once

#include <cstdint>

#include "ormund/windows/tracking/CTracker.h"

namespace Ormund {

class CViewTracker : public CTracker {
 public:
  // The options are the tracker's (kTrack_*).
  CViewTracker(CView* view, int32_t mode, uint32_t options = 0);

  // Stores the mode and runs the tracking loop.
  virtual void TrackWithMode(const CMouseButtonEvent& event, int32_t mode);
  int32_t GetMode() const { return fMode; }

  void BeginTracking() override;
  bool StartTracking() override;
  bool ContinueTracking(bool moved, bool modifiersChanged) override;
  bool HandleKey(CKeyboardMessage* message) override;
  bool HandleMouseDown(const CMouseButtonEvent& event) override;
  bool HandleIdle(double time) override;
  void StopTracking(bool aborted) override;
  void TrackingDone() override;

 private:
  int32_t fMode;
};

}  // namespace Ormund
