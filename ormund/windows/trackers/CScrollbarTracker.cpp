/*
 * Tracks a press on a framework-drawn scrollbar. A pressed thumb follows the pointer in
 * ContinueTracking; an arrow or page area steps once in StartTracking and then repeats from
 * HandleIdle. fPart keeps the part pressed, while fShownPart is the part now shown pressed and
 * drops to none to pause the repeat. A tracking that starts sends kValueTrackBegan, and
 * StopTracking closes it with kValueTrackEnded.
 */
#include "ormund/windows/trackers/CScrollbarTracker.h"

#include <algorithm>

#include "ormund/windows/controls/CCustomScrollbar.h"
#include "ormund/windows/events/InputQueries.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/messages/ValueChange.h"
#include "platform/clock.h"

namespace Ormund {

CScrollbarTracker::CScrollbarTracker(CCustomScrollbar* bar)
    : CTracker(bar, kTrack_Idle), fBar(bar) {}

CScrollbarTracker::~CScrollbarTracker() = default;

void CScrollbarTracker::Send(uint32_t code, const CMouseEvent& event, CNumber now,
                             CNumber previous) {
  (void)fBar->SendValueMessage(code, event.GetModifiers(), event.GetTime(), now, previous,
                               fStartValue);
}

bool CScrollbarTracker::StartTracking() {
  if (!fBar) return false;
  const CMouseButtonEvent& down = GetStartEvent();
  fRepeatDelay = 0.333;
  // The idle calls' clock, so the first repeat waits the whole delay.
  fLastStep = GetTickSeconds();
  fPart = fBar->HitPart(down.GetPoint());
  fShownPart = fPart;
  // Kept for the whole tracking: it goes out with each message and is the value an aborted
  // tracking returns to.
  fStartValue = fBar->GetValue();
  if (fPart == kScrollPart_Thumb) {
    fThumbOffset = fBar->ValueToThumbOffset(fStartValue);
    fBar->SetParts(kScrollPart_None, kScrollPart_Thumb, true);
  } else if (fPart >= kScrollPart_Arrow1 && fPart <= kScrollPart_PageAfter) {
    const bool page = fPart == kScrollPart_PageBefore || fPart == kScrollPart_PageAfter;
    fStep = page ? fBar->GetPageIncrement() : fBar->GetButtonIncrement();
    // A reversed range flips the step once, and the parts on the low side flip it again. With an
    // increment of 10, Arrow1 gives -10 on a range of 0 to 100 and +10 on 100 to 0, toward the
    // minimum both times.
    if (fBar->GetMinimum() > fBar->GetMaximum()) fStep = -fStep;
    if (fPart == kScrollPart_PageBefore || fPart == kScrollPart_Arrow1) fStep = -fStep;
    fBar->SetTrackValue(fBar->GetValue() + fStep, kScrollPart_None, fShownPart, true);
    // The first step may already have brought the thumb under the pointer; clearing the shown part
    // then keeps HandleIdle from stepping further.
    if (fBar->HitPart(down.GetPoint()) != fPart) {
      fShownPart = kScrollPart_None;
      fBar->SetParts(kScrollPart_None, kScrollPart_None, true);
    }
  } else {
    return false;
  }
  Send(kValueTrackBegan, down, fStartValue, fStartValue);
  // Sent after kValueTrackBegan so that receivers see the start first. A thumb press has not moved
  // the value yet and sends nothing here.
  if (fBar->GetValue() != fStartValue) Send(kValueTracked, down, fBar->GetValue(), fStartValue);
  return true;
}

bool CScrollbarTracker::ContinueTracking(bool, bool modifiersChanged) {
  const CMouseEvent& now = GetCurrentEvent();
  const CPoint pointer = now.GetPoint();
  if (fPart == kScrollPart_Thumb) {
    const CPoint press = GetStartEvent().GetPoint();
    const int32_t delta = fBar->IsHorizontal() ? pointer.x - press.x : pointer.y - press.y;
    const CNumber before = fBar->GetValue();
    // Measured from the press, not from the last move, so rounding does not add up: a thumb offset
    // of 40 and a pointer 15 further on give offset 55. Back at the press point, the start value
    // is restored exactly, without a conversion.
    const CNumber value = delta ? fBar->ThumbOffsetToValue(fThumbOffset + delta) : fStartValue;
    fBar->SetTrackValue(value, kScrollPart_None, kScrollPart_Thumb, true);
    if (fBar->GetValue() != before || modifiersChanged)
      Send(kValueTracked, now, fBar->GetValue(), before);
    return true;
  }
  // Off the part the repeat pauses; back on it, it resumes.
  fShownPart = fBar->HitPart(pointer) == fPart ? fPart : kScrollPart_None;
  fBar->SetParts(kScrollPart_None, fShownPart, true);
  return true;
}

bool CScrollbarTracker::HandleIdle(double time) {
  if (fShownPart < kScrollPart_Arrow1 || fShownPart > kScrollPart_PageAfter ||
      time - fLastStep < fRepeatDelay) {
    // Nothing due yet: rest a moment instead of spinning on the queue.
    platform::SleepTicks(1);
    return true;
  }
  fLastStep = time;
  // The delay halves with each repeat, 0.333, 0.1665 and so on, until it reaches fMinimumDelay.
  fRepeatDelay = std::max(fRepeatDelay / 2, fMinimumDelay);
  const CNumber before = fBar->GetValue();
  fBar->SetTrackValue(before + fStep, kScrollPart_None, fShownPart, true);
  const CMouseEvent& now = GetCurrentEvent();
  // Paging stops when the thumb reaches the pointer.
  if (fBar->HitPart(now.GetPoint()) != fPart) {
    fShownPart = kScrollPart_None;
    fBar->SetParts(kScrollPart_None, kScrollPart_None, true);
  }
  // A step that leaves the value unchanged sends nothing.
  if (fBar->GetValue() != before) Send(kValueTracked, now, fBar->GetValue(), before);
  return true;
}

// Started at 20 and dragged to 50, a normal end sends kValueDone with 50, then kValueTrackEnded.
// An aborted one sets 20 again, sends kValueTracked from 50 to 20 so that receivers follow it
// back, and skips kValueDone.
void CScrollbarTracker::StopTracking(bool aborted) {
  const CMouseEvent& now = GetCurrentEvent();
  const CNumber current = fBar->GetValue();
  const CNumber finalValue = aborted ? fStartValue : current;
  fBar->SetTrackValue(finalValue, kScrollPart_None, kScrollPart_None, true);
  if (finalValue != current) Send(kValueTracked, now, finalValue, current);
  if (finalValue != fStartValue) Send(kValueDone, now, finalValue, fStartValue);
  Send(kValueTrackEnded, now, finalValue, fStartValue);
}

}  // namespace Ormund
