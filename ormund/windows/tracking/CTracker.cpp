/*
 * Runs a mouse drag as a nested loop inside Track, which returns only when the drag is over. The
 * process's loop feeds in pointer steps, keys, presses and idle time; each is handed to a virtual
 * handler, and a handler that returns false ends the loop through Finish. State bits record which
 * stages were entered, so StopTracking and TrackingDone run at most once each, whether the drag
 * ends by release, by EndTracking or by an exception. With a view, points are converted to its
 * coordinates and the port's saved origin and clip are put back before handlers run and kept in
 * step with auto-scrolling.
 */
#include "ormund/windows/tracking/CTracker.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/windows/events/InputQueries.h"
#include "ormund/windows/program/CProcess.h"
#include "ormund/windows/views/CContext.h"
#include "ormund/windows/views/CPane.h"
#include "ormund/windows/window/CWindow.h"
#include "ormund/windows/window/WindowMessageState.h"

namespace Ormund {

namespace {

// The running tracker as the window's message handlers reach it; a running
// tracker of the core's that is none of these takes nothing.
constexpr CWindowTrackerHooks kTrackerHooks{
    [](const CMouseButtonEvent& screenEvent) {
      if (CTracker* tracker = CTracker::Current()) tracker->MouseDownEvent(screenEvent);
    },
    [](CObjID button) {
      CTracker* tracker = CTracker::Current();
      // Only the release of the button that began the drag ends it; other buttons going up are
      // ignored.
      if (tracker && tracker->GetStartEvent().GetButton() == button) (void)tracker->Finish();
    },
    [] {
      const CTracker* tracker = CTracker::Current();
      // Keys are taken only while the tracker runs and asked for them, and, when it has a view,
      // only if that view is the current target.
      if (!tracker || !tracker->IsRunning() || !tracker->WantsKeys()) return false;
      const CView* view = tracker->GetView();
      return !view || view->IsCurrentTarget();
    },
    [](CKeyboardMessage* message) {
      if (CTracker* tracker = CTracker::Current()) tracker->KeyEvent(message);
    },
    [] {
      if (CTracker* tracker = CTracker::Current()) tracker->EndTracking();
    },
};

}  // namespace

const CWindowTrackerHooks& CTracker::WindowHooks() { return kTrackerHooks; }

CTracker::CTracker(CView* view, uint32_t options) : CTracker(view, options, CPoint()) {}

CTracker::CTracker(CView* view, uint32_t options, const CPoint& minimumScrollStep)
    : fView(view),
      fContext(view ? view->GetContext() : nullptr),
      fMinimumScrollStep(minimumScrollStep) {
  Configure(options);
}

// Without a view, the scroll and constrain options have no effect and points are passed on
// unconverted.
CTracker::CTracker(uint32_t options, CContext* context) : fContext(context) { Configure(options); }

// Keeps the window from holding a pointer to a destroyed tracker.
CTracker::~CTracker() { LinkWindow(false); }

void CTracker::LinkWindow(bool on) {
  // Only a tracker with a view tells the view's window that it runs.
  auto* window = fView ? dynamic_cast<CWindow*>(fContext) : nullptr;
  if (!window) return;
  // Clearing first checks that the link is still this tracker's, so it does not remove one that
  // another tracker has set since.
  if (on)
    window->SetRunningTracker(this);
  else if (window->GetRunningTracker() == this)
    window->SetRunningTracker(nullptr);
}

void CTracker::Configure(uint32_t options) {
  if (fView) {
    // Scrolling is turned on only along axes the view can scroll; kScroll stands for either axis,
    // so one test tells whether scrolling is possible at all.
    if ((options & kTrack_ScrollX) && fView->IsXScrollable()) fState |= kScrollX | kScroll;
    if ((options & kTrack_ScrollY) && fView->IsYScrollable()) fState |= kScrollY | kScroll;
    if (options & kTrack_Constrain) fState |= kConstrain;
  }
  if (options & kTrack_Keys) fState |= kWantsKeys;
  if (options & kTrack_Idle) fState |= kWantsIdle;
  // Whether it takes presses (kTrack_MouseDowns) is the core's
  // kTrackerTakesPresses, which the window's press routing reads.
  ApplyOptions(options);
}

CTracker* CTracker::Current() { return dynamic_cast<CTracker*>(CTrackerBase::Current()); }

uint32_t CTracker::GetTrackerFlags() const {
  return (IsRunning() ? kTrackerTrackingBit : 0u) | (fState & kWantsIdle ? kTrackerWantsIdle : 0u);
}

bool CTracker::AskView(const CPoint& point) {
  // The view wants scrolling when the pointer has left what it shows.
  return fView && fView->IsOutsideBounds(point);
}

void CTracker::ClampToBounds(CPoint& p) const {
  CRect b = fView->GetBounds();
  // The right and bottom edges are exclusive: bounds from 0 to 100 allow 0 to 99. The inner max
  // keeps the upper limit from falling below the lower one for empty bounds, which std::clamp
  // requires.
  p.x = std::clamp(p.x, b.left, std::max(b.left, b.right - 1));
  p.y = std::clamp(p.y, b.top, std::max(b.top, b.bottom - 1));
}

// The farther the pointer is outside, the larger the step, but never below the minimum: with a
// right edge of 100, a pointer at 104 asks for 5, or for 16 if that is the minimum step.
CPoint CTracker::ScrollAmount(const CPoint& p) const {
  CRect frame = fView->GetBounds();
  CPoint position = fView->GetScrollPosition();
  int32_t dx = 0, dy = 0;
  if (fState & kScrollX) {
    if (p.x < frame.left)
      dx = -std::max(frame.left - p.x, fMinimumScrollStep.x);
    else if (p.x >= frame.right)
      dx = std::max(p.x - frame.right + 1, fMinimumScrollStep.x);
  }
  if (fState & kScrollY) {
    if (p.y < frame.top)
      dy = -std::max(frame.top - p.y, fMinimumScrollStep.y);
    else if (p.y >= frame.bottom)
      dy = std::max(p.y - frame.bottom + 1, fMinimumScrollStep.y);
  }
  CPoint target(position.x + dx, position.y + dy);
  // Limits the target to positions the view accepts, so the result may be shorter than asked, or
  // zero at the end of the content.
  fView->ConstrainScrollPosition(target);
  return CPoint(target.x - position.x, target.y - position.y);
}

// Makes the same tests as a tracking step but scrolls nothing; unlike AskView it takes a screen
// point.
bool CTracker::WouldAutoScroll(const CPoint& screenPoint) {
  if (!fView || !(fState & kScroll)) return false;
  CPoint p = fView->ScreenToLocal(screenPoint);
  if (!AskView(p)) return false;
  return ScrollAmount(p) != CPoint();
}

void CTracker::AutoScroll(const CPoint& point, bool& scrolled) {
  CPoint d = ScrollAmount(point);
  if (d == CPoint()) return;
  BeforeAutoScroll(d.x, d.y);
  CPortStateSaver saver(*fContext);
  // Scrolls with the whole view region as the clip; the saved clip, which leaves out the children,
  // is rebuilt afterwards.
  fContext->SetClip(fViewRegion);
  fView->ScrollBy(d.x, d.y, true, true);
  if (!fView->HasBigCoordinates()) {
    // The view's coordinates moved with its bounds: so did the port origin.
    fSavedOrigin += d;
    fViewRegion.Offset(d.x, d.y);
  } else {
    // Here the port origin stays put, so the recorded points move instead to stay on the same
    // content: after scrolling by 16, a start at 40 becomes 24. ShiftPoints lets subclasses do the
    // same with points of their own.
    CPoint start = fStartEvent.GetPoint();
    fStartEvent.SetPoint(CPoint(start.x - d.x, start.y - d.y));
    CPoint prev = fPreviousEvent.GetPoint();
    fPreviousEvent.SetPoint(CPoint(prev.x - d.x, prev.y - d.y));
    ShiftPoints(-d.x, -d.y);
  }
  // Built anew from the view region, because the scroll has changed what the old clip described.
  fSavedClip = fViewRegion;
  fView->ExcludeChildren(fSavedClip, nullptr);
  fContext->RestoreOriginAndClip(fSavedOrigin, fSavedClip);
  scrolled = true;
  AfterAutoScroll(d.x, d.y);
}

bool CTracker::TrackStep(const CMouseEvent& event) {
  fCurrentEvent = event;
  bool scrolled = false;
  if (fView && fContext) {
    CPortStateSaver saver(*fContext);
    fContext->RestoreOriginAndClip(fSavedOrigin, fSavedClip);
    CPoint p = event.GetPoint();
    // Events arrive in screen coordinates; from here on the point is in the view's.
    p -= fContext->GetLocalToScreenOffset();
    // Scrolling has to come before clamping, since a clamped point would no longer lie outside the
    // view.
    if ((fState & kScroll) && AskView(p)) AutoScroll(p, scrolled);
    if (fState & kConstrain) ClampToBounds(p);
    fCurrentEvent.SetPoint(p);
  }
  // A scroll counts as movement even if the pointer is still, so a drag held outside the view goes
  // on following the content.
  bool moved = scrolled || fCurrentEvent.GetPoint() != fPreviousEvent.GetPoint();
  bool modifiersChanged = !(fCurrentEvent.GetModifiers() == fPreviousEvent.GetModifiers());
  if (moved || modifiersChanged) {
    if (!ContinueTracking(moved, modifiersChanged)) Finish();
    // Replaced only after ContinueTracking, which can therefore compare the current event with the
    // previous one.
    fPreviousEvent = fCurrentEvent;
  }
  return moved || modifiersChanged;
}

// Handlers for keys, presses and idle time call this first, because other code may have changed
// the port between passes.
void CTracker::RestoreSavedPortState() {
  if (fView && fContext) fContext->RestoreOriginAndClip(fSavedOrigin, fSavedClip);
}

void CTracker::KeyEvent(CKeyboardMessage* message) {
  RestoreSavedPortState();
  if (!HandleKey(message)) Finish();
}

void CTracker::MouseDownEvent(const CMouseButtonEvent& event) {
  RestoreSavedPortState();
  if (!HandleMouseDown(event)) Finish();
}

void CTracker::IdleEvent(double time) {
  RestoreSavedPortState();
  if (!HandleIdle(time)) Finish();
}

// Only ends the running state; StopTracking follows from Track once the current pass returns.
bool CTracker::Finish() {
  FinishTracking();
  return true;
}

void CTracker::ReleaseCaptureIfHeld() {
  if (!(fState & kCaptured)) return;
  // Cleared before the release, so a call that comes back here during it does nothing.
  fState &= ~kCaptured;
  if (fContext) fContext->ReleaseCapture();
}

void CTracker::ReleaseMouse() { ReleaseCaptureIfHeld(); }

// Stops at once instead of waiting for the loop: StopTracking runs here, with aborted set. Each
// bit is cleared before its callback, so when control returns to Track the same stage is not
// closed a second time.
void CTracker::EndTracking() {
  CTrackerBase::EndTracking();
  LinkWindow(false);
  ReleaseCaptureIfHeld();
  if (fState & kStarted) {
    fState &= ~kStarted;
    RestoreSavedPortState();
    StopTracking(true);
  }
  if (fState & kBegun) {
    fState &= ~kBegun;
    RestoreSavedPortState();
    TrackingDone();
  }
}

// Marks the entry as passing while the view draws it, so the view does the drawing itself instead
// of handing it back to the tracker endlessly. The earlier bits return afterwards, also on an
// exception: the whole entry (0x4) drawn within the tree entry (0x1) gives 0x5, then 0x1 again.
template <typename Draw>
void CTracker::PassThrough(uint32_t entry, Draw draw) {
  if (!fView) return;
  const uint32_t before = fPassing;
  fPassing |= entry;
  try {
    draw(*fView);
  } catch (...) {
    fPassing = before;
    throw;
  }
  fPassing = before;
}

void CTracker::DrawContent(const CDrawArea& area) {
  PassThrough(kDrawEntryPaneContent, [&](CView& view) {
    // A view that is not a pane has no such entry, and nothing is drawn.
    if (auto* pane = dynamic_cast<CPane*>(&view)) pane->DrawPaneArea(area);
  });
}

void CTracker::DrawFrame(const CDrawArea& area) {
  PassThrough(kDrawEntryPaneFrame, [&](CView& view) {
    if (auto* pane = dynamic_cast<CPane*>(&view)) pane->DrawFrameArea(area);
  });
}

void CTracker::DrawViewTree(const CDrawArea& area) {
  PassThrough(kDrawEntryTree, [&](CView& view) { view.DrawTreeOrTracker(area); });
}

void CTracker::DrawViewLayers(const CDrawArea& area) {
  PassThrough(kDrawEntryLayers, [&](CView& view) { view.DrawSelfBuffered(area); });
}

void CTracker::DrawViewContent(const CDrawArea& area) {
  PassThrough(kDrawEntryWhole, [&](CView& view) { view.DrawWhole(area); });
}

void CTracker::DrawViewBackground(const CDrawArea& area) {
  PassThrough(kDrawEntryInside, [&](CView& view) { view.DrawInsideContent(area); });
}

void CTracker::DrawViewOutside(const CDrawArea& area) {
  PassThrough(kDrawEntryOutside, [&](CView& view) { view.DrawOutsideContent(area); });
}

void CTracker::Track(const CMouseButtonEvent& mouseDown) {
  CProcess* process = CProcess::Current();
  CTrackerBase::BeginTracking();
  LinkWindow(true);
  // Declared outside the try block so that the caller's port state is restored only after the last
  // callbacks, including those in the catch block.
  std::optional<CPortStateSaver> saver;
  if (fContext) saver.emplace(*fContext);
  // Drops what an earlier run may have left, so one tracker can be used for several drags.
  fState &= ~(kBegun | kStarted | kCaptured);
  try {
    fStartEvent = mouseDown;
    if (fView && fContext) {
      fContext->SaveOriginAndClip(fSavedOrigin, fSavedClip);
      // This region becomes the clip for auto-scrolling. Without children to leave out, the clip
      // just saved serves as it is.
      if (fView->HasChildren())
        fView->GetRegion(fViewRegion);
      else
        fViewRegion = fSavedClip;
      // Clamped like each later point, so a press outside the bounds does not look like a move on
      // the first step.
      if (fState & kConstrain) {
        CPoint p = fStartEvent.GetPoint();
        ClampToBounds(p);
        fStartEvent.SetPoint(p);
      }
    }
    // Both events start out equal to the press, so a first step with the same point and modifiers
    // reports no change.
    fPreviousEvent =
        CMouseEvent(fStartEvent.GetPoint(), fStartEvent.GetModifiers(), fStartEvent.GetTime());
    fCurrentEvent = fPreviousEvent;
    RestoreSavedPortState();
    BeginTracking();
    // Set only after BeginTracking returns: if it throws, TrackingDone is not called.
    fState |= kBegun;
    RestoreSavedPortState();
    // A start that returns false or throws gets no StopTracking, but TrackingDone still runs, so
    // cleanup for BeginTracking belongs there.
    if (StartTracking()) {
      fState |= kStarted;
      if (fContext) fContext->SetCapture();
      fState |= kCaptured;
      // Polls: each pass serves at most one message and never waits.
      do {
        if (fContext) fContext->CSystemPort::Reset();
        // Without a process nothing could deliver the release, so the loop ends after one pass.
        if (process)
          process->TrackMouseLoop(this);
        else
          Finish();
      } while (IsRunning());
      // Gives StopTracking the time at which the loop ended instead of that of the last pointer
      // event.
      fCurrentEvent =
          CMouseEvent(fCurrentEvent.GetPoint(), fCurrentEvent.GetModifiers(), GetTickSeconds());
      ReleaseCaptureIfHeld();
      // Already clear if EndTracking ran during the loop, in which case StopTracking has been told
      // of the abort.
      if (fState & kStarted) {
        fState &= ~kStarted;
        RestoreSavedPortState();
        StopTracking(false);
      }
    }
    if (fState & kBegun) {
      fState &= ~kBegun;
      RestoreSavedPortState();
      TrackingDone();
    }
    CTrackerBase::EndTracking();
    LinkWindow(false);
  } catch (...) {
    // Closes the stages that were entered, in the same order as a normal end but as an abort, then
    // passes the exception on.
    CTrackerBase::EndTracking();
    LinkWindow(false);
    ReleaseCaptureIfHeld();
    if (fState & kStarted) {
      fState &= ~kStarted;
      StopTracking(true);
    }
    if (fState & kBegun) {
      fState &= ~kBegun;
      TrackingDone();
    }
    throw;
  }
}

// ---- CMouseWait ----

CMouseWait::CMouseWait(CView* view)
    : CTracker(0, view ? view->GetContext() : nullptr), fWaitView(view) {}

bool CMouseWait::Wait(const CMouseButtonEvent& event, const CPoint& distance, double delay,
                      bool useDistance, bool useDelay) {
  CMouseButtonEvent e = event;
  fDistance = distance;
  fDelay = delay;
  fUseDistance = useDistance;
  fUseDelay = useDelay;
  fPassed = false;
  // The base has no view, so pointer events stay in screen coordinates; the press must be
  // converted too, or the distances would mix two systems.
  if (fWaitView) e.SetPoint(fWaitView->LocalToScreen(e.GetPoint()));
  SetWantsIdle(useDelay);
  Track(e);
  return fPassed;
}

bool CMouseWait::WaitForMoveOrTime(const CMouseButtonEvent& event, const CPoint& distance,
                                   double delay) {
  return Wait(event, distance, delay, true, true);
}

bool CMouseWait::WaitForTime(const CMouseButtonEvent& event, double delay) {
  // Returns false if the button is released before the delay has passed.
  return Wait(event, CPoint(), delay, false, true);
}

bool CMouseWait::WaitForMove(const CMouseButtonEvent& event, const CPoint& distance) {
  return Wait(event, distance, 0, true, false);
}

bool CMouseWait::WaitForRelease(const CMouseButtonEvent& event) {
  // With both tests off nothing can pass, so the result is false however the wait ends; callers
  // use it only to wait.
  return Wait(event, CPoint(), 0, false, false);
}

bool CMouseWait::StartTracking() {
  // A zero or negative distance on either axis passes at once, without entering the loop.
  if (fUseDistance && (fDistance.x <= 0 || fDistance.y <= 0)) fPassed = true;
  return !fPassed;
}

bool CMouseWait::ContinueTracking(bool, bool) {
  CPoint now = GetCurrentEvent().GetPoint();
  CPoint start = GetStartEvent().GetPoint();
  // Reaching the distance on one axis is enough: with 4 by 4, a move of (4, 0) passes and (3, 3)
  // does not.
  if (fUseDistance &&
      (std::abs(now.x - start.x) >= fDistance.x || std::abs(now.y - start.y) >= fDistance.y))
    fPassed = true;
  return !fPassed;
}

bool CMouseWait::HandleIdle(double time) {
  // The delay counts from the time of the press, so time spent before the wait began is included.
  if (fUseDelay && fDelay <= time - GetStartEvent().GetTime()) fPassed = true;
  return !fPassed;
}

void CMouseWait::StopTracking(bool aborted) {
  // A cancelled wait counts as not passed, even if a limit had just been reached.
  if (aborted) fPassed = false;
}

}  // namespace Ormund
