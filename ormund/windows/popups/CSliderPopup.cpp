#include "ormund/windows/popups/CSliderPopup.h"

#include <algorithm>
#include <cstdint>

#include "ormund/windows/controls/CNelvoSlider.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/window/CWindow.h"

namespace Ormund {

namespace {

// The popup's measures use the plain style's thickness and thumb length.
constexpr uint32_t kMeasureStyle = 0;

}  // namespace

CObjID PopupSliderPopupID() {
  static const CObjID id("ormund/popupSlider/popup");
  return id;
}

CObjID SliderPopupSliderID() {
  static const CObjID id("ormund/sliderPopup/slider");
  return id;
}

CSliderPopup::CSliderPopup(CView* anchor, int32_t travel, CObjID id, int32_t controlSize,
                           int32_t orientation, uint32_t sliderStyle, CNumber sliderNumber,
                           CNumber value, CNumber minimum, CNumber maximum, CNumber smallStep,
                           CNumber largeStep)
    : CPopup(anchor, kWin_CanBullseye, CWindowState(), id),
      CSliderControl(value, minimum, maximum),
      fTravel(travel),
      fSmallStep(smallStep),
      fLargeStep(largeStep),
      fControlSize(controlSize),
      fOrientation(orientation),
      fSliderStyle(sliderStyle),
      fSliderNumber(sliderNumber) {}

CSliderPopup::~CSliderPopup() {
  // The slider must go while this class's BeforeUnrealize still runs.
  try {
    Dispose();
  } catch (...) {
    // A destructor must not throw; the window is gone either way.
  }
}

void CSliderPopup::SetValueAndRange(CNumber value, CNumber minimum, CNumber maximum) {
  StoreValueAndRange(value, minimum, maximum);
  if (fSlider) fSlider->SetValueAndRange(value, minimum, maximum);
}

void CSliderPopup::GetPopupSize(CPoint& size) const {
  const int32_t th = CNelvoSlider::GetNelvoSliderThickness(kMeasureStyle, fControlSize);
  const int32_t ln = CNelvoSlider::GetNelvoSliderThumbLength(kMeasureStyle, fControlSize);
  // The travel comes from layouts: a huge one gives the largest size
  // rather than a wrapped one.
  const int64_t wanted = int64_t(ln) + fTravel + 5;
  const int32_t along = int32_t(std::min<int64_t>(wanted, INT32_MAX));
  const int32_t across = th + 9;
  size = IsVerticalOrientation(fOrientation) ? CPoint(across, along) : CPoint(along, across);
}

void CSliderPopup::AfterRealize() {
  CPopup::AfterRealize();
  if (fSlider) return;
  const int32_t th = CNelvoSlider::GetNelvoSliderThickness(kMeasureStyle, fControlSize);
  const CRect b = GetBounds();
  CRect frame;
  switch (fOrientation) {
    case kControlOrient_Vertical:
    case kControlOrient_Left:
      frame = CRect(b.left + 6, b.top + 3, b.left + 6 + th, b.bottom - 3);
      break;
    case kControlOrient_Right:
      frame = CRect(b.left + 3, b.top + 3, b.left + 3 + th, b.bottom - 3);
      break;
    case kControlOrient_Down:
      frame = CRect(b.left + 3, b.top + 3, b.right - 3, b.top + 3 + th);
      break;
    default:
      frame = CRect(b.left + 3, b.top + 6, b.right - 3, b.top + 6 + th);
      break;
  }
  fSlider = new CNelvoSlider(this, frame, kView_Invisible | kView_TargetRing, kBind_Fixed,
                             SliderPopupSliderID(), GetValue(), GetMinimum(), GetMaximum(),
                             fControlSize, fOrientation, int32_t(fSliderStyle));
  AppendChild(fSlider);
  // Built hidden and attached first, so it shows with the popup: nothing
  // else would ever show it, and a hidden slider neither draws nor takes
  // the press the popup hands on.
  fSlider->Show();
}

void CSliderPopup::BeforeUnrealize() {
  if (CNelvoSlider* slider = fSlider) {
    fSlider = nullptr;
    CView::RemoveChild(slider);
    delete slider;
  }
  CPopup::BeforeUnrealize();
}

bool CSliderPopup::DoValue(CValueMessage* message) {
  auto* number = dynamic_cast<CValMsg<CNumber>*>(message);
  if (!number || message->GetKind() != SliderPopupSliderID()) return CPopup::DoValue(message);
  SetValue(number->GetNewValue());
  CValMsg<CNumber> own(this, number->GetModifiers(), number->GetTime(), GetID(), number->GetValue(),
                       number->GetNewValue(), number->GetPreviousValue(), number->GetStartValue());
  (void)PassValueUp(&own);  // handled here whether or not the anchor takes it
  return true;
}

bool CSliderPopup::DoKey(CKeyboardMessage* message) {
  if (!message || !fSlider || !IsVisible() || !IsActive() || !IsViewEnabled() ||
      message->GetKind() != FrameworkIDs().fKeyDown)
    return CPopup::DoKey(message);
  const CNumber step = message->GetModifiers().IsShiftDown() ? fLargeStep : fSmallStep;
  const CKeyStroke& key = message->GetKeyStroke();
  const bool vertical = IsVerticalOrientation(fOrientation);
  bool up;
  if (key.IsRightArrow())
    up = true;
  else if (key.IsLeftArrow())
    up = false;
  else if (key.IsDownArrow())
    up = vertical;
  else if (key.IsUpArrow())
    up = !vertical;
  else
    return CPopup::DoKey(message);
  if (up)
    fSlider->IncrementValue(step);
  else
    fSlider->DecrementValue(step);
  return true;
}

}  // namespace Ormund
