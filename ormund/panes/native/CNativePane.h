// The base of the panes that stand over one native child window
// (CSystemControl, CSystemPane). The native window follows the pane: shown
// and hidden with it, enabled only while the pane is both enabled and
// active, moved with it. The derived class makes and subclasses the
// window (keeping its own procedure in fSavedProcedure) so that every
// message passes through one virtual switch, which decides the mouse, key
// and focus messages the window may see and those that belong to the
// framework.
#pragma once

#include <cstdint>

#include "ormund/windows/views/CPane.h"
#include "platform/ui/handles.h"
#include "platform/ui/window_messages.h"

namespace Ormund {

// One native message as the handlers see it.
struct NativeMessage {
  uint32_t message = 0;
  platform::WParam wParam = 0;
  platform::LParam lParam = 0;
};

// Shared by the native-control panes.
namespace native_panes {
// Hands one native message to exactly one of the handler's slots.
template <class Handler>
platform::LResult Dispatch(Handler& h, uint32_t message, platform::WParam wParam,
                           platform::LParam lParam) {
  const NativeMessage m{message, wParam, lParam};
  switch (message) {
    case platform::kWmSetFocus:
      return h.OnSetFocus(m);
    case platform::kWmKillFocus:
      return h.OnKillFocus(m);
    case platform::kWmCancelMode:
      return h.OnCancelMode(m);
    case platform::kWmSetCursor:
      return h.OnSetCursor(m);
    case platform::kWmKeyDown:
    case platform::kWmKeyUp:
    case platform::kWmChar:
    case platform::kWmDeadChar:
      return h.OnKey(m);
    case platform::kWmSysKeyDown:
    case platform::kWmSysKeyUp:
    case platform::kWmSysChar:
    case platform::kWmSysDeadChar:
      return h.OnSysKey(m);
    case platform::kWmLButtonDown:
      return h.OnLeftButtonDown(m);
    case platform::kWmLButtonUp:
      return h.OnLeftButtonUp(m);
    case platform::kWmLButtonDblClk:
      return h.OnLeftButtonDoubleClick(m);
    case platform::kWmRButtonDown:
      return h.OnRightButtonDown(m);
    case platform::kWmRButtonUp:
      return h.OnRightButtonUp(m);
    case platform::kWmRButtonDblClk:
      return h.OnRightButtonDoubleClick(m);
    default:
      return h.OnOtherMessage(m);
  }
}
// Presses pass while the view is the target, nobody is, or the target
// agrees to resign; otherwise they are swallowed.
[[nodiscard]] bool PressMayPass(CView& view);
// Moves the native window to the view's bounds less the insets, in window
// coordinates; parked at (4096, 4096), size kept, when wholly outside the
// parent.
// A drop-down control's window reaches below the pane by extraHeight.
void PlaceNativeWindow(CView& view, platform::WindowHandle native, const CRect& insets,
                       int32_t extraHeight = 0);
// Keys to the window's key handling; a system key shows the cues first and
// answers whether the window took it.
void SendKeyToWindow(CView& view, const NativeMessage& m);
[[nodiscard]] bool SendSysKeyToWindow(CView& view, const NativeMessage& m);
// Makes the view the target when its native window took the focus.
void FocusArrived(CView& view, platform::WindowHandle native);
}  // namespace native_panes

class CNativePane : public CPane {
 public:
  using LResult = platform::LResult;
  using CPane::CPane;

  [[nodiscard]] platform::WindowHandle GetNativeWindow() const { return fNative; }

  // ---- Slots ----
  virtual LResult OnCancelMode(const NativeMessage& m) { return CallNativeProcedure(m); }
  virtual LResult OnLeftButtonDown(const NativeMessage& m) { return Guarded(m); }
  virtual LResult OnLeftButtonUp(const NativeMessage& m) { return Guarded(m); }
  virtual LResult OnLeftButtonDoubleClick(const NativeMessage& m) { return Guarded(m); }
  virtual LResult OnRightButtonDown(const NativeMessage& m) { return Guarded(m); }
  virtual LResult OnRightButtonUp(const NativeMessage& m) { return Guarded(m); }
  virtual LResult OnRightButtonDoubleClick(const NativeMessage& m) { return Guarded(m); }
  // The framework sets the cursor.
  virtual LResult OnSetCursor(const NativeMessage&) { return 1; }
  virtual void ResetKeyRepeat();
  // Keys go to the window's key handling, never to the native window.
  virtual LResult OnKey(const NativeMessage& m);
  virtual LResult OnSysKey(const NativeMessage& m);
  // A focused native window's pane becomes the target.
  virtual LResult OnSetFocus(const NativeMessage& m);
  virtual LResult OnKillFocus(const NativeMessage& m) { return CallNativeProcedure(m); }
  virtual LResult OnOtherMessage(const NativeMessage& m) { return CallNativeProcedure(m); }
  virtual LResult CallNativeProcedure(const NativeMessage& m);
  virtual LResult HandleNativeMessage(uint32_t message, platform::WParam wParam,
                                      platform::LParam lParam);

  // ---- CPane, CView and CMessenger ----
  // Gives the native window its own procedure back and destroys it.
  void TearDown() override;
  // Any move or resize of the pane moves the native window.
  void ApplyFrameEdgeDeltas(const CRect& deltas) override;
  void ScrollingHook(int32_t dx, int32_t dy) override;
  bool WantsUpdateAfterScroll(int32_t dx, int32_t dy) override;
  void AdjustCursor(const CMouseEvent& event) override;
  void OnShown() override;
  void OnHidden() override;
  void OnViewEnabled() override;
  void OnViewDisabled() override;
  void OnViewActivated() override;
  void OnViewDeactivated() override;
  platform::WindowHandle GetFocusHandle() override;

 protected:
  // Back in a window's tree, the native window is listed as self-painting.
  void OnJoinedWindow(CWindow& window) override;
  // Moves the native window to the pane's bounds in window coordinates,
  // parked at (4096, 4096) when wholly outside the parent.
  virtual void FollowPane();
  // Called once the native window has followed an activation change.
  virtual void OnNativeActivation(bool) {}

  platform::WindowHandle fNative;
  intptr_t fSavedProcedure = 0;

 private:
  // Presses pass while this is the target, nobody is, or the target
  // agrees to resign; otherwise they are swallowed.
  LResult Guarded(const NativeMessage& m);

  bool fTornDown = false;
};

}  // namespace Ormund
