/*
 * Implements a view that lives inside a parent view and takes its context, port, fonts, background
 * and state flags from there. Attaching and detaching keep those inherited values, the window's
 * shortcut list and the target chain in step for the pane, and hand context and port to its
 * subtree. Geometry splits the pane into interior and frame, cut down to what the parent leaves
 * exposed; invalidation, drawing and mouse handling all build on that split. Requests the pane
 * cannot settle itself, such as tab stops and wheel scrolling, climb to the parent.
 */
#include "ormund/windows/views/CPane.h"

#include "ormund/drawing/frames/CBorder.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/text/CFont.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/cursors/CCursor.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/tracking/CTracker.h"
#include "ormund/windows/views/CContext.h"
#include "ormund/windows/views/CFrameBorder.h"
#include "ormund/windows/window/CWindow.h"

namespace Ormund {

namespace {

// State copied from the parent rather than owned by the pane. SetParentPane clears all of these
// bits before it sets new ones, so nothing from a former parent survives a move.
constexpr uint32_t kInheritedFlags =
    kViewSuperVisible | kViewSuperEnabled | kViewActive | kViewMinimized | kViewMaximized;

CContext* ContextOf(const CView* view) { return view ? view->GetContext() : nullptr; }

CPoint Sum(CPoint a, const CPoint& b) { return a += b; }
CPoint Difference(CPoint a, const CPoint& b) { return a -= b; }

}  // namespace

// ---- Construction ----

CPane::CPane(CPaneParent parent, const CQelBuildContext* context, const CRect& frame,
             uint32_t options, uint32_t binding, int32_t boundsWidth, int32_t boundsHeight,
             CObjID id)
    : CView(parent.view, ContextOf(parent.view), frame, options, binding, boundsWidth, boundsHeight,
            id) {
  if (parent.view) {
    // A negative index means the end of the child list.
    if (parent.index < 0)
      parent.view->AppendChild(this);
    else
      parent.view->InsertChildAt(parent.index, this);
  }
  if (context) ReadViewTipAndHelpAttributes(*context, *this);
}

CPane::CPane(CPaneParent parent, const CQelBuildContext& context)
    : CPane(parent, &context, ReadViewFrameAttributes(context, parent.view),
            ReadViewOptionsAttribute(context, 0), ReadViewBindingAttribute(context, 0),
            ReadViewBoundsWidthAttribute(context, 0), ReadViewBoundsHeightAttribute(context, 0),
            ReadViewIdAttribute(context)) {}

// The extent defaults to the frame's size, so a 200 by 80 frame gives a 200 by 80 extent.
CPane::CPane(CPaneParent parent, const CQelBuildContext& context, const CRect& frame,
             uint32_t options, uint32_t binding, CObjID id)
    : CPane(parent, &context, frame, options, binding, frame.Width(), frame.Height(), id) {}

CPane::CPane(CPaneParent parent, const CQelBuildContext& context, const CRect& frame,
             uint32_t options, uint32_t binding, int32_t boundsWidth, int32_t boundsHeight,
             CObjID id)
    : CPane(parent, &context, frame, options, binding, boundsWidth, boundsHeight, id) {}

CPane::CPane(CPaneParent parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id)
    : CPane(parent, nullptr, frame, options, binding, frame.Width(), frame.Height(), id) {}

CPane::CPane(CPaneParent parent, const CRect& frame, uint32_t options, uint32_t binding,
             int32_t boundsWidth, int32_t boundsHeight, CObjID id)
    : CPane(parent, nullptr, frame, options, binding, boundsWidth, boundsHeight, id) {}

// Sets only the supervisor: the pane enters no child list here and starts with a null context.
CPane::CPane(CView* supervisor, const CRect& frame, uint32_t options, uint32_t binding,
             int32_t extentWidth, int32_t extentHeight, CObjID id)
    : CView(supervisor, nullptr, frame, options, binding, extentWidth, extentHeight, id) {}

CPane::~CPane() { CPane::TearDown(); }

// Runs once, guarded by fTornDown, so the destructor may call it again after an earlier teardown.
// The order matters: the dispose command needs the supervisor link, and the shortcut must be
// cleared while the pane can still find its window. Leaving the parent therefore comes last.
void CPane::TearDown() {
  if (fTornDown) return;
  fTornDown = true;
  if (GetSupervisor()) {
    CCommandMessage dispose(this, FrameworkIDs().fDisposePane);
    (void)PassCommandUp(&dispose);  // nobody has to answer
  }
  DeleteChildren();
  delete fBorder;
  fBorder = nullptr;
  SetShortcutKey(0);
  if (CView* parent = fParent) {
    parent->RemoveChild(this);
    fParent = nullptr;
  }
}

// ---- Parent ----

void CPane::SetParentPane(CView* view) {
  if (!view) {
    // Nothing the window lists may outlive the subtree's stay in it: a pane
    // taken out and deleted later could not find its window any more.
    if (CWindow* window = GetWindow()) window->ForgetViewTree(*this);
    // The supervisor must drop the pane as its target child while the link to it still exists; the
    // next line cuts that link.
    if (CMessenger* super = GetSupervisor()) super->ForgetTargetChild(this);
    SetSupervisor(nullptr);
    fParent = nullptr;
    SetContextAndPort(nullptr, nullptr);
    PassContextDown();
    SetViewFlags(GetViewFlags() & ~kInheritedFlags);
    return;
  }
  if (CMessenger* super = GetSupervisor()) super->ForgetTargetChild(this);
  SetSupervisor(view);
  fParent = view;
  SetContextAndPort(view->GetContext(), view->GetPort());
  PassContextDown();
  // Visible and enabled are taken from the parent's overall state, so one hidden ancestor hides
  // the whole branch. Minimized wins over maximized, and at most one of the two is set.
  uint32_t flags = GetViewFlags() & ~kInheritedFlags;
  if (view->IsVisible()) flags |= kViewSuperVisible;
  if (view->IsViewEnabled()) flags |= kViewSuperEnabled;
  if (view->IsActive()) flags |= kViewActive;
  if (view->IsMinimized())
    flags |= kViewMinimized;
  else if (view->IsMaximized())
    flags |= kViewMaximized;
  SetViewFlags(flags);
  if (CWindow* window = GetWindow()) JoinWindowTree(*window);
  AdjustToParentResize(CRect());
  if (IsVisible()) InvalidateAll();
  UpdateMessengerState();
}

// Acts only for the present parent; a call from a view the pane has already left changes nothing.
void CPane::DetachFromParent(CView* parent) {
  if (parent && parent == fParent) SetParentPane(nullptr);
}

// Each child copies from this pane, so the pane's own context and port must be set first. After a
// detach the same walk spreads the null values through the subtree.
void CPane::PassContextDown() {
  for (CPane* child : Children()) {
    child->SetContextAndPort(GetContext(), GetPort());
    child->PassContextDown();
  }
}

void CPane::JoinWindowTree(CWindow& window) {
  OnJoinedWindow(window);
  for (CPane* child : Children()) child->JoinWindowTree(window);
}

// A key set while the pane had no window was only stored by SetShortcutKey; here it reaches the
// window's list.
void CPane::OnJoinedWindow(CWindow& window) {
  if (fShortcutKey) window.AddMnemonicView(this);
}

int32_t CPane::GetIndexInParent() const { return fParent ? fParent->IndexOfChild(this) : -1; }

// ---- Regions ----

void CPane::GetOuterRegion(CRegion& out) const {
  // This query and the two below ask the border if there is one and fall back to the pane's
  // defaults otherwise, so swapping the border changes all three regions together.
  if (fBorder)
    fBorder->GetOuterRegion(out, GetBounds());
  else
    DefaultOuterRegion(out);
}

void CPane::GetInteriorRegion(CRegion& out) const {
  if (fBorder)
    fBorder->GetInnerRegion(out, GetBounds());
  else
    DefaultInteriorRegion(out);
}

void CPane::GetFrameRegion(CRegion& out) const {
  if (fBorder)
    fBorder->GetBorderRegion(out, GetBounds());
  else
    DefaultFrameRegion(out);
}

// Starts from the parent's region, lets the parent take children out with this pane as reference,
// and converts the rest to local coordinates. A parent that is itself a pane limits its region in
// the same way, so clipping adds up towards the root. Without a parent nothing is exposed.
void CPane::GetExposedRegion(CRegion& out) const {
  out.SetEmpty();
  if (!fParent) return;
  fParent->GetRegion(out);
  fParent->ExcludeChildren(out, this);
  SuperRegionToLocal(out);
}

void CPane::GetRegion(CRegion& out) const {
  GetInteriorRegion(out);
  CRegion exposed;
  GetExposedRegion(exposed);
  out.Intersect(exposed);
}

void CPane::GetVisibleOuterRegion(CRegion& out) const {
  GetOuterRegion(out);
  CRegion exposed;
  GetExposedRegion(exposed);
  out.Intersect(exposed);
}

void CPane::GetVisibleFrameRegion(CRegion& out) const {
  GetFrameRegion(out);
  CRegion exposed;
  GetExposedRegion(exposed);
  out.Intersect(exposed);
}

// Adds up the offsets on the way to the root: a pane at (10, 5) whose parent has context offset
// (100, 40) gives (110, 45).
CPoint CPane::GetContextOffset() const {
  CPoint own = GetSuperOffset();
  if (!fParent) return own;
  return Sum(fParent->GetContextOffset(), own);
}

void CPane::GetEnclosingRect(CRect& out) const {
  out = fParent ? fParent->GetContentRect() : CRect();
}

// ---- Shortcut key ----

void CPane::SetShortcutKey(uint32_t key) {
  if (key == fShortcutKey) return;
  if (CWindow* window = GetWindow()) {
    // The window's list changes only between no key and some key. Replacing one key by another
    // needs no new entry, because MatchesMnemonic reads the stored key when a message arrives.
    if (!fShortcutKey)
      window->AddMnemonicView(this);
    else if (!key)
      window->RemoveMnemonicView(this);
  }
  fShortcutKey = key;
}

bool CPane::MatchesMnemonic(const CKeyboardMessage& message) const {
  return fShortcutKey && message.IsMnemonicCharacter(fShortcutKey);
}

// Returns false when the pane cannot take the shortcut or fails to become the target. If it is the
// target already, or its messenger is not enabled and active, nothing is changed and the answer is
// true.
bool CPane::ActivateByShortcut(CKeyboardMessage*) {
  if (!IsVisible() || !IsActive() || !IsViewEnabled()) return false;
  if (CMessenger::IsEnabledAndActive() && !IsCurrentTarget())
    return BecomeTargetAndActivate(SuppressesSurrenders());
  return true;
}

// ---- Frame border and focus ring ----

void CPane::SetFrameBorder(CBorder* border, bool updateNow) {
  // The pane owns its border. Without this test, setting the same border again would delete the
  // one just installed.
  if (border == fBorder) return;
  auto install = [&] {
    CBorder* old = fBorder;
    fBorder = border;
    if (border) border->SetPane(this);
    delete old;
  };
  if (!IsVisible()) {
    install();
    return;
  }
  // The old regions must be measured before the swap, since afterwards the queries answer for the
  // new border.
  CRegion changed, interior;
  try {
    GetFrameRegion(changed);
    GetInteriorRegion(interior);
  } catch (...) {
    // The pane does not own the new border yet, so it has to be deleted here or it would leak.
    delete border;
    throw;
  }
  install();
  CRegion part;
  GetFrameRegion(part);
  changed.Unite(part);
  GetInteriorRegion(part);
  // Exclusive-or keeps only what the interior gained or lost: if it shrinks from 100 to 96 wide,
  // just the strip of 4 is redrawn. Both frame regions are added whole.
  interior.ExclusiveOr(part);
  changed.Unite(interior);
  GetExposedRegion(part);
  changed.Intersect(part);
  InvalidateLocalRegion(changed);
  if (updateNow) UpdateExposedNow();
}

void CPane::InstallTargetRing() { SetFrameBorder(new CFrameBorder(kFrameTargetRing), false); }

// The ring needs an active pane that is on the target chain. Either condition may come last, so
// this method and OnViewActivated both test the other one; losing either condition removes the
// ring.
void CPane::AttachFocusBorder() {
  CView::OnEnterTargetChain();
  if (IsActive() && HasTargetRing()) InstallTargetRing();
}

void CPane::DetachFocusBorder() {
  if (HasTargetRing()) SetFrameBorder(nullptr, false);
  CView::OnLeaveTargetChain();
}

void CPane::OnViewActivated() {
  CView::OnViewActivated();
  if (IsOnTargetChain() && HasTargetRing()) InstallTargetRing();
}

void CPane::OnViewDeactivated() {
  if (HasTargetRing()) SetFrameBorder(nullptr, false);
  CView::OnViewDeactivated();
}

// ---- Tab order ----

CView* CPane::FindTabStop(CView* from, bool forward) {
  // Searches onward from the child that was just left, then climbs with this pane as the new
  // starting point. With children A, B and C and a start at B, forward tries C and then the
  // parent; backward tries A, then the pane itself, because a pane comes before its children in
  // tab order. A null start means the first child going forward, and straight to the parent going
  // backward.
  const int32_t count = CountChildren();
  if (forward) {
    for (int32_t i = from ? IndexOfChild(from) + 1 : 0; i < count; ++i)
      if (CView* hit = ChildAt(i)->FindFirstTabStop()) return hit;
  } else if (from) {
    for (int32_t i = IndexOfChild(from) - 1; i >= 0; --i)
      if (CView* hit = ChildAt(i)->FindLastTabStop()) return hit;
    if (IsTabStop()) return this;
  }
  return fParent ? fParent->FindTabStop(this, forward) : nullptr;
}

// ---- Port ----

void CPane::OffsetPortOrigin() {
  CSystemPort* port = GetPort();
  if (!port) return;
  CPoint origin;
  port->GetOrigin(origin);
  // The offset is added to the current origin, so a second call shifts it again.
  port->SetOrigin(Sum(origin, GetSuperOffset()));
}

void CPane::ClipPortToOuter() {
  if (CSystemPort* port = GetPort()) {
    CRegion r;
    GetVisibleOuterRegion(r);
    port->SetClip(r);
  }
}

void CPane::ClipPortToFrame() {
  if (CSystemPort* port = GetPort()) {
    CRegion r;
    GetVisibleFrameRegion(r);
    port->SetClip(r);
  }
}

// ---- Invalidation ----

void CPane::InvalidateExposedIn(const CRegion& region) {
  CRegion r;
  GetExposedRegion(r);
  // The given region is in local coordinates, like the exposed one. Nothing is invalidated when
  // they do not meet.
  r.Intersect(region);
  if (!r.IsEmpty()) InvalidateLocalRegion(r);
}

void CPane::InvalidateExposed() {
  CRegion r;
  GetExposedRegion(r);
  InvalidateLocalRegion(r);
}

void CPane::InvalidateOuterIn(const CRegion& region) {
  CRegion r;
  GetVisibleOuterRegion(r);
  r.Intersect(region);
  if (!r.IsEmpty()) InvalidateLocalRegion(r);
}

void CPane::InvalidateOuter() {
  CRegion r;
  GetVisibleOuterRegion(r);
  InvalidateLocalRegion(r);
}

void CPane::InvalidateFrameIn(const CRegion& region) {
  CRegion r;
  GetVisibleFrameRegion(r);
  r.Intersect(region);
  if (!r.IsEmpty()) InvalidateLocalRegion(r);
}

void CPane::InvalidateFrame() {
  CRegion r;
  GetVisibleFrameRegion(r);
  InvalidateLocalRegion(r);
}

void CPane::UpdateExposedNow() {
  CRegion r;
  GetExposedRegion(r);
  UpdateLocalRegionNow(r);
}

void CPane::UpdateOuterNow() {
  CRegion r;
  GetVisibleOuterRegion(r);
  UpdateLocalRegionNow(r);
}

void CPane::UpdateFrameNow() {
  CRegion r;
  GetVisibleFrameRegion(r);
  UpdateLocalRegionNow(r);
}

// ---- Redrawing ----

void CPane::DrawRegionNow(const CRegion& region, bool frameOnly) {
  CSystemPort* port = GetPort();
  if (region.IsEmpty() || !port) return;
  {
    // The saver's block ends before Flush, so the port has its former state back by then.
    CPortStateSaver saver(*port);
    FocusPort();
    port->SetClip(region);
    const CDrawArea area(port, region);
    if (frameOnly)
      DrawFrameArea(area);
    else
      DrawPaneArea(area);
  }
  port->Flush();
}

void CPane::RedrawOuterIn(const CRegion& region, bool now) {
  if (!IsVisible()) return;
  // Without now the region is only invalidated; with it, the visible part is drawn directly.
  if (!now) {
    InvalidateOuterIn(region);
    return;
  }
  CRegion r;
  GetVisibleOuterRegion(r);
  r.Intersect(region);
  DrawRegionNow(r, false);
}

void CPane::RedrawOuter(bool now) {
  if (!IsVisible()) return;
  if (!now) {
    InvalidateOuter();
    return;
  }
  CRegion r;
  GetVisibleOuterRegion(r);
  DrawRegionNow(r, false);
}

void CPane::RedrawFrameIn(const CRegion& region, bool now) {
  if (!IsVisible()) return;
  if (!now) {
    InvalidateFrameIn(region);
    return;
  }
  CRegion r;
  GetVisibleFrameRegion(r);
  r.Intersect(region);
  DrawRegionNow(r, true);
}

void CPane::RedrawFrame(bool now) {
  if (!IsVisible()) return;
  if (!now) {
    InvalidateFrame();
    return;
  }
  CRegion r;
  GetVisibleFrameRegion(r);
  DrawRegionNow(r, true);
}

// ---- Drawing ----

void CPane::DrawPaneArea(const CDrawArea& area) {
  // A tracker returned for this entry draws in place of the pane; the frame has an entry of its
  // own below.
  if (CTracker* tracker = TrackerFor(kDrawEntryPaneContent))
    tracker->DrawContent(area);
  else
    DrawPane(area);
}

void CPane::DrawFrameArea(const CDrawArea& area) {
  if (CTracker* tracker = TrackerFor(kDrawEntryPaneFrame))
    tracker->DrawFrame(area);
  else
    DrawFrame(area);
}

// Splits the area at the interior's edge and draws each part under its own clip, so content cannot
// paint over the frame or the reverse. With an interior from 0 to 100 and an area from -2 to 50,
// the tree gets 0 to 50 and the frame -2 to 0. An empty part is skipped.
void CPane::DrawPane(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  CRegion interior;
  GetInteriorRegion(interior);
  CRegion inside(interior);
  inside.Intersect(area.GetRegion());
  if (!inside.IsEmpty()) {
    CPortStateSaver saver(*port);
    port->SetClip(inside);
    DrawTreeOrTracker(CDrawArea(port, inside));
  }
  CRegion frame(area.GetRegion());
  frame.Subtract(interior);
  if (!frame.IsEmpty()) {
    CPortStateSaver saver(*port);
    port->SetClip(frame);
    DrawFrameArea(CDrawArea(port, frame));
  }
}

void CPane::DrawFrame(const CDrawArea& area) {
  if (fBorder)
    fBorder->DrawBorder(area.GetRegion(), GetBounds());
  else
    DrawFrameDefault(area);
}

void CPane::DrawBackground(const CDrawArea& area) {
  if (fParent && !fParent->IsReservedSet()) DrawBehind(area);
}

void CPane::DrawBehind(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!fParent || !port) return;
  const CPoint offset = GetSuperOffset();
  CRegion moved(area.GetRegion());
  // Converts the area to the parent's coordinates: for a pane at (10, 5), local (0, 0) becomes
  // (10, 5). The port's origin is moved by the same offset.
  moved.OffsetByPoint(offset);
  CPortStateSaver saver(*port);
  CPoint origin;
  port->GetOrigin(origin);
  port->SetOrigin(Sum(origin, offset));
  port->SetClip(moved);
  // The parent without its children: the pane itself is one of them.
  fParent->DrawSelfBuffered(CDrawArea(port, moved));
}

