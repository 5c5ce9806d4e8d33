// The value model of a slider: value, minimum and maximum, a notification
// when they change, and the identifier its value messages carry. A slider
// view and the slider popup are each also a model; in a messenger the
// identifier is the messenger's own, so those override GetID and SetID.
#pragma once

#include "ormund/core/CObjID.h"
#include "ormund/windows/messages/CMessage.h"

namespace Ormund {

class CSliderControl {
 public:
  CSliderControl(CNumber value, CNumber minimum, CNumber maximum);
  virtual ~CSliderControl();
  CSliderControl(const CSliderControl&) = delete;
  CSliderControl& operator=(const CSliderControl&) = delete;

  virtual CObjID GetID() const { return fModelID; }
  virtual void SetID(CObjID id) { fModelID = id; }

  CNumber GetValue() const { return fValue; }
  CNumber GetMinimum() const { return fMinimum; }
  CNumber GetMaximum() const { return fMaximum; }
  // Stores the three numbers as given and runs the notification.
  virtual void SetValues(CNumber value, CNumber minimum, CNumber maximum);
  void SetValue(CNumber value) { SetValues(value, fMinimum, fMaximum); }
  // Runs after every change of the numbers.
  virtual void ValueChanged() {}

 private:
  CNumber fValue;
  CNumber fMinimum;
  CNumber fMaximum;
  CObjID fModelID;
};

}  // namespace Ormund
