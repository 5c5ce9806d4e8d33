#include "ormund/windows/controls/CCustomSlider.h"

#include "ormund/windows/keys/CModifierKeys.h"

namespace Ormund {

CCustomSlider::CCustomSlider(CView* supervisor, const CRect& frame, uint32_t options, CObjID id,
                             int32_t orientation, CNumber value, CNumber minimum, CNumber maximum)
    : CPane(supervisor, frame, options, kBind_Fixed, 0, 0, id),
      CSliderControl(value, minimum, maximum),
      fOrientation(orientation) {}

CCustomSlider::~CCustomSlider() = default;

bool CCustomSlider::HitTrackingArea(const CPoint& point) const {
  CRect area = GetBounds();
  const int32_t along = 100, across = 50;
  if (IsHorizontal())
    area.InsetByMargins(CRect(-along, -across, -along, -across));
  else
    area.InsetByMargins(CRect(-across, -along, -across, -along));
  return area.ContainsPoint(point);
}

int32_t CCustomSlider::GetThumbPosition() const {
  return (fTrackingFlags & kSliderTracking) ? fTrackingPosition : ValueToPosition(GetValue());
}

void CCustomSlider::GetTrackingState(uint32_t& flags, CNumber& value, int32_t& position) const {
  flags = fTrackingFlags;
  value = GetValue();
  position = GetThumbPosition();
}

void CCustomSlider::SetTrackingState(uint32_t flags, CNumber value, int32_t position, bool redraw) {
  const bool changed =
      flags != fTrackingFlags || value != GetValue() || position != fTrackingPosition;
  fTrackingFlags = flags;
  fTrackingPosition = position;
  if (value != GetValue()) SetValue(value);
  if (redraw && changed && IsVisible()) Invalidate();
}

void CCustomSlider::StepTo(double target) {
  // A reversed range has no inside: its ends are taken as given.
  const double low = GetMinimum().fValue, high = GetMaximum().fValue;
  if (low <= high) {
    if (target < low) target = low;
    if (target > high) target = high;
  }
  const CNumber before = GetValue();
  if (CNumber(target) == before) return;
  SetValue(target);
  if (IsVisible()) Invalidate();
  (void)SendValueMessage(kSliderValueDone, ReadModifierKeys(false), CurrentEventTime(), target,
                         before, before);
}

void CCustomSlider::StepUp(CNumber step) { StepTo(GetValue().fValue + step.fValue); }

void CCustomSlider::StepDown(CNumber step) { StepTo(GetValue().fValue - step.fValue); }

bool CCustomSlider::SendValueMessage(uint32_t code, CModifierKeys modifiers, double time,
                                     CNumber now, CNumber previous, CNumber start) {
  CValMsg<CNumber> message(this, modifiers, time, GetID(), code, now, previous, start);
  return PassValueUp(&message);
}

bool CCustomSlider::SendPlainValueMessage(uint32_t code, CModifierKeys modifiers, double time) {
  CValueMessage message(this, modifiers, time, GetID(), code);
  return PassValueUp(&message);
}

}  // namespace Ormund
