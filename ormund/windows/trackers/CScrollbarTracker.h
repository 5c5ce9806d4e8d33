// Tracks a press on a framework-drawn scroll bar: drags the thumb, or
// steps by the button or page increment at once and then again while the
// button is held, faster each time, until the thumb reaches the pointer.
#pragma once

#include <cstdint>

#include "ormund/core/CNumber.h"
#include "ormund/windows/tracking/CTracker.h"

namespace Ormund {

class CCustomScrollbar;

class CScrollbarTracker : public CTracker {
 public:
  explicit CScrollbarTracker(CCustomScrollbar* bar);
  ~CScrollbarTracker() override;

  bool StartTracking() override;
  bool ContinueTracking(bool moved, bool modifiersChanged) override;
  bool HandleIdle(double time) override;
  void StopTracking(bool aborted) override;

  double GetRepeatDelay() const { return fRepeatDelay; }

 private:
  void Send(uint32_t code, const CMouseEvent& event, CNumber now, CNumber previous);

  CCustomScrollbar* fBar;
  int32_t fPart = 0;
  int32_t fShownPart = 0;
  CNumber fStartValue;
  int32_t fThumbOffset = 0;
  CNumber fStep;
  double fLastStep = 0;
  double fRepeatDelay = 0.333;
  double fMinimumDelay = 0.001;
};

}  // namespace Ormund
