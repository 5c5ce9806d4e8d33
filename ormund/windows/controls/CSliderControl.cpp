/*
 * Keeps a control's number within its range and reports changes up the pane chain. ChangeValue
 * stores through the control's own SetValueAndRange, then sends what was really stored.
 */
#include "ormund/windows/controls/CSliderControl.h"

#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/ValueChange.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

CSliderControl::CSliderControl(CNumber value, CNumber minimum, CNumber maximum)
    : fValue(value), fMinimum(minimum), fMaximum(maximum) {}

CSliderControl::~CSliderControl() = default;

void CSliderControl::ClampValue() {
  // Comes first so that the clamp gets ordered limits: 5 in 10..3 becomes 10 in 10..10.
  if (fMinimum > fMaximum) fMaximum = fMinimum;
  fValue = ClampNumber(fValue, fMinimum, fMaximum);
}

void CSliderControl::ChangeValue(CNumber value, bool force) {
  const CNumber old = GetValue();
  SetValueAndRange(value, GetMinimum(), GetMaximum());
  // Read back because storing may clamp: at a maximum of 100, asking for 120 changes nothing and
  // sends nothing unless forced.
  const CNumber now = GetValue();
  if (!force && now == old) return;
  (void)SendValueMessage(kValueDone, ReadModifierKeys(false), CurrentEventTime(), now, old,
                         old);  // a program's change: nobody need take it
}

bool CSliderControl::SendValueMessage(uint32_t code, CModifierKeys modifiers, double time,
                                      CNumber now, CNumber previous, CNumber start) {
  // A cast across to the sibling base class; it gives null when the control is not also a pane.
  auto* pane = dynamic_cast<CPane*>(this);
  if (!pane) return false;
  CValMsg<CNumber> message(pane, modifiers, time, GetControlID(), code, now, previous, start);
  return pane->PassValueUp(&message);
}

bool CSliderControl::SendPlainValueMessage(uint32_t code, CModifierKeys modifiers, double time) {
  auto* pane = dynamic_cast<CPane*>(this);
  if (!pane) return false;
  CValueMessage message(pane, modifiers, time, GetControlID(), code);
  return pane->PassValueUp(&message);
}

CScrollbarControl::CScrollbarControl(CNumber value, CNumber minimum, CNumber maximum, CNumber page,
                                     CNumber buttonIncrement, CNumber pageIncrement)
    : CSliderControl(value, minimum, maximum),
      fPage(page),
      fButtonIncrement(buttonIncrement),
      fPageIncrement(pageIncrement) {
  // Inside a constructor this runs the version known to this class, not a further derived
  // override.
  ClampValue();
}

CScrollbarControl::~CScrollbarControl() = default;

}  // namespace Ormund
