/*
 * Places the system's MDI client window in a view tree. The constructor joins the parent first,
 * then creates the client in the enclosing window, stores the pane in its user data and replaces
 * its window procedure. Messages then pass through ClientSubclassProcedure and FromHandle to
 * HandleMessage, which sorts them to handlers; the key and focus handlers here fall back on the
 * saved procedure. Changes to the pane's size, visibility and enabling are repeated on the client.
 * A null fClient means there is no client, so methods test it before touching the window.
 */
#include "ormund/windows/mdi/CMDIPane.h"

#include "ormund/core/CReporter.h"
#include "ormund/core/OSThrow.h"
#include "ormund/windows/cursors/CCursor.h"
#include "ormund/windows/program/ProgramEntry.h"
#include "platform/resources.h"
#include "platform/syserror.h"
#include "platform/ui/input.h"
#include "platform/ui/mdi.h"
#include "platform/ui/window_paint.h"
#include "platform/ui/windows.h"

namespace Ormund {

namespace {

CPaneBuilder<CMDIPane> gMDIPaneBuilder;

constexpr uint32_t kClientStyle =
    platform::kWsChild | platform::kWsClipSiblings | platform::kWsClipChildren;

platform::LResult ClientSubclassProcedure(platform::WindowHandle window, uint32_t message,
                                          platform::WParam wParam, platform::LParam lParam) {
  // Stays 0 when no pane is attached to the window or the handler throws.
  platform::LResult result = 0;
  // Nothing escapes into the system's dispatch: the reporter hears it and
  // the message answers 0.
  RunReportingExceptions([&] {
    if (CMDIPane* pane = CMDIPane::FromHandle(window))
      result = pane->HandleMessage(message, wParam, lParam);
  });
  return result;
}

}  // namespace

CPaneBuilder<CMDIPane>& MDIPaneBuilder() { return gMDIPaneBuilder; }

bool IsFrameworkMDIClient(platform::WindowHandle handle) {
  return handle && platform::IsWindow(handle) &&
         static_cast<uint32_t>(platform::GetWindowLongPtrW(handle, platform::kGwlpId)) ==
             kMDIClientID;
}

// The user data is read as a pane pointer only after the control identifier matches, since other
// windows may keep anything there. It is null until CreateClientWindow stores the pane and again
// once the destructor clears it.
CMDIPane* CMDIPane::FromHandle(platform::WindowHandle handle) {
  if (!IsFrameworkMDIClient(handle)) return nullptr;
  return reinterpret_cast<CMDIPane*>(platform::GetWindowLongPtrW(handle, platform::kGwlpUserData));
}

bool CMDIPane::NotifyClient(platform::WindowHandle client, uint32_t code, uint32_t id) {
  CMDIPane* pane = FromHandle(client);
  return pane && pane->HandleNotification(code, id);
}

CMDIPane::CMDIPane(CView* parent, const CQelBuildContext& context)
    : CMDIPane(parent, context, ReadViewFrameAttributes(context, parent),
               ReadViewOptionsAttribute(context, kView_InvalidOnActivate),
               ReadViewBindingAttribute(context, kBind_PortCoordinates),
               ReadViewIdAttribute(context)) {}

CMDIPane::CMDIPane(CView* parent, const CQelBuildContext&, const CRect& frame, uint32_t options,
                   uint32_t binding, CObjID id)
    : CMDIPane(parent, frame, options, binding, id) {}

// The base gets a null parent so that the body decides when the pane joins the tree. Both ORed
// flags hold whatever the caller passes.
CMDIPane::CMDIPane(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id)
    : CPane(nullptr, frame, options | kView_InvalidOnActivate, binding | kBind_PortCoordinates, 0,
            0, id) {
  // The client is made in the window that holds the pane: the pane joins
  // its parent first.
  if (parent) parent->AppendChild(this);
  try {
    CreateClientWindow();
  } catch (...) {
    // When a constructor throws, ~CMDIPane does not run, so without this the parent would keep a
    // pointer to a dead child.
    if (parent) parent->RemoveChild(this);
    throw;
  }
}

// The order matters: the user data is cleared and the saved procedure restored before
// DestroyWindow, so the messages sent during destruction go to the system's procedure and not to a
// pane that is being torn down.
CMDIPane::~CMDIPane() {
  if (!fClient) return;
  // Out of its window's tree the window has forgotten it already.
  if (CWindow* window = GetWindow()) window->RemoveSelfPaintingView(this);
  (void)platform::SetWindowLongPtrW(fClient, platform::kGwlpUserData, 0);
  (void)platform::SetWindowLongPtrW(fClient, platform::kGwlpWndProc, fSavedProc);
  (void)platform::DestroyWindow(fClient);
  fClient = {};
}

void CMDIPane::OnJoinedWindow(CWindow& window) {
  CPane::OnJoinedWindow(window);
  // Without a client there is nothing to register yet; CreateClientWindow registers the pane
  // itself once the client exists.
  if (fClient) window.AddSelfPaintingView(this);
}

// The client is a child of the window and not of a view, so it is placed by the window's
// coordinates.
CRect CMDIPane::FrameInWindow() const { return LocalRectToContext(GetBounds()); }

void CMDIPane::CreateClientWindow() {
  CWindow* window = GetWindow();
  // A pane outside a window gets no client, and fClient stays null.
  if (!window) return;
  const CRect frame = FrameInWindow();
  platform::ClientCreateStruct create;
  create.idFirstChild = 0;
  // Clears any stale error, so a failed creation that sets no code reads as 0 and is thrown as out
  // of memory.
  platform::SetLastError(0);
  fClient = platform::CreateWindowExW(0, platform::kMdiClientClass, u"", kClientStyle, frame.left,
                                      frame.top, frame.Width(), frame.Height(), window->GetHandle(),
                                      kMDIClientID, GetExeModuleTable(), &create);
  if (!fClient) {
    const uint32_t code = platform::GetLastError();
    OSThrow(code ? code : platform::kErrorOutOfMemory);
  }
  (void)platform::SetWindowLongPtrW(fClient, platform::kGwlpUserData,
                                    reinterpret_cast<intptr_t>(this));
  // Installed after the user data, so the new procedure can find the pane from its first message.
  // The returned old procedure serves CallSavedProc and is put back by the destructor.
  fSavedProc = platform::SetWindowLongPtrW(fClient, platform::kGwlpWndProc,
                                           platform::ProcToLong(&ClientSubclassProcedure));
  // kClientStyle does not include the visible style, so the client's shown and enabled states are
  // set from the pane below.
  window->AddSelfPaintingView(this);
  (void)platform::ShowWindow(fClient, IsVisible() ? platform::kSwShow : platform::kSwHide);
  (void)platform::EnableWindow(fClient, IsViewEnabled());
}

void CMDIPane::AdjustToParentResize(const CRect& deltas) {
  CPane::AdjustToParentResize(deltas);
  if (!fClient) return;
  // Read after the base class has adjusted the pane, so the client moves to the new frame.
  const CRect frame = FrameInWindow();
  (void)platform::MoveWindow(fClient, frame.left, frame.top, frame.Width(), frame.Height(),
                             IsVisible());
}

// The client paints itself: it is marked wholly invalid, without erasing, and made to paint at
// once, whatever area was asked for.
void CMDIPane::Draw(const CDrawArea&) {
  if (!fClient) return;
  (void)platform::InvalidateRect(fClient, nullptr, false);
  (void)platform::UpdateWindow(fClient);
}

void CMDIPane::AdjustCursor(const CMouseEvent&) { GetArrowCursor()->Set(); }

void CMDIPane::OnShown() {
  CPane::OnShown();
  if (fClient) (void)platform::ShowWindow(fClient, platform::kSwShow);
}

void CMDIPane::OnHidden() {
  if (fClient) (void)platform::ShowWindow(fClient, platform::kSwHide);
  CPane::OnHidden();
}

void CMDIPane::OnViewEnabled() {
  CPane::OnViewEnabled();
  if (fClient) (void)platform::EnableWindow(fClient, true);
}

void CMDIPane::OnViewDisabled() {
  if (fClient) (void)platform::EnableWindow(fClient, false);
  CPane::OnViewDisabled();
}

platform::WindowHandle CMDIPane::GetFocusHandle() {
  return fClient ? fClient : CPane::GetFocusHandle();
}

platform::LResult CMDIPane::CallSavedProc(const Record& r) {
  // Still 0 if the procedure was never replaced.
  if (!fSavedProc) return 0;
  return platform::CallWindowProcW(fSavedProc, fClient, r.message, r.wParam, r.lParam);
}

platform::LResult CMDIPane::OnKey(const Record& r) {
  // The window sees the key first; only a key it does not handle reaches the system's procedure.
  if (CWindow* window = GetWindow())
    if (window->HandleKeyMessage(r, false)) return 0;
  return CallSavedProc(r);
}

platform::LResult CMDIPane::OnSysKey(const Record& r) {
  CWindow* window = GetWindow();
  // Comes before the key is handled, so the cues appear even when the window consumes the key.
  if (window && r.message == platform::kWmSysKeyDown) window->ShowKeyboardCues(true);
  if (window && window->HandleKeyMessage(r, false)) return 0;
  return CallSavedProc(r);
}

platform::LResult CMDIPane::OnSetFocus(const Record& r) {
  const platform::LResult result = CallSavedProc(r);
  // The client may have passed the focus on to its active document.
  if (fClient && platform::GetFocus() == fClient) (void)BecomeTarget(false);
  return result;
}

platform::LResult CMDIPane::HandleMessage(uint32_t message, platform::WParam wParam,
                                          platform::LParam lParam) {
  const Record r{message, wParam, lParam};
  switch (message) {
    case platform::kWmCancelMode:
      return OnCancelMode(r);
    case platform::kWmLButtonDown:
      return OnLeftButtonDown(r);
    case platform::kWmLButtonUp:
      return OnLeftButtonUp(r);
    case platform::kWmLButtonDblClk:
      return OnLeftButtonDoubleClick(r);
    case platform::kWmRButtonDown:
      return OnRightButtonDown(r);
    case platform::kWmRButtonUp:
      return OnRightButtonUp(r);
    case platform::kWmRButtonDblClk:
      return OnRightButtonDoubleClick(r);
    case platform::kWmSetCursor:
      return OnSetCursor(r);
    case platform::kWmSetFocus:
      return OnSetFocus(r);
    case platform::kWmKillFocus:
      return OnKillFocus(r);
    default:
      break;
  }
  // Each pair of bounds spans four consecutive messages: key down, key up, character and dead
  // character. The system-key group directly follows the plain one, so the ranges do not overlap.
  if (message >= platform::kWmKeyDown && message <= platform::kWmDeadChar) return OnKey(r);
  if (message >= platform::kWmSysKeyDown && message <= platform::kWmSysDeadChar) return OnSysKey(r);
  return OnOtherMessage(r);
}

}  // namespace Ormund
