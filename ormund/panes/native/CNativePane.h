// The base of the panes that stand over one native child window
// (CSystemControl, CSystemPane): the window is shown and hidden with the
// pane and enabled only while the pane is both enabled and active.
#pragma once

#include "ormund/windows/views/CPane.h"
#include "platform/ui/handles.h"

namespace Ormund {

class CNativePane : public CPane {
 public:
  using CPane::CPane;

  // ---- CView and CMessenger ----
  void OnShown() override;
  void OnHidden() override;
  void OnViewEnabled() override;
  void OnViewDisabled() override;
  void OnViewActivated() override;
  void OnViewDeactivated() override;

 protected:
  // Called once the native window has followed an activation change.
  virtual void OnNativeActivation(bool) {}

  platform::WindowHandle fNative;
};

}  // namespace Ormund
