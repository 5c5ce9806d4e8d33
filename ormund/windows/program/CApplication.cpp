/*
 * Drives the program from start to end and answers which window, document or executable currently
 * stands for it. Run calls the startup hooks and then Execute, whose opening and closing reach
 * OnOpen and OnClose, where the main window is made and deleted. The main window is owned here;
 * the current document is a plain pointer that the lookups prefer or fall back on, so it must be
 * reset when that document closes.
 */
#include "ormund/windows/program/CApplication.h"

#include "ormund/core/CReporter.h"
#include "ormund/windows/documents/CDocument.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/mdi/CMDIFrame.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/program/ProgramEntry.h"
#include "ormund/windows/window/CWindowClass.h"

namespace Ormund {

namespace {

CApplication* gApplication = nullptr;

}  // namespace

CApplication* GetApplication() { return gApplication; }

CApplication::CApplication() { gApplication = this; }

CApplication::~CApplication() {
  DeleteMainWindow();
  // A later application object may have taken the slot, so it is cleared only if it still points
  // here.
  if (gApplication == this) gApplication = nullptr;
}

void CApplication::DeleteMainWindow() {
  CExecutable* window = fMainWindow;
  // Cleared before the delete, so that a lookup made while the window is being destroyed finds no
  // main window instead of a half-destroyed one.
  fMainWindow = nullptr;
  delete window;
}

bool CApplication::SetCurrentDocument(CExecutable* document) {
  if (document != fCurrentDocument) {
    CExecutable* old = fCurrentDocument;
    // Stored before the hook runs, so the hook already sees the new document through the getter.
    // Setting the same document again calls no hook, and the result is false either way.
    fCurrentDocument = document;
    OnCurrentDocumentChanged(document, old);
  }
  return false;
}

namespace {

CWindow* DocumentWindowOf(CExecutable* document) {
  // The cast gives null for a null document and for an executable that is not a CDocument, so
  // callers need just one test.
  auto* d = dynamic_cast<CDocument*>(document);
  return d ? d->GetWindow() : nullptr;
}

}  // namespace

void CApplication::ShowDocument(CExecutable* document) {
  if (CWindow* window = DocumentWindowOf(document)) window->BringToFront();
}

void CApplication::RestoreCurrentDocument() {
  CWindow* window = DocumentWindowOf(fCurrentDocument);
  if (window && window->IsMinimized()) window->ShowNormal();
}

void CApplication::DocumentClosed(CExecutable* document) {
  if (document == fCurrentDocument) SetCurrentDocument(nullptr);
}

void CApplication::Quit() {
  CCommandMessage quit(this, CCommandMessage::KindOf(FrameworkIDs().fQuit));
  // Quitting is a command sent to the current target, not a direct stop of the loop; without a
  // target nothing is sent.
  if (CMessenger* target = GetCurrentTarget()) target->HandleCommand(&quit);
}

void CApplication::Run() {
  RunReportingExceptions([this] {
    try {
      // A false Startup skips everything below, so no window is opened; AfterRunHook is also
      // skipped when the execution throws.
      if (Startup()) {
        BeforeRun();
        RunExecution();
        AfterRunHook();
      }
    } catch (...) {
      // The run is over (the event loop reports its own): besides the
      // error box, standard error and the exit code tell of the failure.
      ReportFailedRun();
      throw;
    }
  });
}

CExecutable* CApplication::GetMainExecutable() {
  return fMainWindow ? fMainWindow->GetExecutable() : this;
}

void CApplication::RunModal() {
  const char* commandLine = GetCommandLineText();
  // Null text does not count as empty: only a present string of length zero calls the hook.
  // Execute opens before it runs modally, so the main window has been created by then.
  if (commandLine && *commandLine == '\0') OnEmptyCommandLine();
  CProcess::RunModal();
}

void CApplication::OnOpen() {
  try {
    fMainWindow = CreateMainWindow();
    if (fMainWindow && fMainWindow->IsClosed()) fMainWindow->Open();
  } catch (...) {
    // The cleanup has to happen here: CExecutable::Open clears the open flag when OnOpen throws,
    // and CExecutable::Close then skips OnClose.
    if (fMainWindow) {
      fMainWindow->Close();
      DeleteMainWindow();
    }
    throw;
  }
}

void CApplication::OnClose() {
  if (fMainWindow) {
    fMainWindow->Close();
    DeleteMainWindow();
  }
}

const char* CApplication::WindowClassName(int32_t kind) { return ApplicationWindowClassName(kind); }

uint32_t CApplication::WindowKindCode(int32_t kind) { return ApplicationWindowKindCode(kind); }

platform::WindowHandle CApplication::GetOwnerHandle() {
  // Native handles only: asking the main window or the document for their
  // owner would climb back here while they have none.
  if (auto* window = dynamic_cast<CWindow*>(fMainWindow))
    if (const platform::WindowHandle handle = window->GetHandle()) return handle;
  if (CWindow* window = DocumentWindowOf(fCurrentDocument))
    if (const platform::WindowHandle handle = window->GetHandle()) return handle;
  return CProcess::GetOwnerHandle();
}

CExecutable* CApplication::GetExecutable() {
  if (fCurrentDocument) return fCurrentDocument;
  if (fMainWindow) return fMainWindow->GetExecutable();
  return this;
}

platform::WindowHandle CApplication::GetMDIClientHandle() {
  if (auto* frame = dynamic_cast<CMDIFrame*>(fMainWindow)) return frame->GetMDIClientWindow();
  return CProcess::GetMDIClientHandle();
}

CExecutable* CApplication::GetFrontObject() {
  return fCurrentDocument ? fCurrentDocument : CProcess::GetFrontObject();
}

}  // namespace Ormund
