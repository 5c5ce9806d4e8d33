// A pane that stands for one native child control (button, edit field,
// scroll bar...) inside the view tree. It owns the native window, keeps its
// position, visibility and enabled state in step with the pane, subclasses
// it so every message passes through one virtual switch, and decides which
// mouse, key and focus messages the control may see and which belong to
// the framework. Derived classes create the native window and then call
// AttachNativeWindow.
#pragma once

#include <cstdint>
#include <string_view>

#include "ormund/drawing/text/CFont.h"
#include "ormund/panes/native/CNativePane.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/window/CNativeControlLink.h"
#include "platform/ui/window_messages.h"

namespace Ormund {

class CString;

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

class CSystemControl : public CNativePane, public CNativeControlLink {
 public:
  using LResult = platform::LResult;

  // From a layout node: frame, view_id, view_binding, view_options and
  // control_font.
  CSystemControl(CPaneParent parent, const CQelBuildContext& context, const CRect& insets);
  // Given values. The frame is the layout's; the pane reaches the insets
  // beyond it. Port coordinates and a redraw on activation are forced.
  CSystemControl(CPaneParent parent, const CQelBuildContext& context, const CRect& frame,
                 const CRect& insets, uint32_t options, uint32_t binding, CObjID id,
                 const CFontSpec& font);
  CSystemControl(CPaneParent parent, const CRect& frame, const CRect& insets, uint32_t options,
                 uint32_t binding, CObjID id, const CFontSpec& font);
  ~CSystemControl() override;

  [[nodiscard]] platform::WindowHandle GetNativeWindow() const { return fNative; }
  [[nodiscard]] const CRect& GetInsets() const { return fInsets; }
  [[nodiscard]] const CFontSpec& GetControlFont() const { return fFont; }

  // The pane of a native control window, or null.
  [[nodiscard]] static CSystemControl* FromNativeHandle(platform::WindowHandle window);
  // The window procedure of every native control this class attaches.
  static LResult ControlSubclassProcedure(platform::WindowHandle window, uint32_t message,
                                          platform::WParam wParam, platform::LParam lParam);
  // The native window's text; empty without one.
  [[nodiscard]] CString GetNativeText() const;

  // ---- Slots ----
  virtual void SetControlFont(const CFontSpec& font);
  // Localises the text and gives it to the native window.
  virtual void SetText(const CString& text);
  bool HandleNotification(uint32_t) override { return false; }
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
  // Keys go to the window's key handling, never to the native control.
  virtual LResult OnKey(const NativeMessage& m);
  virtual LResult OnSysKey(const NativeMessage& m);
  // A focused control's pane becomes the target.
  virtual LResult OnSetFocus(const NativeMessage& m);
  virtual LResult OnKillFocus(const NativeMessage& m) { return CallNativeProcedure(m); }
  virtual LResult OnOtherMessage(const NativeMessage& m) { return CallNativeProcedure(m); }
  virtual LResult CallNativeProcedure(const NativeMessage& m);
  virtual LResult HandleNativeMessage(uint32_t message, platform::WParam wParam,
                                      platform::LParam lParam);

  // ---- CPane and CView ----
  void TearDown() override;
  // Any move or resize of the pane moves the native window.
  void ApplyFrameEdgeDeltas(const CRect& deltas) override;
  CRect GetFrame() const override;
  void Draw(const CDrawArea& area) override;
  void AdjustCursor(const CMouseEvent& event) override;
  bool PrimaryMouseDown(const CMouseButtonEvent&) override { return true; }
  void ScrollingHook(int32_t dx, int32_t dy) override;
  bool WantsUpdateAfterScroll(int32_t dx, int32_t dy) override;
  platform::WindowHandle GetFocusHandle() override;

 protected:
  // Subclasses the native window the derived constructor made: user data,
  // procedure, font; the window lists it among its self-painting views.
  void AttachNativeWindow();
  // Back in a window's tree, the native window is listed as self-painting.
  void OnJoinedWindow(CWindow& window) override;
  // Makes the native window of a class over the pane's bounds less the
  // insets, a child of the pane's window carrying the control kind code,
  // and attaches it; false (nothing made) while the window has no handle.
  // Throws when the system refuses.
  bool CreateNativeWindow(std::u16string_view className, uint32_t style, uint32_t exStyle,
                          int32_t kind = 2);
  // How far the native window reaches below the pane (a dropped list).
  [[nodiscard]] virtual int32_t GetNativeExtraHeight() const { return 0; }
  // The native window's place: the pane's bounds less the insets in window
  // coordinates, parked at (4096, 4096) when wholly outside the parent.
  void FollowPane();
  // Brings the native window's visibility and enabling in line.
  void SyncNativeState();

 private:
  // Presses pass while this is the target, nobody is, or the target
  // agrees to resign; otherwise they are swallowed.
  LResult Guarded(const NativeMessage& m);
  [[nodiscard]] bool NativeShouldBeEnabled() const { return IsActive() && IsViewEnabled(); }

  CRect fInsets;
  CFontSpec fFont;
  intptr_t fSavedProcedure = 0;
  bool fTornDown = false;
};

// Registered as "CSystemControl": a pane without a native window, zero
// insets; the native-control builders end with the pane's AdjustProperties.
template <>
class CPaneBuilder<CSystemControl> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "CSystemControl")
      : CPaneBuilder<CPane>(className) {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CSystemControl>& GetSystemControlBuilder();

}  // namespace Ormund
