// The slider popup on the desk: its size from the travel, control size and
// orientation, the slider it builds inside itself, arrow keys stepping the
// slider, and the slider's value messages reaching the anchor as the
// popup's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ormund/windows/controls/CNelvoSlider.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/popups/CSliderPopup.h"
#include "platform/ui/input.h"
#include "platform/ui/window_messages.h"
#include "tests/ormund/windows/window_fixture.h"

namespace slider_popup_test {

using namespace Ormund;
using windowtest::kSizableDocument;
using windowtest::WindowFixture;

// The control the popup drops out of; it logs the value messages that
// reach it.
class AnchorPane : public CPane {
 public:
  // A target, as the popup slider controls are, so the popup can take the
  // keys below it.
  explicit AnchorPane(CWindow& window)
      : CPane(nullptr, CRect(10, 10, 60, 30), kView_Bullseye, kBind_Fixed) {
    // OpenAnchor makes the pane with new and does not delete it; from here on it is a child of the
    // window.
    window.AppendChild(this);
  }
  // Kind and code are logged for every message, the other lists only for messages that carry a
  // CNumber. An index into numbers therefore matches one into codes only while no plain value
  // message has come in.
  bool DoValue(CValueMessage* message) override {
    messages.push_back(message->GetKind());
    codes.push_back(message->GetValue());
    if (auto* n = dynamic_cast<CValMsg<CNumber>*>(message)) {
      // Each entry holds the new, the previous and the start value in that order, which the
      // expected triples in the tests follow.
      numbers.push_back(
          {n->GetNewValue().fValue, n->GetPreviousValue().fValue, n->GetStartValue().fValue});
      modifiers.push_back(n->GetModifiers().GetFlags());
      times.push_back(n->GetTime());
      senders.push_back(n->GetSender());
    }
    return true;
  }
  bool DoCommand(CCommandMessage*) override { return true; }
  std::vector<CObjID> messages;
  std::vector<uint32_t> codes;
  std::vector<std::vector<double>> numbers;
  std::vector<uint32_t> modifiers;
  std::vector<double> times;
  std::vector<CMessenger*> senders;
};

class SliderPopups : public WindowFixture {
 protected:
  // Several tests end with their popup still open. This body runs before the base fixture's
  // destructor, so those popups are closed while the fixture's own parts still exist.
  ~SliderPopups() override { CPopup::CloseAll(false); }
  AnchorPane& OpenAnchor() {
    CWindow& w = Make(kWin_Document, kSizableDocument | kWin_AllTargeting);
    w.Open();
    w.SetClientRect(CRect(100, 100, 400, 300));
    return *new AnchorPane(w);
  }
  // Values 0 to 100 at 40, steps 1 and 10.
  CSliderPopup& MakePopup(CView* anchor, int32_t size, int32_t orientation, int32_t travel = 100) {
    // The popup stays usable after Close, and tests go on to ask it for its slider and children,
    // so closing must not delete the object made here.
    return MakeOwn<CSliderPopup>(anchor, travel, PopupSliderPopupID(), size, orientation, 0u,
                                 CNumber(0), CNumber(40), CNumber(0), CNumber(100), CNumber(1),
                                 CNumber(10));
  }
};

TEST_F(SliderPopups, TheSizeFollowsTravelControlSizeAndOrientation) {
  struct Case {
    int32_t size, orientation, travel;
    CPoint expected;
  };
  // Along the slider the size is the travel plus 18, or plus 22 for the large control: 100 + 18 =
  // 118, 50 + 18 = 68, 0 + 22 = 22. Across it the size is 21, or 25 for large. Right runs
  // vertically and Up horizontally, so the long side swaps with the orientation.
  const Case cases[] = {
      {kControlSize_Normal, kControlOrient_Horizontal, 100, CPoint(118, 21)},
      {kControlSize_Large, kControlOrient_Vertical, 100, CPoint(25, 122)},
      {kControlSize_Small, kControlOrient_Default, 50, CPoint(68, 21)},
      {kControlSize_Normal, kControlOrient_Right, 100, CPoint(21, 118)},
      {kControlSize_Large, kControlOrient_Up, 0, CPoint(22, 25)},
  };
  AnchorPane& anchor = OpenAnchor();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " " << c.orientation);
    CSliderPopup& popup = MakePopup(&anchor, c.size, c.orientation, c.travel);
    CPoint size;
    popup.GetPopupSize(size);
    EXPECT_EQ(size, c.expected);
    // The opened window must have the size that GetPopupSize announced beforehand, whatever the
    // travel.
    popup.OpenAt(CPoint(300, 300), 0, 0, nullptr);
    EXPECT_EQ(popup.GetClientSize(), c.expected);
    popup.Close();
  }
}

