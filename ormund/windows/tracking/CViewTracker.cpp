/*
 * Passes each tracking callback on to the view that GetView returns at that moment, with the
 * tracker itself as the first argument. With no view the void callbacks do nothing and those that
 * answer a bool return false, so neither a start nor a key is claimed for a missing view.
 */
#include "ormund/windows/tracking/CViewTracker.h"

#include "ormund/windows/views/CView.h"

namespace Ormund {

CViewTracker::CViewTracker(CView* view, int32_t mode, uint32_t options)
    : CTracker(view, options), fMode(mode) {}

// The mode is stored before the loop starts, so callbacks made during Track already read the new
// one.
void CViewTracker::TrackWithMode(const CMouseButtonEvent& event, int32_t mode) {
  fMode = mode;
  Track(event);
}

void CViewTracker::BeginTracking() {
  if (CView* view = GetView()) view->TrackStarted(this);
}

bool CViewTracker::StartTracking() {
  CView* view = GetView();
  return view ? view->TrackCanStart(this) : false;
}

bool CViewTracker::ContinueTracking(bool moved, bool modifiersChanged) {
  CView* view = GetView();
  return view ? view->TrackContinue(this, moved, modifiersChanged) : false;
}

bool CViewTracker::HandleKey(CKeyboardMessage* message) {
  CView* view = GetView();
  return view ? view->TrackEventHook(this, message) : false;
}

bool CViewTracker::HandleMouseDown(const CMouseButtonEvent& event) {
  CView* view = GetView();
  return view ? view->TrackButtonHook(this, event) : false;
}

bool CViewTracker::HandleIdle(double time) {
  CView* view = GetView();
  return view ? view->TrackTimeHook(this, time) : false;
}

void CViewTracker::StopTracking(bool aborted) {
  if (CView* view = GetView()) view->TrackEnded(this, aborted);
}

void CViewTracker::TrackingDone() {
  if (CView* view = GetView()) view->TrackFinished(this);
}

}  // namespace Ormund
