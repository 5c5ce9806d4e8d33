// Framework-drawn buttons on the desk: pressed and released as a user
// would, clicking by their kind, their display state and face state, and
// a click simulated by a keyboard shortcut on the desk's clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "ormund/windows/controls/CCustomButton.h"
#include "platform/clock.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window_messages.h"
#include "tests/ormund/windows/listening_window.h"
#include "tests/ormund/windows/window_fixture.h"

namespace custom_button_test {

using namespace Ormund;
using platform::testing::InputScript;
using windowtest::Heard;
using windowtest::ListeningWindow;
using windowtest::WindowFixture;

// A button that logs its display states (with the desk's time) and its
// face redraws.
class LoggedButton : public CCustomButton {
 public:
  LoggedButton(EButtonKind kind, EButtonValue value)
      : CCustomButton(nullptr, CRect(10, 10, 60, 30), 0, kBind_Fixed, CObjID("Test/Button"), kind,
                      value) {}
  // Each call is logged before the base class sees it, including calls that change nothing.
  // Rollover is removed so that the log doesn't depend on where the pointer happens to be.
  void SetDisplayState(EButtonValue value, uint32_t flags, bool redrawNow) override {
    states.emplace_back(flags & ~kButtonRollover, platform::TickCount64());
    CCustomButton::SetDisplayState(value, flags, redrawNow);
  }
  // Counts the redraw requests that reach the button, not the painting itself.
  void RedrawRegion(const CRegion& region, bool now) override {
    ++redraws;
    CCustomButton::RedrawRegion(region, now);
  }
  // Display flags paired with the clock's milliseconds at the time of the call.
  std::vector<std::pair<uint32_t, uint64_t>> states;
  int redraws = 0;
};

// The button's client area is at (100, 100); it covers screen 110..160
// across and 110..130 down.
class CustomButtons : public WindowFixture {
 protected:
  ~CustomButtons() override { Close(); }
  // Makes a new window and button on each call, so a table-driven test has to call Close before
  // the next case. Otherwise the earlier window stays open at the same place and out of the
  // fixture's reach.
  LoggedButton& Build(EButtonKind kind, EButtonValue value = EButtonValue::kOff) {
    window = &MakeOwn<ListeningWindow>(&harness.App());
    window->Open();
    window->SetClientRect(CRect(100, 100, 600, 400));
    button = new LoggedButton(kind, value);
    window->AppendChild(button);
    return *button;
  }
  // Clearing the pointer lets a test close the window itself and the destructor call this again
  // without harm.
  void Close() {
    if (window) window->Close();
    window = nullptr;
  }
  // Takes screen coordinates: (120, 115) is on the button, at (10, 5) from its corner.
  void ClickAt(int32_t x, int32_t y) {
    InputScript script;
    script.MoveTo(x, y).Click();
    Desk().RunScript(script);
  }
  ListeningWindow* window = nullptr;
  LoggedButton* button = nullptr;
};

TEST_F(CustomButtons, AClickSendsTheMessageOfTheKind) {
  struct Case {
    const char* name;
    EButtonKind kind;
    EButtonValue before, after;
    bool command;
  };
  // Push and radio buttons send a command and leave their value alone, so whoever receives a
  // radio's command has to set its value. A check button changes itself and sends the change
  // instead.
  const Case cases[] = {
      {"push", EButtonKind::kPushButton, EButtonValue::kOff, EButtonValue::kOff, true},
      {"check off", EButtonKind::kCheckButton, EButtonValue::kOff, EButtonValue::kOn, false},
      {"check on", EButtonKind::kCheckButton, EButtonValue::kOn, EButtonValue::kOff, false},
      {"check neutral", EButtonKind::kCheckButton, EButtonValue::kNeutral, EButtonValue::kOn,
       false},
      {"radio keeps its value", EButtonKind::kRadioButton, EButtonValue::kOff, EButtonValue::kOff,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(c.kind, c.before);
    ClickAt(120, 115);
    EXPECT_EQ(button->GetValue(), c.after);
    if (c.command) {
      EXPECT_EQ(window->commands, (std::vector<CObjID>{CObjID("Test/Button")}));
      EXPECT_TRUE(window->heard.empty());
    } else {
      EXPECT_TRUE(window->commands.empty());
      ASSERT_EQ(window->heard.size(), 1u);
      // Code 2 carries the new value, then the old one twice: a check button going from off to on
      // reports on, off, off.
      EXPECT_EQ(window->heard[0], (Heard{2, double(c.after), double(c.before), double(c.before)}));
      // The identifier is compared separately because the expected entry above doesn't state one.
      EXPECT_EQ(window->heard[0].kind, CObjID("Test/Button"));
    }
    Close();
  }
}

TEST_F(CustomButtons, AReleaseOutsideOrAnAbortedPressDoesNotClick) {
  for (const bool abort : {false, true}) {
    SCOPED_TRACE(abort);
    // A check button is used because a wrongly accepted click would show in its value as well as
    // in a message.
    Build(EButtonKind::kCheckButton);
    InputScript script;
    script.MoveTo(120, 115).Press();
    if (abort) {
      // The pointer stays on the button; a modal window cancels the press.
      script.Check(
          [&] { platform::SendMessageW(window->GetHandle(), platform::kWmCancelMode, 0, 0); });
    } else {
      script.MoveTo(300, 300);
    }
    // In the aborted case this release is still over the button, so it is the cancelled tracking
    // alone that keeps it from being a click.
    script.Release();
    Desk().RunScript(script);
    EXPECT_EQ(button->GetValue(), EButtonValue::kOff);
    EXPECT_TRUE(window->heard.empty());
    // Both ways of ending the press have to clear tracking and pressed, or the face would stay
    // down.
    EXPECT_EQ(button->GetDisplayFlags() & (kButtonTracking | kButtonPressed), 0u);
    Close();
  }
}

TEST_F(CustomButtons, DisabledOrInactiveButtonsIgnorePressesAndSimulatedClicks) {
  for (const bool disable : {true, false}) {
    SCOPED_TRACE(disable);
    Build(EButtonKind::kPushButton);
    if (disable)
      button->Disable();
    else
      button->Deactivate();
    ClickAt(120, 115);
    // The simulated click has to refuse by the same conditions as the mouse, and its false tells
    // the caller that no command was sent.
    EXPECT_FALSE(button->SimulateClick());
    EXPECT_TRUE(window->commands.empty());
    EXPECT_EQ(button->GetDisplayFlags() & kButtonPressed, 0u);
    Close();
  }
}

TEST_F(CustomButtons, SetValueRedrawsOnlyAChangeAndNeverSends) {
  Build(EButtonKind::kCheckButton, EButtonValue::kOn);
  // Setting the value it already has is dropped before a redraw is asked for.
  button->SetValue(EButtonValue::kOn);
  EXPECT_EQ(button->redraws, 0);
  button->SetValue(EButtonValue::kNeutral);
  EXPECT_EQ(button->redraws, 1);
  EXPECT_TRUE(button->IsNeutral());
  // Setting a value from code is silent even when it changes, so a window may update its buttons
  // without hearing its own update back.
  EXPECT_TRUE(window->heard.empty());
  // The same display state again redraws nothing either.
  button->SetDisplayState(EButtonValue::kNeutral, button->GetDisplayFlags(), true);
  EXPECT_EQ(button->redraws, 1);
}

TEST_F(CustomButtons, ASimulatedClickShowsThePressForAFifthOfASecondOfTheDesksClock) {
  Build(EButtonKind::kPushButton);
  const uint64_t start = platform::TickCount64();
  // The call returns after the press has been shown and released, so both states are already
  // logged on the next line.
  EXPECT_TRUE(button->SimulateClick());
  ASSERT_EQ(button->states.size(), 2u);
  EXPECT_EQ(button->states[0], std::make_pair(kButtonPressed, start));
  // 200 milliseconds on the desk's clock, with no flags left once rollover is taken out.
  EXPECT_EQ(button->states[1], std::make_pair(0u, start + 200));
  EXPECT_EQ(window->commands, (std::vector<CObjID>{CObjID("Test/Button")}));
}

TEST_F(CustomButtons, APlainButtonDrawsNothingOfItsOwn) {
  Build(EButtonKind::kPushButton);
  // Paints the window and the button in it, so the pixels below are current.
  window->Redraw(true);
  // Its pixels are those of the window around it.
  EXPECT_EQ(Desk().ScreenPixel(130, 120), Desk().ScreenPixel(200, 120));
  // (111, 111) is one pixel inside the top left corner at (110, 110), where a frame would show,
  // and x 200 is well past the button's right edge at 160.
  EXPECT_EQ(Desk().ScreenPixel(111, 111), Desk().ScreenPixel(200, 120));
}

TEST_F(CustomButtons, TheMouseOverTheButtonShowsRollover) {
  Build(EButtonKind::kPushButton);
  InputScript script;
  script.MoveTo(120, 115);
  // Looks while the pointer rests on the button without a press. The next move takes it off again
  // and has to clear the flag.
  script.Check([&] {
    EXPECT_TRUE(button->GetDisplayFlags() & kButtonRollover);
    EXPECT_EQ(button->GetDrawState(), 2);
  });
  script.MoveTo(300, 300);
  Desk().RunScript(script);
  EXPECT_FALSE(button->GetDisplayFlags() & kButtonRollover);
}

TEST_F(CustomButtons, TheFaceStateFollowsEnabledActiveAndTheDisplayFlags) {
  struct Case {
    bool enabled, active;
    uint32_t flags;
    int32_t state;
  };
  // Enabled and active are decided first, and the flags count only when both hold. So pressed
  // gives 3 on an inactive button and 4 on a disabled one, and where both flags apply pressed wins
  // over rollover, giving 1.
  const Case cases[] = {{true, true, 0, 0},
                        {true, true, kButtonPressed | kButtonRollover, 1},
                        {true, true, kButtonRollover, 2},
                        {true, false, kButtonPressed, 3},
                        {false, true, kButtonPressed, 4},
                        {false, false, 0, 5}};
  for (const Case& c : cases) {
    Build(EButtonKind::kPushButton);
    if (!c.enabled) button->Disable();
    if (!c.active) button->Deactivate();
    // Sets the flags directly, since a disabled or inactive button wouldn't take them from the
    // mouse.
    button->SetDisplayState(EButtonValue::kOff, c.flags, false);
    EXPECT_EQ(button->GetDrawState(), c.state) << c.enabled << c.active << c.flags;
    Close();
  }
}

}  // namespace custom_button_test