TEST_F(SliderPopups, AHugeTravelGivesTheLargestSizeRatherThanWrapping) {
  AnchorPane& anchor = OpenAnchor();
  const struct {
    int32_t orientation, travel;
    // The normal control adds 18 to the travel. INT32_MAX - 18 lands exactly on INT32_MAX, while
    // INT32_MAX - 17 would pass it by one and is held at the limit. The side across the slider
    // stays 21.
    CPoint expected;
  } cases[] = {
      {kControlOrient_Horizontal, INT32_MAX, CPoint(INT32_MAX, 21)},
      {kControlOrient_Vertical, INT32_MAX - 17, CPoint(21, INT32_MAX)},
      {kControlOrient_Horizontal, INT32_MAX - 18, CPoint(INT32_MAX, 21)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.travel);
    CPoint size;
    // These popups are measured but not opened, since no window of that size is wanted.
    MakePopup(&anchor, kControlSize_Normal, c.orientation, c.travel).GetPopupSize(size);
    EXPECT_EQ(size, c.expected);
  }
}

TEST_F(SliderPopups, OpeningBuildsTheSliderAlongThePopupAndClosingDeletesIt) {
  struct Case {
    int32_t size, orientation;
    CRect frame;
  };
  // The slider keeps 3 pixels free at both ends: 118 - 6 = 112 long, or 122 - 6 = 116 for large.
  // Across, one side has 6 free and the other 3. Horizontal, with 12 thick in 21, has the 6 above,
  // and Down has it below. Vertical and Left have it at the left, and Right has it at the right.
  const Case cases[] = {
      {kControlSize_Normal, kControlOrient_Horizontal, CRect(3, 6, 115, 18)},
      {kControlSize_Normal, kControlOrient_Down, CRect(3, 3, 115, 15)},
      {kControlSize_Large, kControlOrient_Vertical, CRect(6, 3, 22, 119)},
      {kControlSize_Large, kControlOrient_Left, CRect(6, 3, 22, 119)},
      {kControlSize_Large, kControlOrient_Right, CRect(3, 3, 19, 119)},
  };
  AnchorPane& anchor = OpenAnchor();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    CSliderPopup& popup = MakePopup(&anchor, c.size, c.orientation);
    // Before opening there is no slider, yet the popup already answers with its ID and value, so
    // it keeps the numbers itself.
    EXPECT_EQ(popup.GetSlider(), nullptr);
    EXPECT_EQ(popup.GetID(), PopupSliderPopupID());
    EXPECT_EQ(popup.GetValue(), CNumber(40));
    popup.OpenAt(CPoint(300, 300), 0, 0, nullptr);
    CNelvoSlider* slider = popup.GetSlider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetFrame(), c.frame);
    EXPECT_EQ(slider->GetID(), SliderPopupSliderID());
    EXPECT_EQ(slider->GetSupervisor(), &popup);
    EXPECT_EQ(slider->GetOrientation(), c.orientation);
    EXPECT_EQ(slider->GetControlSize(), c.size);
    EXPECT_EQ(slider->GetValue(), CNumber(40));
    EXPECT_EQ(slider->GetMaximum(), CNumber(100));
    EXPECT_TRUE(slider->HasTargetRing());
    // Shown with the popup, and what lies under the pointer there.
    EXPECT_TRUE(slider->IsVisible());
    // The middle of the frame is used for the hit test, well away from the margins where the popup
    // itself would be found.
    const CRect f = slider->GetFrame();
    EXPECT_EQ(popup.FindViewAt(CPoint((f.left + f.right) / 2, (f.top + f.bottom) / 2)), slider);
    popup.Close();
    // The slider pointer taken above is dangling from here on, so the test asks the popup again
    // rather than using it.
    EXPECT_EQ(popup.GetSlider(), nullptr);
    EXPECT_EQ(popup.CountChildren(), 0);
  }
}

