// The labelled slider-and-number control: a numeric field at the top
// right, a skinned slider across the bottom and a label area at the top
// left where a layout puts the label that names the value and scrubs it.
// Its own value model always holds what both parts show. Whatever the user
// does to either part reaches it as the part's value message; it updates
// the other part and passes the message on under its own id, so its
// supervisor sees one control.
#pragma once

#include <cstdint>

#include "ormund/controls/numbers/CEditNumber.h"
#include "ormund/windows/controls/CNelvoSlider.h"
#include "ormund/windows/controls/CSliderControl.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CStaticText;

// The fixed ids of the parts: they tell the parts apart inside their own
// edit slider only.
CObjID EditSliderFieldID();
CObjID EditSliderSliderID();

// What the parts are made from.
struct CEditSliderParts {
  CPoint fieldSize;  // width and height of the number field
  int32_t editIndent = 0;
  CRect whiteSpace{1, 1, 1, 1};
  CFontSpec font;
  int32_t alignment = 0;
  int32_t maxCharacters = 0;
  uint32_t numberFormat = kNumber_Default;
  int32_t decimalDigits = 2;
  int32_t style = kSlider_Standard;
  int32_t ticks = kTicks_None;
  CNumber tickLocation;
};

class CEditSlider : public CPane, public CSliderControl {
 public:
  // From a layout node (the slider's and the field's attributes).
  CEditSlider(CView* parent, const CQelBuildContext& context);
  // Given values: a Standard slider without ticks, the field as tall as
  // the font's line and fieldWidth wide.
  CEditSlider(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
              const CFontSpec& font, const CRect& whiteSpace, int32_t fieldWidth,
              int32_t editIndent, uint32_t numberFormat, int32_t decimalDigits, CNumber value,
              CNumber minimum, CNumber maximum, CNumber minorIncrement, CNumber majorIncrement);
  ~CEditSlider() override;

  // The number field's size for a font and the layout's text measures.
  [[nodiscard]] static CPoint MeasureField(CSystemPort& port, const CFontSpec& font,
                                           const CRect& whiteSpace, int32_t textWidth,
                                           int32_t textDigits, int32_t textCharacters,
                                           int32_t textLines);

  // ---- Forwarded to the slider (nothing without one) ----
  virtual void SetFill(int32_t kind, CColor color1, CColor color2, CSliderFillFunction function,
                       void* context, bool redrawNow);
  virtual void SetFillFunction(CSliderFillFunction function, void* context, bool redrawNow);
  virtual void ClearFill(bool redrawNow);
  virtual void InvalidateFill(bool redrawNow);
  virtual void SetTicks(int32_t kind, CNumber location, bool redrawNow);
  virtual void SetMappingFunction(CSliderMappingFunction function, void* context);
  virtual void SetDefaultValue(CNumber value);
  virtual void ClearDefaultValue();
  virtual void SetAlternateDefault(CNumber value);
  virtual void ClearAlternateDefault();
  // Stored, and given to the field.
  virtual void SetMinorIncrement(CNumber step);
  virtual void SetMajorIncrement(CNumber step);
  [[nodiscard]] virtual bool IsBlank() const;
  virtual void SetBlank(bool blank);

  CEditNumber* GetEditField() const { return fEditField; }
  CNelvoSlider* GetSlider() const { return fSlider; }
  CNumber GetMinorIncrement() const { return fMinorIncrement; }
  CNumber GetMajorIncrement() const { return fMajorIncrement; }

  // ---- CSliderControl ----
  void SetControlID(CObjID id) override { CMessenger::SetID(id); }
  CObjID GetControlID() const override { return CMessenger::GetID(); }
  // Both parts take the normalised numbers; no report.
  void SetValueAndRange(CNumber value, CNumber minimum, CNumber maximum) override;

  // ---- CView, CPane and CMessenger ----
  // Links the first label child (hotkey and scrub) to the edit slider.
  void FinishCreate() override;
  CPoint GetPreferredSize() const override;
  // 0 the label area left of the field above the slider; 1 the same down
  // to the field's bottom only; 2 right of the field above the slider; 3
  // the same down to the field's bottom. The offsets are the creation's.
  void GetInteriorRect(CRect& out, int32_t kind) const override;
  // The parts and a label that scrubs this control are slider parts too.
  void MarkSliderPart() override;
  bool ActivateByShortcut(CKeyboardMessage* message) override;
  [[nodiscard]] bool HasActiveEditField() const override;
  void ForwardToEditField(const CMouseEvent& event, int32_t steps, int32_t phase) override;
  // A part's number message updates the other part and goes on up as the
  // edit slider's.
  bool DoValue(CValueMessage* message) override;
  // Up and Down step the slider (Shift: the major step).
  bool DoKey(CKeyboardMessage* message) override;

 private:
  void MakeParts(const CEditSliderParts& parts);
  [[nodiscard]] CStaticText* FirstLabel() const;

  CEditNumber* fEditField = nullptr;
  CNelvoSlider* fSlider = nullptr;
  CNumber fMinorIncrement{1};
  CNumber fMajorIncrement{10};
  int32_t fHalfEndAllowance = 0;
  int32_t fEditLeftOffset = 0;
  int32_t fEditRightOffset = 0;
  int32_t fEditBottomOffset = 0;
  int32_t fSliderTopOffset = 0;
};

// Registered as "CEditSlider": a missing width or height comes from the
// slider's length and depth and the field's size.
template <>
class CPaneBuilder<CEditSlider> : public CPaneBuilder<CPane> {
 public:
  CPaneBuilder() : CPaneBuilder<CPane>("CEditSlider") {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CEditSlider>& EditSliderBuilder();

}  // namespace Ormund
