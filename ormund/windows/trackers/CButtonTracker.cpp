#include "ormund/windows/trackers/CButtonTracker.h"

#include "ormund/windows/controls/CCustomButton.h"

namespace Ormund {

CButtonTracker::CButtonTracker(CCustomButton* button) : CTracker(button, 0), fButton(button) {}

CButtonTracker::~CButtonTracker() = default;

bool CButtonTracker::StartTracking() {
  if (!fButton) return false;
  fButton->GetButtonState(fValue, fFlags);
  fInside = true;
  fFlags |= kButtonStatePressed | kButtonStateInside;
  fButton->SetButtonState(fValue, fFlags, true);
  return true;
}

bool CButtonTracker::ContinueTracking(bool, bool) {
  const bool in = fButton->HitTest(GetCurrentEvent().GetPoint());
  if (in == fInside) return true;
  fInside = in;
  fButton->GetButtonState(fValue, fFlags);
  fFlags = in ? (fFlags | kButtonStateInside) : (fFlags & ~kButtonStateInside);
  fButton->SetButtonState(fValue, fFlags, true);
  return true;
}

void CButtonTracker::StopTracking(bool) {
  // An abort ends like a release: where the pointer is decides the click.
  fButton->GetButtonState(fValue, fFlags);
  fFlags &= ~(kButtonStatePressed | kButtonStateInside);
  if (fInside) {
    fButton->SetButtonState(fValue, fFlags, false);
    const CMouseButtonEvent& down = GetStartEvent();
    fButton->Click(down.GetModifiers(), down.GetTime());
  }
  fButton->SetButtonState(fValue, fFlags, true);
}

}  // namespace Ormund
