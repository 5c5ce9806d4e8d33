/*
 * Implements two mouse drags: one stretches a dashed rectangle over a view, the other scrolls the
 * view with the pointer. The marquee tracker stores its new rectangle and redraws the view through
 * its tree entry, which comes back to DrawViewTree to paint the ring on top; idle calls repaint
 * just the ring with shifted dashes. The panner notes the origin and scroll position before the
 * drag starts and works out each target from the total distance since the press. Both rely on the
 * tracker's saved origin and view region, which the panner shifts when scrolling moves the view's
 * coordinates.
 */
#include "ormund/lists/zoom/CZoomTrackers.h"

#include <algorithm>
#include <cstdlib>

#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/windows/events/InputQueries.h"
#include "ormund/windows/views/CContext.h"
#include "ormund/windows/views/CView.h"

namespace Ormund {

namespace {

constexpr uint8_t kAntsRows[8] = {0x87, 0xC3, 0xE1, 0xF0, 0x78, 0x3C, 0x1E, 0x0F};

// A rectangle without area is left out, so the zero-size marquee of the press does not stretch the
// redraw.
CRect Union(const CRect& a, const CRect& b) {
  if (!a.HasArea()) return b;
  if (!b.HasArea()) return a;
  return CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom));
}

}  // namespace

// ---- CZoomTracker ----

CZoomTracker::CZoomTracker(CView* view, uint32_t options)
    : CTracker(view, options), fPhaseTime(GetTickSeconds()) {}

// Rotates the rows: in phase 1 the first row takes table entry 1, and the last wraps round to
// entry 0.
CPattern CZoomTracker::AntsPattern(int32_t phase) {
  CPattern pattern;
  for (int i = 0; i < 8; ++i) pattern.SetRow(i, kAntsRows[(i + phase) & 7]);
  return pattern;
}

// Starts as a zero-size rectangle at the press, which DrawMarquee skips, so no ring shows before
// the first ContinueTracking.
bool CZoomTracker::StartTracking() {
  const CPoint p = GetStartEvent().GetPoint();
  fMarquee = CRect(p.x, p.y, p.x, p.y);
  fDrawnMarquee = fMarquee;
  return true;
}

// Rebuilt from the press each time, so the marquee can shrink or flip to the other side. A press
// at (10, 10) with the pointer at (4, 15) gives 4-11 by 10-16, which is 7 by 6 pixels.
bool CZoomTracker::ContinueTracking(bool, bool) {
  const CRect old = fDrawnMarquee;
  const CPoint s = GetStartEvent().GetPoint();
  const CPoint p = GetCurrentEvent().GetPoint();
  CRect m(s.x, s.y, s.x, s.y);
  if (p.x > m.right)
    m.right = p.x;
  else if (p.x < m.left)
    m.left = p.x;
  if (p.y > m.bottom)
    m.bottom = p.y;
  else if (p.y < m.top)
    m.top = p.y;
  // Both end points inside.
  m.right += 1;
  m.bottom += 1;
  fMarquee = m;
  // Must be set before the redraw, because DrawViewTree reads it to paint the ring.
  fDrawnMarquee = m;
  // One redraw over both rectangles removes the old ring and paints the new one.
  if (!(m == old)) RedrawThroughView(Union(old, m));
  return true;
}

// Cuts the area down to the tracked view region and returns early when nothing of it is left.
void CZoomTracker::RedrawThroughView(const CRect& changed) {
  CContext* context = GetTrackedContext();
  CView* view = GetView();
  if (!context || !view) return;
  CRect area = changed;
  if (!area.IntersectWith(ViewRegion().GetBoundsRect())) return;
  CRegion region(area);
  region.Intersect(ViewRegion());
  if (region.IsEmpty()) return;
  CPortStateSaver saver(*context);
  context->RestoreOriginAndClip(SavedOrigin(), region);
  view->DrawTreeOrTracker(CDrawArea(view->GetPort() ? view->GetPort() : context, region));
}

void CZoomTracker::DrawViewTree(const CDrawArea& area) {
  CTracker::DrawViewTree(area);
  // DrawMarquee has no port argument, so the port travels in this field. The earlier value is put
  // back, after which idle drawing falls back to the tracked context.
  CSystemPort* before = fDrawPort;
  fDrawPort = area.GetPort();
  DrawMarquee(fDrawnMarquee, area.GetRegion());
  fDrawPort = before;
}

void CZoomTracker::DrawMarquee(const CRect& rect, const CRegion& region) {
  CSystemPort* port = fDrawPort ? fDrawPort : GetTrackedContext();
  if (!port) return;
  // A huge marquee costs no more than the region it is drawn in.
  CRect limit = region.GetBoundsRect();
  // Negative margins widen the limit by 2 on each side. With a region of 0-100, a marquee of -5000
  // to 5000 is cut to -2 to 102, so the cut edges lie outside the region and do not show as false
  // lines.
  limit.InsetByMargins(CRect(-2, -2, -2, -2));
  auto clamp = [](int32_t v, int32_t lo, int32_t hi) { return std::max(std::min(v, hi), lo); };
  const CRect r(clamp(rect.left, limit.left, limit.right), clamp(rect.top, limit.top, limit.bottom),
                clamp(rect.right, limit.left, limit.right),
                clamp(rect.bottom, limit.top, limit.bottom));
  if (!r.HasArea()) return;
  const CInk ink(AntsPattern(fPhase), CColor::ConstructFromRGB(0, 0, 0),
                 CColor::ConstructFromRGB(255, 255, 255));
  port->PaintFrameBand(r, CRect(1, 1, 1, 1), ink);
}

