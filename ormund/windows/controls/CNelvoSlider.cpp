#include "ormund/windows/controls/CNelvoSlider.h"

#include <algorithm>
#include <cmath>

namespace Ormund {

CNelvoSlider::CNelvoSlider(CView* supervisor, const CRect& frame, uint32_t options, CObjID id,
                           CMessenger* target, int32_t controlSize, int32_t orientation,
                           uint32_t style, CNumber number, CNumber value, CNumber minimum,
                           CNumber maximum)
    : CCustomSlider(supervisor, frame, options, id, orientation, value, minimum, maximum),
      fTarget(target),
      fControlSize(controlSize),
      fStyle(style),
      fNumber(number) {}

CNelvoSlider::~CNelvoSlider() = default;

int32_t CNelvoSlider::GetNelvoSliderThickness(uint32_t style, int32_t controlSize) {
  if (style == 2) return 12;
  if (style == 1) return 16;
  return controlSize == kControlSize_Large ? 16 : 12;
}

int32_t CNelvoSlider::GetNelvoSliderThumbLength(uint32_t style, int32_t controlSize) {
  if (style == 2) return 13;
  if (style == 1) return 9;
  return controlSize == kControlSize_Large ? 17 : 13;
}

int32_t CNelvoSlider::Travel() const {
  const CRect b = GetBounds();
  const int32_t length = IsHorizontal() ? b.Width() : b.Height();
  return std::max(0, length - GetNelvoSliderThumbLength(fStyle, fControlSize));
}

bool CNelvoSlider::HitThumb(const CPoint& point) const {
  const CRect b = GetBounds();
  const int32_t start = (IsHorizontal() ? b.left : b.top) + GetThumbPosition();
  const int32_t along = Along(point);
  const int32_t length = GetNelvoSliderThumbLength(fStyle, fControlSize);
  return b.ContainsPoint(point) && along >= start && along < start + length;
}

bool CNelvoSlider::HitTrack(const CPoint& point) const { return GetBounds().ContainsPoint(point); }

int32_t CNelvoSlider::ClampPosition(int32_t position) const {
  return std::clamp(position, 0, Travel());
}

CNumber CNelvoSlider::PositionToValue(int32_t position) const {
  const double low = GetMinimum().fValue, high = GetMaximum().fValue;
  const int32_t travel = Travel();
  if (travel <= 0) return low;
  return low + (high - low) * ClampPosition(position) / travel;
}

int32_t CNelvoSlider::ValueToPosition(CNumber value) const {
  const double low = GetMinimum().fValue, high = GetMaximum().fValue;
  const int32_t travel = Travel();
  if (!(high > low) || travel <= 0) return 0;
  const double f = std::clamp((value.fValue - low) / (high - low), 0.0, 1.0);
  return static_cast<int32_t>(std::lround(f * travel));
}

}  // namespace Ormund
