// Presses a framework-drawn button while the mouse is held: the button
// shows pressed while the pointer is on it and released when it leaves,
// and a release on it clicks it once. A tracking that ends aborted (a
// cancel from a modal window, lost capture, an error) never clicks.
#pragma once

#include <cstdint>

#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/tracking/CTracker.h"

namespace Ormund {

class CCustomButton;

class CButtonTracker : public CTracker {
 public:
  // Track takes the press as the button's press handler has it: in the
  // button's coordinates, with the port focused on the button.
  explicit CButtonTracker(CCustomButton* button);
  ~CButtonTracker() override;

  bool StartTracking() override;
  bool ContinueTracking(bool moved, bool modifiersChanged) override;
  void StopTracking(bool aborted) override;

  bool IsInside() const { return fInside; }

 private:
  CCustomButton* fButton;
  EButtonValue fValue = EButtonValue::kOff;
  uint32_t fFlags = 0;
  bool fInside = false;
};

}  // namespace Ormund
