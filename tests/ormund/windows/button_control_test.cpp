// The button mixin: its value helpers over a button's own value, and the
// identifier that lives in the button's messenger.
#include <gtest/gtest.h>

#include "ormund/windows/controls/CButtonControl.h"
#include "ormund/windows/messenger/CMessenger.h"

namespace button_control_test {

using namespace Ormund;

// A stored-value button, as the framework-drawn ones are.
class StoredButton : public CMessenger, public CButtonControl {
 public:
  explicit StoredButton(EButtonKind kind) : CButtonControl(kind) {}
  // Required by the mixin but not used here, so it reports that no click took place.
  bool SimulateClick() override { return false; }
  // The mixin's helpers reach the value through this pair, so a button may keep it wherever it
  // likes.
  EButtonValue GetValue() const override { return fValue; }
  void SetValue(EButtonValue value) override { fValue = value; }

 private:
  EButtonValue fValue = EButtonValue::kOff;
};

// Neutral can't be reached by toggling: from neutral the value goes on, then off, then on again.
TEST(ButtonControl, ToggleTurnsOffAndNeutralOnAndOnOff) {
  struct Case {
    EButtonValue from, to;
  };
  for (const Case& c : {Case{EButtonValue::kOff, EButtonValue::kOn},
                        Case{EButtonValue::kNeutral, EButtonValue::kOn},
                        Case{EButtonValue::kOn, EButtonValue::kOff}}) {
    StoredButton button(EButtonKind::kCheckButton);
    button.SetValue(c.from);
    button.Toggle();
    EXPECT_EQ(button.GetValue(), c.to) << static_cast<int>(c.from);
  }
}

TEST(ButtonControl, SetOnFalseGivesOffNeverNeutral) {
  StoredButton button(EButtonKind::kCheckButton);
  // Starting from neutral shows that SetOn(false) really writes off and doesn't just leave a value
  // that isn't on.
  button.SetNeutral();
  EXPECT_TRUE(button.IsNeutral());
  button.SetOn(false);
  EXPECT_TRUE(button.IsOff());
  button.SetOn(true);
  EXPECT_TRUE(button.IsOn());
  button.TurnOff();
  EXPECT_EQ(button.GetValue(), EButtonValue::kOff);
}

TEST(ButtonControl, KindIsFixedAndIdentifierIsTheMessengers) {
  StoredButton radio(EButtonKind::kRadioButton);
  EXPECT_TRUE(radio.IsRadioKind());
  EXPECT_FALSE(radio.IsPushKind() || radio.IsCheckKind());
  EXPECT_FALSE(radio.IsSkippedAsPrevious());
  EXPECT_FALSE(radio.IsTriState());
  // Set through the mixin and read back through both bases: the mixin keeps no identifier of its
  // own, so a button class has to derive from CMessenger as well.
  radio.SetButtonID(CObjID("Test/Button/Choice"));
  EXPECT_EQ(radio.GetID(), CObjID("Test/Button/Choice"));
  EXPECT_EQ(radio.GetButtonID(), CObjID("Test/Button/Choice"));
}

}  // namespace button_control_test
