// The MDI client pane: the view of an MDI frame that owns the system's
// "MDICLIENT" window, inside which the document windows live. The pane
// makes the client when it is built (inside a window that has its native
// handle), follows its own frame, visibility and enabled state with it,
// and subclasses it: the client's keys reach the frame's key handling
// first, and a client that takes the focus makes the pane the target. The
// client paints itself; the window never validates the pane's area.
#pragma once

#include <cstdint>

#include "ormund/core/CObjID.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/views/CPane.h"
#include "ormund/windows/window/CWindow.h"
#include "platform/ui/handles.h"
#include "platform/ui/window_messages.h"

namespace Ormund {

// The child identifier of every framework MDI client: "Mmdi".
inline constexpr uint32_t kMDIClientID = 0x4D6D6469;

class CMDIPane : public CPane {
 public:
  using Record = CWindowMessageRecord;
  using LResult = platform::LResult;

  // From a layout: "view_id", the frame, "view_options" (default
  // kView_InvalidOnActivate) and "view_binding" (default
  // kBind_PortCoordinates).
  CMDIPane(CView* parent, const CQelBuildContext& context);
  // Both add kView_InvalidOnActivate and kBind_PortCoordinates.
  CMDIPane(CView* parent, const CQelBuildContext& context, const CRect& frame, uint32_t options,
           uint32_t binding, CObjID id);
  CMDIPane(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id);
  // Gives the client its own procedure back and destroys it.
  ~CMDIPane() override;

  // The pane of a framework MDI client window, or none.
  static CMDIPane* FromHandle(platform::WindowHandle handle);
  // A framework MDI client's command notification, handed to its pane by
  // the window's command handler (the framework's start installs it,
  // window/WindowMessageState.h); whether the pane took it.
  static bool NotifyClient(platform::WindowHandle client, uint32_t code, uint32_t id);
  platform::WindowHandle GetClientHandle() const { return fClient; }

  // ---- CView ----
  void AdjustToParentResize(const CRect& deltas) override;
  // The client paints itself: drawing only asks it to.
  void Draw(const CDrawArea& area) override;
  void AdjustCursor(const CMouseEvent& event) override;
  bool PrimaryMouseDown(const CMouseButtonEvent&) override { return false; }
  void OnShown() override;
  void OnHidden() override;
  void OnViewEnabled() override;
  void OnViewDisabled() override;

  // ---- CMessenger ----
  platform::WindowHandle GetFocusHandle() override;

  // A command notification from the client; declined here, so it goes on
  // to the window's own handling.
  virtual bool HandleNotification(uint32_t, uint32_t) { return false; }
  // One handler per message group; each passes the message to the
  // client's own procedure unless overridden.
  virtual LResult OnCancelMode(const Record& r) { return CallSavedProc(r); }
  virtual LResult OnLeftButtonDown(const Record& r) { return CallSavedProc(r); }
  virtual LResult OnLeftButtonUp(const Record& r) { return CallSavedProc(r); }
  virtual LResult OnLeftButtonDoubleClick(const Record& r) { return CallSavedProc(r); }
  virtual LResult OnRightButtonDown(const Record& r) { return CallSavedProc(r); }
  virtual LResult OnRightButtonUp(const Record& r) { return CallSavedProc(r); }
  virtual LResult OnRightButtonDoubleClick(const Record& r) { return CallSavedProc(r); }
  virtual LResult OnSetCursor(const Record& r) { return CallSavedProc(r); }
  virtual LResult OnKey(const Record& r);
  virtual LResult OnSysKey(const Record& r);
  virtual LResult OnSetFocus(const Record& r);
  virtual LResult OnKillFocus(const Record& r) { return CallSavedProc(r); }
  virtual LResult OnOtherMessage(const Record& r) { return CallSavedProc(r); }
  virtual LResult CallSavedProc(const Record& r);
  // The message switch over the groups above.
  virtual LResult HandleMessage(uint32_t message, platform::WParam wParam, platform::LParam lParam);

 protected:
  // Back in a window's tree, the client is listed as self-painting.
  void OnJoinedWindow(CWindow& window) override;

 private:
  void CreateClientWindow();
  // The pane's frame in its window's client coordinates.
  CRect FrameInWindow() const;

  platform::WindowHandle fClient;
  intptr_t fSavedProc = 0;
};

// Whether the handle is a framework MDI client (its child identifier).
[[nodiscard]] bool IsFrameworkMDIClient(platform::WindowHandle handle);

template <>
class CPaneBuilder<CMDIPane> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "CMDIPane") : CPaneBuilder<CPane>(className) {}
  CPane* CreatePane(CView* parent, const CQelBuildContext& context) override {
    return new CMDIPane(parent, context);
  }
};

CPaneBuilder<CMDIPane>& MDIPaneBuilder();

}  // namespace Ormund
