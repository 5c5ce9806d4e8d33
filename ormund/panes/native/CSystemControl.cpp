/*
 * Ties one native child window to a pane in the view tree. The pane is larger than the layout's
 * frame by the insets, and the native window covers the pane less the insets. A derived class
 * calls CreateNativeWindow, which also attaches the window; from then on its messages arrive in
 * ControlSubclassProcedure, which finds the pane from the handle and passes them to
 * HandleNativeMessage. Text lives in the native window, while the font is also kept here.
 */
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

// A frame of 10, 10, 110, 30 with insets of 2 on each side becomes 8, 8, 112, 32.
CRect Outset(const CRect& r, const CRect& by) {
  return CRect(r.left - by.left, r.top - by.top, r.right + by.right, r.bottom + by.bottom);
}

}  // namespace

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

// The base class gets the enlarged rectangle, while GetFrame takes the insets off again, so
// callers get back the frame they gave.
CSystemControl::CSystemControl(CPaneParent parent, const CRect& frame, const CRect& insets,
                               uint32_t options, uint32_t binding, CObjID id, const CFontSpec& font)
    : CNativePane(parent, Outset(frame, insets), options | kView_InvalidOnActivate,
                  binding | kBind_PortCoordinates, id),
      fInsets(insets),
      fFont(font) {}

// Derived parts are already gone here, so a derived class with its own TearDown work must also
// call it from its own destructor.
CSystemControl::~CSystemControl() { TearDown(); }

// ---- Subclassing ----

void CSystemControl::AttachNativeWindow() {
  // The pointer is converted to CNativeControlLink before it is stored as a number. With two base
  // classes that address can differ from the pane's own, so whoever reads it back must use the
  // same type.
  if (!fNative) return;
  (void)platform::SetWindowLongPtrW(
      fNative, platform::kGwlpUserData,
      reinterpret_cast<intptr_t>(static_cast<CNativeControlLink*>(this)));
  // The user data is set before this step, because from here on messages go to
  // ControlSubclassProcedure, which must find the pane. The value returned is the control's former
  // procedure, kept for later use.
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
  // Takes the insets off the pane's bounds and converts the result to the coordinates used for the
  // native child.
  const CRect r = LocalRectToContext(CRect(b.left + fInsets.left, b.top + fInsets.top,
                                           b.right - fInsets.right, b.bottom - fInsets.bottom));
  (void)platform::RegisterWidgetClasses();
  // Clears an error left by some earlier call, so that the code read after a failure belongs to
  // this creation.
  platform::SetLastError(0);
  // Insets wider than the pane would give a negative size: bounds of 10 with insets of 6 on both
  // sides make -2, which is raised to 0. For a child window the menu argument is its control id,
  // here the kind code.
  fNative = platform::CreateWindowExW(
      exStyle, className, u"", style, r.left, r.top, std::max(0, r.Width()),
      std::max(0, r.Height() + GetNativeExtraHeight()), window->GetHandle(), WindowKindCode(kind),
      GetExeModuleTable(), nullptr);
  if (!fNative) {
    const uint32_t code = platform::GetLastError();
    // A failure that set no code is reported as out of memory, so the exception does not carry a
    // code meaning success.
    OSThrow(code ? code : platform::kErrorOutOfMemory);
  }
  AttachNativeWindow();
  return true;
}

CSystemControl* CSystemControl::FromNativeHandle(platform::WindowHandle window) {
  // Null also when the handle's link belongs to something other than a CSystemControl.
  return dynamic_cast<CSystemControl*>(NativeControlLinkFromHandle(window));
}

platform::LResult CSystemControl::ControlSubclassProcedure(platform::WindowHandle window,
                                                           uint32_t message,
                                                           platform::WParam wParam,
                                                           platform::LParam lParam) {
  // Stays the answer when no pane is found or a handler throws.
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

// ---- Slots ----

void CSystemControl::SetControlFont(const CFontSpec& font) {
  // Kept even without a native window; AttachNativeWindow sends it later.
  fFont = font;
  if (!fNative) return;
  (void)platform::SendMessageW(fNative, platform::kWmSetFont,
                               platform::HandleToParam(fFont.GetFontHandle()), 0);
  if (IsVisible()) InvalidateAll();
}

void CSystemControl::SetText(const CString& text) {
  // The text is not stored, so a call before the native window exists has no effect and must be
  // made again afterwards.
  if (!fNative) return;
  CString shown(text);
  (void)platform::SetWindowTextW(fNative, shown.Localize().ToWideString());
  if (IsVisible()) InvalidateAll();
}

// ---- Following the pane ----

void CSystemControl::FollowPane() {
  if (fNative) native_panes::PlaceNativeWindow(*this, fNative, fInsets, GetNativeExtraHeight());
}

CRect CSystemControl::GetFrame() const {
  // The inverse of Outset: 8, 8, 112, 32 with insets of 2 gives 10, 10, 110, 30 again.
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

// Enabling needs the pane to be both active and enabled, so an inactive pane's control is disabled
// even if the view itself is enabled.
void CSystemControl::SyncNativeState() {
  if (!fNative) return;
  (void)platform::ShowWindow(fNative, IsVisible() ? platform::kSwShow : platform::kSwHide);
  (void)platform::EnableWindow(fNative, NativeShouldBeEnabled());
}

// ---- Builder ----

namespace {
CPaneBuilder<CSystemControl> gSystemControlBuilder;
}  // namespace

CPaneBuilder<CSystemControl>& GetSystemControlBuilder() { return gSystemControlBuilder; }

CView* CPaneBuilder<CSystemControl>::CreatePane(CView* parent, const CQelBuildContext& context) {
  // The constructor makes no native window, so drawing, text and state calls on such a pane return
  // early.
  return new CSystemControl(CPaneParent(parent), context, CRect());
}

}  // namespace Ormund
