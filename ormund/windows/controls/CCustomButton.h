// The base of the buttons the framework draws itself: a pane that is a
// button (CButtonControl) with a value and a small display state
// (tracking, pressed, rollover). A press runs a CButtonTracker; a
// completed click becomes the message of the button's kind: a command for
// push and radio buttons, a value message for check buttons. It draws
// nothing itself: a plain one is an invisible clickable area, and the
// subclasses draw a face chosen from the display state.
#pragma once

#include <cstdint>

#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/controls/CButtonControl.h"
#include "ormund/windows/keys/CModifierKeys.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CRegion;

// Display state flags of a custom button.
inline constexpr uint32_t kButtonTracking = 0x1;  // a press on it is being tracked
inline constexpr uint32_t kButtonPressed = 0x2;   // shown pressed in
inline constexpr uint32_t kButtonRollover = 0x4;  // the mouse is over it
inline constexpr uint32_t kButtonDisplayFlags = 0x7;

// How long a simulated click shows the button pressed, in milliseconds.
inline constexpr uint32_t kSimulatedClickMilliseconds = 200;

class CCustomButton : public CPane, public CButtonControl {
 public:
  CCustomButton(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
                EButtonKind kind = EButtonKind::kPushButton,
                EButtonValue value = EButtonValue::kOff);
  CCustomButton(CView* parent, const CQelBuildContext& context);
  // The layout's attributes with a frame of the caller's (a subclass that
  // grows the layout's frame).
  CCustomButton(CView* parent, const CQelBuildContext& context, const CRect& frame);
  ~CCustomButton() override;

  // Whether a point (button coordinates) lies in the interior.
  virtual bool HitTest(const CPoint& point) const;
  // Performs the click of the button's kind.
  virtual void Click(CModifierKeys modifiers, double time);
  // The face state: 0 normal, 1 pressed, 2 rollover, 3 inactive, 4
  // disabled, 5 disabled in an inactive window.
  [[nodiscard]] virtual int32_t GetDrawState() const;
  virtual void GetDisplayState(EButtonValue& value, uint32_t& flags) const;
  // Stores the pair when it changed and redraws the face when shown.
  virtual void SetDisplayState(EButtonValue value, uint32_t flags, bool redrawNow);
  virtual void GetFaceRegion(CRegion& region) const;

  [[nodiscard]] EButtonValue GetValue() const override { return fValue; }
  // Stores and invalidates the face; sends nothing.
  void SetValue(EButtonValue value) override;
  // Shows the button pressed for a moment, then clicks; false when it is
  // hidden, inactive or disabled.
  bool SimulateClick() override;

  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;
  bool ContextMouseDown(const CMouseButtonEvent& event) override;
  void MouseEntered(const CPoint& point) override;
  void MouseMovedInside(const CMouseEvent& event) override;
  void MouseHook(int32_t) override { SetRollover(true); }
  void MouseLeft() override;

  uint32_t GetDisplayFlags() const { return fDisplayState; }

 private:
  bool TrackPress(const CMouseButtonEvent& event);
  void SetRollover(bool on);
  void RedrawFace(bool now);

  EButtonValue fValue;
  uint32_t fDisplayState = 0;
};

// Registered as "CCustomButton"; a missing width or height is 16.
template <>
class CPaneBuilder<CCustomButton> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "CCustomButton") : CPaneBuilder<CPane>(className) {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CCustomButton>& CustomButtonBuilder();

}  // namespace Ormund
