// Popup sliders on the desk: quick clicks leave the popup open, held
// presses close it at the release, the popup's slider follows the value,
// and the popup's value messages come up as the button's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ormund/controls/ControlBuilders.h"
#include "ormund/controls/popups/CPopupSlider.h"
#include "ormund/layout/build/CLayoutBuildContext.h"
#include "ormund/windows/controls/CNelvoSlider.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/popups/CSliderPopup.h"
#include "platform/ui/testing/desk.h"
#include "tests/ormund/windows/listening_window.h"
#include "tests/ormund/windows/window_fixture.h"

namespace popup_slider_test {

using namespace Ormund;
using platform::testing::InputScript;
using windowtest::Heard;
using windowtest::ListeningWindow;
using windowtest::WindowFixture;

// A 20 x 20 popup slider at (10, 10) of the client area (client at 100,
// 100): screen (110, 110) to (130, 130); values 0..100 at 40.
class PopupSliders : public WindowFixture {
 protected:
  PopupSliders() {
    // Targeting, so the popup can take the target below its slider.
    window =
        &MakeOwn<ListeningWindow>(&harness.App(), windowtest::kSizableDocument | kWin_AllTargeting);
    window->Open();
    window->SetClientRect(CRect(100, 100, 500, 400));
    slider =
        new CPopupSlider(nullptr, CObjID("Test/PopupSlider"), CRect(10, 10, 30, 30), 0, kBind_Fixed,
                         CPopupSlider::Settings(), CPictureSet(), CPoint(), 40, 0, 100);
    window->AppendChild(slider);
  }
  ~PopupSliders() override {
    CPopup::CloseAll(false);
    window->Close();
  }
  bool Open() const { return slider->GetPopup() && slider->GetPopup()->IsOpen(); }
  bool Pressed() const { return slider->GetButtonState() & kMenuPopupPressed; }
  // Through the application's own loop, so the press carries its time.
  void Click() {
    InputScript script;
    script.MoveTo(120, 120).Press().Release();
    Desk().Play(script);
    harness.RunFor(100);
  }
  ListeningWindow* window = nullptr;
  CPopupSlider* slider = nullptr;
};

TEST_F(PopupSliders, AQuickClickLeavesThePopupOpenAndASecondClosesIt) {
  Click();
  ASSERT_TRUE(Open());
  EXPECT_TRUE(Pressed());
  // The default placement: the popup's top-left on the button's bottom-left.
  const CRect frame = slider->GetPopup()->GetClientRectInParent();
  EXPECT_EQ(frame.left, 110);
  EXPECT_EQ(frame.top, 130);
  Click();
  EXPECT_FALSE(Open());
  EXPECT_FALSE(Pressed());
}

TEST_F(PopupSliders, APressHeldPastTheDoubleClickTimeClosesAtTheRelease) {
  // A press from long ago whose button is up by now.
  harness.RunFor(2000);
  const CMouseButtonEvent old(CPoint(10, 10), CModifierKeys(), 0, PrimaryMouseButtonID(),
                              FrameworkIDs().fMouseDown);
  EXPECT_TRUE(slider->PrimaryMouseDown(old));
  ASSERT_NE(slider->GetPopup(), nullptr);
  EXPECT_FALSE(Open());
  EXPECT_FALSE(Pressed());
}

TEST_F(PopupSliders, TheOpenPopupsSliderFollowsTheValueSetByTheProgram) {
  Click();
  ASSERT_TRUE(Open());
  slider->SetValue(75);
  EXPECT_EQ(slider->GetPopup()->GetValue(), CNumber(75));
  ASSERT_NE(slider->GetPopup()->GetSlider(), nullptr);
  EXPECT_EQ(slider->GetPopup()->GetSlider()->GetValue(), CNumber(75));
  slider->SetValueAndRange(500, 0, 200);
  EXPECT_EQ(slider->GetPopup()->GetSlider()->GetValue(), CNumber(200));
  EXPECT_TRUE(window->heard.empty());
}

TEST_F(PopupSliders, APressOnADisabledOneClosesThePopupsAndOpensNone) {
  Click();
  ASSERT_TRUE(Open());
  slider->Disable();
  Click();
  EXPECT_FALSE(Open());
  EXPECT_FALSE(CPopup::AnyOpen());
  Click();
  EXPECT_FALSE(CPopup::AnyOpen());
}

TEST_F(PopupSliders, ThePopupsMessagesComeUpUnderTheButtonsID) {
  Click();
  ASSERT_NE(slider->GetPopup(), nullptr);
  CValMsg<CNumber> drag(slider->GetPopup(), CModifierKeys(), 7.5, PopupSliderPopupID(), 7, 55, 40,
                        40);
  EXPECT_TRUE(slider->DoValue(&drag));
  EXPECT_EQ(slider->GetValue(), CNumber(55));
  ASSERT_EQ(window->heard.size(), 1u);
  EXPECT_EQ(window->heard[0], (Heard{7, 55, 40, 40}));
  EXPECT_EQ(window->heard[0].kind, CObjID("Test/PopupSlider"));
  // Another identifier is not the popup's.
  CValMsg<CNumber> other(slider, CObjID("Test/Other"), 2, 1, 0, 0);
  (void)slider->DoValue(&other);
  EXPECT_EQ(slider->GetValue(), CNumber(55));
  // The popup closing lets the button up.
  slider->GetPopup()->Close();
  EXPECT_FALSE(Pressed());
}

TEST_F(PopupSliders, TheBuilderSizesByTheFaceAndReadsTheSettings) {
  (void)RegisterControlBuilders();
  auto* built = dynamic_cast<CPopupSlider*>(QelMakePaneFromText(
      "CPopupSlider(slider_maximum: 10, slider_positions: 11, minor_increment: 2, "
      "control_orient: 2, popup_pos_x: 1);",
      window, 0));
  ASSERT_NE(built, nullptr);
  ASSERT_NE(built->GetFace(), nullptr);
  const CRect in = built->GetFace()->GetInsets();
  EXPECT_EQ(built->GetFrame().Width(), built->GetFace()->GetDefaultWidth() + in.left + in.right);
  EXPECT_EQ(built->GetFrame().Height(), built->GetFace()->GetDefaultHeight() + in.top + in.bottom);
  EXPECT_EQ(built->GetSettings().positions, 11);
  EXPECT_EQ(built->GetSettings().orientation, 2);
  EXPECT_EQ(built->GetSettings().majorIncrement, CNumber(20));
  EXPECT_TRUE(built->IsTarget());
  CPoint anchor;
  double menuX, menuY;
  built->GetPopupAnchor(CRect(0, 0, 20, 10), anchor, menuX, menuY);
  EXPECT_EQ(anchor, CPoint(20, 10));
}

}  // namespace popup_slider_test
