// The MDI frame: a top-level window whose view tree holds one MDI client
// pane, inside which the document windows live. It carries the process's
// menu bar, answers its default processing through the frame procedure
// with the pane's client, and its close box ends the application's run
// rather than only closing the frame.
#pragma once

#include "ormund/core/CObjID.h"
#include "ormund/windows/window/CWindow.h"
#include "ormund/windows/window/CWindowBuilder.h"

namespace Ormund {

class CMDIPane;

class CMDIFrame : public CWindow {
 public:
  // From a layout: the pane's identifier is "mdi_id" (default
  // "Ormund/MDIFrame/MDIPane").
  CMDIFrame(CExecutable* parent, const CQelBuildContext& context);
  CMDIFrame(CExecutable* owner, uint32_t features, const CWindowState& state, CObjID id,
            bool autoOpen, CObjID paneID);

  // The view of the pane identifier anywhere in the tree when it is an MDI
  // client pane; none otherwise.
  virtual CMDIPane* GetMDIPane();
  CObjID GetMDIPaneID() const { return fMDIPaneID; }

  bool DoCommand(CCommandMessage* message) override;
  platform::WindowHandle GetMDIClientWindow() const override;
  // While one of the frame's own panes is the target the focus stays in
  // the frame: handed on to the active document, as the frame procedure
  // does, it would make the document the target and take the pane's keys.
  LResult OnSetFocus(const Record& r) override;

 private:
  void TakeProcessMenuBar();

  CObjID fMDIPaneID;
};

// Registered as "CMDIFrame".
CWindowKindBuilder<CMDIFrame>& MDIFrameBuilder();

}  // namespace Ormund