void CPane::DrawBehindInContext(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  CContext* context = GetContext();
  if (!context || !port) return;
  // Both offsets include the context's own, so subtracting leaves the pane's position inside the
  // context: (110, 45) less (30, 20) is (80, 25).
  const CPoint offset = Difference(GetContextOffset(), context->GetContextOffset());
  CRegion moved(area.GetRegion());
  moved.OffsetByPoint(offset);
  CPortStateSaver saver(*port);
  CPoint origin;
  port->GetOrigin(origin);
  port->SetOrigin(Sum(origin, offset));
  port->SetClip(moved);
  context->DrawSelfBuffered(CDrawArea(port, moved));
}

// ---- Hit testing and the mouse ----

CView* CPane::FindViewAt(const CPoint& point) {
  CRegion interior;
  GetInteriorRegion(interior);
  // A point outside the interior belongs to the frame, so the pane itself is the hit and its
  // children are not asked.
  return interior.ContainsPoint(point) ? CView::FindViewAt(point) : this;
}

void CPane::PaneMouseMoved(const CMouseEvent& event) {
  CRegion interior;
  GetInteriorRegion(interior);
  if (interior.ContainsPoint(event.GetPoint())) {
    DispatchMouseMoved(event);
    return;
  }
  // On the frame the pane counts as the hovered view and the cursor is set here, without the
  // interior's move handling.
  SetHoveredView(this, event.GetPoint());
  AdjustFrameCursor(event);
}

