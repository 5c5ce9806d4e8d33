/*
 * Hosts foreign native content in a pane by way of a plain static child window made in the
 * constructor. Messages to that window reach the pane through PaneSubclassProcedure. The content's
 * owner takes part through four optional callbacks, for activation, being a tab stop, entry by Tab
 * and loss of the target. While the pane is the target it claims the edit commands, and fBusy
 * keeps a move of the target into its own children from being reported as a loss.
 */
#include "ormund/panes/native/CSystemPane.h"

#include "ormund/core/CReporter.h"
#include "ormund/core/OSThrow.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/cursors/CCursor.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/program/ProgramEntry.h"
#include "ormund/windows/window/CWindow.h"
#include "ormund/windows/window/CWindowClass.h"
#include "platform/syserror.h"
#include "platform/ui/widgets/widgets.h"
#include "platform/ui/window_paint.h"
#include "platform/ui/windows.h"

namespace Ormund {

namespace {

// Added to the caller's options by both constructors, together with the option against focus on
// click.
constexpr uint32_t kPaneForcedOptions = kView_Target | kView_Bullseye | kView_InvalidOnActivate;

}  // namespace

CSystemPane::CSystemPane(CPaneParent parent, const CQelBuildContext& context)
    : CSystemPane(parent, context, ReadViewFrameAttributes(context, parent.view),
                  ReadViewOptionsAttribute(context, 0), ReadViewBindingAttribute(context, 0),
                  ReadViewIdAttribute(context)) {}

CSystemPane::CSystemPane(CPaneParent parent, const CQelBuildContext& context, const CRect& frame,
                         uint32_t options, uint32_t binding, CObjID id)
    : CNativePane(parent, context, frame, options | kPaneForcedOptions | kView_NoFocusOnClick,
                  binding | kBind_PortCoordinates, id) {
  CreateHostWindow();
}

CSystemPane::CSystemPane(CPaneParent parent, const CRect& frame, uint32_t options, uint32_t binding,
                         CObjID id)
    : CNativePane(parent, frame, options | kPaneForcedOptions | kView_NoFocusOnClick,
                  binding | kBind_PortCoordinates, id) {
  CreateHostWindow();
}

CSystemPane::~CSystemPane() { TearDown(); }

// Without a window handle the pane simply stays without a host window, and nothing is thrown. A
// refusal by the system does throw, out of the constructor.
void CSystemPane::CreateHostWindow() {
  CWindow* window = GetWindow();
  if (!window || !window->GetHandle()) return;
  const CRect r = LocalRectToContext(GetBounds());
  (void)platform::RegisterWidgetClasses();
  // Resets the error code so that a stale one is not reported for this creation.
  platform::SetLastError(0);
  // Clipping the children keeps the host from painting over the content placed in it. The kind
  // code passed as control id is what IsSystemPaneHandle later looks for.
  fNative = platform::CreateWindowExW(
      0, platform::kStaticClass, u"",
      platform::kWsChild | platform::kWsClipSiblings | platform::kWsClipChildren, r.left, r.top,
      r.Width(), r.Height(), window->GetHandle(), WindowKindCode(1), GetExeModuleTable(), nullptr);
  if (!fNative) {
    const uint32_t code = platform::GetLastError();
    OSThrow(code ? code : platform::kErrorOutOfMemory);
  }
  (void)platform::SetWindowLongPtrW(fNative, platform::kGwlpUserData,
                                    reinterpret_cast<intptr_t>(this));
  // Comes after the user data is set, since the new procedure reads the pane from there with the
  // first message it gets.
  fSavedProcedure = platform::SetWindowLongPtrW(fNative, platform::kGwlpWndProc,
                                                platform::ProcToLong(&PaneSubclassProcedure));
  // The window was created hidden and is shown only now, when its messages already reach the pane.
  window->AddSelfPaintingView(this);
  (void)platform::ShowWindow(fNative, IsVisible() ? platform::kSwShow : platform::kSwHide);
  (void)platform::EnableWindow(fNative, IsActive() && IsViewEnabled());
}

// Compares the control id with the code given at creation; a null handle is answered with false
// before the system is asked.
bool CSystemPane::IsSystemPaneHandle(platform::WindowHandle window) {
  return window &&
         uint32_t(platform::GetWindowLongPtrW(window, platform::kGwlpId)) == WindowKindCode(1);
}

CSystemPane* CSystemPane::FromNativeHandle(platform::WindowHandle window) {
  // This test must come before the cast. Other native windows keep other pointers in their user
  // data, such as the CNativeControlLink that CSystemControl stores, and the cast itself checks
  // nothing.
  if (!IsSystemPaneHandle(window)) return nullptr;
  return reinterpret_cast<CSystemPane*>(
      platform::GetWindowLongPtrW(window, platform::kGwlpUserData));
}

platform::LResult CSystemPane::PaneSubclassProcedure(platform::WindowHandle window,
                                                     uint32_t message, platform::WParam wParam,
                                                     platform::LParam lParam) {
  LResult answer = 0;
  // Keeps exceptions from passing through the system's message dispatch. After one, or without a
  // pane, the answer is 0.
  RunReportingExceptions([&] {
    if (CSystemPane* pane = FromNativeHandle(window))
      answer = pane->HandleNativeMessage(message, wParam, lParam);
  });
  return answer;
}

// ---- Callbacks ----

void CSystemPane::SetActivationCallback(ActivationCallback callback, uintptr_t data) {
  // Each setter replaces the earlier callback; null switches it off. The data is handed back
  // unchanged on each call, so whatever it refers to must stay valid as long as the callback is
  // set.
  fActivation = callback;
  fActivationData = data;
}
void CSystemPane::SetTabStopCallback(TabStopCallback callback, uintptr_t data) {
  fTabStop = callback;
  fTabStopData = data;
}
void CSystemPane::SetTabEntryCallback(TabEntryCallback callback, uintptr_t data) {
  fTabEntry = callback;
  fTabEntryData = data;
}
void CSystemPane::SetTargetLostCallback(TargetLostCallback callback, uintptr_t data) {
  fTargetLost = callback;
  fTargetLostData = data;
}

// ---- Messages ----

void CSystemPane::Draw(const CDrawArea&) {
  // Invalidates frame, content and all children and paints them before returning, so nested native
  // windows are brought up to date too.
  if (fNative)
    (void)platform::RedrawWindow(fNative, nullptr, platform::RegionHandle(),
                                 platform::kRdwInvalidate | platform::kRdwUpdateNow |
                                     platform::kRdwFrame | platform::kRdwAllChildren);
}

// ---- State ----

void CSystemPane::OnNativeActivation(bool active) {
  if (fActivation) fActivation(active, fActivationData);
}

bool CSystemPane::CanTakeTabFocus() const {
  // The owner's callback may make the content a tab stop; a disabled or
  // inactive pane is never one.
  return (IsTabStop() || (fTabStop && fTabStop(fTabStopData))) && CMessenger::IsEnabledAndActive();
}

// False does not mean that nothing happened: without a tab entry callback the pane has become the
// target and still answers false, leaving the rest to the caller.
bool CSystemPane::EnterByTab(bool forward) {
  if (!BecomeTarget(false)) return false;
  return fTabEntry ? fTabEntry(forward, fTabEntryData) : false;
}

bool CSystemPane::TabIntoChildren(bool forward) {
  CView* child = nullptr;
  const int32_t count = CountChildren();
  // Going backward the children are visited from the last, and each is asked for its last tab
  // stop: three children are tried as 2, 1, 0. The search ends at the first one found.
  for (int32_t i = 0; i < count && !child; ++i) {
    CView* c = ChildAt(forward ? i : count - 1 - i);
    child = forward ? c->FindFirstTabStop() : c->FindLastTabStop();
  }
  if (!child) return false;
  // The target's loss on the way is not the content's.
  const bool wasBusy = fBusy;
  // OnStoppedBeingTarget checks this flag and then leaves out the callback.
  fBusy = true;
  // The destructor puts the old value back on both returns and on an exception. Restoring the old
  // value instead of false keeps an outer call's flag intact.
  struct Restore {
    bool& busy;
    bool value;
    ~Restore() { busy = value; }
  } restore{fBusy, wasBusy};
  if (child->IsCurrentTarget()) {
    OnEnterTargetChain();
    BecameTarget();
    OnActivatedByKey();
    return true;
  }
  // Evaluated before the flag is restored, so the change of target happens while it is still set.
  return child->BecomeTargetAndActivate(false);
}

// ---- Target ----

bool CSystemPane::ClaimsEditCommand(CObjID kind) const {
  // Edit commands are claimed only while the pane itself is the target; at other times they take
  // the usual way.
  if (!IsCurrentTarget()) return false;
  const CFrameworkIDs& ids = FrameworkIDs();
  for (const CCommandID& c : {ids.fUndo, ids.fRedo, ids.fCut, ids.fCopy, ids.fPaste, ids.fClear,
                              ids.fSelectAll, ids.fSelectNone})
    if (kind == CCommandMessage::KindOf(c)) return true;
  return false;
}

bool CSystemPane::DoCommand(CCommandMessage* message) {
  // Answers true without doing anything itself, which keeps the command from CPane::DoCommand.
  if (message && ClaimsEditCommand(message->GetKind())) return true;
  return CPane::DoCommand(message);
}

bool CSystemPane::DoMenu(CMenuMessage* message) {
  if (message && ClaimsEditCommand(message->GetKind())) {
    // The claimed item is disabled here and the base class is not asked, so it cannot enable the
    // item for another object.
    message->SetItemEnabled(false);
    return true;
  }
  return CPane::DoMenu(message);
}

void CSystemPane::OnStoppedBeingTarget() {
  // The callback runs before the base class's handling, which happens whether or not the loss is
  // reported.
  if (!fBusy && fTargetLost) fTargetLost(fTargetLostData);
  CPane::OnStoppedBeingTarget();
}

// ---- Builder ----

namespace {
CPaneBuilder<CSystemPane> gSystemPaneBuilder;
}  // namespace

CPaneBuilder<CSystemPane>& GetSystemPaneBuilder() { return gSystemPaneBuilder; }

CView* CPaneBuilder<CSystemPane>::CreatePane(CView* parent, const CQelBuildContext& context) {
  // Unlike the plain CSystemControl builder's pane, this one makes its native window during
  // construction if the parent's window has a handle.
  return new CSystemPane(CPaneParent(parent), context);
}

}  // namespace Ormund
