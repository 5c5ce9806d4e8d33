#include "ormund/panes/native/CSystemControl.h"

#include <algorithm>

#include "ormund/core/CReporter.h"
#include "ormund/core/CString.h"
#include "ormund/core/OSThrow.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/cursors/CCursor.h"
#include "ormund/windows/messenger/CMessenger.h"
#include "ormund/windows/program/ProgramEntry.h"
#include "ormund/windows/window/CWindow.h"
#include "ormund/windows/window/CWindowClass.h"
#include "platform/syserror.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/widgets/widgets.h"
#include "platform/ui/window_paint.h"
#include "platform/ui/windows.h"

namespace Ormund {

namespace {

constexpr int32_t kParkedAt = 4096;

CRect Outset(const CRect& r, const CRect& by) {
  return CRect(r.left - by.left, r.top - by.top, r.right + by.right, r.bottom + by.bottom);
}

}  // namespace

namespace native_panes {

bool PressMayPass(CView& view) {
  CMessenger* target = GetCurrentTarget();
  return view.IsCurrentTarget() || !target || target->CanResignTarget(view.SuppressesSurrenders());
}

void PlaceNativeWindow(CView& view, platform::WindowHandle native, const CRect& insets,
                       int32_t extraHeight) {
  const CRect b = view.GetBounds();
  CRect r(b.left + insets.left, b.top + insets.top, b.right - insets.right,
          b.bottom - insets.bottom);
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  CPoint at(kParkedAt, kParkedAt);
  if (CView* parent = view.GetSuperView()) {
    // The parent's bounds in the view's coordinates.
    const CPoint theirs = parent->GetContextOffset(), ours = view.GetContextOffset();
    CRect p = parent->GetBounds();
    p.Offset(theirs.x - ours.x, theirs.y - ours.y);
    const CRect overlap(std::max(r.left, p.left), std::max(r.top, p.top),
                        std::min(r.right, p.right), std::min(r.bottom, p.bottom));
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

CSystemControl::CSystemControl(CPaneParent parent, const CQelBuildContext& context,
                               const CRect& insets)
    : CSystemControl(parent, context, ReadViewFrameAttributes(context, parent.view), insets,
                     ReadViewOptionsAttribute(context, 0), ReadViewBindingAttribute(context, 0),
                     ReadViewIdAttribute(context), *ReadControlFontAttribute(context)) {}

CSystemControl::CSystemControl(CPaneParent parent, const CQelBuildContext& context,
                               const CRect& frame, const CRect& insets, uint32_t options,
                               uint32_t binding, CObjID id, const CFontSpec& font)
    : CNativePane(parent, context, Outset(frame, insets), options | kView_InvalidOnActivate,
                  binding | kBind_PortCoordinates, id),
      fInsets(insets),
      fFont(font) {}

CSystemControl::CSystemControl(CPaneParent parent, const CRect& frame, const CRect& insets,
                               uint32_t options, uint32_t binding, CObjID id, const CFontSpec& font)
    : CNativePane(parent, Outset(frame, insets), options | kView_InvalidOnActivate,
                  binding | kBind_PortCoordinates, id),
      fInsets(insets),
      fFont(font) {}

CSystemControl::~CSystemControl() { TearDown(); }

void CSystemControl::TearDown() {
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
    fNative = platform::WindowHandle();
  }
  CPane::TearDown();
}

void CSystemControl::OnJoinedWindow(CWindow& window) {
  CPane::OnJoinedWindow(window);
  if (fNative) window.AddSelfPaintingView(this);
}

// ---- Subclassing ----

void CSystemControl::AttachNativeWindow() {
  if (!fNative) return;
  (void)platform::SetWindowLongPtrW(
      fNative, platform::kGwlpUserData,
      reinterpret_cast<intptr_t>(static_cast<CNativeControlLink*>(this)));
  fSavedProcedure = platform::SetWindowLongPtrW(fNative, platform::kGwlpWndProc,
                                                platform::ProcToLong(&ControlSubclassProcedure));
  (void)platform::SendMessageW(fNative, platform::kWmSetFont,
                               platform::HandleToParam(fFont.GetFontHandle()), 0);
  if (CWindow* window = GetWindow()) window->AddSelfPaintingView(this);
}

bool CSystemControl::CreateNativeWindow(std::u16string_view className, uint32_t style,
                                        uint32_t exStyle, int32_t kind) {
  CWindow* window = GetWindow();
  if (!window || !window->GetHandle()) return false;
  const CRect b = GetBounds();
  const CRect r = LocalRectToContext(CRect(b.left + fInsets.left, b.top + fInsets.top,
                                           b.right - fInsets.right, b.bottom - fInsets.bottom));
  (void)platform::RegisterWidgetClasses();
  platform::SetLastError(0);
  fNative = platform::CreateWindowExW(
      exStyle, className, u"", style, r.left, r.top, std::max(0, r.Width()),
      std::max(0, r.Height() + GetNativeExtraHeight()), window->GetHandle(), WindowKindCode(kind),
      GetExeModuleTable(), nullptr);
  if (!fNative) {
    const uint32_t code = platform::GetLastError();
    OSThrow(code ? code : platform::kErrorOutOfMemory);
  }
  AttachNativeWindow();
  return true;
}

CSystemControl* CSystemControl::FromNativeHandle(platform::WindowHandle window) {
  return dynamic_cast<CSystemControl*>(NativeControlLinkFromHandle(window));
}

platform::LResult CSystemControl::ControlSubclassProcedure(platform::WindowHandle window,
                                                           uint32_t message,
                                                           platform::WParam wParam,
                                                           platform::LParam lParam) {
  LResult answer = 0;
  // An event entry point: nothing a handler throws leaves it.
  RunReportingExceptions([&] {
    if (CSystemControl* control = FromNativeHandle(window))
      answer = control->HandleNativeMessage(message, wParam, lParam);
  });
  return answer;
}

CString CSystemControl::GetNativeText() const {
  if (!fNative || platform::GetWindowTextLengthW(fNative) <= 0) return CString();
  return CString(std::u16string_view(platform::GetWindowTextW(fNative)));
}

platform::LResult CSystemControl::CallNativeProcedure(const NativeMessage& m) {
  if (!fNative || !fSavedProcedure) return 0;
  return platform::CallWindowProcW(fSavedProcedure, fNative, m.message, m.wParam, m.lParam);
}

platform::LResult CSystemControl::HandleNativeMessage(uint32_t message, platform::WParam wParam,
                                                      platform::LParam lParam) {
  return native_panes::Dispatch(*this, message, wParam, lParam);
}

// ---- Handlers ----

platform::LResult CSystemControl::Guarded(const NativeMessage& m) {
  return native_panes::PressMayPass(*this) ? CallNativeProcedure(m) : 0;
}

void CSystemControl::ResetKeyRepeat() {
  if (CWindow* window = GetWindow()) window->ResetKeyRepeat();
}

platform::LResult CSystemControl::OnKey(const NativeMessage& m) {
  native_panes::SendKeyToWindow(*this, m);
  return 0;
}

platform::LResult CSystemControl::OnSysKey(const NativeMessage& m) {
  return native_panes::SendSysKeyToWindow(*this, m) ? 0 : CallNativeProcedure(m);
}

platform::LResult CSystemControl::OnSetFocus(const NativeMessage& m) {
  const LResult answer = CallNativeProcedure(m);
  native_panes::FocusArrived(*this, fNative);
  return answer;
}

// ---- Slots ----

void CSystemControl::SetControlFont(const CFontSpec& font) {
  fFont = font;
  if (!fNative) return;
  (void)platform::SendMessageW(fNative, platform::kWmSetFont,
                               platform::HandleToParam(fFont.GetFontHandle()), 0);
  if (IsVisible()) InvalidateAll();
}

void CSystemControl::SetText(const CString& text) {
  if (!fNative) return;
  CString shown(text);
  (void)platform::SetWindowTextW(fNative, shown.Localize().ToWideString());
  if (IsVisible()) InvalidateAll();
}

// ---- Following the pane ----

void CSystemControl::FollowPane() {
  if (fNative) native_panes::PlaceNativeWindow(*this, fNative, fInsets, GetNativeExtraHeight());
}

void CSystemControl::ApplyFrameEdgeDeltas(const CRect& deltas) {
  CPane::ApplyFrameEdgeDeltas(deltas);
  FollowPane();
}

void CSystemControl::ScrollingHook(int32_t dx, int32_t dy) {
  CPane::ScrollingHook(dx, dy);
  FollowPane();
}

bool CSystemControl::WantsUpdateAfterScroll(int32_t dx, int32_t dy) {
  if (!IsVisible()) return CPane::WantsUpdateAfterScroll(dx, dy);
  InvalidateAll();
  return true;
}

CRect CSystemControl::GetFrame() const {
  const CRect f = CPane::GetFrame();
  return CRect(f.left + fInsets.left, f.top + fInsets.top, f.right - fInsets.right,
               f.bottom - fInsets.bottom);
}

// ---- Drawing and state ----

void CSystemControl::Draw(const CDrawArea&) {
  // The native control paints itself.
  if (!fNative) return;
  (void)platform::InvalidateRect(fNative, nullptr, false);
  (void)platform::UpdateWindow(fNative);
}

void CSystemControl::AdjustCursor(const CMouseEvent&) { GetArrowCursor()->Set(); }

void CSystemControl::SyncNativeState() {
  if (!fNative) return;
  (void)platform::ShowWindow(fNative, IsVisible() ? platform::kSwShow : platform::kSwHide);
  (void)platform::EnableWindow(fNative, NativeShouldBeEnabled());
}

platform::WindowHandle CSystemControl::GetFocusHandle() {
  return fNative ? fNative : CPane::GetFocusHandle();
}

// ---- Builder ----

namespace {
CPaneBuilder<CSystemControl> gSystemControlBuilder;
}  // namespace

CPaneBuilder<CSystemControl>& GetSystemControlBuilder() { return gSystemControlBuilder; }

CView* CPaneBuilder<CSystemControl>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CSystemControl(CPaneParent(parent), context, CRect());
}

}  // namespace Ormund
