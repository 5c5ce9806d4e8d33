// The value models of the controls that show a number on a scale: a
// slider's value, minimum and maximum, and a scroll bar's page and steps
// besides. A control derives from its pane class and from one of these;
// every change funnels through the pure SetValueAndRange its class
// implements (store, normalise with ClampValue, redraw). Only ChangeValue
// and the controls' own mouse and step handling report a change, as a
// value message up the chain of the pane the model is part of.
#pragma once

#include <cstdint>

#include "ormund/core/CNumber.h"
#include "ormund/core/CObjID.h"
#include "ormund/windows/keys/CModifierKeys.h"
#include "ormund/windows/messages/ValueChange.h"

namespace Ormund {

class CSliderControl {
 public:
  // Stores the numbers as given: each control class normalises at the end
  // of its own constructor.
  CSliderControl(CNumber value, CNumber minimum, CNumber maximum);
  virtual ~CSliderControl();
  CSliderControl(const CSliderControl&) = delete;
  CSliderControl& operator=(const CSliderControl&) = delete;

  // The identifier of the value messages: the pane's messenger's.
  virtual void SetControlID(CObjID id) = 0;
  virtual CObjID GetControlID() const = 0;
  virtual CNumber GetValue() const { return fValue; }
  virtual CNumber GetMinimum() const { return fMinimum; }
  virtual CNumber GetMaximum() const { return fMaximum; }
  // The setters send nothing.
  virtual void SetValue(CNumber value) { SetValueAndRange(value, fMinimum, fMaximum); }
  virtual void SetMinimum(CNumber minimum) { SetValueAndRange(fValue, minimum, fMaximum); }
  virtual void SetMaximum(CNumber maximum) { SetValueAndRange(fValue, fMinimum, maximum); }
  virtual void SetRange(CNumber minimum, CNumber maximum) {
    SetValueAndRange(fValue, minimum, maximum);
  }
  virtual void SetValueAndRange(CNumber value, CNumber minimum, CNumber maximum) = 0;
  // Sets the value and, when the clamped result differs from the old value
  // (or always with force), reports it with code 2 (new, old, old).
  virtual void ChangeValue(CNumber value, bool force);
  // A reversed range collapses to its minimum; the value is clamped into
  // the range (a NaN becomes the minimum).
  virtual void ClampValue();

  // Passes a value message (sender and chain of the pane this model is
  // part of, kind GetControlID) up; false when the model is in no pane or
  // nobody took the message.
  bool SendValueMessage(uint32_t code, CModifierKeys modifiers, double time, CNumber now,
                        CNumber previous, CNumber start);
  // The same without numbers (the held-still code 9).
  bool SendPlainValueMessage(uint32_t code, CModifierKeys modifiers, double time);

 protected:
  // For the classes' SetValueAndRange: stores without normalising.
  void StoreValueAndRange(CNumber value, CNumber minimum, CNumber maximum) {
    fValue = value;
    fMinimum = minimum;
    fMaximum = maximum;
  }
  void StoreValue(CNumber value) { fValue = value; }

 private:
  CNumber fValue;
  CNumber fMinimum;
  CNumber fMaximum;
};

class CScrollbarControl : public CSliderControl {
 public:
  // Normalises at the end.
  CScrollbarControl(CNumber value, CNumber minimum, CNumber maximum, CNumber page,
                    CNumber buttonIncrement, CNumber pageIncrement);
  ~CScrollbarControl() override;

  void SetValueAndRange(CNumber value, CNumber minimum, CNumber maximum) override {
    SetValueRangeAndPage(value, minimum, maximum, fPage);
  }
  virtual CNumber GetPage() const { return fPage; }
  virtual CNumber GetButtonIncrement() const { return fButtonIncrement; }
  virtual CNumber GetPageIncrement() const { return fPageIncrement; }
  virtual void SetPage(CNumber page) {
    SetValueRangeAndPage(GetValue(), GetMinimum(), GetMaximum(), page);
  }
  // Store the step only: no normalising, redraw or message.
  virtual void SetButtonIncrement(CNumber step) { fButtonIncrement = step; }
  virtual void SetPageIncrement(CNumber step) { fPageIncrement = step; }
  virtual void SetValueRangeAndPage(CNumber value, CNumber minimum, CNumber maximum,
                                    CNumber page) = 0;

 protected:
  void StorePage(CNumber page) { fPage = page; }

 private:
  CNumber fPage;
  CNumber fButtonIncrement;
  CNumber fPageIncrement;
};

}  // namespace Ormund
