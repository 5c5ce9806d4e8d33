// Push buttons and check boxes as panes over native buttons. The common
// pane turns the native control's notifications, its label's mnemonic, the
// space bar and double clicks into the framework's click; a push button
// sends its command and can be its window's default or cancel button; a
// check box keeps its two- or three-state value in the native control and
// reports each click as a value change.
#pragma once

#include <cstdint>

#include "ormund/panes/native/CSystemControl.h"
#include "ormund/windows/controls/CButtonControl.h"
#include "ormund/windows/keys/CModifierKeys.h"
#include "ormund/windows/window/CWindowParts.h"

namespace Ormund {

// While a zoom pane holds the mouse the space bar pans it, so it presses no
// native button. Each suppression is released once; never below zero.
void SuppressSpaceClicks();
void ReleaseSpaceClicks();
[[nodiscard]] int32_t ZoomPaneHoverCount();

// The check mark's size at the desktop's display scale.
[[nodiscard]] int32_t CheckGlyphWidth();
[[nodiscard]] int32_t CheckGlyphHeight();

class CSystemButton : public CSystemControl, public CButtonControl {
 public:
  // Target, bullseye and tab stop are always added to the options.
  CSystemButton(CView* parent, const CQelBuildContext& context, const CFontSpec& font,
                EButtonKind kind);
  CSystemButton(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
                const CFontSpec& font, EButtonKind kind);

  // The reaction to a click.
  virtual void Click(CModifierKeys, double) {}

  // The label: localised, its mnemonic becomes the shortcut key.
  void SetText(const CString& label) override;
  bool HandleNotification(uint32_t code) override;
  LResult OnLeftButtonDoubleClick(const NativeMessage& m) override;
  LResult OnKey(const NativeMessage& m) override;
  bool ActivateByShortcut(CKeyboardMessage*) override { return SimulateClick(); }
  bool SimulateClick() override;
  [[nodiscard]] bool CanTakeTabFocus() const override;
  [[nodiscard]] bool IsTabStop() const override;
  [[nodiscard]] EButtonValue GetValue() const override { return EButtonValue::kOff; }
  void SetValue(EButtonValue) override {}

 protected:
  // WS_CHILD, WS_CLIPSIBLINGS, BS_NOTIFY and BS_MULTILINE with the kind's
  // style; then the label, visibility and enabling.
  bool CreateNativeButton(uint32_t kindStyle, const CString& label);
  [[nodiscard]] int32_t MeasureLabel() const;
  [[nodiscard]] int32_t FontLineHeight() const;
  // The native check state (off while there is no native control), and
  // setting it: on checked, neutral indeterminate, else unchecked.
  [[nodiscard]] EButtonValue GetNativeCheck() const;
  void SetNativeCheck(EButtonValue value);
  // The glyph beside the label and the label in the control font.
  [[nodiscard]] CPoint GetCheckGlyphSize() const;
};

// A check-glyph button's builder size: a missing width is the glyph, the
// label in control_font and pad_width; a missing height the glyph's and
// pad_height.
void AdjustCheckGlyphButtonSize(CView* root, CQelBuildContext& context);
// The font given, else the drawing tools' UI font.
[[nodiscard]] const CFontSpec& ButtonFontOrUI(const CFontSpec* font);

class CPushButton : public CSystemButton, public CWindowButton {
 public:
  // From a layout node: push_button_font, button_label, default_button,
  // cancel_button.
  CPushButton(CView* parent, const CQelBuildContext& context);
  CPushButton(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
              const CFontSpec& font, const CString& label, bool isDefault, bool isCancel);
  ~CPushButton() override;

  [[nodiscard]] virtual bool IsDefaultButton() const { return fDefault; }
  [[nodiscard]] bool IsCancelButton() const override { return fCancel; }
  virtual void MakeDefaultButton();
  virtual void MakeCancelButton();
  virtual void SetDefaultFlag(bool on) { fDefault = on; }
  virtual void SetCancelFlag(bool on) { fCancel = on; }
  virtual void ShowAsDefault(bool on);
  [[nodiscard]] bool IsShownAsDefault() const { return fShownAsDefault; }

  void Click(CModifierKeys modifiers, double time) override;
  void TearDown() override;
  [[nodiscard]] CPoint GetPreferredSize() const override;
  // At least 80 wide.
  [[nodiscard]] CPoint GetBestSize() const;

  // ---- The window's button list ----
  CView* GetButtonView() override { return this; }
  [[nodiscard]] bool IsDesignatedDefault() const override { return fDefault; }
  void SetDesignatedDefault(bool on) override { SetDefaultFlag(on); }
  void SetCancelButton(bool on) override { SetCancelFlag(on); }
  void ShowDefaultMark(bool on) override { ShowAsDefault(on); }
  bool PressButton() override { return SimulateClick(); }
  [[nodiscard]] bool IsPushButton() const override { return true; }

 protected:
  // Back in a window's tree, a registered button is listed again.
  void OnJoinedWindow(CWindow& window) override;

 private:
  void Create(const CString& label);

  bool fDefault = false;
  bool fCancel = false;
  bool fShownAsDefault = false;
  bool fRegistered = false;
};

class CCheckButton : public CSystemButton {
 public:
  // From a layout node: control_font, button_label, tri_state,
  // button_value.
  CCheckButton(CView* parent, const CQelBuildContext& context);
  CCheckButton(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
               const CFontSpec& font, const CString& label, EButtonValue value, bool triState);

  [[nodiscard]] bool IsTriState() const override { return fTriState; }
  // The native control's state; off before it exists.
  [[nodiscard]] EButtonValue GetValue() const override;
  void SetValue(EButtonValue value) override;
  void Click(CModifierKeys modifiers, double time) override;
  LResult OnKey(const NativeMessage& m) override;
  [[nodiscard]] CPoint GetPreferredSize() const override;
  [[nodiscard]] CPoint GetBestSize() const { return GetPreferredSize(); }

 private:
  void Create(const CString& label, EButtonValue value);

  bool fTriState = false;
};

// "CSystemButton" places nothing; "CPushButton" and "CCheckButton" fill a
// missing size from the label, the font and pad_width / pad_height.
template <>
class CPaneBuilder<CSystemButton> : public CPaneBuilder<CSystemControl> {
 public:
  explicit CPaneBuilder(const char* className = "CSystemButton")
      : CPaneBuilder<CSystemControl>(className) {}
  CView* CreatePane(CView*, const CQelBuildContext&) override { return nullptr; }
};

template <>
class CPaneBuilder<CPushButton> : public CPaneBuilder<CSystemButton> {
 public:
  CPaneBuilder() : CPaneBuilder<CSystemButton>("CPushButton") {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

template <>
class CPaneBuilder<CCheckButton> : public CPaneBuilder<CSystemButton> {
 public:
  CPaneBuilder() : CPaneBuilder<CSystemButton>("CCheckButton") {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CSystemButton>& GetSystemButtonBuilder();
CPaneBuilder<CPushButton>& GetPushButtonBuilder();
CPaneBuilder<CCheckButton>& GetCheckButtonBuilder();

}  // namespace Ormund
