// Native radio buttons: a click is only a command, a group pane decides
// which button is on, the value lives in the native control, and the
// default size follows the display scale and the label.
#include <gtest/gtest.h>

#include <vector>

#include "ormund/controls/ControlBuilders.h"
#include "ormund/controls/buttons/CRadioButton.h"
#include "ormund/controls/frames/CGroupPane.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/layout/testing/LayoutHarness.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/widgets/button.h"
#include "tests/ormund/panes/native_fixture.h"

namespace radio_button_test {

using namespace Ormund;
using native_fixture::NativeControls;

const CObjID kGroup("Test/Radio/Group");
const CObjID kFirst("Test/Radio/First");
const CObjID kSecond("Test/Radio/Second");

// The tests never delete the button they get back; its parent must be a live view, because it goes
// straight into the constructor.
CRadioButton* MakeRadio(CView* parent, CObjID id, const CRect& frame,
                        EButtonValue value = EButtonValue::kOff, bool triState = false) {
  return new CRadioButton(parent, id, frame, 0, kBind_Fixed, CString("Radio"), value, triState);
}

// The desk's screen at a resolution for one scope.
struct ScreenDpi {
  // The destructor goes back to a fixed 96, not to the value found on entry, so an inner scope
  // that ends also undoes the resolution of an outer one.
  explicit ScreenDpi(int32_t dpi) { platform::SetScreenDpi(dpi); }
  ~ScreenDpi() { platform::SetScreenDpi(96); }
};

class RadioButtons : public NativeControls {
 protected:
  // The script aims at the native window, so the button must sit in an open window; one in an
  // unopened window has no native window to click.
  void ClickOn(CRadioButton* button) {
    Play(platform::testing::InputScript().ClickOn(button->GetNativeWindow()));
  }
};

TEST_F(RadioButtons, AClickOutsideAGroupOnlySendsTheCommand) {
  CRadioButton* radio = MakeRadio(window.get(), kFirst, CRect(10, 10, 120, 30));
  ClickOn(radio);
  // The click does not turn the button on by itself. Without a group around it, nothing answers
  // the command with a new value.
  EXPECT_EQ(radio->GetValue(), EButtonValue::kOff);
  EXPECT_EQ(window->commands, (std::vector<CObjID>{kFirst}));
  EXPECT_TRUE(window->values.empty());
  // From code too.
  EXPECT_TRUE(radio->SimulateClick());
  EXPECT_EQ(radio->GetValue(), EButtonValue::kOff);
  EXPECT_EQ(window->commands.size(), 2u);
}

TEST_F(RadioButtons, InsideAGroupTheClickSwitchesTheGroupWhichReports) {
  // The group comes first because it is the parent of both buttons, and the first button starts on
  // so that the click has something to switch off.
  auto* group =
      new CGroupPane(window.get(), kGroup, CRect(0, 0, 200, 100), 0, kBind_Fixed, 0, CRect());
  CRadioButton* first = MakeRadio(group, kFirst, CRect(10, 10, 120, 30), EButtonValue::kOn);
  CRadioButton* second = MakeRadio(group, kSecond, CRect(10, 40, 120, 60));
  ClickOn(second);
  EXPECT_EQ(first->GetValue(), EButtonValue::kOff);
  EXPECT_EQ(second->GetValue(), EButtonValue::kOn);
  EXPECT_EQ(group->GetSelectedID(), kSecond);
  // Two buttons changed, yet there is a single report, and it carries the group's ID rather than
  // that of either button.
  EXPECT_EQ(window->CodesOf(kGroup), (std::vector<uint32_t>{2}));
  // The button that is on, clicked again: nothing changes, nothing reports.
  window->values.clear();
  ClickOn(second);
  EXPECT_EQ(second->GetValue(), EButtonValue::kOn);
  EXPECT_TRUE(window->CodesOf(kGroup).empty());
}

TEST_F(RadioButtons, TheValueLivesInTheNativeControl) {
  // A window that is never opened gives its children no native control. The kOn passed to the
  // constructor then has nowhere to live, and GetValue answers kOff.
  CWindow unopened(&harness.App(), kWin_Document, kWin_CanClose, CWindowState(), CObjID(), false);
  CRadioButton* early = MakeRadio(&unopened, kFirst, CRect(0, 0, 80, 20), EButtonValue::kOn);
  EXPECT_FALSE(early->GetNativeWindow());
  EXPECT_EQ(early->GetValue(), EButtonValue::kOff);

  CRadioButton* radio =
      MakeRadio(window.get(), kFirst, CRect(10, 10, 120, 30), EButtonValue::kOn, true);
  EXPECT_TRUE(radio->IsTriState());
  EXPECT_FALSE(radio->IsSkippedAsPrevious());
  EXPECT_EQ(radio->GetValue(), EButtonValue::kOn);
  // Asking the control by message goes round GetValue, which shows that the starting value really
  // reached the native side.
  EXPECT_TRUE(platform::SendMessageW(radio->GetNativeWindow(), platform::kBmGetCheck, 0, 0) ==
              platform::kBstChecked);
  // The button is on before this call, so reading kOff afterwards proves that the odd value was
  // turned into off and not just ignored.
  radio->SetValue(static_cast<EButtonValue>(7));  // anything else is off
  EXPECT_EQ(radio->GetValue(), EButtonValue::kOff);
}

TEST_F(RadioButtons, TheDefaultSizeFollowsTheDisplayScaleAndTheLabel) {
  (void)RegisterControlBuilders();
  // glyphWidth is the part of the width that does not come from the label. The sizes do not grow
  // in step with the resolution: 120 is 1.25 times 96, but 21 becomes 27 and 15 becomes 17.
  struct Case {
    int32_t dpi;
    int32_t glyphWidth, height;
  };
  for (const Case& c : {Case{96, 21, 15}, Case{120, 27, 17}}) {
    SCOPED_TRACE(c.dpi);
    // The resolution has to be set before the layout is built, since the default sizes are worked
    // out for it. Declared ahead of the built window, it is also undone after that window is gone.
    const ScreenDpi screen(c.dpi);
    auto built = Ormund::testing::BuildLayoutWindow(
        "CWindow(width: 300, height: 200) {"
        "  CRadioButton(view_id: 'Test/Radio/Plain', button_label: 'Go', button_value: 1);"
        "  CRadioButton(view_id: 'Test/Radio/Padded', button_label: 'Go', pad_width: 4,"
        "               pad_height: 3, tri_state: true);"
        "}",
        &harness.App());
    ASSERT_NE(built, nullptr);
    auto* plain =
        dynamic_cast<CRadioButton*>(Ormund::testing::FindLayoutView(*built, "Test/Radio/Plain"));
    auto* padded =
        dynamic_cast<CRadioButton*>(Ormund::testing::FindLayoutView(*built, "Test/Radio/Padded"));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(padded, nullptr);
    // The label is measured in each pass with the button's own font, so the expected width does
    // not depend on which font the desk supplies.
    const int32_t text =
        built->GetPort()->MeasureText(CString("Go"), plain->GetControlFont(), 0x21);
    EXPECT_EQ(plain->GetFrame().Width(), c.glyphWidth + text);
    EXPECT_EQ(plain->GetFrame().Height(), c.height);
    EXPECT_EQ(plain->GetPreferredSize(), CPoint(c.glyphWidth + text, c.height));
    EXPECT_EQ(plain->GetValue(), EButtonValue::kOn);
    EXPECT_FALSE(plain->IsTriState());
    // Padding is added as it stands at both resolutions: the height is 15 + 3 = 18 at 96 and 17 +
    // 3 = 20 at 120.
    EXPECT_EQ(padded->GetFrame().Width(), c.glyphWidth + text + 4);
    EXPECT_EQ(padded->GetFrame().Height(), c.height + 3);
    EXPECT_TRUE(padded->IsTriState());
  }
}

}  // namespace radio_button_test