void CPane::AdjustFrameCursor(const CMouseEvent&) { GetArrowCursor()->Set(); }

template <typename Inside, typename OnFrame>
void CPane::DispatchButton(const CMouseButtonEvent& event, Inside inside, OnFrame onFrame) {
  CRegion interior;
  GetInteriorRegion(interior);
  const bool inInterior = interior.ContainsPoint(event.GetPoint());
  CSystemPort* port = GetPort();
  auto clipAndRun = [&](auto run) {
    if (!port) {
      run();
      return;
    }
    CPortStateSaver saver(*port);
    CRegion clip;
    // The existing clip is narrowed rather than replaced, and the saver restores it after the
    // handler.
    port->GetClip(clip);
    if (inInterior)
      clip.Intersect(interior);
    else
      clip.Subtract(interior);
    port->SetClip(clip);
    run();
  };
  if (inInterior) {
    clipAndRun([&] { inside(event); });
    return;
  }
  clipAndRun([&] {
    // If the pane should become the target but is refused, the frame handler does not run.
    if (CMessenger::IsEnabledAndActive() && !IsCurrentTarget() && !BecomeTarget(false)) return;
    ResetClickCounting();
    onFrame(event);
  });
}

void CPane::PaneMouseDown(const CMouseButtonEvent& event) {
  DispatchButton(
      event, [this](const CMouseButtonEvent& e) { DispatchMouseDown(e); },
      [this](const CMouseButtonEvent& e) { FrameMouseDown(e); });
}

