// A circular dial that chooses an angle: a pane that is its own slider
// model, showing the value as the direction of a pointer on a dial
// picture. The range maps linearly onto an arc of up to 360 degrees that
// starts at an offset and turns either way; a value outside the range
// wraps round unless it is pinned. The mouse is tracked through the view
// tracker's callbacks: a press turns the pointer to the mouse at once.
#pragma once

#include <cstdint>

#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/controls/CSliderControl.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CDrawArea;

// Options ("kAngleSlider_" values).
inline constexpr uint32_t kAngleSlider_Default = 0;
inline constexpr uint32_t kAngleSlider_CCW = 0;
inline constexpr uint32_t kAngleSlider_CW = 1;
inline constexpr uint32_t kAngleSlider_BiDirectional = 2;  // the pointer is a full diameter
inline constexpr uint32_t kAngleSlider_PinValue = 4;       // clamp instead of wrapping

// Track state flags of an angle slider.
inline constexpr uint32_t kAngleTrackPressed = 0x1;  // the press is on the dial
inline constexpr uint32_t kAngleTrackInZone = 0x2;
inline constexpr uint32_t kAngleTrackRollover = 0x4;
inline constexpr uint32_t kAngleTracking = 0x8;
inline constexpr uint32_t kAngleTrackFlags = 0xF;

class CAngleSlider : public CPane, public CSliderControl {
 public:
  // The offset (degrees, counter-clockwise from the positive x axis) is
  // kept modulo 360; the range is clamped to 0..360.
  CAngleSlider(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
               uint32_t sliderOptions, double angleOffset, double angleRange, CNumber value,
               CNumber minimum, CNumber maximum);
  CAngleSlider(CView* parent, const CQelBuildContext& context);
  ~CAngleSlider() override;

  [[nodiscard]] virtual bool HitDial(const CPoint& point) const;
  [[nodiscard]] virtual bool InDialZone(const CPoint&) const { return true; }
  // The pointer's angle within the arc: the tracked one while tracking.
  [[nodiscard]] virtual double GetAngle() const;
  [[nodiscard]] virtual CNumber WrapValue(CNumber value) const;
  // Into 0..360; an angle in the gap outside the arc goes to its nearer end.
  [[nodiscard]] virtual double NormalizeAngle(double angle) const;
  [[nodiscard]] virtual double ValueToAngle(CNumber value) const;
  [[nodiscard]] virtual CNumber AngleToValue(double angle) const;
  virtual void GetTrackState(uint32_t& flags, CNumber& value, double& angle) const;
  // Stores the wrapped value (no message) and the normalised angle; redraws
  // when a flag or the pointer changed.
  virtual void SetTrackState(uint32_t flags, CNumber value, double angle, bool redrawNow);
  // Sends code 3 when the wrapped value changed.
  virtual void StepValue(CNumber delta);
  virtual void StepValueBack(CNumber delta) { StepValue(-delta); }
  virtual void GetAngleRange(double& low, double& high) const;

  void SetControlID(CObjID id) override { CMessenger::SetID(id); }
  CObjID GetControlID() const override { return CMessenger::GetID(); }
  void SetValueAndRange(CNumber value, CNumber minimum, CNumber maximum) override;
  // Wraps (or pins) the value; a reversed range stays as given.
  void ClampValue() override;

  CPoint GetPreferredSize() const override { return CPoint(36, 36); }
  void Draw(const CDrawArea& area) override;
  void MouseEntered(const CPoint& point) override;
  void MouseMovedInside(const CMouseEvent& event) override;
  void MouseHook(int32_t) override { SetRollover(true); }
  void MouseLeft() override;
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;
  bool ContextMouseDown(const CMouseButtonEvent& event) override;
  bool TrackCanStart(CViewTracker* tracker) override;
  bool TrackContinue(CViewTracker* tracker, bool moved, bool modifiersChanged) override;
  void TrackEnded(CViewTracker* tracker, bool aborted) override;

  uint32_t GetOptions() const { return fOptions; }
  double GetAngleOffset() const { return fAngleOffset; }
  uint32_t GetTrackFlags() const { return fTrackState; }
  // The pointer's ends (view coordinates): the tip, and the centre or the
  // opposite end of a diameter.
  void GetPointer(CPoint& from, CPoint& tip) const;

 private:
  void SetRollover(bool on);
  bool TrackPress(const CMouseButtonEvent& event);
  // The hit results and the value under the mouse of one tracking step.
  void FollowMouse(const CPoint& point, bool enterOnly, uint32_t& flags, CNumber& value,
                   double& angle);
  [[nodiscard]] double MouseAngle(const CPoint& point) const;
  [[nodiscard]] CPoint Centre() const;
  void Send(uint32_t code, const CMouseEvent& event, CNumber now, CNumber previous);
  void RedrawDial(bool now);

  uint32_t fOptions;
  double fAngleOffset;
  double fAngleRange;
  uint32_t fTrackState = 0;
  double fTrackAngle = 0;
  uint32_t fStartState = 0;
  CNumber fStartValue;
  double fStartAngle = 0;
  bool fInDial = false;
  bool fInZone = false;
};

// Registered as "CAngleSlider"; a missing width or height is 36.
template <>
class CPaneBuilder<CAngleSlider> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "CAngleSlider") : CPaneBuilder<CPane>(className) {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CAngleSlider>& AngleSliderBuilder();

}  // namespace Ormund