bool CZoomTracker::HandleIdle(double now) {
  // Ticks come in milliseconds: 50 of them are a phase even when the
  // difference of two doubles falls a hair short.
  if (now - fPhaseTime >= kPhaseSeconds - 1e-9) {
    fPhase = (fPhase + 1) % 8;
    // Set to now rather than moved on by one interval, so a late call after 0.2 seconds advances
    // one phase and not four.
    fPhaseTime = now;
    if (CContext* context = GetTrackedContext()) {
      CPortStateSaver saver(*context);
      context->SetClip(ViewRegion());
      DrawMarquee(fDrawnMarquee, ViewRegion());
    }
  }
  return true;
}

// Moves both rectangles together so that they stay in the same coordinates; nothing is redrawn
// here.
void CZoomTracker::ShiftPoints(int32_t dx, int32_t dy) {
  fMarquee.Offset(dx, dy);
  fDrawnMarquee.Offset(dx, dy);
}

// The drawn marquee is emptied before the redraw, so the view is painted without a ring. fMarquee
// is kept, and GetMarquee still gives the final rectangle.
void CZoomTracker::StopTracking(bool) {
  const CRect old = fDrawnMarquee;
  fDrawnMarquee = CRect();
  RedrawThroughView(old);
}

// ---- CPanner ----

CPanner::CPanner(CView* view, uint32_t options)
    : CTracker(view, options & (kTrack_Keys | kTrack_MouseDowns | kTrack_Idle)),
      fPanDirections(options & (kPan_Horizontal | kPan_Vertical)) {}

// These values must be in place before the base class runs the drag, since TrackStep measures
// against them.
void CPanner::Track(const CMouseButtonEvent& mouseDown) {
  if (CContext* context = GetTrackedContext()) context->GetOrigin(fStartOrigin);
  if (CView* view = GetView()) fStartPosition = view->GetScrollPosition();
  fLastPosition = fTargetPosition = fStartPosition;
  CTracker::Track(mouseDown);
}

bool CPanner::TrackStep(const CMouseEvent& event) {
  CContext* context = GetTrackedContext();
  CView* view = GetView();
  if (!context || !view) return false;
  CMouseEvent current = event;
  {
    // Measured in the coordinates the view had when panning began.
    CPortStateSaver saver(*context);
    // Scrolling can move the port's origin. Under the current origin, the pan's own movement would
    // count as pointer movement.
    context->SetOrigin(fStartOrigin);
    CPoint p = event.GetPoint();
    p -= context->GetLocalToScreenOffset();
    current.SetPoint(p);
  }
  SetCurrentEvent(current);
  const CPoint start = GetStartEvent().GetPoint();
  const CPoint now = current.GetPoint();
  // Start minus now makes the content follow the pointer: a press at x 100 dragged to 80 gives 20,
  // so a scroll position of 50 becomes 70.
  int32_t dx = start.x - now.x, dy = start.y - now.y;
  if (fPanDirections == kPan_Horizontal) {
    dy = 0;
  } else if (fPanDirections == kPan_Vertical) {
    dx = 0;
  } else {
    const CModifierKeys keys = current.GetModifiers();
    // Reached when both directions or neither are set. With Shift, Option keeps the horizontal
    // axis and Control the vertical one; otherwise the larger distance wins, and a tie goes to
    // vertical.
    if (keys.IsShiftDown()) {
      if (keys.IsOptionDown())
        dy = 0;
      else if (keys.IsControlDown())
        dx = 0;
      else if (std::abs(dx) <= std::abs(dy))
        dx = 0;
      else
        dy = 0;
    }
  }
  // Counted from the start position, not the last one, so after running past a limit the content
  // waits until the pointer comes back.
  fTargetPosition = CPoint(fStartPosition.x + dx, fStartPosition.y + dy);
  view->ConstrainScrollPosition(fTargetPosition);
  if (fTargetPosition == fLastPosition) return false;
  const int32_t sx = fTargetPosition.x - fLastPosition.x;
  const int32_t sy = fTargetPosition.y - fLastPosition.y;
  {
    CPortStateSaver saver(*context);
    context->RestoreOriginAndClip(SavedOrigin(), ViewRegion());
    view->ScrollBy(sx, sy, true, true);
  }
  if (view->HasSmallCoordinates()) {
    // The view's coordinates moved with its bounds: so did the port origin.
    SavedOrigin() += CPoint(sx, sy);
    ViewRegion().Offset(sx, sy);
  }
  // Worked out afresh after each scroll, because the region and the children may have moved.
  SavedClip() = ViewRegion();
  view->ExcludeChildren(SavedClip(), nullptr);
  {
    CPortStateSaver saver(*context);
    context->RestoreOriginAndClip(SavedOrigin(), SavedClip());
    // The hook runs with the new origin and clip in place. Even when it ends the drag, this step
    // still records its position and returns true.
    if (!ContinuePanning()) Finish();
  }
  fLastPosition = fTargetPosition;
  return true;
}

}  // namespace Ormund
