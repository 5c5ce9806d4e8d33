// The base of the sliders the framework draws itself: a pane that is its
// own value model. It maps values to thumb positions (linearly, or
// through a mapping function the program supplies), keeps the track state
// a CSliderTracker drives while the thumb is dragged, redraws only the
// part that moved, steps, resets to a default on a double click on the
// thumb and shows rollover. The look (position range, track and thumb
// regions and their drawing) comes from a subclass.
#pragma once

#include <cstdint>

#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/controls/CSliderControl.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CDrawArea;
class CRegion;

// Orientations of the controls ("kControlOrient_" values).
inline constexpr int32_t kControlOrient_Default = 0;
inline constexpr int32_t kControlOrient_Horizontal = 1;
inline constexpr int32_t kControlOrient_Vertical = 2;
inline constexpr int32_t kControlOrient_Left = 3;
inline constexpr int32_t kControlOrient_Right = 4;
inline constexpr int32_t kControlOrient_Up = 5;
inline constexpr int32_t kControlOrient_Down = 6;
// Whether an orientation lays the control out vertically.
constexpr bool IsVerticalOrientation(int32_t orientation) {
  return orientation == kControlOrient_Vertical || orientation == kControlOrient_Left ||
         orientation == kControlOrient_Right;
}

// Control sizes ("kControlSize_" values).
inline constexpr int32_t kControlSize_Normal = 0;
inline constexpr int32_t kControlSize_Small = 1;
inline constexpr int32_t kControlSize_Large = 2;

// Track state flags of a slider.
inline constexpr uint32_t kSliderEngaged = 0x1;   // the press or drag reached the track
inline constexpr uint32_t kSliderInside = 0x2;    // in the tracking zone: the thumb shows pressed
inline constexpr uint32_t kSliderRollover = 0x4;  // the mouse is over the slider
inline constexpr uint32_t kSliderTracking = 0x8;  // the thumb shows the stored position
inline constexpr uint32_t kSliderStateFlags = 0xF;

class CCustomSlider;

// Rewrites the position (direction 0, value to position) or the value
// (direction 1) in place; positions are relative to the low end of the
// position range, span is its length in pixels.
using CSliderMappingFunction = void (*)(int32_t* position, CNumber* value, int32_t direction,
                                        CSliderControl* model, int32_t span, void* context);
inline constexpr int32_t kSliderValueToPosition = 0;
inline constexpr int32_t kSliderPositionToValue = 1;

class CCustomSlider : public CPane, public CSliderControl {
 public:
  CCustomSlider(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
                int32_t controlSize, int32_t orientation, CNumber value, CNumber minimum,
                CNumber maximum);
  CCustomSlider(CView* parent, const CQelBuildContext& context);
  ~CCustomSlider() override;

  // The model's identifier is the messenger's.
  void SetControlID(CObjID id) override { CMessenger::SetID(id); }
  CObjID GetControlID() const override { return CMessenger::GetID(); }
  // Stores, normalises and, when something changed, places the thumb anew
  // and invalidates the slider.
  void SetValueAndRange(CNumber value, CNumber minimum, CNumber maximum) override;

  virtual void SetMappingFunction(CSliderMappingFunction function, void* context);
  virtual void SetDefaultValue(CNumber value);
  virtual void ClearDefaultValue();
  virtual void SetAlternateDefault(CNumber value);
  virtual void ClearAlternateDefault();
  virtual bool IsHorizontal() const { return !IsVerticalOrientation(fOrientation); }
  virtual bool IsVertical() const { return IsVerticalOrientation(fOrientation); }
  // The thumb's point and the track lie on the far side.
  virtual bool IsRightOrDown() const {
    return fOrientation == kControlOrient_Right || fOrientation == kControlOrient_Down;
  }
  virtual int32_t GetControlSize() const { return fControlSize; }
  // Points are in the slider's coordinates.
  virtual bool HitThumb(const CPoint& point) const;
  virtual bool HitTrack(const CPoint& point) const;
  // The bounds grown by 100 pixels at both ends of the axis and 50 across:
  // a drag that leaves it shows the start value again.
  virtual bool InTrackingZone(const CPoint& point) const;
  // The stored position while tracking, else the position of the value.
  virtual int32_t GetThumbPosition() const;
  virtual int32_t ClampPosition(int32_t position) const;
  virtual int32_t ValueToPosition(CNumber value) const;
  virtual CNumber PositionToValue(int32_t position) const;
  virtual void GetTrackState(uint32_t& flags, CNumber& value, int32_t& position) const;
  // Stores the state without a message; a change of the flags redraws the
  // whole slider, a move of the thumb only the old and new thumb.
  virtual void SetTrackState(uint32_t flags, CNumber value, int32_t position, bool redrawNow);
  // Move by the step's size up or down within the range, draw at once and
  // send code 3.
  virtual void IncrementValue(CNumber step);
  virtual void DecrementValue(CNumber step);
  // The look.
  virtual void GetPositionRange(int32_t& low, int32_t& high) const = 0;
  virtual void GetTrackRegion(CRegion& region) const = 0;
  virtual void GetThumbRegion(CRegion& region, int32_t position) const = 0;
  virtual void DrawThumb(const CDrawArea& clip, const CRegion& thumbRegion, int32_t position) = 0;
  virtual void DrawTrack(const CDrawArea& clip, const CRegion& trackRegion) = 0;
  // The view's background ink when it draws through a buffer; else what
  // lies behind shows (a plain pane is transparent).
  virtual void DrawBackground(const CDrawArea& area);

  void Draw(const CDrawArea& area) override;
  void MouseEntered(const CPoint& point) override;
  void MouseMovedInside(const CMouseEvent& event) override;
  void MouseHook(int32_t) override { SetRollover(true); }
  void MouseLeft() override;
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;
  bool ContextMouseDown(const CMouseButtonEvent& event) override;
  bool PrimaryMultiClick(const CMouseButtonEvent& event, int32_t count) override;

  uint32_t GetTrackFlags() const { return fTrackState; }
  int32_t GetOrientation() const { return fOrientation; }
  bool HasDefaultValue() const { return fHasDefault; }
  CNumber GetDefaultValue() const { return fDefaultValue; }
  bool HasAlternateDefault() const { return fHasAlternateDefault; }
  CNumber GetAlternateDefault() const { return fAlternateDefault; }

 protected:
  // The along-axis coordinate of a point.
  int32_t Along(const CPoint& point) const { return IsHorizontal() ? point.x : point.y; }
  // When shown: at once, or by invalidation.
  void RedrawWhole(bool now);

 private:
  void Step(CNumber step, bool up);
  void SetRollover(bool on);
  bool TrackPress(const CMouseButtonEvent& event);

  int32_t fControlSize;
  int32_t fOrientation;
  uint32_t fTrackState = 0;
  int32_t fThumbPosition = 0;
  CSliderMappingFunction fMappingFunction = nullptr;
  void* fMappingContext = nullptr;
  CNumber fDefaultValue;
  bool fHasDefault = false;
  CNumber fAlternateDefault;
  bool fHasAlternateDefault = false;
};

// Registered as "CCustomSlider"; the class cannot stand alone, so it makes
// no pane.
template <>
class CPaneBuilder<CCustomSlider> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "CCustomSlider") : CPaneBuilder<CPane>(className) {}
  CView* CreatePane(CView*, const CQelBuildContext&) override { return nullptr; }
};

CPaneBuilder<CCustomSlider>& CustomSliderBuilder();

}  // namespace Ormund
