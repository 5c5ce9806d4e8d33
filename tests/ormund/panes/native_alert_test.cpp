// The framework's alert with the native controls the panes layer installs:
// typing into its prompt, ticking its check box and answering it with
// Return, Escape or a click, as a user would.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ormund/panes/native/CEditString.h"
#include "ormund/panes/native/CSystemButton.h"
#include "ormund/panes/text/CStaticText.h"
#include "ormund/windows/alerts/CMessageAlert.h"
#include "tests/ormund/panes/native_fixture.h"

namespace native_alert_test {

using namespace Ormund;
using native_fixture::NativeControls;
using platform::testing::InputScript;

class NativeAlerts : public NativeControls {
 protected:
  // Fixes everything except the check box and the prompt. The alerts it makes have two buttons:
  // index 0 answers fAlertOk and index 1 fAlertCancel.
  std::unique_ptr<CMessageAlert> MakeAlert(bool check, bool prompt) {
    return std::make_unique<CMessageAlert>(nullptr, 1, 0, CString("One line."), CString(),
                                           CString("Tintwell"), FrameworkIDs().fAlertOk, check,
                                           false, prompt, false);
  }
  // Shows the alert with `act` run once it is laid out; the answer.
  CObjID Show(CMessageAlert& alert, const std::function<void(CMessageAlert&)>& act,
              bool* dontShow = nullptr) {
    // The hook has to be in place beforehand, because PositionAndShow returns only with the
    // answer; act is the test's one chance to supply input. The previous hook is put back
    // afterwards so that act, which often refers to a test's locals, is not called again.
    auto previous = CMessageAlert::SetShowHook(act);
    const CObjID result = alert.PositionAndShow(dontShow);
    CMessageAlert::SetShowHook(previous);
    return result;
  }
};

TEST_F(NativeAlerts, ThePromptAndCheckBoxAreNativeAndReturnPressesTheDefault) {
  auto alert = MakeAlert(true, true);
  alert->SetPromptText(CString("start"));
  bool dontShow = false;
  const CObjID result = Show(
      *alert,
      [&](CMessageAlert& a) {
        auto* field = dynamic_cast<CEditString*>(a.GetPromptField());
        auto* box = dynamic_cast<CCheckButton*>(a.GetCheckBox());
        // A failing ASSERT inside this lambda leaves only the lambda, not the test, so the checks
        // after Show still run.
        ASSERT_NE(field, nullptr);
        ASSERT_NE(box, nullptr);
        EXPECT_NE(dynamic_cast<CStaticText*>(a.GetMessageView()), nullptr);
        for (int i : {0, 1}) {
          auto* button = dynamic_cast<CPushButton*>(a.GetButton(i));
          ASSERT_NE(button, nullptr);
          EXPECT_GE(button->GetFrame().Width(), 80);
        }
        EXPECT_TRUE(a.GetButton(0)->IsDesignatedDefault());
        EXPECT_TRUE(a.GetButton(1)->IsCancelButton());
        EXPECT_EQ(field->GetText().ToStdString(), "start");
        // Selects the preset "start", so the typed text replaces it instead of joining it.
        ASSERT_TRUE(field->BecomeTarget(true));
        // The script goes straight to the desk, without the fixture's Play and its pump, and the
        // alert handles it while it is shown. Return comes after the click on the check box, so
        // the default button must answer even when the prompt was not the last control used.
        harness.Desk().Play(
            InputScript().Text(u"typed").ClickOn(box->GetNativeWindow()).Key(platform::kVkReturn));
      },
      &dontShow);
  EXPECT_EQ(result, FrameworkIDs().fAlertOk);
  EXPECT_TRUE(dontShow);
  // The alert object outlives its showing, so the prompt's final text can still be read from it.
  EXPECT_EQ(alert->GetPromptText().ToStdString(), "typed");
}

// Each way of ending gets a fresh alert. Escape and a click on button 1 give the same answer by
// different routes, key handling and the native button, while closing without a button gives the
// empty id.
TEST_F(NativeAlerts, EscapePressesCancelAndAClickAnswersItsButton) {
  auto cancelled = MakeAlert(false, false);
  EXPECT_EQ(
      Show(*cancelled,
           [&](CMessageAlert&) { harness.Desk().Play(InputScript().Key(platform::kVkEscape)); }),
      FrameworkIDs().fAlertCancel);
  auto clicked = MakeAlert(false, false);
  EXPECT_EQ(Show(*clicked,
                 [&](CMessageAlert& a) {
                   auto* button = dynamic_cast<CPushButton*>(a.GetButton(1));
                   ASSERT_NE(button, nullptr);
                   harness.Desk().Play(InputScript().ClickOn(button->GetNativeWindow()));
                 }),
            FrameworkIDs().fAlertCancel);
  auto closed = MakeAlert(false, false);
  EXPECT_TRUE(Show(*closed, [](CMessageAlert& a) { a.Close(); }).IsNone());
}

}  // namespace native_alert_test
