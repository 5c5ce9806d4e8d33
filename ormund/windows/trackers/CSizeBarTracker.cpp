/*
 * Turns pointer travel into one offset along the bar's axis and applies it to the frames recorded
 * at the start of the drag, so limits and snaps never add up from step to step. ContinueTracking
 * cuts the offset to the room the panes have, lets AdjustDelta snap it, then moves the bar and
 * hands both panes their new frames. After a drag that was not aborted, EndSnap settles a pane
 * left below its snap size, reading the live frames instead of the recorded ones. StartTracking
 * has to come first, as it fills those recorded frames and sizes.
 */
#include "ormund/windows/trackers/CSizeBarTracker.h"

#include <algorithm>
#include <cstdlib>

#include "ormund/windows/controls/CSizeBar.h"
#include "ormund/windows/views/CContext.h"
#include "ormund/windows/window/CWindow.h"

namespace Ormund {

namespace {

// Within this many pixels of its snap size a pane snaps to it; a pane
// this narrow collapses.
constexpr int32_t kSnapDistance = 10;

}  // namespace

// The base gets a context but no view, so points stay in the coordinates Track was given and no
// scrolling or clamping to a view takes place.
CSizeBarTracker::CSizeBarTracker(CSizeBar* bar, CView* first, CView* second, bool widths)
    : CTracker(0, bar ? bar->GetContext() : nullptr), fBar(bar), fWidths(widths) {
  fFirst.view = first;
  fSecond.view = second;
}

CSizeBarTracker::~CSizeBarTracker() = default;

void CSizeBarTracker::SetWindowResizing(bool on) {
  if (CWindow* window = fBar ? fBar->GetWindow() : nullptr) window->SetResizing(on);
}

bool CSizeBarTracker::StartTracking() {
  for (PaneTrack* pane : {&fFirst, &fSecond}) {
    if (!pane->view) continue;
    pane->startFrame = pane->view->GetFrame();
    pane->startSize = SizeOf(pane->startFrame);
    pane->minimum = 0;
    pane->maximum = 0x7FFFFFFF;
  }
  if (fBar) fBarStartFrame = fBar->GetFrame();
  fOffset = 0;
  SetWindowResizing(true);
  return true;
}

bool CSizeBarTracker::ContinueTracking(bool, bool) {
  int64_t d = int64_t(Along(GetCurrentEvent().GetPoint())) - Along(GetStartEvent().GetPoint());
  // How far the panes let the bar go this way; 64-bit so the open
  // maximum cannot overflow.
  int64_t room = 0x7FFFFFFF;
  const int64_t first = std::max(fFirst.startSize, 0);
  const int64_t second = std::max(fSecond.startSize, 0);
  // A positive offset grows the first pane and shrinks the second. With a second pane of 80 and a
  // minimum of 0, a pull of 120 is cut to 80.
  if (d >= 0) {
    if (fFirst.view) room = std::min(room, fFirst.maximum - first);
    if (fSecond.view) room = std::min(room, second - fSecond.minimum);
    // A pane already past its limit gives negative room; counting that as 0 keeps the bar from
    // being pushed against the pull.
    d = std::min(d, std::max<int64_t>(room, 0));
  } else {
    if (fFirst.view) room = std::min(room, first - fFirst.minimum);
    if (fSecond.view) room = std::min(room, fSecond.maximum - second);
    d = std::max(d, -std::max<int64_t>(room, 0));
  }
  int32_t delta = Saturated(d);
  AdjustDelta(delta);
  // Compared after snapping, so moving the pointer within a snap range lays out and redraws
  // nothing.
  if (delta == fOffset) return true;
  fOffset = delta;
  if (fBar) fBar->SetFrame(MovedAlong(fBarStartFrame, delta));
  CRect a = fFirst.startFrame;
  FarEdge(a) = Saturated(int64_t(FarEdge(a)) + delta);
  ApplyFirstFrame(a);
  CRect b = fSecond.startFrame;
  NearEdge(b) = Saturated(int64_t(NearEdge(b)) + delta);
  ApplySecondFrame(b);
  if (CContext* context = fBar ? fBar->GetContext() : nullptr) context->Refresh(true);
  return true;
}

void CSizeBarTracker::AdjustDelta(int32_t& delta) {
  if (!fBar) return;
  delta = Saturated(SnappedDelta(delta));
}

int64_t CSizeBarTracker::SnappedDelta(int64_t d) const {
  // 64-bit: snap sizes and frames come from layouts and may be anything.
  const int64_t t1 = fBar->GetFirstSnapSize();
  const int64_t t2 = fBar->GetSecondSnapSize();
  const bool hard = fBar->GetLimitKind() == kSizeBar_LimitHard;
  if (t1 > 0 && fFirst.view) {
    const int64_t w = SizeOf(fFirst.startFrame) + d;
    const int64_t diff = t1 - w;
    if (hard) {
      // With a snap size of 100 and a start size of 150, an offset of -80 would leave 70; adding
      // the missing 30 gives -50, and the pane stops at 100.
      if (diff > 0) d += diff;
    } else if (std::abs(diff) <= kSnapDistance) {
      // Returning here gives the first pane precedence: once it snaps or collapses, the second
      // pane's snap size is not looked at.
      return d + diff;
    } else if (w > 0 && w <= kSnapDistance) {
      return d - w;
    }
  }
  if (t2 > 0 && fSecond.view) {
    // Uses the offset as the first pane's hard limit may have changed it, so when both limits
    // cannot hold, the second pane's wins.
    const int64_t w = SizeOf(fSecond.startFrame) - d;
    const int64_t diff = w - t2;
    if (hard) {
      if (diff < 0) d += diff;
    } else if (std::abs(diff) <= kSnapDistance) {
      d += diff;
    } else if (w > 0 && w <= kSnapDistance) {
      d += w;
    }
  }
  return d;
}

void CSizeBarTracker::ApplyFrame(CView* pane, const CRect& frame) {
  if (fBar) fBar->ResizePane(pane, frame);
}

void CSizeBarTracker::ApplyFirstFrame(const CRect& frame) { ApplyFrame(fFirst.view, frame); }

void CSizeBarTracker::ApplySecondFrame(const CRect& frame) { ApplyFrame(fSecond.view, frame); }

void CSizeBarTracker::EndSnap() {
  if (!fBar) return;
  const int32_t t1 = fBar->GetFirstSnapSize();
  const int32_t t2 = fBar->GetSecondSnapSize();
  CRect r = fBar->GetFrame();
  // The panes take the bar's new edges.
  auto applyFirst = [&] {
    if (!fFirst.view) return;
    CRect f = fFirst.view->GetFrame();
    FarEdge(f) = NearEdge(r);
    ApplyFirstFrame(f);
  };
  auto applySecond = [&] {
    if (!fSecond.view) return;
    CRect f = fSecond.view->GetFrame();
    NearEdge(f) = FarEdge(r);
    ApplySecondFrame(f);
  };
  // A missing or collapsed pane counts as 0 and is left alone by the tests below.
  const int32_t s1 = fFirst.view ? SizeOf(fFirst.view->GetFrame()) : 0;
  const int32_t s2 = fSecond.view ? SizeOf(fSecond.view->GetFrame()) : 0;
  if (t1 > 0 && fFirst.view && s1 > 0 && s1 < t1) {
    // Below half the snap size the pane collapses, otherwise it opens to the full size: with 100,
    // a pane of 40 moves the bar by -40 and one of 60 by +40. The lambdas capture r by reference,
    // so it must be moved before they run.
    r = MovedAlong(r, s1 < t1 / 2 ? -s1 : t1 - s1);
    fBar->SetFrame(r);
    applyFirst();
    applySecond();
  } else if (t2 > 0 && fSecond.view && s2 > 0 && s2 < t2) {
    // The signs are reversed because the second pane shrinks as the bar moves forward.
    r = MovedAlong(r, s2 < t2 / 2 ? s2 : -(t2 - s2));
    fBar->SetFrame(r);
    applySecond();
    applyFirst();
  }
}

void CSizeBarTracker::StopTracking(bool aborted) {
  // An aborted drag leaves the panes where it took them.
  if (!aborted) EndSnap();
  // Needed after an aborted drag too, or the window would stay marked as resizing.
  SetWindowResizing(false);
}

}  // namespace Ormund