TEST_F(SliderPopups, ArrowKeysStepTheSliderAndTheValueReachesTheAnchor) {
  struct Case {
    int32_t orientation;
    uint8_t key;
    uint32_t modifiers;
    double value;
  };
  // Each case starts at 40 and moves by 1, or by 10 with Shift. Right raises the value, and Left
  // lowers it. Down raises it when the slider runs vertically, as with Vertical and Left, but
  // lowers it when it runs horizontally, as with Horizontal and Up: 40 - 1 = 39.
  const Case cases[] = {
      {kControlOrient_Horizontal, platform::kVkRight, 0, 41},
      {kControlOrient_Horizontal, platform::kVkRight, kModShift, 50},
      {kControlOrient_Horizontal, platform::kVkLeft, kModShift, 30},
      {kControlOrient_Horizontal, platform::kVkDown, 0, 39},
      {kControlOrient_Horizontal, platform::kVkUp, 0, 41},
      {kControlOrient_Vertical, platform::kVkDown, 0, 41},
      {kControlOrient_Vertical, platform::kVkUp, kModShift, 30},
      {kControlOrient_Left, platform::kVkDown, kModShift, 50},
      {kControlOrient_Right, platform::kVkRight, 0, 41},
      {kControlOrient_Up, platform::kVkDown, 0, 39},
  };
  AnchorPane& anchor = OpenAnchor();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.orientation << " key " << int(c.key));
    // One anchor serves all the cases, so the two lists checked below are emptied for each. The
    // other lists keep growing and must not be indexed by case here.
    anchor.codes.clear();
    anchor.numbers.clear();
    CSliderPopup& popup = MakePopup(&anchor, kControlSize_Normal, c.orientation);
    popup.OpenAt(CPoint(300, 300), 0, 0, nullptr);
    ASSERT_TRUE(popup.IsActive());
    // The message is built by hand and given straight to DoKey, so neither the keyboard state nor
    // the target plays a part. The modifiers have to be set on it explicitly.
    CKeyboardMessage key(platform::kWmKeyDown, c.key, 0, false);
    key.SetModifiers(CModifierKeys(c.modifiers));
    EXPECT_TRUE(popup.DoKey(&key));
    EXPECT_EQ(popup.GetSlider()->GetValue(), CNumber(c.value));
    EXPECT_EQ(popup.GetValue(), CNumber(c.value));
    // One key press must send exactly one message, even though the value changes in both the
    // slider and the popup.
    ASSERT_EQ(anchor.numbers.size(), 1u);
    // Previous and start are both 40, because a key step is complete in itself and has no earlier
    // values in between as a drag would.
    EXPECT_EQ(anchor.numbers[0], (std::vector<double>{c.value, 40, 40}));
    popup.Close();
  }
}

TEST_F(SliderPopups, ShiftRightTypedByTheUserStepsByTheLargeStep) {
  AnchorPane& anchor = OpenAnchor();
  CSliderPopup& popup = MakePopup(&anchor, kControlSize_Normal, kControlOrient_Horizontal);
  popup.OpenAt(CPoint(300, 300), 0, 0, nullptr);
  // Scripted keys go through the desk to the current target, unlike the direct DoKey calls of the
  // other tests, so the popup has to be the target first.
  ASSERT_TRUE(popup.BecomeTarget(false));
  platform::testing::InputScript script;
  // Shift with Right goes from 40 to 50. The plain Right after it goes to 51, which also shows
  // that Shift no longer counts once the chord is over.
  script.Chord({platform::kVkShift, platform::kVkRight}).Key(platform::kVkRight);
  Desk().RunScript(script);
  EXPECT_EQ(popup.GetValue(), CNumber(51));
  EXPECT_EQ(anchor.codes, (std::vector<uint32_t>{3, 3}));
}

