/*
 * Opens popup windows at a point and keeps those that are open in one shared list, in the order
 * they opened. OnOpen appends a popup; OnClose and the destructor take it out, so the last entry
 * is the newest and counts as the front one. The functions that hide or close several popups work
 * on a copy of that list, newest first, because closing changes the list itself. OpenAndTrack
 * joins opening to the mouse press that caused it, handing the press on to the popup's tracking
 * view.
 */
#include "ormund/windows/popups/CPopup.h"

#include <cmath>
#include <vector>

#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/windows/events/InputQueries.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/tracking/CViewTracker.h"

namespace Ormund {

namespace {

CLinkList<CPopup> gOpenPopups;

int32_t RoundPopup(double v) { return static_cast<int32_t>(std::lround(v)); }

// Newest first: closing one may close or open others.
std::vector<CPopup*> NewestFirst() {
  std::vector<CPopup*> list;
  for (CPopup* p = gOpenPopups.Last(); p; p = p->CLink<CPopup>::GetPrevious()) list.push_back(p);
  return list;
}

bool CloseEach(const std::vector<CPopup*>& popups, bool refresh) {
  bool any = false;
  for (CPopup* p : popups) {
    // An earlier Close in this loop may already have closed this one.
    if (!p->IsOpen()) continue;
    p->Close();
    any = true;
  }
  if (any && refresh) CWindow::RefreshAllWindows();
  return any;
}

}  // namespace

// Cancel mode only hides the popups and marks them done; it does not call Close on them.
void CPopup::CloseForWindowLayer(bool cancelMode) {
  if (cancelMode) {
    (void)HideAllVisible();
    MarkAllDone();
  } else {
    CloseAll(true);
  }
}

CPopup::CPopup(CExecutable* parent, const CQelBuildContext& context)
    : CWindow(parent, kWin_Popup, context) {}

CPopup::CPopup(CWindow* owner, uint32_t features, const CWindowState& state, CObjID id)
    : CWindow(owner, kWin_Popup, features, state, id, false) {}

CPopup::CPopup(CView* anchor, uint32_t features, const CWindowState& state, CObjID id)
    : CWindow(anchor ? anchor->GetWindow() : nullptr, kWin_Popup, features, state, id, false),
      fAnchor(anchor) {
  // Commands passed up, such as the one sent on closing, now reach the anchor view first.
  if (anchor) SetSupervisor(anchor);
}

CPopup::~CPopup() { Unlist(); }

bool CPopup::IsListed() const {
  for (CPopup* p = gOpenPopups.First(); p; p = p->CLink<CPopup>::GetNext())
    if (p == this) return true;
  return false;
}

void CPopup::Unlist() {
  if (IsListed()) gOpenPopups.Remove(this);
}

bool CPopup::PrimaryMouseDown(const CMouseButtonEvent& event) {
  CViewTracker tracker(this, 0);
  tracker.TrackWithMode(event, 0);
  return true;
}

void CPopup::ShowOnOpen() {
  ConstrainToDesktop(false);
  CWindow::ShowOnOpen();
}

void CPopup::OnOpen() {
  CWindow::OnOpen();
  if (!IsListed()) gOpenPopups.Append(this);
}

void CPopup::OnClose() {
  // Unlisted before the command goes out, so a supervisor handling it no longer counts this popup:
  // AnyOpen is false if it was the last.
  Unlist();
  CWindow::OnClose();
  CCommandMessage closed(this, FrameworkIDs().fPopupClosed);
  (void)PassCommandUp(&closed);
}

bool CPopup::DoKey(CKeyboardMessage* message) {
  if (message && IsVisible() && IsViewEnabled() && IsActive() &&
      (message->IsEnterKey() || message->IsEscapeMessage())) {
    // The key only marks the popup done; Close is not called here.
    SetDone(true);
    return true;
  }
  return CWindow::DoKey(message);
}

// The fractions say which point of the popup lies on the anchor. With anchor (300, 200), size 120
// by 80, fx 0.5 and fy 1, left is 300 - 60 = 240 and top is 200 - 80 = 120, so the middle of the
// bottom edge is at the anchor. An open popup is left where it is.
void CPopup::OpenAt(const CPoint& anchor, double fx, double fy, Rounding round) {
  if (IsOpen()) return;
  if (!round) round = &RoundPopup;
  CPoint size;
  GetPopupSize(size);
  const int32_t left = anchor.x - round(size.x * fx);
  const int32_t top = anchor.y - round(size.y * fy);
  SetWindowState(CWindowState(kWinState_Normal, CRect(left, top, left + size.x, top + size.y)));
  Open();
  Refresh(true);
}

// True when handling the press took longer than the double-click time: with a limit of 0.5 s, a
// press at 10.0 s that ends at 10.9 s gives true. A quick click gives false, as do a missing view
// and a refused target change.
bool CPopup::TrackMouseDown(const CMouseButtonEvent& event) {
  CView* view = GetTrackingView();
  if (!view) return false;
  if (view->IsEnabledAndActive() && !view->IsCurrentTarget() && !view->BecomeTarget(false))
    return false;
  CMouseButtonEvent local(event);
  // Only the copy is moved to the view's coordinates; the caller's event stays in screen
  // coordinates.
  local.SetPoint(view->ScreenToLocal(event.GetPoint()));
  {
    CPortStateSaver saver(*this);
    view->FocusPort();
    (void)view->PrimaryMouseDown(local);
  }
  return GetTickSeconds() - event.GetTime() > GetDoubleClickSeconds();
}

bool CPopup::OpenAndTrack(const CMouseButtonEvent& event, const CPoint& anchor, double fx,
                          double fy, Rounding round) {
  OpenAt(anchor, fx, fy, round);
  return TrackMouseDown(event);
}

bool CPopup::AnyOpen() { return !gOpenPopups.IsEmpty(); }

int32_t CPopup::CountOpen() {
  int32_t n = 0;
  for (CPopup* p = gOpenPopups.First(); p; p = p->CLink<CPopup>::GetNext()) ++n;
  return n;
}

CPopup* CPopup::GetFrontPopup() { return gOpenPopups.Last(); }

bool CPopup::IsAnchorOfOpenPopup(const CView* view) {
  if (!view) return false;
  for (CPopup* p = gOpenPopups.First(); p; p = p->CLink<CPopup>::GetNext())
    if (p->fAnchor == view) return true;
  return false;
}

bool CPopup::HideAllVisible() {
  bool any = false;
  for (CPopup* p : NewestFirst())
    if (p->IsVisible()) {
      p->Hide();
      any = true;
    }
  return any;
}

void CPopup::MarkAllDone() {
  for (CPopup* p : NewestFirst()) p->SetDone(true);
}

void CPopup::CloseAll(bool refresh) { (void)CloseEach(NewestFirst(), refresh); }

void CPopup::CloseAllHidden(bool refresh) {
  std::vector<CPopup*> hidden;
  for (CPopup* p : NewestFirst())
    if (!p->IsVisible()) hidden.push_back(p);
  (void)CloseEach(hidden, refresh);
}

// With A, B and C opened in that order, CloseAbove(A) closes C and then B. A null or unlisted
// popup never ends the loop, so all of them close.
bool CPopup::CloseAbove(CPopup* popup, bool refresh) {
  std::vector<CPopup*> above;
  const bool listed = popup && popup->IsListed();
  for (CPopup* p : NewestFirst()) {
    if (listed && p == popup) break;
    above.push_back(p);
  }
  return CloseEach(above, refresh);
}

// Like CloseAbove, but the given popup closes too.
bool CPopup::CloseThrough(CPopup* popup, bool refresh) {
  std::vector<CPopup*> through;
  const bool listed = popup && popup->IsListed();
  for (CPopup* p : NewestFirst()) {
    through.push_back(p);
    if (listed && p == popup) break;
  }
  return CloseEach(through, refresh);
}

// Returns false only when a front popup that does not pass outside clicks was closed by this one.
bool CPopup::DismissForClick(platform::WindowHandle clicked, const CPoint& screen) {
  CWindow* window = CWindow::FromHandle(clicked);
  if (!window) {
    CloseAll(true);
    return true;
  }
  CPopup* front = GetFrontPopup();
  if (!front || window == front) return true;
  if (!front->PassesOutsideClicks()) {
    front->Close();
    return false;
  }
  CView* hit = CView::FindViewAtScreenPoint(screen);
  // A click on the anchor of an open popup closes nothing here. Elsewhere, a click in a listed
  // popup closes those above it, and a click in another window closes them all.
  if (!hit || !IsAnchorOfOpenPopup(hit)) {
    auto* clickedPopup = dynamic_cast<CPopup*>(window);
    (void)CloseAbove(clickedPopup && clickedPopup->IsListed() ? clickedPopup : nullptr, true);
  }
  return true;
}

}  // namespace Ormund
