/*
 * Runs a top-level window around one MDI client pane, which it finds by identifier at each request
 * instead of keeping a pointer. Both constructors take over the current process's menu bar, and
 * the close box command sets the process done.
 */
#include "ormund/windows/mdi/CMDIFrame.h"

#include "ormund/windows/builders/CViewBuilderBase.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/mdi/CMDIPane.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messenger/CMessenger.h"
#include "ormund/windows/program/CProcess.h"

namespace Ormund {

namespace {
CWindowKindBuilder<CMDIFrame> gMDIFrameBuilder("CMDIFrame");
}  // namespace

CWindowKindBuilder<CMDIFrame>& MDIFrameBuilder() { return gMDIFrameBuilder; }

CMDIFrame::CMDIFrame(CExecutable* parent, const CQelBuildContext& context)
    : CWindow(parent, kWin_MDIFrame, context),
      fMDIPaneID(context.GetObjID("mdi_id", FrameworkIDs().fMDIPane)) {
  TakeProcessMenuBar();
}

CMDIFrame::CMDIFrame(CExecutable* owner, uint32_t features, const CWindowState& state, CObjID id,
                     bool autoOpen, CObjID paneID)
    : CWindow(owner, kWin_MDIFrame, features, state, id, autoOpen), fMDIPaneID(paneID) {
  TakeProcessMenuBar();
}

void CMDIFrame::TakeProcessMenuBar() {
  // With no current process the menu bar is left as CWindow set it up.
  if (CProcess* process = CProcess::Current()) SetMenuBar(process->GetMenuBar());
}

CMDIPane* CMDIFrame::GetMDIPane() {
  if (fMDIPaneID.IsNone()) return nullptr;
  return dynamic_cast<CMDIPane*>(FindSubViewByID(fMDIPaneID, true));
}

platform::WindowHandle CMDIFrame::GetMDIClientWindow() const {
  // Finding the pane changes nothing.
  CMDIPane* pane = const_cast<CMDIFrame*>(this)->GetMDIPane();
  return pane ? pane->GetClientHandle() : platform::WindowHandle{};
}

bool CMDIFrame::DoCommand(CCommandMessage* message) {
  // A null message, like other commands, goes on to CWindow.
  if (message && message->GetKind() == FrameworkIDs().fCloseBox) {
    // The frame is the program's window: closing it ends the run.
    if (CProcess* process = CProcess::Current()) process->SetDone(true);
    return true;
  }
  return CWindow::DoCommand(message);
}

platform::LResult CMDIFrame::OnSetFocus(const Record& r) {
  const auto* target = dynamic_cast<const CView*>(GetCurrentTarget());
  // The focus stops here only for a target view in this window other than the frame and its MDI
  // pane. With no target, or one in another window, CWindow handles the message.
  if (target && target != this && target->GetWindow() == this && target != GetMDIPane()) return 0;
  return CWindow::OnSetFocus(r);
}

}  // namespace Ormund