TEST_F(SliderPopups, StepsStopAtTheEnds) {
  AnchorPane& anchor = OpenAnchor();
  CSliderPopup& popup = MakePopup(&anchor, kControlSize_Normal, kControlOrient_Horizontal);
  popup.OpenAt(CPoint(300, 300), 0, 0, nullptr);
  CKeyboardMessage right(platform::kWmKeyDown, platform::kVkRight, 0, false);
  right.SetModifiers(CModifierKeys(kModShift));
  // Six large steps lead from 40 to 100. The seventh and eighth change nothing, but DoKey still
  // answers true, so the key is not passed on at the end of the range.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(popup.DoKey(&right));
  EXPECT_EQ(popup.GetValue(), CNumber(100));
  // Only the six steps that changed the value were sent.
  EXPECT_EQ(anchor.codes.size(), 6u);
}

TEST_F(SliderPopups, KeysGoToThePopupsBaseWhenItIsClosedOrForOtherKeys) {
  AnchorPane& anchor = OpenAnchor();
  CSliderPopup& popup = MakePopup(&anchor, kControlSize_Normal, kControlOrient_Horizontal);
  CKeyboardMessage right(platform::kWmKeyDown, platform::kVkRight, 0, false);
  // Not open: no slider yet.
  EXPECT_FALSE(popup.DoKey(&right));
  EXPECT_EQ(popup.GetValue(), CNumber(40));
  popup.OpenAt(CPoint(300, 300), 0, 0, nullptr);
  // A key release and a character are not steps.
  CKeyboardMessage up(platform::kWmKeyUp, platform::kVkRight, 0, false);
  EXPECT_FALSE(popup.DoKey(&up));
  // Escape closes it as any popup.
  CKeyboardMessage escape(platform::kWmChar, 0x1B, 0, false);
  // Escape comes as a character message, not as a key press like the arrows. It marks the popup
  // done, and the test hides it in a separate call.
  EXPECT_TRUE(popup.DoKey(&escape));
  EXPECT_TRUE(popup.IsDone());
  popup.Hide();
  // With the popup hidden the arrow is refused again, just as before opening, and the value is
  // still the first 40.
  EXPECT_FALSE(popup.DoKey(&right));
  EXPECT_EQ(popup.GetValue(), CNumber(40));
  EXPECT_TRUE(anchor.codes.empty());
}

TEST_F(SliderPopups, AnInactiveOrDisabledPopupLeavesArrowsToItsBase) {
  AnchorPane& anchor = OpenAnchor();
  CKeyboardMessage right(platform::kWmKeyDown, platform::kVkRight, 0, false);
  // The first pass deactivates the popup, the second disables it while it is open. Either state
  // alone must be enough to refuse the arrow.
  for (const bool disable : {false, true}) {
    SCOPED_TRACE(disable);
    CSliderPopup& popup = MakePopup(&anchor, kControlSize_Normal, kControlOrient_Horizontal);
    popup.OpenAt(CPoint(300, 300), 0, 0, nullptr);
    ASSERT_TRUE(popup.GetSlider());
    if (disable) {
      popup.Disable();
      ASSERT_FALSE(popup.IsViewEnabled());
    } else {
      popup.Deactivate();
      ASSERT_FALSE(popup.IsActive());
    }
    // The popup is still showing and has its slider, so the refusal below comes from the state
    // just set and not from a missing slider.
    ASSERT_TRUE(popup.IsVisible());
    EXPECT_FALSE(popup.DoKey(&right));
    EXPECT_EQ(popup.GetValue(), CNumber(40));
    EXPECT_EQ(popup.GetSlider()->GetValue(), CNumber(40));
    popup.Close();
  }
  EXPECT_TRUE(anchor.codes.empty());
}

