// The small window a popup slider shows while pressed: a popup anchored at
// the control that holds one slider. It is also a slider value model; the
// slider's value messages come back to it, it takes their value and passes
// them on as its own up to the anchor. Arrow keys step the slider (Shift:
// the large step); Enter and Escape close it as any popup.
#pragma once

#include <cstdint>

#include "ormund/windows/controls/CSliderControl.h"
#include "ormund/windows/popups/CPopup.h"

namespace Ormund {

class CNelvoSlider;

// The identifier popup sliders give their popup, and the one of the slider
// inside it.
CObjID PopupSliderPopupID();
CObjID SliderPopupSliderID();

class CSliderPopup : public CPopup, public CSliderControl {
 public:
  CSliderPopup(CView* anchor, int32_t travel, CObjID id, int32_t controlSize, int32_t orientation,
               uint32_t sliderStyle, CNumber sliderNumber, CNumber value, CNumber minimum,
               CNumber maximum, CNumber smallStep, CNumber largeStep);
  ~CSliderPopup() override;

  // The model's identifier is the popup's own.
  void SetControlID(CObjID id) override { CPopup::SetID(id); }
  CObjID GetControlID() const override { return CPopup::GetID(); }
  // Stores the numbers as given; the slider follows them.
  void SetValueAndRange(CNumber value, CNumber minimum, CNumber maximum) override;

  void AfterRealize() override;
  void BeforeUnrealize() override;
  void GetPopupSize(CPoint& size) const override;
  bool DoValue(CValueMessage* message) override;
  bool DoKey(CKeyboardMessage* message) override;

  // Null until the popup is realised.
  CNelvoSlider* GetSlider() const { return fSlider; }
  int32_t GetTravel() const { return fTravel; }
  int32_t GetControlSize() const { return fControlSize; }
  int32_t GetOrientation() const { return fOrientation; }
  CNumber GetSmallStep() const { return fSmallStep; }
  CNumber GetLargeStep() const { return fLargeStep; }
  uint32_t GetSliderStyle() const { return fSliderStyle; }
  CNumber GetSliderNumber() const { return fSliderNumber; }

 private:
  CNelvoSlider* fSlider = nullptr;
  int32_t fTravel;
  CNumber fSmallStep;
  CNumber fLargeStep;
  int32_t fControlSize;
  int32_t fOrientation;
  uint32_t fSliderStyle;
  CNumber fSliderNumber;
};

}  // namespace Ormund
