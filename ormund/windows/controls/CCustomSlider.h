// The least of a framework-drawn slider as its CSliderTracker drives it: a
// pane that is its own value model, with the geometry questions the
// tracker asks (thumb, track, tracking area, positions and values along
// the slider), the tracking state it shows while dragged, steps, and the
// value messages it sends up its supervisor chain. The custom controls
// complete it (faces, drawing, the press that starts the tracker).
#pragma once

#include <cstdint>

#include "ormund/windows/controls/CSliderControl.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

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

// Tracking flags of a slider.
inline constexpr uint32_t kSliderEngaged = 0x1;   // the drag has reached the track
inline constexpr uint32_t kSliderInside = 0x2;    // the pointer is in the tracking area
inline constexpr uint32_t kSliderTracking = 0x8;  // the thumb shows the given position

// Codes of a slider's value messages (the message's 32-bit value).
inline constexpr uint32_t kSliderValueDone = 2;   // ended with a new value
inline constexpr uint32_t kSliderValueBegin = 6;  // the drag engaged
inline constexpr uint32_t kSliderValueStep = 7;   // the value changed during the drag
inline constexpr uint32_t kSliderValueEnd = 8;    // an engaged drag ended
inline constexpr uint32_t kSliderValueIdle = 9;   // the button is still held

class CCustomSlider : public CPane, public CSliderControl {
 public:
  CCustomSlider(CView* supervisor, const CRect& frame, uint32_t options, CObjID id,
                int32_t orientation, CNumber value, CNumber minimum, CNumber maximum);
  ~CCustomSlider() override;

  // The model's identifier is the view's.
  CObjID GetID() const override { return CPane::GetID(); }
  void SetID(CObjID id) override { CPane::SetID(id); }

  int32_t GetOrientation() const { return fOrientation; }
  virtual bool IsHorizontal() const { return !IsVerticalOrientation(fOrientation); }
  // Points are in the slider's coordinates.
  virtual bool HitThumb(const CPoint& point) const = 0;
  virtual bool HitTrack(const CPoint& point) const = 0;
  // The bounds grown by 100 pixels along the slider and 50 across it: a
  // drag that leaves it shows the start value again.
  virtual bool HitTrackingArea(const CPoint& point) const;
  // The stored position while tracking, else the position of the value.
  virtual int32_t GetThumbPosition() const;
  virtual int32_t ClampPosition(int32_t position) const = 0;
  virtual CNumber PositionToValue(int32_t position) const = 0;
  virtual int32_t ValueToPosition(CNumber value) const = 0;
  virtual void GetTrackingState(uint32_t& flags, CNumber& value, int32_t& position) const;
  // Stores the three; with redraw, a change invalidates the slider.
  virtual void SetTrackingState(uint32_t flags, CNumber value, int32_t position, bool redraw);
  uint32_t GetTrackingFlags() const { return fTrackingFlags; }
  // Change the value by a step, within the minimum and maximum; a change
  // is sent up as code 2 with the new value and the old one.
  virtual void StepUp(CNumber step);
  virtual void StepDown(CNumber step);

  // Sends a value message of the slider's identifier up its supervisor
  // chain: with numbers (a CValMsg<CNumber>) or, for idle steps, without.
  bool SendValueMessage(uint32_t code, CModifierKeys modifiers, double time, CNumber now,
                        CNumber previous, CNumber start);
  bool SendPlainValueMessage(uint32_t code, CModifierKeys modifiers, double time);

 private:
  void StepTo(double target);

  int32_t fOrientation;
  uint32_t fTrackingFlags = 0;
  int32_t fTrackingPosition = 0;
};

}  // namespace Ormund