TEST_F(SliderPopups, TheSlidersValueMessageReachesTheAnchorAsThePopups) {
  AnchorPane& anchor = OpenAnchor();
  CSliderPopup& popup = MakePopup(&anchor, kControlSize_Normal, kControlOrient_Horizontal);
  popup.OpenAt(CPoint(300, 300), 0, 0, nullptr);
  CNelvoSlider* slider = popup.GetSlider();
  ASSERT_NE(slider, nullptr);
  // The arguments are code, modifiers, time, then new, previous and start value. All three values
  // differ, so a mix-up on the way to the anchor would show.
  EXPECT_TRUE(
      slider->SendValueMessage(7, CModifierKeys(kModShift | kModOption), 123.5, 70, 60, 40));
  ASSERT_EQ(anchor.messages.size(), 1u);
  // The popup puts its own ID and itself as sender in place of the slider's. Code, values,
  // modifiers and time arrive unchanged.
  EXPECT_EQ(anchor.messages[0], PopupSliderPopupID());
  EXPECT_EQ(anchor.codes[0], 7u);
  EXPECT_EQ(anchor.numbers[0], (std::vector<double>{70, 60, 40}));
  EXPECT_EQ(anchor.modifiers[0], kModShift | kModOption);
  EXPECT_EQ(anchor.times[0], 123.5);
  EXPECT_EQ(anchor.senders[0], &popup);
  // The popup takes over the new value from the message as well, so its own number keeps up with
  // the slider.
  EXPECT_EQ(popup.GetValue(), CNumber(70));
}

TEST_F(SliderPopups, OtherValueMessagesAreNotTaken) {
  AnchorPane& anchor = OpenAnchor();
  CSliderPopup& popup = MakePopup(&anchor, kControlSize_Normal, kControlOrient_Horizontal);
  popup.OpenAt(CPoint(300, 300), 0, 0, nullptr);
  // This one carries a number but has a foreign ID. The next has the slider's ID but no number.
  // DoValue needs both to match, so it refuses each and the value stays 40.
  CValMsg<CNumber> other(nullptr, CObjID("Test/Other"), 7, CNumber(90));
  EXPECT_FALSE(popup.DoValue(&other));
  CValueMessage plain(nullptr, SliderPopupSliderID(), 9);
  EXPECT_FALSE(popup.DoValue(&plain));
  EXPECT_EQ(popup.GetValue(), CNumber(40));
}

TEST_F(SliderPopups, SettingThePopupsNumbersMovesTheSlider) {
  AnchorPane& anchor = OpenAnchor();
  CSliderPopup& popup = MakePopup(&anchor, kControlSize_Normal, kControlOrient_Horizontal);
  // Set before opening, the numbers are stored and handed to the slider when it is built. The
  // second call, with the popup open, has to reach the slider that already exists, including its
  // new limits.
  popup.SetValueAndRange(5, 0, 10);
  popup.OpenAt(CPoint(300, 300), 0, 0, nullptr);
  EXPECT_EQ(popup.GetSlider()->GetValue(), CNumber(5));
  popup.SetValueAndRange(7, 1, 9);
  EXPECT_EQ(popup.GetSlider()->GetValue(), CNumber(7));
  EXPECT_EQ(popup.GetSlider()->GetMinimum(), CNumber(1));
  EXPECT_EQ(popup.GetSlider()->GetMaximum(), CNumber(9));
  popup.SetControlID(CObjID("Test/Renamed"));
  // One identifier, whichever side asks.
  const CSliderControl& model = popup;
  // The popup is both a CSliderControl and a CMessenger, and each base has its own getter. Reading
  // through a reference to each base shows that both give the ID set by SetControlID.
  const CMessenger& messenger = popup;
  EXPECT_EQ(model.GetControlID(), CObjID("Test/Renamed"));
  EXPECT_EQ(messenger.GetID(), CObjID("Test/Renamed"));
}

TEST_F(SliderPopups, TheNelvoSliderMeasures) {
  struct Case {
    int32_t style;
    int32_t size;
    int32_t thickness, thumb;
  };
  // Only style 0 grows with the large size, from 12 and 13 to 16 and 17. Style 1 measures 16 and 9
  // for normal and large alike, and style 2 stays at 12 and 13 even for large.
  const Case cases[] = {
      {0, kControlSize_Normal, 12, 13}, {0, kControlSize_Small, 12, 13},
      {0, kControlSize_Large, 16, 17},  {1, kControlSize_Normal, 16, 9},
      {1, kControlSize_Large, 16, 9},   {2, kControlSize_Large, 12, 13},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CNelvoSlider::GetNelvoSliderThickness(c.style, c.size), c.thickness);
    EXPECT_EQ(CNelvoSlider::GetNelvoSliderThumbLength(c.style, c.size), c.thumb);
  }
}

}  // namespace slider_popup_test
