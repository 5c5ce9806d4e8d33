/*
 * Keeps the slider's flags, value and position from before the press, and on each step writes a
 * followed or restored state into the slider before telling its chain about it. StartTracking
 * records that state and the grab offset, ContinueTracking recomputes everything from the current
 * pointer, and StopTracking puts the old flags back with either the last or the saved value.
 * Began, changed, done and ended messages go out only once the drag has engaged, which may happen
 * after the press.
 */
#include "ormund/windows/trackers/CSliderTracker.h"

#include "ormund/windows/controls/CCustomSlider.h"
#include "ormund/windows/messages/ValueChange.h"

namespace Ormund {

// Idle steps are requested only for sliders with the slider part flag; the others never get
// HandleIdle from the loop.
CSliderTracker::CSliderTracker(CCustomSlider* slider)
    : CTracker(slider, slider && (slider->GetViewFlags() & kViewSliderPart) ? kTrack_Idle : 0u),
      fSlider(slider) {}

CSliderTracker::~CSliderTracker() = default;

int32_t CSliderTracker::Along(const CPoint& p) const { return fSlider->IsHorizontal() ? p.x : p.y; }

void CSliderTracker::Follow(const CPoint& pointer, int32_t& position, CNumber& value) const {
  if (fInside) {
    // The grab offset keeps the thumb from jumping: with the thumb at 50 and a press at 53 it is
    // -3, so a pointer at 73 puts the thumb at 70, before clamping.
    position = fSlider->ClampPosition(Along(pointer) + fGrabOffset);
    value = fSlider->PositionToValue(position);
  } else {
    position = fSavedPosition;
    value = fSavedValue;
  }
}

void CSliderTracker::Send(uint32_t code, const CMouseEvent& event, CNumber now, CNumber previous) {
  (void)fSlider->SendValueMessage(code, event.GetModifiers(), event.GetTime(), now, previous,
                                  fSavedValue);
}

bool CSliderTracker::StartTracking() {
  // Refusing here keeps the loop from running, which is why the later steps use the slider without
  // a check.
  if (!fSlider) return false;
  fSlider->GetTrackState(fSavedFlags, fSavedValue, fSavedPosition);
  const CMouseButtonEvent& down = GetStartEvent();
  const CPoint press = down.GetPoint();
  // A press beside the thumb has no offset, so the thumb goes to the pointer itself.
  fGrabOffset = fSlider->HitThumb(press) ? fSlider->GetThumbPosition() - Along(press) : 0;
  fEngaged = fSlider->HitTrack(press);
  fInside = fEngaged && fSlider->InTrackingZone(press);
  uint32_t flags = WithFlag(fSavedFlags, kSliderEngaged, fEngaged);
  flags = WithFlag(flags, kSliderInside, fInside) | kSliderTracking;
  int32_t position;
  CNumber value;
  Follow(press, position, value);
  fSlider->SetTrackState(flags, value, position, true);
  if (fEngaged) {
    try {
      // Began goes out with the unchanged value first, so a jump caused by the press arrives as a
      // separate change.
      Send(kValueTrackBegan, down, fSavedValue, fSavedValue);
      if (value != fSavedValue) Send(kValueTracked, down, value, fSavedValue);
    } catch (...) {
      // A failed start gets no StopTracking: put the slider back here, or
      // it would go on showing the tracked position instead of its value.
      fSlider->SetTrackState(fSavedFlags, fSavedValue, fSavedPosition, true);
      throw;
    }
  }
  return true;
}

bool CSliderTracker::ContinueTracking(bool, bool modifiersChanged) {
  uint32_t flags;
  CNumber before;
  int32_t position;
  fSlider->GetTrackState(flags, before, position);
  const CMouseEvent& now = GetCurrentEvent();
  const CPoint pointer = now.GetPoint();
  // Stays set even if the pointer comes back to where it was pressed.
  if (!CView::InClickReach(GetStartEvent().GetPoint(), pointer)) fDragged = true;
  bool engagedNow = false;
  // A press that missed the track engages when the pointer first reaches it, and stays engaged for
  // the rest of the drag.
  if (!fEngaged && fSlider->HitTrack(pointer)) {
    fEngaged = true;
    engagedNow = true;
  }
  fInside = fEngaged && fSlider->InTrackingZone(pointer);
  flags = WithFlag(WithFlag(flags, kSliderEngaged, fEngaged), kSliderInside, fInside);
  CNumber value;
  Follow(pointer, position, value);
  fSlider->SetTrackState(flags, value, position, true);
  if (fEngaged) {
    if (engagedNow) Send(kValueTrackBegan, now, fSavedValue, fSavedValue);
    // A modifier change is reported even when the value stays the same.
    if (value != before || modifiersChanged) Send(kValueTracked, now, value, before);
  }
  return true;
}

bool CSliderTracker::HandleIdle(double) {
  const CMouseEvent& now = GetCurrentEvent();
  (void)fSlider->SendPlainValueMessage(kValueIdle, now.GetModifiers(), now.GetTime());
  return true;
}

void CSliderTracker::StopTracking(bool aborted) {
  if (fDragged) fSlider->EndClickSequence();
  uint32_t flags;
  CNumber current;
  int32_t position;
  fSlider->GetTrackState(flags, current, position);
  // No began message was sent, so the state is put back without an ended message.
  if (!fEngaged) {
    fSlider->SetTrackState(fSavedFlags, fSavedValue, fSavedPosition, false);
    return;
  }
  const CNumber finalValue = aborted ? fSavedValue : current;
  const int32_t finalPosition = aborted ? fSavedPosition : position;
  fSlider->SetTrackState(fSavedFlags, finalValue, finalPosition, true);
  const CMouseEvent& now = GetCurrentEvent();
  // An abort after dragging from 20 to 35 reports a change from 35 to 20, no done message, then
  // ended. A normal release at 35 sends done with 20 as the previous value, then ended.
  if (finalValue != current) Send(kValueTracked, now, finalValue, current);
  if (finalValue != fSavedValue) Send(kValueDone, now, finalValue, fSavedValue);
  Send(kValueTrackEnded, now, finalValue, fSavedValue);
}

}  // namespace Ormund
