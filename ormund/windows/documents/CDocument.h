// Documents: an executable that stands for one opened piece of user data,
// living under the application, with document windows as its windows. A
// document becomes the application's current document when it joins the
// target chain, closes on the close command, and stops being current when
// it is destroyed. Document windows are MDI children inside an MDI frame
// and top-level document windows elsewhere; their close box and close
// command close their document.
#pragma once

#include "ormund/core/CObjID.h"
#include "ormund/windows/program/CExecutable.h"
#include "ormund/windows/window/CWindow.h"
#include "ormund/windows/window/CWindowBuilder.h"

namespace Ormund {

class CDocument : public CExecutable {
 public:
  // Under the current process object (the application).
  CDocument(CObjID id, bool autoOpen);
  CDocument(CExecutable* parent, CObjID id, bool autoOpen);
  // Closes (children first), then tells the application it is gone.
  ~CDocument() override;

  // The document's main window; none here, subclasses answer theirs.
  virtual CWindow* GetWindow() { return nullptr; }

  void OnOpen() override { CExecutable::OnOpen(); }
  void OnClose() override { CExecutable::OnClose(); }

  platform::WindowHandle GetOwnerHandle() override;
  CExecutable* GetExecutable() override { return this; }
  bool DoCommand(CCommandMessage* message) override;
  bool DoMenu(CMenuMessage* message) override;
  void OnEnterTargetChain() override;
};

class CDocumentWindow : public CWindow {
 public:
  // An MDI document when the owner is an MDI frame, else a document.
  CDocumentWindow(CExecutable* parent, const CQelBuildContext& context);
  CDocumentWindow(CExecutable* owner, uint32_t features, const CWindowState& state, CObjID id,
                  bool autoOpen);
  ~CDocumentWindow() override;

  bool DoCommand(CCommandMessage* message) override;
  bool DoMenu(CMenuMessage* message) override;

  // The style a document window under this parent takes.
  [[nodiscard]] static int32_t StyleForOwner(CExecutable* parent);
};

// Registered as "CDocumentWindow".
CWindowKindBuilder<CDocumentWindow>& DocumentWindowBuilder();

}  // namespace Ormund
