// The window kinds that differ from a plain window mainly by their style:
// dialogs (which keep the application menu available), floating palettes
// and toolbars (Enter hands the focus back to the window below), each with
// its builder under its class name.
#pragma once

#include "ormund/windows/window/CWindow.h"
#include "ormund/windows/window/CWindowBuilder.h"

namespace Ormund {

class CDialog : public CWindow {
 public:
  CDialog(CExecutable* parent, const CQelBuildContext& context);
  CDialog(CWindow* owner, uint32_t features, const CWindowState& state, CObjID id);
  bool DoMenu(CMenuMessage* message) override;
  bool DoCommand(CCommandMessage* message) override { return CWindow::DoCommand(message); }
};

class CFloater : public CWindow {
 public:
  CFloater(CExecutable* parent, const CQelBuildContext& context);
  CFloater(CWindow* owner, uint32_t features, const CWindowState& state, CObjID id);
  void Draw(const CDrawArea& area) override { CView::Draw(area); }
};

class CToolbar : public CWindow {
 public:
  CToolbar(CExecutable* parent, const CQelBuildContext& context);
  CToolbar(CWindow* owner, uint32_t features, const CWindowState& state, CObjID id);
  void Draw(const CDrawArea& area) override { CView::Draw(area); }
  bool DoKey(CKeyboardMessage* message) override;
};

// The builders of the window kinds, for the framework's registration pass.
CWindowBuilderBase& DialogBuilder();
CWindowBuilderBase& FloaterBuilder();
CWindowBuilderBase& ToolbarBuilder();
CWindowBuilderBase& PopupBuilder();

}  // namespace Ormund
