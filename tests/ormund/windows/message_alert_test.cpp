// The framework's alert window: its buttons and size from the button set,
// layout, the cancel button, results from button commands and none when
// closed another way, and the harness's alert log with native boxes.
#include <gtest/gtest.h>

#include <memory>

#include "ormund/windows/alerts/CMessageAlert.h"
#include "ormund/windows/alerts/CNativeAlertBox.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMessage.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/window_paint.h"
#include "window_fixture.h"

namespace message_alert_test {

using namespace Ormund;
using windowtest::WindowFixture;

// A label as the current localiser shows it.
std::string L(const char* key) {
  // Localize changes the string in place, so the expected labels follow the same translation as
  // the alert and hold in whichever language is current.
  CString text(key);
  text.Localize();
  return text.ToStdString();
}

// Builds alerts with fixed message and title and runs them with a callback that acts as the user.
// Each callback ends its alert by a button, a key, a command or Close.
class MessageAlerts : public WindowFixture {
 protected:
  std::unique_ptr<CMessageAlert> MakeAlert(int32_t set, int32_t icon, CObjID def,
                                           const char* explanation = "", bool check = false,
                                           bool prompt = false) {
    return std::make_unique<CMessageAlert>(nullptr, set, icon, CString("One line."),
                                           CString(explanation), CString("Tintwell"), def, check,
                                           false, prompt, false);
  }
  // Runs the alert with `act` called once it is laid out; the result.
  CObjID Show(CMessageAlert& alert, const std::function<void(CMessageAlert&)>& act) {
    // The hook is static and shared by all alerts, so the previous one is put back after the run.
    // Otherwise a later alert would call an `act` that no longer exists.
    auto previous = CMessageAlert::SetShowHook(act);
    const CObjID result = alert.PositionAndShow();
    CMessageAlert::SetShowHook(previous);
    return result;
  }
  const CFrameworkIDs& ids = FrameworkIDs();
};

TEST_F(MessageAlerts, ButtonSetsGiveIdentifiersLabelsAndSize) {
  struct Case {
    int32_t set;
    int32_t icon;
    bool check;
    bool prompt;
    int32_t buttons;
    int32_t width;
    int32_t height;
  };
  // Each row gives set, icon, check box and prompt, then the expected button count, width and
  // height. An icon widens set 3 from 326 to 401; a prompt raises the height from 118 to 150,
  // while a check box alone leaves it at 118.
  const Case cases[] = {
      {0, 0, false, false, 1, 306, 118}, {10, 0, false, false, 1, 306, 118},
      {3, 1, false, false, 3, 401, 118}, {3, 0, false, false, 3, 326, 118},
      {9, 0, false, false, 4, 386, 118}, {2, 0, true, false, 2, 401, 118},
      {9, 2, true, true, 4, 521, 150},   {1, 0, false, true, 2, 306, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    auto alert =
        std::make_unique<CMessageAlert>(nullptr, c.set, c.icon, CString("m"), CString(), CString(),
                                        ids.fAlertOk, c.check, false, c.prompt, false);
    int32_t count = 0;
    // An alert has four button slots, and a slot that the set does not use has the none
    // identifier. Size and identifiers are known without showing the alert.
    for (int i = 0; i < 4; ++i) count += alert->GetButtonID(i).IsNone() ? 0 : 1;
    EXPECT_EQ(count, c.buttons);
    EXPECT_EQ(alert->GetButtonID(0), ids.fAlertOk);
    EXPECT_EQ(alert->GetAlertWidth(), c.width);
    EXPECT_EQ(alert->GetAlertHeight(), c.height);
  }
  auto ok = MakeAlert(0, 0, ids.fAlertOk);
  EXPECT_EQ(ok->GetButtonLabel(0).ToStdString(), L("$$$/Ormund/SystemAlert/OK=OK"));
  // In set 6 the third slot, index 2, is the "don't save" answer.
  auto save = MakeAlert(6, 0, ids.fAlertOk);
  EXPECT_EQ(save->GetButtonID(2), ids.fAlertOther);
  EXPECT_EQ(save->GetButtonLabel(2).ToStdString(),
            L("$$$/Ormund/SystemAlert/DontSave=Don^}t Save"));
}

// Button indexes are not screen order: from left to right they run 0, 2, 3, 1, so the second
// button ends up at the far right. Set 9 is used because it fills all four slots.
TEST_F(MessageAlerts, LayoutPlacesButtonsOneThreeFourTwoAndTheDefault) {
  auto alert = MakeAlert(9, 2, ids.fAlertOk, "", true, true);
  // The button views exist only while the alert is shown, so their frames have to be read inside
  // the callback.
  const CObjID result = Show(*alert, [&](CMessageAlert& a) {
    int32_t lefts[4];
    for (int i = 0; i < 4; ++i) {
      ASSERT_NE(a.GetButton(i), nullptr);
      lefts[i] = a.GetButton(i)->GetButtonView()->GetFrame().left;
      EXPECT_GE(a.GetButton(i)->GetButtonView()->GetFrame().Width(), 80);
    }
    EXPECT_LT(lefts[0], lefts[2]);
    EXPECT_LT(lefts[2], lefts[3]);
    EXPECT_LT(lefts[3], lefts[1]);
    EXPECT_TRUE(a.GetButton(0)->IsDesignatedDefault());
    EXPECT_TRUE(a.GetButton(1)->IsCancelButton());
    ASSERT_NE(a.GetPromptField(), nullptr);
    ASSERT_NE(a.GetCheckBox(), nullptr);
    // With a prompt the typing starts in the field, although button 0 remains the default.
    EXPECT_EQ(a.GetFirstTabStop(), a.GetPromptField());
    EXPECT_EQ(a.GetTitle().ToStdString(), "Tintwell");
    a.GetButton(2)->PressButton();
  });
  // Index 2 answers fAlertOther2 here but fAlertOther in set 6: the identifier depends on the set,
  // not on the slot alone.
  EXPECT_EQ(result, ids.fAlertOther2);
  // Unrealized: the children are gone.
  EXPECT_EQ(alert->GetButton(0), nullptr);
}

TEST_F(MessageAlerts, OneLineTextKeeps32PixelsOr64WithAnIcon) {
  int32_t heights[2] = {0, 0};
  // The icon value also serves as the index into heights, so it must stay 0 or 1.
  for (int32_t icon : {0, 1}) {
    auto alert = MakeAlert(0, icon, ids.fAlertOk);
    Show(*alert, [&](CMessageAlert& a) {
      heights[icon] = a.GetClientSize().y;
      a.GetButton(0)->PressButton();
    });
  }
  // The text area goes from 32 to 64 pixels with an icon and the rest stays equal, so the client
  // heights differ by 32.
  EXPECT_EQ(heights[1] - heights[0], 32);
}

TEST_F(MessageAlerts, DrawsTheSystemIconAndReleasesIt) {
  uint32_t pixels[2] = {0, 0};
  // Live object counts are taken before the first alert and after both are destroyed, so an icon
  // or bitmap left behind by either shows as a difference.
  const auto before = platform::GetUiDiagnostics();
  for (int32_t icon : {0, 4}) {
    auto alert = MakeAlert(0, icon, ids.fAlertOk);
    Show(*alert, [&](CMessageAlert& a) {
      platform::InvalidateRect(a.GetHandle(), nullptr, true);
      // UpdateWindow paints at once instead of waiting for the loop, so the pixel is read from a
      // finished drawing. Both alerts are sampled at (42, 42), where only the second has an icon.
      platform::UpdateWindow(a.GetHandle());
      pixels[icon ? 1 : 0] = Desk().Pixel(a.GetHandle(), 26 + 16, 26 + 16);
      a.GetButton(0)->PressButton();
    });
  }
  EXPECT_NE(pixels[0], pixels[1]);
  const auto after = platform::GetUiDiagnostics();
  // Icons and the bitmaps read for the size are all released.
  for (auto kind : {platform::HandleKind::kIcon, platform::HandleKind::kBitmap}) {
    const auto index = static_cast<size_t>(kind);
    EXPECT_EQ(after.liveObjects[index], before.liveObjects[index]);
  }
}

TEST_F(MessageAlerts, ExplanationSitsBelowTheMessage) {
  auto alert = MakeAlert(1, 0, ids.fAlertOk, "More words.");
  Show(*alert, [&](CMessageAlert& a) {
    ASSERT_NE(a.GetExplanationView(), nullptr);
    // At least 6 pixels stay free between the two texts.
    EXPECT_LE(a.GetMessageView()->GetFrame().bottom + 6, a.GetExplanationView()->GetFrame().top);
    a.GetButton(0)->PressButton();
  });
}

TEST_F(MessageAlerts, CancelButtonIsButtonTwoUnlessItIsTheDefault) {
  auto yes = MakeAlert(2, 0, ids.fAlertOk);
  EXPECT_EQ(Show(*yes,
                 [&](CMessageAlert& a) {
                   // Button 1 is the cancel button as long as it is not the default, and pressing
                   // it gives its own identifier, fAlertOther.
                   CWindowButton* cancel = a.GetCancelButton();
                   ASSERT_NE(cancel, nullptr);
                   cancel->PressButton();
                 }),
            ids.fAlertOther);
  // Making fAlertOther the default takes the cancel role away from that button, and no other
  // button gets it.
  auto no = MakeAlert(2, 0, ids.fAlertOther);
  Show(*no, [&](CMessageAlert& a) {
    EXPECT_EQ(a.GetCancelButton(), nullptr);
    a.GetButton(0)->PressButton();
  });
  // The result stays readable from the alert after its window has closed.
  EXPECT_EQ(no->GetResult(), ids.fAlertOk);
}

TEST_F(MessageAlerts, EscapeKeyAnswersTheCancelButton) {
  auto alert = MakeAlert(2, 0, ids.fAlertOk);
  EXPECT_EQ(Show(*alert,
                 [](CMessageAlert& a) {
                   // 0x1B is the escape character. It is sent to the alert's own window, and the
                   // answer must equal a press of the cancel button.
                   platform::SendMessageW(a.GetHandle(), platform::kWmChar, 0x1B, 0);
                 }),
            ids.fAlertOther);
}

TEST_F(MessageAlerts, CommandsAnswerByIdentifierAndOthersPassOn) {
  auto alert = MakeAlert(3, 0, ids.fAlertOk);
  const CObjID result = Show(*alert, [&](CMessageAlert& a) {
    CCommandMessage other(CObjID("Tintwell/Test/Unrelated"));
    // A command that matches no button is refused and leaves the alert open, so it can go on to
    // another handler.
    EXPECT_FALSE(a.DoCommand(&other));
    EXPECT_FALSE(a.IsDone());
    // Yes and Retry intern to one number: the first button answers.
    CCommandMessage retry(CObjID("Ormund/Alert/Ok"));
    // The matching command alone ends the alert; no button is pressed in this test.
    EXPECT_TRUE(a.DoCommand(&retry));
    EXPECT_EQ(a.FindButtonByID(ids.fAlertOk), a.GetButton(0));
  });
  EXPECT_EQ(result, ids.fAlertOk);
}

TEST_F(MessageAlerts, ClosedAnotherWayAnswersNone) {
  auto alert = MakeAlert(1, 0, ids.fAlertOk);
  // Close sets no answer, so callers can tell it from a cancel button, which gives an identifier.
  EXPECT_TRUE(Show(*alert, [](CMessageAlert& a) { a.Close(); }).IsNone());
}

TEST_F(MessageAlerts, CheckBoxAndPromptValuesReachTheAlert) {
  auto alert = MakeAlert(1, 0, ids.fAlertOk, "", true, true);
  alert->SetPromptText(CString("start"));
  bool dontShow = false;
  // The hook is set by hand because Show calls PositionAndShow without the pointer that receives
  // the check box state.
  auto previous = CMessageAlert::SetShowHook([&](CMessageAlert& a) {
    auto* field = dynamic_cast<CAlertEditField*>(a.GetPromptField());
    auto* box = dynamic_cast<CAlertCheckBox*>(a.GetCheckBox());
    ASSERT_NE(field, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(field->GetText().ToStdString(), "start");
    // The field starts with the text set before showing. Both new values are read only after the
    // run, so the alert must have copied them before its views went.
    field->EditText(CString("typed"));
    box->Toggle();
    a.GetButton(0)->PressButton();
  });
  EXPECT_EQ(alert->PositionAndShow(&dontShow), ids.fAlertOk);
  CMessageAlert::SetShowHook(previous);
  EXPECT_TRUE(dontShow);
  EXPECT_EQ(alert->GetPromptText().ToStdString(), "typed");
}

TEST_F(MessageAlerts, HarnessAnswersAndLogsAlertsWithNativeBoxes) {
  // Each box needs its answer in place beforehand: the native one from the desk's queue, the
  // framework's from AnswerNextAlert.
  Desk().Dialogs().QueueBox(platform::kIdOk);
  CObjID nativeResult;
  CNativeAlertBox().Run(nativeResult, 0, 4, 0, CString("Native first."), CString(),
                        CString("Error"), ids.fAlertOk, {});
  harness.AnswerNextAlert(ids.fAlertOther);
  auto alert = std::make_unique<CMessageAlert>(
      nullptr, 6, 3, CString("Save changes?"), CString("Edits are lost otherwise."),
      CString("Tintwell"), ids.fAlertOk, false, false, false, false);
  EXPECT_EQ(alert->PositionAndShow(), ids.fAlertOther);
  const auto log = harness.AlertLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].native);
  EXPECT_EQ(log[0].message, "Native first.");
  EXPECT_FALSE(log[1].native);
  EXPECT_EQ(log[1].title, "Tintwell");
  EXPECT_EQ(log[1].message, "Save changes?");
  EXPECT_EQ(log[1].explanation, "Edits are lost otherwise.");
  // The log lists buttons by index, Save, Cancel, DontSave, and not in their order on screen.
  EXPECT_EQ(log[1].buttons,
            (std::vector<std::string>{L("$$$/Ormund/SystemAlert/Save=Save"),
                                      L("$$$/Ormund/SystemAlert/Cancel=Cancel"),
                                      L("$$$/Ormund/SystemAlert/DontSave=Don^}t Save")}));
  EXPECT_EQ(log[1].icon, 3);
  EXPECT_EQ(log[1].defaultButton, "Ormund/Alert/Ok");
}

}  // namespace message_alert_test
