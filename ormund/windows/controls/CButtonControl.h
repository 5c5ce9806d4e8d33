// The mixin every button carries beside its pane: its kind and one value
// interface, so code that treats buttons alike (a group keeping one radio
// button on, a tool grid, option check boxes) finds them with a run-time
// type test and never needs to know how a button is drawn.
#pragma once

#include <cstdint>

#include "ormund/core/CObjID.h"
#include "ormund/windows/messages/CMessage.h"

namespace Ormund {

// The values of the layout attribute "button_kind".
enum class EButtonKind : int32_t { kPushButton = 0, kCheckButton = 1, kRadioButton = 2 };

class CButtonControl {
 public:
  explicit CButtonControl(EButtonKind kind) : fKind(kind) {}
  CButtonControl(const CButtonControl&) = delete;
  CButtonControl& operator=(const CButtonControl&) = delete;
  virtual ~CButtonControl();

  // The identifier of the button's messenger (the class that mixes this in
  // is the messenger).
  virtual void SetButtonID(CObjID id);
  [[nodiscard]] virtual CObjID GetButtonID() const;
  // A click from code, as a keyboard shortcut makes it; whether it ran.
  virtual bool SimulateClick() = 0;
  // A group skips such a button when it looks for the one that was on.
  [[nodiscard]] virtual bool IsSkippedAsPrevious() const { return false; }
  [[nodiscard]] virtual bool IsTriState() const { return false; }
  [[nodiscard]] virtual EButtonValue GetValue() const = 0;
  virtual void SetValue(EButtonValue value) = 0;

  EButtonKind GetKind() const { return fKind; }
  bool IsPushKind() const { return fKind == EButtonKind::kPushButton; }
  bool IsCheckKind() const { return fKind == EButtonKind::kCheckButton; }
  bool IsRadioKind() const { return fKind == EButtonKind::kRadioButton; }
  bool IsOn() const { return GetValue() == EButtonValue::kOn; }
  bool IsOff() const { return GetValue() == EButtonValue::kOff; }
  bool IsNeutral() const { return GetValue() == EButtonValue::kNeutral; }
  void SetOn(bool on) { SetValue(on ? EButtonValue::kOn : EButtonValue::kOff); }
  void TurnOn() { SetValue(EButtonValue::kOn); }
  void TurnOff() { SetValue(EButtonValue::kOff); }
  void SetNeutral() { SetValue(EButtonValue::kNeutral); }
  // Off and neutral become on; on becomes off.
  void Toggle() { SetValue(IsOn() ? EButtonValue::kOff : EButtonValue::kOn); }

 private:
  EButtonKind fKind;
};

}  // namespace Ormund
