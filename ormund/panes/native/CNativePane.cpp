/*
 * Keeps a native child window in step with its pane and sorts that window's messages between the
 * framework and the native class. HandleNativeMessage passes each message through Dispatch to one
 * slot: mouse buttons are checked against the current target, keys go to the CWindow, and other
 * messages mostly reach fSavedProcedure. Moves and scrolls end in PlaceNativeWindow, while
 * enabling and activation together decide whether the window takes input. It all hangs on fNative,
 * which the derived class fills and TearDown clears, so the methods cope with it being null.
 */
#include "ormund/panes/native/CNativePane.h"

#include <algorithm>

#include "ormund/windows/cursors/CCursor.h"
#include "ormund/windows/messenger/CMessenger.h"
#include "ormund/windows/window/CWindow.h"
#include "platform/ui/input.h"
#include "platform/ui/windows.h"

namespace Ormund {

namespace {

constexpr int32_t kParkedAt = 4096;

}  // namespace

namespace native_panes {

bool PressMayPass(CView& view) {
  CMessenger* target = GetCurrentTarget();
  // CanResignTarget is asked last, so nothing is asked of the target when the view already is the
  // target.
  return view.IsCurrentTarget() || !target || target->CanResignTarget(view.SuppressesSurrenders());
}

void PlaceNativeWindow(CView& view, platform::WindowHandle native, const CRect& insets,
                       int32_t extraHeight) {
  const CRect b = view.GetBounds();
  CRect r(b.left + insets.left, b.top + insets.top, b.right - insets.right,
          b.bottom - insets.bottom);
  // Insets larger than the view collapse the rectangle to zero size, not a negative one. A
  // collapsed rectangle overlaps nothing, so its window is parked.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  CPoint at(kParkedAt, kParkedAt);
  if (CView* parent = view.GetSuperView()) {
    // The parent's bounds in the view's coordinates.
    const CPoint theirs = parent->GetContextOffset(), ours = view.GetContextOffset();
    CRect p = parent->GetBounds();
    // With the parent at offset 10 and the view at 30, the parent's left edge 0 becomes -20 here.
    p.Offset(theirs.x - ours.x, theirs.y - ours.y);
    const CRect overlap(std::max(r.left, p.left), std::max(r.top, p.top),
                        std::min(r.right, p.right), std::min(r.bottom, p.bottom));
    // Edges that merely touch do not count as overlap. A view without a parent leaves its window
    // parked too.
    if (overlap.left < overlap.right && overlap.top < overlap.bottom) {
      const CRect inWindow = view.LocalRectToContext(r);
      at = CPoint(inWindow.left, inWindow.top);
    }
  }
  (void)platform::MoveWindow(native, at.x, at.y, r.Width(), r.Height() + extraHeight,
                             platform::IsWindowVisible(native));
}

void SendKeyToWindow(CView& view, const NativeMessage& m) {
  if (CWindow* window = view.GetWindow())
    (void)window->HandleKeyMessage(CWindowMessageRecord{m.message, m.wParam, m.lParam}, true);
}

bool SendSysKeyToWindow(CView& view, const NativeMessage& m) {
  CWindow* window = view.GetWindow();
  if (!window) return false;
  if (m.message == platform::kWmSysKeyDown) window->ShowKeyboardCues(true);
  return window->HandleKeyMessage(CWindowMessageRecord{m.message, m.wParam, m.lParam}, false);
}

void FocusArrived(CView& view, platform::WindowHandle native) {
  // A view already on the target chain keeps it: the focus may arrive
  // because one of its own children took the target.
  if (native && platform::GetFocus() == native && !view.IsOnTargetChain())
    (void)view.BecomeTarget(true);
  if (CWindow* window = view.GetWindow()) window->ShowFocusCues(true);
}

}  // namespace native_panes

void CNativePane::TearDown() {
  // A derived destructor may call TearDown again, as CRadioPopup's does; the second run must do
  // nothing.
  if (fTornDown) return;
  fTornDown = true;
  if (fNative) {
    if (CWindow* window = GetWindow()) window->RemoveSelfPaintingView(this);
    // Cleared before destruction, so the destroy messages reach the
    // native class and never a half-destroyed pane.
    (void)platform::SetWindowLongPtrW(fNative, platform::kGwlpUserData, 0);
    if (fSavedProcedure)
      (void)platform::SetWindowLongPtrW(fNative, platform::kGwlpWndProc, fSavedProcedure);
    (void)platform::DestroyWindow(fNative);
    // Cleared before the base class runs, so whatever that calls back into finds no native window
    // to act on.
    fNative = platform::WindowHandle();
  }
  CPane::TearDown();
}

void CNativePane::OnJoinedWindow(CWindow& window) {
  CPane::OnJoinedWindow(window);
  if (fNative) window.AddSelfPaintingView(this);
}

// ---- Messages ----

platform::LResult CNativePane::CallNativeProcedure(const NativeMessage& m) {
  // Answers 0 before the window is subclassed and after TearDown.
  if (!fNative || !fSavedProcedure) return 0;
  return platform::CallWindowProcW(fSavedProcedure, fNative, m.message, m.wParam, m.lParam);
}

platform::LResult CNativePane::HandleNativeMessage(uint32_t message, platform::WParam wParam,
                                                   platform::LParam lParam) {
  return native_panes::Dispatch(*this, message, wParam, lParam);
}

platform::LResult CNativePane::Guarded(const NativeMessage& m) {
  return native_panes::PressMayPass(*this) ? CallNativeProcedure(m) : 0;
}

void CNativePane::ResetKeyRepeat() {
  if (CWindow* window = GetWindow()) window->ResetKeyRepeat();
}

platform::LResult CNativePane::OnKey(const NativeMessage& m) {
  native_panes::SendKeyToWindow(*this, m);
  return 0;
}

platform::LResult CNativePane::OnSysKey(const NativeMessage& m) {
  // A system key that the window declines still gets its native handling.
  return native_panes::SendSysKeyToWindow(*this, m) ? 0 : CallNativeProcedure(m);
}

platform::LResult CNativePane::OnSetFocus(const NativeMessage& m) {
  // The native procedure runs first, so FocusArrived tests where the focus is after that procedure
  // has had its say.
  const LResult answer = CallNativeProcedure(m);
  native_panes::FocusArrived(*this, fNative);
  return answer;
}

// ---- Following the pane ----

void CNativePane::FollowPane() {
  if (fNative) native_panes::PlaceNativeWindow(*this, fNative, CRect());
}

void CNativePane::ApplyFrameEdgeDeltas(const CRect& deltas) {
  CPane::ApplyFrameEdgeDeltas(deltas);
  FollowPane();
}

void CNativePane::ScrollingHook(int32_t dx, int32_t dy) {
  CPane::ScrollingHook(dx, dy);
  FollowPane();
}

bool CNativePane::WantsUpdateAfterScroll(int32_t dx, int32_t dy) {
  // A visible pane is invalidated whole, since its native window has moved with the scroll; a
  // hidden one leaves the answer to the base class.
  if (!IsVisible()) return CPane::WantsUpdateAfterScroll(dx, dy);
  InvalidateAll();
  return true;
}

void CNativePane::AdjustCursor(const CMouseEvent&) { GetArrowCursor()->Set(); }

platform::WindowHandle CNativePane::GetFocusHandle() {
  return fNative ? fNative : CPane::GetFocusHandle();
}

// ---- State ----

void CNativePane::OnShown() {
  CPane::OnShown();
  if (fNative) (void)platform::ShowWindow(fNative, platform::kSwShow);
}

void CNativePane::OnHidden() {
  if (fNative) (void)platform::ShowWindow(fNative, platform::kSwHide);
  CPane::OnHidden();
}

void CNativePane::OnViewEnabled() {
  CPane::OnViewEnabled();
  // Enabled and active arrive in either order, so this and OnViewActivated each test the other
  // state; whichever comes second enables the window.
  if (fNative && IsActive()) (void)platform::EnableWindow(fNative, true);
}

void CNativePane::OnViewDisabled() {
  if (fNative) (void)platform::EnableWindow(fNative, false);
  CPane::OnViewDisabled();
}

void CNativePane::OnViewActivated() {
  CPane::OnViewActivated();
  if (!fNative) return;
  if (IsViewEnabled()) (void)platform::EnableWindow(fNative, true);
  OnNativeActivation(true);
}

void CNativePane::OnViewDeactivated() {
  // Leaving undoes things in reverse: the native window is disabled and told first, the pane's
  // base class last.
  if (fNative) {
    (void)platform::EnableWindow(fNative, false);
    OnNativeActivation(false);
  }
  CPane::OnViewDeactivated();
}

}  // namespace Ormund
