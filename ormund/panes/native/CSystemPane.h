// A pane hosting a plain native "Static" window as the parent of native
// content other code puts into it (a foreign control or dialog). It routes
// the host's messages as native controls do, follows the pane like them,
// and lets the content's owner take part through callbacks: activation,
// whether it is a tab stop, entry by Tab and loss of the target. While it
// is the target it claims the Edit menu's commands: the hosted window
// edits by its own keys.
#pragma once

#include <cstdint>

#include "ormund/panes/native/CSystemControl.h"

namespace Ormund {

class CSystemPane : public CNativePane {
 public:
  using ActivationCallback = void (*)(bool active, uintptr_t data);
  using TabStopCallback = bool (*)(uintptr_t data);
  using TabEntryCallback = bool (*)(bool forward, uintptr_t data);
  using TargetLostCallback = void (*)(uintptr_t data);

  CSystemPane(CPaneParent parent, const CQelBuildContext& context);
  CSystemPane(CPaneParent parent, const CQelBuildContext& context, const CRect& frame,
              uint32_t options, uint32_t binding, CObjID id);
  CSystemPane(CPaneParent parent, const CRect& frame, uint32_t options, uint32_t binding,
              CObjID id);
  ~CSystemPane() override;

  // True when the window carries the host kind's code (kind 1).
  [[nodiscard]] static bool IsSystemPaneHandle(platform::WindowHandle window);
  [[nodiscard]] static CSystemPane* FromNativeHandle(platform::WindowHandle window);
  static LResult PaneSubclassProcedure(platform::WindowHandle window, uint32_t message,
                                       platform::WParam wParam, platform::LParam lParam);

  // ---- Slots ----
  virtual void SetActivationCallback(ActivationCallback callback, uintptr_t data);
  virtual void SetTabStopCallback(TabStopCallback callback, uintptr_t data);
  virtual void SetTabEntryCallback(TabEntryCallback callback, uintptr_t data);
  virtual void SetTargetLostCallback(TargetLostCallback callback, uintptr_t data);

  // ---- CPane, CView and CMessenger ----
  void Draw(const CDrawArea& area) override;
  [[nodiscard]] bool CanTakeTabFocus() const override;
  // Takes the target, then lets the content's owner place the focus.
  bool EnterByTab(bool forward) override;
  // Moves the target to the first (forward) or last tab stop among the
  // pane's own framework children; false without one.
  virtual bool TabIntoChildren(bool forward);
  // Taking the target does not move the focus into the hosted window: its
  // content does that itself.
  platform::WindowHandle GetTargetFocusHandle() override { return platform::WindowHandle(); }
  bool DoCommand(CCommandMessage* message) override;
  bool DoMenu(CMenuMessage* message) override;
  void OnStoppedBeingTarget() override;

 protected:
  // The content's owner hears of it through the activation callback.
  void OnNativeActivation(bool active) override;

 private:
  void CreateHostWindow();
  // One of the eight edit commands, claimed while this is the target.
  [[nodiscard]] bool ClaimsEditCommand(CObjID kind) const;

  ActivationCallback fActivation = nullptr;
  uintptr_t fActivationData = 0;
  TabStopCallback fTabStop = nullptr;
  uintptr_t fTabStopData = 0;
  TabEntryCallback fTabEntry = nullptr;
  uintptr_t fTabEntryData = 0;
  TargetLostCallback fTargetLost = nullptr;
  uintptr_t fTargetLostData = 0;
  bool fBusy = false;
};

// Registered as "CSystemPane".
template <>
class CPaneBuilder<CSystemPane> : public CPaneBuilder<CPane> {
 public:
  CPaneBuilder() : CPaneBuilder<CPane>("CSystemPane") {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CSystemPane>& GetSystemPaneBuilder();

}  // namespace Ormund
