/*
 * Routes closing and the choice of the current document between documents, their windows and the
 * application. A close command reaching a document marks it done; one reaching a document window
 * marks the parent document, or the window itself when the parent is no document. The menu
 * handlers enable the close item under the same test that the command handlers use for the close
 * command. Entering the target chain makes a document current, and its destructor reports it gone.
 */
#include "ormund/windows/documents/CDocument.h"

#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/mdi/CMDIFrame.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/program/CProcess.h"

namespace Ormund {

namespace {

CWindowKindBuilder<CDocumentWindow> gDocumentWindowBuilder("CDocumentWindow");

bool IsCloseCommand(const CCommandMessage* message) {
  return message && message->GetKind() == CCommandMessage::KindOf(FrameworkIDs().fClose);
}

// Menu queries carry the same kind as the command they stand for, so the same comparison serves; a
// null message is not a close item.
bool IsCloseItem(const CMenuMessage* message) {
  return message && message->GetKind() == CCommandMessage::KindOf(FrameworkIDs().fClose);
}

}  // namespace

CWindowKindBuilder<CDocumentWindow>& DocumentWindowBuilder() { return gDocumentWindowBuilder; }

// ---- CDocument ----

CDocument::CDocument(CObjID id, bool autoOpen) : CDocument(CProcess::Current(), id, autoOpen) {}

CDocument::CDocument(CExecutable* parent, CObjID id, bool autoOpen)
    : CExecutable(parent, id, true, false, autoOpen, false) {}

// A subclass's part is already destroyed here, so hooks it overrides are not reached by this
// Close.
CDocument::~CDocument() {
  // Closed here, while the hooks are still this document's.
  Close();
  if (CApplication* application = GetApplication()) application->DocumentClosed(this);
}

platform::WindowHandle CDocument::GetOwnerHandle() {
  // Until the window and its handle exist, the base class's owner is used.
  if (CWindow* window = GetWindow())
    if (const platform::WindowHandle handle = window->GetHandle()) return handle;
  return CExecutable::GetOwnerHandle();
}

bool CDocument::DoCommand(CCommandMessage* message) {
  if (IsCloseCommand(message)) {
    SetDone(true);
    return true;
  }
  return CExecutable::DoCommand(message);
}

bool CDocument::DoMenu(CMenuMessage* message) {
  if (IsCloseItem(message)) {
    message->EnableItem();
    return true;
  }
  return CExecutable::DoMenu(message);
}

void CDocument::OnEnterTargetChain() {
  CExecutable::OnEnterTargetChain();
  if (CApplication* application = GetApplication()) (void)application->SetCurrentDocument(this);
}

// ---- CDocumentWindow ----

int32_t CDocumentWindow::StyleForOwner(CExecutable* parent) {
  // Runs before the window's base class is constructed, so it may use only its argument.
  if (!parent) return kWin_Document;
  CWindow* owner = CWindow::FromHandle(parent->GetOwnerHandle());
  // A null owner makes the cast give null, so the style falls back to an ordinary document window.
  return dynamic_cast<CMDIFrame*>(owner) ? kWin_MDIDocument : kWin_Document;
}

CDocumentWindow::CDocumentWindow(CExecutable* parent, const CQelBuildContext& context)
    : CWindow(parent, StyleForOwner(parent), context) {}

CDocumentWindow::CDocumentWindow(CExecutable* owner, uint32_t features, const CWindowState& state,
                                 CObjID id, bool autoOpen)
    : CWindow(owner, StyleForOwner(owner), features, state, id, autoOpen) {}

CDocumentWindow::~CDocumentWindow() = default;

bool CDocumentWindow::DoCommand(CCommandMessage* message) {
  if (message && (message->GetKind() == FrameworkIDs().fCloseBox || IsCloseCommand(message))) {
    // Closing the window closes its document.
    CExecutable* parent = GetParent();
    if (dynamic_cast<CDocument*>(parent))
      parent->SetDone(true);
    else
      SetDone(true);
    return true;
  }
  return CWindow::DoCommand(message);
}

bool CDocumentWindow::DoMenu(CMenuMessage* message) {
  if (IsCloseItem(message)) {
    message->EnableItem();
    return true;
  }
  return CWindow::DoMenu(message);
}

}  // namespace Ormund
