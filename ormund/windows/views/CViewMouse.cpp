// Hit testing, hover, tips and help, press and release routing with click
// counting, and the wheel, for CView.
#include "ormund/windows/views/CView.h"

#include <cstdlib>

#include "ormund/core/CException.h"
#include "ormund/core/CFrameworkStatics.h"
#include "ormund/core/CMouseButtonEventBase.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/windows/cursors/CCursor.h"
#include "ormund/windows/dragdrop/CDrag.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/tracking/CTracker.h"
#include "ormund/windows/views/CPane.h"
#include "platform/ui/input.h"

namespace Ormund {

namespace {

// Not owned. DropViewReferences has to clear this and the other view pointers below before the
// view goes away.
CView* gHovered = nullptr;
CView* gDropTarget = nullptr;

// The running click sequence, shared by all views. The time is in seconds and the point is in the
// coordinates of the view that was pressed.
struct ClickRecord {
  CView* view = nullptr;
  int32_t count = 0;
  double time = 0;
  CPoint point;
};
ClickRecord gClick;

// The platform reports milliseconds while event times are compared in seconds: 500 becomes 0.5.
double DoubleClickSeconds() { return platform::GetDoubleClickTime() / 1000.0; }

bool HitsChild(CPane* child, const CPoint& point) {
  if (!child->IsVisible()) return false;
  CRegion outer;
  child->GetOuterRegion(outer);
  return outer.ContainsPoint(child->SuperToLocal(point));
}

}  // namespace

// Forgets the view without calling MouseLeft on it. The click count may remain, but with a null
// view the next press cannot match and starts a new sequence.
void DropViewReferences(const CView* view) {
  if (gHovered == view) gHovered = nullptr;
  if (gDropTarget == view) gDropTarget = nullptr;
  if (gClick.view == view) gClick.view = nullptr;
  if (auto* drag = dynamic_cast<CDrag*>(CTracker::Current())) drag->ForgetView(view);
}

CView* CView::GetHoveredView() { return gHovered; }

void CView::SetHoveredView(CView* view, const CPoint& point) {
  if (view == gHovered) return;
  HideCurrentTip();
  ClearCurrentHelpTip();
  if (CView* old = gHovered) {
    // Cleared before the call, so that code run from MouseLeft finds no hovered view and cannot
    // make the old one leave twice.
    gHovered = nullptr;
    old->MouseLeft();
  }
  gHovered = view;
  if (view) view->MouseEntered(point);
}

void CView::ClearHoveredView() {
  if (!gHovered) return;
  HideCurrentTip();
  ClearCurrentHelpTip();
  CView* old = gHovered;
  gHovered = nullptr;
  old->MouseLeft();
}

void CView::ClearHoveredViewIf(const CView* view) {
  if (view && view == gHovered) ClearHoveredView();
}

CView* CView::GetDropTargetView() { return gDropTarget; }
void CView::SetDropTargetView(CView* view) { gDropTarget = view; }

void CView::ResetClickCounting() {
  gClick = ClickRecord();
  LastClickButton() = CObjID();
}

int32_t CView::GetClickCount() { return gClick.count; }

// Differences up to 2 on both axes count as the same place: from 10, a press at 12 matches and one
// at 13 does not.
bool CView::InClickReach(const CPoint& a, const CPoint& b) {
  return std::abs(b.x - a.x) < 3 && std::abs(b.y - a.y) < 3;
}
CView* CView::GetLastClickedView() { return gClick.view; }

// The first visible child that is hit wins, even if it does not accept mouse events, unlike in the
// dispatch functions. The view returns itself when no child is hit and does not check its own
// bounds.
CView* CView::FindViewAt(const CPoint& point) {
  for (CPane* c : fChildren)
    if (HitsChild(c, point)) return c->FindViewAt(c->SuperToLocal(point));
  return this;
}

// A child that refuses mouse events is passed over, so the move reaches what lies behind it. The
// view becomes the hovered one before MouseMoved, so entering precedes moving.
void CView::DispatchMouseMoved(const CMouseEvent& event) {
  for (CPane* c : fChildren) {
    if (!c->AcceptsMouseEvents() || !HitsChild(c, event.GetPoint())) continue;
    CMouseEvent inner(c->SuperToLocal(event.GetPoint()), event.GetModifiers(), event.GetTime());
    c->PaneMouseMoved(inner);
    return;
  }
  SetHoveredView(this, event.GetPoint());
  MouseMoved(event);
}

void CView::DispatchContextCursor(const CMouseEvent& event) {
  for (CPane* c : fChildren) {
    if (!c->AcceptsMouseEvents() || !HitsChild(c, event.GetPoint())) continue;
    CMouseEvent inner(c->SuperToLocal(event.GetPoint()), event.GetModifiers(), event.GetTime());
    CRegion interior;
    c->GetInteriorRegion(interior);
    // On the child's border the search still ends, without any cursor change and without trying
    // the views behind.
    if (interior.ContainsPoint(inner.GetPoint())) c->DispatchContextCursor(inner);
    return;
  }
  if (TakesContextClicks()) AdjustContextCursor(event);
}

void CView::MouseMoved(const CMouseEvent& event) {
  AdjustCursor(event);
  UpdateHelp(event);
  UpdateTooltip(event);
  MouseMovedInside(event);
}

// Climbs through the supervisors, converting the point at each step, until one has a tip; at the
// top without one, the current tip is hidden. A disabled view passes 0 as the second id, whereas
// UpdateHelp asks for kTip_Help in both states.
void CView::UpdateTooltip(const CMouseEvent& event) {
  CTip* tip = IsViewEnabled() ? FindTip(kTip_Enabled, kTip_Tip) : FindTip(kTip_Disabled, 0);
  if (tip) {
    SetCurrentTip(tip);
    return;
  }
  if (CView* super = GetSuperView()) {
    CMouseEvent outer(LocalToSuper(event.GetPoint()), event.GetModifiers(), event.GetTime());
    super->UpdateTooltip(outer);
  } else {
    HideCurrentTip();
  }
}

void CView::UpdateHelp(const CMouseEvent& event) {
  CTip* tip = IsViewEnabled() ? FindTip(kTip_HelpEnabled, kTip_Help)
                              : FindTip(kTip_HelpDisabled, kTip_Help);
  if (tip) {
    SetCurrentHelpTip(tip);
    return;
  }
  if (CView* super = GetSuperView()) {
    CMouseEvent outer(LocalToSuper(event.GetPoint()), event.GetModifiers(), event.GetTime());
    super->UpdateHelp(outer);
  } else {
    ClearCurrentHelpTip();
  }
}

namespace {

// Routes a press or release to the frontmost child that takes it, with the
// port focused and clipped to that child; else to the view itself.
template <typename ChildEntry, typename Own>
void RouteButton(CView& view, const std::vector<CPane*>& children, const CMouseButtonEvent& event,
                 CObjID kind, ChildEntry childEntry, Own own) {
  CSystemPort* port = view.GetPort();
  if (children.empty() || !port) {
    own(event);
    return;
  }
  CPortStateSaver saver(*port);
  CPoint origin;
  CRegion clip;
  port->SaveOriginAndClip(origin, clip);
  for (CPane* c : children) {
    if (!c->IsVisible()) continue;
    CRegion r;
    c->GetOuterRegion(r);
    CPoint offset = c->GetSuperOffset();
    r.OffsetByPoint(offset);
    if (c->AcceptsMouseEvents() && r.ContainsPoint(event.GetPoint())) {
      // clip has by now lost the children in front, so the receiving child cannot draw over them
      // while handling the event.
      r.Intersect(clip);
      r.OffsetByNegatedPoint(offset);
      CPortStateSaver inner(*port);
      port->SetOrigin(CPoint(origin.x - offset.x, origin.y - offset.y));
      port->SetClip(r);
      CMouseButtonEvent moved(c->SuperToLocal(event.GetPoint()), event.GetModifiers(),
                              event.GetTime(), event.GetButton(), kind);
      childEntry(c, moved);
      return;
    }
    // Visible children that were not chosen are cut out for whoever comes next, including the view
    // itself.
    clip.Subtract(r);
  }
  port->SetClip(clip);
  own(event);
}

}  // namespace

void CView::DispatchMouseDown(const CMouseButtonEvent& event) {
  RouteButton(
      *this, fChildren, event, FrameworkIDs().fMouseDown,
      [](CPane* c, const CMouseButtonEvent& e) { c->PaneMouseDown(e); },
      [this](const CMouseButtonEvent& e) { MouseDown(e); });
}

void CView::DispatchMouseUp(const CMouseButtonEvent& event) {
  RouteButton(
      *this, fChildren, event, event.GetKind(),
      [](CPane* c, const CMouseButtonEvent& e) { c->PaneMouseUp(e); },
      [this](const CMouseButtonEvent& e) { MouseUp(e); });
}

// The first matching button kind decides, and its handler's result is passed on. An unknown button
// counts as not handled.
bool CView::RunButtonHandler(const CMouseButtonEvent& e, bool down) {
  if (e.IsPrimary()) return down ? PrimaryMouseDown(e) : PrimaryMouseUp(e);
  if (e.IsContextButton()) return down ? ContextMouseDown(e) : ContextMouseUp(e);
  if (e.IsTertiaryButton()) return down ? TertiaryMouseDown(e) : TertiaryMouseUp(e);
  if (e.IsBackwardButton()) return down ? BackwardMouseDown(e) : BackwardMouseUp(e);
  if (e.IsForwardButton()) return down ? ForwardMouseDown(e) : ForwardMouseUp(e);
  return false;
}

bool CView::RunMultiClick(const CMouseButtonEvent& e, int32_t count) {
  if (e.IsPrimary()) return PrimaryMultiClick(e, count);
  if (e.IsContextButton()) return ContextMultiClick(e, count);
  if (e.IsTertiaryButton()) return TertiaryMultiClick(e, count);
  if (e.IsBackwardButton()) return BackwardMultiClick(e, count);
  if (e.IsForwardButton()) return ForwardMultiClick(e, count);
  return false;
}

bool CView::MouseDown(const CMouseButtonEvent& event) {
  bool ok;
  // An enabled and active messenger must be the target or become it, unless the view opts out of
  // focus. Otherwise it is enough that the current target could resign, or that this check is
  // suppressed. A refusal drops the press before the click record changes.
  if (!(fFlags & kViewNoFocusOnClick) && CMessenger::IsEnabledAndActive()) {
    ok = IsCurrentTarget() || BecomeTarget(fFlags & kViewSuppressSurrenders);
  } else {
    ok = (fFlags & kViewSuppressSurrenders) || CMessenger::CanCurrentTargetResign(false);
  }
  if (!ok) return false;

  bool multiOnUp = fFlags & kViewMultiOnMouseUp;
  CPoint p = event.GetPoint();
  // Distance is measured in the receiving view's coordinates.
  bool repeats = InClickReach(gClick.point, p) && gClick.view == this &&
                 event.GetButton() == LastClickButton() &&
                 event.GetTime() - gClick.time <= DoubleClickSeconds();
  // Time and place move on with each counted press, so a triple click is measured from the second
  // press and not from the first.
  if (repeats) {
    if (!multiOnUp) {
      ++gClick.count;
      gClick.time = event.GetTime();
      gClick.point = p;
    }
  } else {
    StartClickSequence(event);
  }
  if (!multiOnUp && gClick.count > 1) {
    // An unhandled multiple click falls through and is treated as an ordinary press.
    if (RunMultiClick(event, gClick.count)) return true;
  }
  return RunButtonHandler(event, true);
}

// With kViewMultiOnMouseUp the releases do the counting: the first press sets 1, its release makes
// 2 and the second release 3, reported as a click count of 2. The time stays at the first press
// until then, so with a 0.5 second interval the second release has 0.7 seconds from that press.
// Without the flag, a button held too long ends the sequence.
bool CView::MouseUp(const CMouseButtonEvent& event) {
  bool multiOnUp = fFlags & kViewMultiOnMouseUp;
  double interval = DoubleClickSeconds() + (multiOnUp ? 0.2 : 0.0);
  if (gClick.view == this && event.GetButton() == LastClickButton() &&
      event.GetTime() - gClick.time <= interval) {
    if (multiOnUp) {
      ++gClick.count;
      if (gClick.count > 2) gClick.time = event.GetTime();
    }
  } else {
    ResetClickCounting();
  }
  if (multiOnUp && gClick.count > 2) {
    if (RunMultiClick(event, gClick.count - 1)) return true;
  }
  return RunButtonHandler(event, false);
}

// Without the flag the view and time are kept, so a quick further press can still count as the
// second click.
void CView::EndClickSequence() {
  if (fFlags & kViewMultiOnMouseUp)
    ResetClickCounting();
  else
    gClick.count = 1;
}

void CView::StartClickSequence(const CMouseButtonEvent& event) {
  gClick.view = this;
  gClick.count = 1;
  gClick.time = event.GetTime();
  gClick.point = event.GetPoint();
  LastClickButton() = event.GetButton();
}

void CView::AdjustCursor(const CMouseEvent&) { GetArrowCursor()->Set(); }

namespace {
void SetContextMenuCursor() {
  // Without its picture (no resource) the pointer keeps what it shows.
  try {
    GetSystemCursor25046()->Set();
  } catch (const CSystemError&) {
  }
}
}  // namespace

void CView::AdjustCursorAt(const CPoint&) { SetContextMenuCursor(); }

void CView::AdjustContextCursor(const CMouseEvent&) { SetContextMenuCursor(); }

bool CView::WaitMouseMoved(const CMouseButtonEvent& event, const CPoint& distance) {
  CMouseWait wait(this);
  return wait.WaitForMove(event, distance);
}

// A view that does not accept mouse events reports the wheel as not handled, and the scrolling
// function is not called.
bool CView::WheelScroll(const CMouseEvent& event, int32_t axis, int32_t amount) {
  return AcceptsMouseEvents() && DoWheelScroll(event, axis, amount);
}

bool CView::WheelScrollHorizontal(const CMouseEvent& event, int32_t amount) {
  return AcceptsMouseEvents() && DoWheelScrollHorizontal(event, amount);
}

bool CView::WheelScroll2(const CMouseEvent& event, const CPoint& distance) {
  return AcceptsMouseEvents() && DoScrollBy(event, distance);
}

// The tip applies to the whole view, whichever tip is asked about.
void CView::GetTipRect(const CTip*, CRect& out) const { out = fBounds; }

}  // namespace Ormund
