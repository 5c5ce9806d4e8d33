// A native radio button as a pane. It never switches itself: a click goes
// up as a command under the button's own id, and the group pane (or
// another owner) decides which button is on. Its value lives in the native
// control.
#pragma once

#include <cstdint>

#include "ormund/panes/native/CSystemButton.h"

namespace Ormund {

class CRadioButton : public CSystemButton {
 public:
  // From a layout node: control_font, tri_state, button_value,
  // button_label.
  CRadioButton(CView* parent, const CQelBuildContext& context);
  CRadioButton(CView* parent, CObjID id, const CRect& frame, uint32_t options, uint32_t binding,
               const CString& label, EButtonValue value, bool triState,
               const CFontSpec* font = nullptr);

  [[nodiscard]] bool IsSkippedAsPrevious() const override { return false; }
  [[nodiscard]] bool IsTriState() const override { return fTriState; }
  [[nodiscard]] EButtonValue GetValue() const override { return GetNativeCheck(); }
  void SetValue(EButtonValue value) override;
  // Sends the command; the value stays.
  void Click(CModifierKeys modifiers, double time) override;
  // The glyph and the label; 0 by 0 outside a window.
  [[nodiscard]] CPoint GetPreferredSize() const override { return GetCheckGlyphSize(); }
  [[nodiscard]] CPoint GetBestSize() const { return GetPreferredSize(); }

 private:
  void Create(const CString& label, EButtonValue value);

  bool fTriState = false;
};

// Registered as "CRadioButton": the check button's size from the glyph,
// the label and the pads.
template <>
class CPaneBuilder<CRadioButton> : public CPaneBuilder<CSystemButton> {
 public:
  CPaneBuilder() : CPaneBuilder<CSystemButton>("CRadioButton") {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CRadioButton>& RadioButtonBuilder();

}  // namespace Ormund
