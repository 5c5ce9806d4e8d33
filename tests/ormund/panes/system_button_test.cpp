// Native push buttons and check boxes as panes: mnemonics, clicks from the
// mouse, the space bar and code, double clicks, tab stops of radio-kind
// buttons, the window's default and cancel buttons, and layout sizes.
#include <gtest/gtest.h>

#include <memory>

#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/text/CFontMetrics.h"
#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/panes/native/CSystemButton.h"
#include "platform/ui/gdi.h"
#include "platform/ui/widgets/button.h"
#include "platform/ui/windows.h"
#include "tests/ormund/panes/native_fixture.h"

namespace system_button_test {

using namespace Ormund;
using native_fixture::NativeControls;

const CObjID kButton("Test/Button/Push");
const CObjID kCheck("Test/Button/Check");

// Unless a test gives an id, the button gets kButton, the id the window then logs in commands on
// each press. The new button is left to its parent, except where a test takes it out and deletes
// it.
CPushButton* MakePush(CView* parent, const CRect& frame, const char* label, CObjID id = kButton,
                      uint32_t options = 0, bool isDefault = false, bool isCancel = false) {
  return new CPushButton(parent, frame, options, kBind_Fixed, id, CFontSpec(), CString(label),
                         isDefault, isCancel);
}

CCheckButton* MakeCheck(CView* parent, const CRect& frame, EButtonValue value = EButtonValue::kOff,
                        bool triState = false) {
  return new CCheckButton(parent, frame, 0, kBind_Fixed, kCheck, CFontSpec(), CString("Check"),
                          value, triState);
}

// A radio-kind native button that keeps its value itself.
class Radio : public CSystemButton {
 public:
  // The flag only sets the field; the native button is not told. The field is filled before the
  // native button is created, so GetValue already answers correctly if it is asked during
  // creation.
  Radio(CView* parent, const CRect& frame, bool on)
      : CSystemButton(parent, frame, 0, kBind_Fixed, CObjID(), CFontSpec(),
                      EButtonKind::kRadioButton),
        value(on ? EButtonValue::kOn : EButtonValue::kOff) {
    (void)CreateNativeButton(platform::kBsRadioButton, CString("radio"));
  }
  EButtonValue GetValue() const override { return value; }
  void SetValue(EButtonValue v) override { value = v; }
  EButtonValue value;
};

class Buttons : public NativeControls {};

TEST_F(Buttons, TheLabelsMnemonicIsTheShortcutWhileShownEnabledAndActive) {
  CPushButton* open = MakePush(window.get(), CRect(10, 10, 90, 34), "&Open");
  CPushButton* literal = MakePush(window.get(), CRect(10, 40, 90, 64), "a&&b", CObjID("Test/AB"));
  EXPECT_EQ(open->GetShortcutKey(), uint32_t('O'));
  // A doubled ampersand stands for a plain one in the label, so it marks no key and the answer is
  // 0.
  EXPECT_EQ(literal->GetShortcutKey(), 0u);
  EXPECT_TRUE(open->ActivateByShortcut(nullptr));
  ASSERT_EQ(window->commands.size(), 1u);
  EXPECT_EQ(window->commands[0], kButton);

  open->Disable();
  EXPECT_FALSE(platform::IsWindowEnabled(open->GetNativeWindow()));
  EXPECT_FALSE(open->ActivateByShortcut(nullptr));
  EXPECT_FALSE(open->SimulateClick());
  // Each state is undone before the next is set, so every refusal below has one cause: first
  // hidden while enabled, then an inactive window while shown and enabled.
  open->Enable();
  open->Hide();
  EXPECT_FALSE(open->ActivateByShortcut(nullptr));
  open->Show();
  window->Deactivate();
  EXPECT_FALSE(open->ActivateByShortcut(nullptr));
  window->Activate();
  EXPECT_TRUE(open->SimulateClick());
  // Two in all: the first shortcut and the last click. The refused attempts must not have logged a
  // command.
  EXPECT_EQ(window->commands.size(), 2u);
}

TEST_F(Buttons, ADoubleClickOnACheckBoxIsTwoClicks) {
  CCheckButton* box = MakeCheck(window.get(), CRect(10, 10, 120, 30));
  Play(platform::testing::InputScript().DoubleClickOn(box->GetNativeWindow()));
  ASSERT_EQ(window->values.size(), 2u);
  const auto& first = window->values[0];
  const auto& second = window->values[1];
  EXPECT_EQ(first.kind, kCheck);
  EXPECT_EQ(first.code, 2u);
  EXPECT_EQ((std::vector<int32_t>{first.now, first.previous, first.start}),
            (std::vector<int32_t>{1, 0, 0}));
  // Each click is a change of its own: start equals previous in both messages. Had the double
  // click been one long change, the second would read 0, 1, 0.
  EXPECT_EQ((std::vector<int32_t>{second.now, second.previous, second.start}),
            (std::vector<int32_t>{0, 1, 1}));
  EXPECT_EQ(box->GetValue(), EButtonValue::kOff);
}

TEST_F(Buttons, ACheckBoxValueLivesInTheNativeControlAndClicksNeverMakeItNeutral) {
  CWindow unopened(&harness.App(), kWin_Document, kWin_CanClose, CWindowState(), CObjID(), false);
  auto* early = MakeCheck(&unopened, CRect(0, 0, 80, 20), EButtonValue::kOn, true);
  // This window was never opened, so there is no native control to hold the value: the kOn passed
  // in is not remembered and GetValue falls back to kOff.
  EXPECT_FALSE(early->GetNativeWindow());
  EXPECT_EQ(early->GetValue(), EButtonValue::kOff);

  // Neutral can be set from code on a three-state box; the clicks below then go from neutral to on
  // and from on to off.
  CCheckButton* box = MakeCheck(window.get(), CRect(10, 10, 120, 30), EButtonValue::kNeutral, true);
  EXPECT_EQ(box->GetValue(), EButtonValue::kNeutral);
  EXPECT_TRUE(box->SimulateClick());
  EXPECT_EQ(box->GetValue(), EButtonValue::kOn);
  EXPECT_TRUE(box->SimulateClick());
  EXPECT_EQ(box->GetValue(), EButtonValue::kOff);
  // "+" asks the native control for the check, which it reports as a click.
  ASSERT_TRUE(box->BecomeTarget(true));
  // The box is off at this point, so a "+" that did nothing would leave it off and fail. It has to
  // be the target for typed text to reach it.
  Type(u"+");
  EXPECT_EQ(box->GetValue(), EButtonValue::kOn);
}

TEST_F(Buttons, TabSkipsAnOffRadioKindButton) {
  CPushButton* start = MakePush(window.get(), CRect(10, 10, 90, 34), "Start");
  // Made between the other two, the off button is the one Tab would meet first if it were not
  // skipped.
  auto* off = new Radio(window.get(), CRect(10, 40, 90, 60), false);
  auto* on = new Radio(window.get(), CRect(10, 70, 90, 90), true);
  ASSERT_TRUE(start->BecomeTarget(true));
  Key(platform::kVkTab);
  EXPECT_FALSE(off->IsCurrentTarget());
  EXPECT_TRUE(on->IsCurrentTarget());
}

TEST_F(Buttons, SpacePressesTheFocusedButtonUnlessSuppressed) {
  CPushButton* button = MakePush(window.get(), CRect(10, 10, 90, 34), "Go");
  ASSERT_TRUE(button->BecomeTarget(true));
  // The space bar acts on the native focus, so being the target must have moved that focus too
  // before a key is sent.
  ASSERT_EQ(platform::GetFocus(), button->GetNativeWindow());
  Key(platform::kVkSpace);
  EXPECT_EQ(window->commands.size(), 1u);
  // Suppression is a count that takes no pane, so it is not tied to this button. It has to be back
  // at 0 when the test ends, or it would still hold in later tests.
  SuppressSpaceClicks();
  EXPECT_EQ(ZoomPaneHoverCount(), 1);
  Key(platform::kVkSpace);
  EXPECT_EQ(window->commands.size(), 1u);
  // The second release is one too many. If it took the count to -1, the next suppress would only
  // bring it back to 0 and suppress nothing.
  ReleaseSpaceClicks();
  ReleaseSpaceClicks();  // never below zero
  EXPECT_EQ(ZoomPaneHoverCount(), 0);
  Key(platform::kVkSpace);
  EXPECT_EQ(window->commands.size(), 2u);
}

TEST_F(Buttons, ReturnAndEscapePressTheDefaultAndCancelButtons) {
  const CObjID kOk("Test/Ok"), kCancel("Test/Cancel");
  CPushButton* ok = MakePush(window.get(), CRect(200, 250, 280, 274), "OK", kOk, 0, true);
  CPushButton* cancel =
      MakePush(window.get(), CRect(300, 250, 380, 274), "Cancel", kCancel, 0, false, true);
  harness.Pump();
  EXPECT_TRUE(ok->IsShownAsDefault());
  EXPECT_FALSE(cancel->IsShownAsDefault());
  // Neither button was made the target, so both keys have to find their button through the window.
  Key(platform::kVkReturn);
  Key(platform::kVkEscape);
  EXPECT_EQ(window->commands, (std::vector<CObjID>{kOk, kCancel}));
  // Tear-down takes a button off the window's list.
  cancel->TearDown();
  window->CView::RemoveChild(cancel);
  delete cancel;
  EXPECT_EQ(window->GetCancelButton(), nullptr);
}

TEST_F(Buttons, LayoutSizesComeFromTheLabelAndTheFont) {
  // The higher resolution is needed only while the layout is built.
  platform::SetScreenDpi(120);
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 300, height: 200) {"
      "  CPushButton(view_id: 'Test/Layout/Push', button_label: 'Go');"
      "  CCheckButton(view_id: 'Test/Layout/Check', button_label: 'Go');"
      "}",
      &harness.App());
  // Put back before the first ASSERT, since a failing one leaves the test at once and would keep
  // later tests at 120.
  platform::SetScreenDpi(96);
  ASSERT_NE(built, nullptr);
  auto* push =
      dynamic_cast<CPushButton*>(Ormund::testing::FindLayoutView(*built, "Test/Layout/Push"));
  auto* check =
      dynamic_cast<CCheckButton*>(Ormund::testing::FindLayoutView(*built, "Test/Layout/Check"));
  ASSERT_NE(push, nullptr);
  ASSERT_NE(check, nullptr);
  CSystemPort& port = *built->GetPort();
  // Measured with the built window's own port and the button's own font, so the expected sizes
  // follow the font in use instead of being fixed pixel counts.
  const int32_t text = port.MeasureText(CString("Go"), push->GetControlFont(), 0x21);
  const CFontMetrics m(port, push->GetControlFont());
  // The width is the text plus 26: a label 15 wide would give 41. The height is 8 plus the font's
  // ascent, descent and external leading.
  EXPECT_EQ(push->GetFrame().Width(), 26 + text);
  EXPECT_EQ(push->GetFrame().Height(), 8 + m.fAscent + m.fDescent + m.fExternalLeading);
  EXPECT_EQ(push->GetPreferredSize(), push->GetFrame().GetSize());
  // The preferred size equals the frame, but the best size does not follow this short label: it is
  // 80 wide.
  EXPECT_EQ(push->GetBestSize().x, 80);
  const int32_t checkText = port.MeasureText(CString("Go"), check->GetControlFont(), 0x21);
  EXPECT_EQ(check->GetFrame().Width(), 27 + checkText);
  // Unlike the push button, the height has no part that comes from the font.
  EXPECT_EQ(check->GetFrame().Height(), 17);
}

}  // namespace system_button_test
