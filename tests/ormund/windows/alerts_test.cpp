// Native alert boxes on the desk: the box type of each button set, icon
// and default, the answers mapped back, the desktop's modal state around
// the box, and a failure answering Cancel with a beep; the window layer's
// alert host shows the reporter's boxes.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ormund/core/CAlertHost.h"
#include "ormund/core/CStringTable.h"
#include "ormund/windows/alerts/CNativeAlertBox.h"
#include "ormund/windows/desktop/CDesktop.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/testing/AppHarness.h"
#include "platform/ui/message_box.h"

namespace alerts_test {

using namespace Ormund;

// Checks native alerts in two layers. The pure mappings, from button set, icon, modality and
// default to a box type and from a pressed button back to an alert identifier, are tested from
// tables without a desk. The rest run inside an application harness: a test queues the answer
// first, runs the box or the alert host, then reads the recorded request. Responder and localizer
// are process-wide settings, so whatever replaces them has to put them back before the next test.
class PlainApp : public CApplication {};

// Notes the desktop's modal count while a box shows, then lets the desk
// answer.
class ModalProbe : public platform::DialogResponder {
 public:
  explicit ModalProbe(platform::DialogResponder* desk) : fDesk(desk) {}
  std::optional<int32_t> AnswerMessageBox(const platform::MessageBoxRequest& request) override {
    CDesktop* desktop = CDesktop::Instance(false);
    // A missing desktop is noted as -1, so it can't pass for a modal count of 0 or 1.
    modalWhileShown = desktop ? desktop->GetModalCount() : -1;
    return fDesk->AnswerMessageBox(request);
  }
  // Borrowed from the harness, whose queue has to outlive the probe.
  platform::DialogResponder* fDesk;
  int32_t modalWhileShown = 0;
};

// Swaps the key-string resolver for the test and puts the program's own back,
// also when an assertion leaves early: the other tests resolve key strings.
struct ScopedLocalizer {
  explicit ScopedLocalizer(CString::Localizer localizer) { CString::SetLocalizer(localizer); }
  // Installs LocalizeKeyString outright, not whatever was set before, so an inner scope of this
  // kind would also end an outer one's replacement.
  ~ScopedLocalizer() { CString::SetLocalizer(&LocalizeKeyString); }
  // A copy would put the program's resolver back when it is destroyed, while the original still
  // counts on its own.
  ScopedLocalizer(const ScopedLocalizer&) = delete;
  ScopedLocalizer& operator=(const ScopedLocalizer&) = delete;
};

class NativeAlerts : public ::testing::Test {
 protected:
  Ormund::testing::AppHarness harness{[] { return new PlainApp; }};
  platform::testing::DialogQueue& Dialogs() { return harness.Desk().Dialogs(); }
};

TEST(NativeAlertTypes, ButtonSetsIconsAndDefaultsGiveTheBoxType) {
  const auto& ids = FrameworkIDs();
  struct Case {
    int32_t set;
    int32_t icon;
    int32_t modality;
    CObjID def;
    uint32_t type;
  };
  // The type is the sum of its button, icon, default and modality bits. For set 4 with modality 1
  // and Cancel as default, 0x2105 is retry/cancel 0x5, second button 0x100 and task modal 0x2000.
  // In set 5 fAlertOk stands for Retry, the second of abort/retry/ignore, hence 0x100 there too,
  // while fAlertOther is Ignore, the third, hence 0x200. Set 10 has one button, so its Cancel
  // default adds no bit.
  const Case cases[] = {
      {0, 0, 0, ids.fAlertOk, 0x0},      {10, 0, 0, ids.fAlertCancel, 0x0},
      {1, 1, 0, ids.fAlertOk, 0x41},     {1, 0, 0, ids.fAlertCancel, 0x101},
      {2, 2, 0, ids.fAlertOther, 0x124}, {7, 0, 0, ids.fAlertOk, 0x4},
      {3, 3, 0, ids.fAlertOther, 0x133}, {6, 0, 0, ids.fAlertCancel, 0x203},
      {8, 4, 0, ids.fAlertOk, 0x13},     {4, 0, 1, ids.fAlertCancel, 0x2105},
      {5, 0, 2, ids.fAlertOk, 0x1102},   {5, 0, 0, ids.fAlertOther, 0x202},
      {9, 0, 0, ids.fAlertOk, 0x0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "set " << c.set);
    EXPECT_EQ(NativeAlertBoxType(c.set, c.icon, c.modality, c.def), c.type);
  }
}

TEST(NativeAlertTypes, AnswersMapBackToTheAlertIdentifiers) {
  const auto& ids = FrameworkIDs();
  // Several buttons share an identifier: OK, Yes and Retry all give fAlertOk. An unknown answer
  // such as 99 falls to fAlertCancel, as Abort does.
  const std::pair<int32_t, CObjID> cases[] = {
      {platform::kIdOk, ids.fAlertOk},        {platform::kIdCancel, ids.fAlertCancel},
      {platform::kIdAbort, ids.fAlertCancel}, {platform::kIdRetry, ids.fAlertOk},
      {platform::kIdIgnore, ids.fAlertOther}, {platform::kIdYes, ids.fAlertOk},
      {platform::kIdNo, ids.fAlertOther},     {99, ids.fAlertCancel},
  };
  for (const auto& [answer, id] : cases) EXPECT_EQ(NativeAlertResult(answer), id) << answer;
}

TEST_F(NativeAlerts, SetSixShowsYesNoCancelAndTheDesktopIsModalMeanwhile) {
  const auto& ids = FrameworkIDs();
  ModalProbe probe(&Dialogs());
  // The probe stands in front of the harness's queue and passes each request on, so the queue
  // still answers and records.
  platform::DialogResponder* before = platform::SetDialogResponder(&probe);
  const std::pair<int32_t, CObjID> answers[] = {{platform::kIdYes, ids.fAlertOk},
                                                {platform::kIdNo, ids.fAlertOther},
                                                {platform::kIdCancel, ids.fAlertCancel}};
  for (const auto& [answer, expected] : answers) {
    // The answer has to be queued before Run, which doesn't return until the box is answered.
    Dialogs().QueueBox(answer);
    CObjID result;
    CNativeAlertBox box;
    EXPECT_EQ(box.Run(result, 6, 2, 0, CString("Save the recipe?"), CString("It changed."),
                      CString("Tintwell"), ids.fAlertOk, {}),
              expected);
    EXPECT_EQ(result, expected);
    EXPECT_EQ(probe.modalWhileShown, 1);
    EXPECT_EQ(CDesktop::Instance(false)->GetModalCount(), 0);
  }
  // The probe is a local object, so the former responder goes back before the ASSERT below can
  // leave the test.
  platform::SetDialogResponder(before);
  ASSERT_EQ(Dialogs().Boxes().size(), 3u);
  const platform::MessageBoxRequest& box = Dialogs().Boxes()[0];
  EXPECT_EQ(box.type & platform::kMbTypeMask, platform::kMbYesNoCancel);
  EXPECT_EQ(box.type & platform::kMbIconMask, platform::kMbIconQuestion);
  EXPECT_EQ(box.text, u"Save the recipe?\n\nIt changed.");
  EXPECT_EQ(box.caption, u"Tintwell");
}

TEST_F(NativeAlerts, AFailureInsideAnswersCancelWithABeep) {
  const uint64_t beeps = platform::MessageBeepCount();
  // Starts as Ok, so finding Cancel afterwards proves that Run wrote the result on the failing
  // path as well.
  CObjID result = FrameworkIDs().fAlertOk;
  CNativeAlertBox box;
  CObjID answer;
  {
    // Run resolves the key string while it prepares the texts, so this throw happens inside it,
    // before a box is shown. The block ends the replacement before the checks.
    const ScopedLocalizer failing([](CString&) { throw std::runtime_error("no texts"); });
    answer = box.Run(result, 2, 0, 0, CString("$$$/U19e/Q=Question"), CString(), CString(),
                     FrameworkIDs().fAlertOk, {});
  }
  EXPECT_EQ(answer, FrameworkIDs().fAlertCancel);
  EXPECT_EQ(result, FrameworkIDs().fAlertCancel);
  EXPECT_EQ(platform::MessageBeepCount(), beeps + 1);
  EXPECT_TRUE(Dialogs().Boxes().empty());
  if (CDesktop* desktop = CDesktop::Instance(false)) {
    EXPECT_EQ(desktop->GetModalCount(), 0);
  }
}

TEST_F(NativeAlerts, TheReportersBoxesAndBeepsGoThroughTheWindowLayer) {
  Dialogs().QueueBox(platform::kIdNo);
  CNativeAlertRequest request;
  request.buttonSet = 2;
  request.text = CString("Continue?");
  request.title = CString("Question");
  request.defaultButton = FrameworkIDs().fAlertOk;
  // Set 2 is yes/no, and the queued No comes back as fAlertOther. With no further text in the
  // request, the box text gets no blank line after it.
  EXPECT_EQ(GetAlertHost().ShowMessageBox(request), FrameworkIDs().fAlertOther);
  ASSERT_EQ(Dialogs().Boxes().size(), 1u);
  EXPECT_EQ(Dialogs().Boxes()[0].text, u"Continue?");
  const uint64_t beeps = platform::MessageBeepCount();
  GetAlertHost().WarningBeep();
  EXPECT_EQ(platform::MessageBeepCount(), beeps + 1);
}

}  // namespace alerts_test
