// Drags a tab dock's splitter: the dragged dock and the docks above it
// grow or shrink with the pointer within their limits, and the docks
// below give or take what they can. In push mode with a resizable dock
// below, the docks keep their total height; otherwise the total follows
// and the enclosure hears of it. Every step starts again from the heights
// at the press.
#pragma once

#include <cstdint>
#include <vector>

#include "ormund/windows/tracking/CTracker.h"

namespace Ormund {

class CTabDock;
class CTabStack;

class CTabBarTracker : public CTracker {
 public:
  // Track takes the press in screen coordinates.
  CTabBarTracker(CTabDock* dock, bool pushMode);
  ~CTabBarTracker() override;

  bool StartTracking() override;
  bool ContinueTracking(bool moved, bool modifiersChanged) override;
  void StopTracking(bool aborted) override;

  // Heights of whole dock frames.
  struct Heights {
    int32_t current = 0;
    int32_t previous = 0;
    int32_t start = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
  };
  [[nodiscard]] const std::vector<Heights>& GetDockHeights() const { return fDockHeights; }

 private:
  // Previous = current, current = height; whether it changed.
  static bool SetHeight(Heights& record, int64_t height);
  void SetLiveResizing(bool on);

  CTabStack* fStack;
  CTabDock* fDock;
  std::vector<Heights> fDockHeights;
  int32_t fLastDelta = 0;
  bool fPushMode;
  bool fResizableBelow = false;
};

}  // namespace Ormund
