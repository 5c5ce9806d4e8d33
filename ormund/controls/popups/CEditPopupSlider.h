// A number field with a drop-down button at its right end, drawn like a
// combo box: the field fills the left part, and a click on the button pops
// up a slider window under the control in which the value is dragged. The
// model, the field and an open popup's slider keep one value, and the
// parts' value messages go up as the control's own. Keyboard focus given
// to the control lands in its field.
#pragma once

#include <cstdint>
#include <memory>

#include "ormund/drawing/text/CFont.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/controls/CSliderControl.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CDrawArea;
class CEditNumber;
class CSliderPopup;
class CSystemPort;

// The fixed identifiers of the parts.
CObjID EditPopupSliderFieldID();
CObjID EditPopupSliderPopupID();

class CEditPopupSlider : public CPane, public CSliderControl {
 public:
  // What the field and the popup's slider are made with.
  struct Parts {
    CFontSpec font;
    int32_t alignment = 0;
    int32_t maxCharacters = 0;
    uint32_t numberFormat = 0;
    int32_t decimalDigits = 2;
    int32_t sliderPositions = 101;
    CNumber minorIncrement = 1;
    CNumber majorIncrement = 10;
    int32_t ticks = 0;
    CNumber tickLocation;
  };
  // Adds kView_Target and kView_InvalidOnActivate to the options.
  CEditPopupSlider(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
                   const Parts& parts, CNumber value, CNumber minimum, CNumber maximum);
  CEditPopupSlider(CView* parent, const CQelBuildContext& context);
  ~CEditPopupSlider() override;

  // The unsized control's size for a layout node, measured through a port.
  [[nodiscard]] static CPoint MeasureForNode(CSystemPort& port, const CQelBuildContext& context);

  [[nodiscard]] virtual bool IsBlank() const;
  virtual void SetBlank(bool blank);
  virtual void StepUp(bool useMajor);
  virtual void StepDown(bool useMajor);
  [[nodiscard]] virtual CRect GetFieldRect() const;
  [[nodiscard]] virtual CRect GetEditRect() const;
  [[nodiscard]] virtual CRect GetButtonRect() const;
  virtual void UpdateButtonHover(const CPoint& point);

  void SetControlID(CObjID id) override { CMessenger::SetID(id); }
  CObjID GetControlID() const override { return CMessenger::GetID(); }
  // The field and an open popup's slider follow; no message.
  void SetValueAndRange(CNumber value, CNumber minimum, CNumber maximum) override;

  void Draw(const CDrawArea& area) override;
  CPoint GetPreferredSize() const override;
  void MouseEntered(const CPoint& point) override;
  void MouseMovedInside(const CMouseEvent& event) override;
  void MouseLeft() override;
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;
  void TearDown() override;
  bool ActivateByShortcut(CKeyboardMessage* message) override;
  [[nodiscard]] bool HasActiveEditField() const override;
  void ForwardToEditField(const CMouseEvent& event, int32_t steps, int32_t phase) override;
  // The field takes the target given to the control.
  CMessenger* GetTargetCandidate() override;
  bool DoCommand(CCommandMessage* message) override;
  bool DoValue(CValueMessage* message) override;
  bool DoKey(CKeyboardMessage* message) override;

  CEditNumber* GetField() const { return fEditField; }
  CSliderPopup* GetPopup() const { return fPopup.get(); }
  bool IsButtonPressed() const { return fButtonPressed; }
  bool IsButtonHover() const { return fButtonHover; }

 private:
  void MakeParts(const Parts& parts);
  void RedrawButton();
  // Closes the popups above the window that holds this pane.
  void ClosePopupsAbove();
  // The field takes the target in place of the control.
  [[nodiscard]] bool DelegatesTarget() const;

  CEditNumber* fEditField = nullptr;
  std::unique_ptr<CSliderPopup> fPopup;
  Parts fParts;
  bool fButtonHover = false;
  bool fButtonPressed = false;
};

// Registered as "CEditPopupSlider": an unsized one is as wide as its
// range's digits and one line high.
template <>
class CPaneBuilder<CEditPopupSlider> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "CEditPopupSlider")
      : CPaneBuilder<CPane>(className) {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CEditPopupSlider>& EditPopupSliderBuilder();

}  // namespace Ormund
