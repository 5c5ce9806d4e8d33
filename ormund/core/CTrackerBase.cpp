/*
 * Routes left-button presses by one process-wide running tracker and a tracking bit in each
 * tracker. BeginTracking sets both, FinishTracking drops the bit alone, and EndTracking drops
 * both, so a press between finish and end goes to nobody.
 */
#include "ormund/core/CTrackerBase.h"

namespace Ormund {

namespace {
CTrackerBase* gRunningTracker = nullptr;
}  // namespace

CTrackerBase::~CTrackerBase() {
  // Another tracker may have begun since, and its registration must survive this destruction.
  if (gRunningTracker == this) gRunningTracker = nullptr;
}

CTrackerBase* CTrackerBase::Current() { return gRunningTracker; }

void CTrackerBase::BeginTracking() {
  gRunningTracker = this;
  AddFlags(state_, kTrackerTrackingBit);
}

void CTrackerBase::FinishTracking() { RemoveFlags(state_, kTrackerTrackingBit); }

void CTrackerBase::EndTracking() {
  gRunningTracker = nullptr;
  RemoveFlags(state_, kTrackerTrackingBit);
}

void CTrackerBase::ApplyOptions(FlagWord options) {
  SetOrClearFlags(state_, kTrackerTakesPresses, TestAnyFlags(options, kTrackerOptionTakesPresses));
}

LeftButtonRoute RouteLeftButtonDown() {
  const CTrackerBase* tracker = CTrackerBase::Current();
  if (!tracker) return LeftButtonRoute::Window;
  return tracker->TakesPresses() && tracker->IsTracking() ? LeftButtonRoute::Tracker
                                                          : LeftButtonRoute::Nobody;
}

}  // namespace Ormund