// The release is sorted by its own position: a press in the interior followed by a release on the
// frame ends in FrameMouseUp.
void CPane::PaneMouseUp(const CMouseButtonEvent& event) {
  DispatchButton(
      event, [this](const CMouseButtonEvent& e) { DispatchMouseUp(e); },
      [this](const CMouseButtonEvent& e) { FrameMouseUp(e); });
}

CView* CPane::AcceptDrag(CDrop* drop) { return fParent ? fParent->AcceptDrag(drop) : nullptr; }

bool CPane::WheelScroll(const CMouseEvent& event, int32_t axis, int32_t amount) {
  if (CView::WheelScroll(event, axis, amount)) return true;
  if (!fParent) return false;
  // The point is converted at each step up: (5, 5) in a pane at (10, 20) reaches the parent as
  // (15, 25). The climb stops at the first view that scrolls, and the two methods below work
  // alike.
  CMouseEvent outer(LocalToSuper(event.GetPoint()), event.GetModifiers(), event.GetTime());
  return fParent->WheelScroll(outer, axis, amount);
}

bool CPane::WheelScrollHorizontal(const CMouseEvent& event, int32_t amount) {
  if (CView::WheelScrollHorizontal(event, amount)) return true;
  if (!fParent) return false;
  CMouseEvent outer(LocalToSuper(event.GetPoint()), event.GetModifiers(), event.GetTime());
  return fParent->WheelScrollHorizontal(outer, amount);
}

