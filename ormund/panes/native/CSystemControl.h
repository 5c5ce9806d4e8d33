// A pane that stands for one native child control (button, edit field,
// scroll bar...) inside the view tree: a native pane (CNativePane) whose
// window carries the control kind code, the control font and insets
// around the layout's frame. Derived classes create the native window and
// then call AttachNativeWindow.
#pragma once

#include <cstdint>
#include <string_view>

#include "ormund/drawing/text/CFont.h"
#include "ormund/panes/native/CNativePane.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/window/CNativeControlLink.h"

namespace Ormund {

class CString;

class CSystemControl : public CNativePane, public CNativeControlLink {
 public:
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

  // ---- CPane and CView ----
  CRect GetFrame() const override;
  void Draw(const CDrawArea& area) override;
  bool PrimaryMouseDown(const CMouseButtonEvent&) override { return true; }

 protected:
  // Subclasses the native window the derived constructor made: user data,
  // procedure, font; the window lists it among its self-painting views.
  void AttachNativeWindow();
  // Makes the native window of a class over the pane's bounds less the
  // insets, a child of the pane's window carrying the control kind code,
  // and attaches it; false (nothing made) while the window has no handle.
  // Throws when the system refuses.
  bool CreateNativeWindow(std::u16string_view className, uint32_t style, uint32_t exStyle,
                          int32_t kind = 2);
  // How far the native window reaches below the pane (a dropped list).
  [[nodiscard]] virtual int32_t GetNativeExtraHeight() const { return 0; }
  // The pane's bounds less the insets, reaching the extra height below.
  void FollowPane() override;
  // Brings the native window's visibility and enabling in line.
  void SyncNativeState();

 private:
  [[nodiscard]] bool NativeShouldBeEnabled() const { return IsActive() && IsViewEnabled(); }

  CRect fInsets;
  CFontSpec fFont;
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
