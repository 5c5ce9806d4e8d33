#include "ormund/windows/trackers/CButtonTracker.h"

#include "ormund/windows/controls/CCustomButton.h"

namespace Ormund {

CButtonTracker::CButtonTracker(CCustomButton* button) : CTracker(button, 0), fButton(button) {}

CButtonTracker::~CButtonTracker() = default;

bool CButtonTracker::StartTracking() {
  if (!fButton) return false;
  fButton->GetDisplayState(fValue, fFlags);
  fInside = true;
  fFlags |= kButtonTracking | kButtonPressed;
  fButton->SetDisplayState(fValue, fFlags, true);
  return true;
}

bool CButtonTracker::ContinueTracking(bool, bool) {
  const bool in = fButton->HitTest(GetCurrentEvent().GetPoint());
  if (in == fInside) return true;
  fInside = in;
  fButton->GetDisplayState(fValue, fFlags);
  fFlags = in ? (fFlags | kButtonPressed) : (fFlags & ~kButtonPressed);
  fButton->SetDisplayState(fValue, fFlags, true);
  return true;
}

void CButtonTracker::StopTracking(bool aborted) {
  fButton->GetDisplayState(fValue, fFlags);
  fFlags &= ~(kButtonTracking | kButtonPressed);
  // An aborted press was never completed by the user: it must not run the
  // button's command.
  if (fInside && !aborted) {
    fButton->SetDisplayState(fValue, fFlags, false);
    const CMouseButtonEvent& down = GetStartEvent();
    fButton->Click(down.GetModifiers(), down.GetTime());
    // The click may have changed the value: show what it left.
    fButton->GetDisplayState(fValue, fFlags);
  }
  fButton->SetDisplayState(fValue, fFlags, true);
}

}  // namespace Ormund