bool CPane::WheelScroll2(const CMouseEvent& event, const CPoint& distance) {
  if (CView::WheelScroll2(event, distance)) return true;
  if (!fParent) return false;
  CMouseEvent outer(LocalToSuper(event.GetPoint()), event.GetModifiers(), event.GetTime());
  return fParent->WheelScroll2(outer, distance);
}

// ---- Background and fonts ----

void CPane::GetBackgroundInk(CInk& ink, CPoint* patternOffset) const {
  if (!fParent) {
    CView::GetBackgroundInk(ink, patternOffset);
    return;
  }
  // The top of the chain supplies the ink, and each pane adds its offset on the way back: panes at
  // (20, 0) and (10, 5) add (30, 5) together. The offset pointer may be null.
  fParent->GetBackgroundInk(ink, patternOffset);
  // Patterns line up across the tree (the port's pattern origin counts
  // from the pane's origin).
  if (patternOffset) *patternOffset += GetSuperOffset();
}

// Fonts come from the parent chain, so an override in an ancestor reaches the panes below it; a
// pane without a parent uses the view's default.
CFontSpec CPane::GetFont() const { return fParent ? fParent->GetFont() : CView::GetFont(); }

CFontSpec CPane::GetBoldFont() const {
  return fParent ? fParent->GetBoldFont() : CView::GetBoldFont();
}

CFontSpec CPane::GetSecondFont() const {
  return fParent ? fParent->GetSecondFont() : CView::GetSecondFont();
}

CFontSpec CPane::GetThirdFont() const {
  return fParent ? fParent->GetThirdFont() : CView::GetThirdFont();
}

}  // namespace Ormund
