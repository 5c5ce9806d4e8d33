#include "ormund/windows/controls/CSliderControl.h"

namespace Ormund {

CSliderControl::CSliderControl(CNumber value, CNumber minimum, CNumber maximum)
    : fValue(value), fMinimum(minimum), fMaximum(maximum) {}

CSliderControl::~CSliderControl() = default;

void CSliderControl::SetValues(CNumber value, CNumber minimum, CNumber maximum) {
  fValue = value;
  fMinimum = minimum;
  fMaximum = maximum;
  ValueChanged();
}

}  // namespace Ormund
