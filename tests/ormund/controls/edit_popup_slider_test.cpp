// Popup edit sliders: the size a layout gives them, the popup under the
// button, the parts kept at one value and their messages relayed, arrow
// keys, and the unthemed look.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ormund/controls/ControlBuilders.h"
#include "ormund/controls/numbers/CEditNumber.h"
#include "ormund/controls/popups/CEditPopupSlider.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/text/CFontMetrics.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/layout/build/CLayoutBuildContext.h"
#include "ormund/windows/controls/CNelvoSlider.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/popups/CSliderPopup.h"
#include "platform/ui/input.h"
#include "platform/ui/testing/desk.h"
#include "platform/ui/window_messages.h"
#include "tests/ormund/windows/listening_window.h"
#include "tests/ormund/windows/window_fixture.h"

namespace edit_popup_slider_test {

using namespace Ormund;
using platform::testing::InputScript;
using windowtest::Heard;
using windowtest::ListeningWindow;
using windowtest::WindowFixture;

// A control of 80 x 22 at (10, 10) of a targeting window's client area
// (client at 100, 100): screen (110, 110) to (190, 132); the button from
// screen x 171. Values -100..100 at 5.
class EditPopupSliders : public WindowFixture {
 protected:
  // The client area is pinned at (100, 100) because the screen coordinates in the tests are worked
  // out from it: a point in the control is its local position plus 110.
  EditPopupSliders() {
    window =
        &MakeOwn<ListeningWindow>(&harness.App(), windowtest::kSizableDocument | kWin_AllTargeting);
    window->Open();
    window->SetClientRect(CRect(100, 100, 500, 400));
    CEditPopupSlider::Parts parts;
    parts.font = *CDrawTools::Instance(true)->GetUIFont();
    parts.numberFormat = 0;
    control = new CEditPopupSlider(window, CRect(10, 10, 90, 32), 0, kBind_Fixed,
                                   CObjID("Test/EditPopup"), parts, 5, -100, 100);
  }
  // Popups are closed first, while the window and the control they were opened from still exist.
  ~EditPopupSliders() override {
    CPopup::CloseAll(false);
    window->Close();
  }
  // The popup pointer may be null, so it is tested before it is asked whether it is open.
  bool Open() const { return control->GetPopup() && control->GetPopup()->IsOpen(); }
  // Through the application's own loop, so the press carries its time.
  void ClickButton() {
    InputScript script;
    // Screen (180, 120) is (70, 10) inside the control, within the button's 61 to 80.
    script.MoveTo(180, 120).Press().Release();
    Desk().Play(script);
    harness.RunFor(100);
  }
  ListeningWindow* window = nullptr;
  CEditPopupSlider* control = nullptr;
};

// The field ends at 63 of 80, which leaves 17 for the button. The edit rectangle is the field
// rectangle less 2 on each side, and the button rectangle starts at its right edge, 61, so it
// overlaps the field's border. The number field's own frame starts one pixel further in, at (3,
// 3).
TEST_F(EditPopupSliders, TheFieldFillsTheLeftAndTheButtonIsSeventeenWide) {
  ASSERT_NE(control->GetField(), nullptr);
  EXPECT_EQ(control->GetFieldRect(), CRect(0, 0, 63, 22));
  EXPECT_EQ(control->GetEditRect(), CRect(2, 2, 61, 20));
  EXPECT_EQ(control->GetButtonRect(), CRect(61, 0, 80, 22));
  EXPECT_EQ(control->GetField()->GetFrame(), CRect(3, 3, 61, 20));
  EXPECT_EQ(control->GetField()->GetID(), EditPopupSliderFieldID());
  EXPECT_EQ(control->GetField()->GetValue(), CNumber(5));
}

TEST_F(EditPopupSliders, AQuickClickOpensThePopupBelowTheRightEdgeAndASecondClosesIt) {
  ClickButton();
  ASSERT_TRUE(Open());
  EXPECT_TRUE(control->IsButtonPressed());
  const CRect frame = control->GetPopup()->GetClientRectInParent();
  // The popup's right edge lines up with the control's, 110 + 80 = 190, and its top is 3 below the
  // control's bottom at 132.
  EXPECT_EQ(frame.right, 190);
  EXPECT_EQ(frame.top, 135);
  // The same press that opens the popup must close it when it is already open, not close it and
  // open it again.
  ClickButton();
  EXPECT_FALSE(Open());
  EXPECT_FALSE(control->IsButtonPressed());
}

TEST_F(EditPopupSliders, ThePopupSetsAndSelectsTheFieldAndReportsUnderTheControlsID) {
  ClickButton();
  ASSERT_TRUE(Open());
  // Stands for a message from the popup: its id, code 7, new value 42 and 5 as the earlier values.
  // It is handed straight to DoValue, so no dragging is needed.
  CValMsg<CNumber> drag(control->GetPopup(), CModifierKeys(), 2.5, EditPopupSliderPopupID(), 7, 42,
                        5, 5);
  EXPECT_TRUE(control->DoValue(&drag));
  EXPECT_EQ(control->GetValue(), CNumber(42));
  EXPECT_EQ(control->GetField()->GetValue(), CNumber(42));
  EXPECT_EQ(control->GetField()->GetText(), CString("42"));
  // Starting at -1 makes the checks fail if GetSelection leaves either one unset.
  int32_t start = -1, end = -1;
  control->GetField()->GetSelection(start, end);
  EXPECT_EQ(start, 0);
  // The whole text "42" is selected, yet the field must not become the target, so a drag leaves
  // the keyboard where it was.
  EXPECT_EQ(end, 2);
  EXPECT_FALSE(control->GetField()->IsCurrentTarget());
  ASSERT_EQ(window->heard.size(), 1u);
  // The code and values pass through unchanged; only the id is replaced, so a listener deals with
  // one control and not its parts.
  EXPECT_EQ(window->heard[0], (Heard{7, 42, 5, 5}));
  EXPECT_EQ(window->heard[0].kind, CObjID("Test/EditPopup"));
  // A value set by the program moves the open popup's slider.
  control->SetValue(-30);
  ASSERT_NE(control->GetPopup()->GetSlider(), nullptr);
  EXPECT_EQ(control->GetPopup()->GetSlider()->GetValue(), CNumber(-30));
  EXPECT_EQ(control->GetField()->GetValue(), CNumber(-30));
  // Still the one message from the drag: setting the value from the program updates the field and
  // slider silently.
  EXPECT_EQ(window->heard.size(), 1u);
}

// The key messages go directly to DoKey, so neither focus nor an open popup is involved. The value
// goes from 5 to 6 and back.
TEST_F(EditPopupSliders, UpAndDownStepByTheMinorIncrementWithCodeThree) {
  CKeyboardMessage up(platform::kWmKeyDown, 0x26, 0, false);
  EXPECT_TRUE(control->DoKey(&up));
  EXPECT_EQ(control->GetValue(), CNumber(6));
  ASSERT_FALSE(window->heard.empty());
  EXPECT_EQ(window->heard.back().code, 3u);
  EXPECT_EQ(window->heard.back().kind, CObjID("Test/EditPopup"));
  CKeyboardMessage down(platform::kWmKeyDown, 0x28, 0, false);
  EXPECT_TRUE(control->DoKey(&down));
  EXPECT_EQ(control->GetValue(), CNumber(5));
}

TEST_F(EditPopupSliders, WithoutVisualStylesASunkenWellWithAnInnerBlackFrame) {
  control->Redraw(true);
  // Reads the pixel from the desk's screen at a point given in the control's own coordinates, so
  // the check covers what was really drawn.
  auto at = [&](int32_t x, int32_t y) {
    const CPoint p = control->LocalToScreen(CPoint(x, y));
    return Desk().ScreenPixel(p.x, p.y);
  };
  const uint32_t black = 0x000000;
  // Row 11 is halfway down the 22 pixel height. Column 1 and row 1 lie on the inner black frame;
  // columns 0 and 79 are the outermost on the left and right.
  EXPECT_EQ(at(1, 11), black);
  EXPECT_EQ(at(40, 1), black);
  EXPECT_NE(at(0, 11), black);
  EXPECT_NE(at(0, 11), at(79, 11)) << "shadow left, highlight right";
}

TEST_F(EditPopupSliders, AnUnsizedLayoutOneFitsItsRangesDigitsAndOneLine) {
  (void)RegisterControlBuilders();
  auto* built = dynamic_cast<CEditPopupSlider*>(QelMakePaneFromText(
      "CEditPopupSlider(slider_minimum: -100, slider_maximum: 100, control_font: 2);", window, 0));
  ASSERT_NE(built, nullptr);
  const CFontSpec& font = *CDrawTools::Instance(true)->GetUIFont();
  CSystemPort& port = *window->GetPort();
  const CFontMetrics metrics(port, font);
  const int32_t zero = port.MeasureText(CString("0"), font, 0);
  const int32_t line = metrics.fAscent + metrics.fDescent + metrics.fExternalLeading;
  // Three digits and the sign.
  EXPECT_EQ(built->GetFrame().Width(), 17 + 1 + 1 + 2 + 2 + 4 * zero + 2);
  EXPECT_EQ(built->GetFrame().Height(), line + 6);
  EXPECT_TRUE(built->IsTarget());
}

}  // namespace edit_popup_slider_test
