/*
 * Drives an application step by step from a test. Start registers the factory and the alert hook,
 * initializes the framework, then makes and opens the application; the methods that act on it end
 * in Pump, which runs loop steps until nothing is left to do; Finish takes everything down and
 * checks for leftovers. The registered creator is a plain function, so the factory is reached
 * through a file-level pointer, and starting a second harness replaces the first one's factory.
 * Alerts are answered inside the show hook from a queue filled beforehand.
 */
#include "ormund/windows/testing/AppHarness.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "ormund/windows/alerts/CMessageAlert.h"
#include "ormund/windows/events/CIdler.h"
#include "ormund/windows/events/CTimer.h"
#include "ormund/windows/events/InputQueries.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/program/ProgramEntry.h"
#include "ormund/windows/startup/FrameworkStartup.h"
#include "ormund/windows/window/CWindow.h"
#include "platform/ui/message_queue.h"

namespace Ormund::testing {

namespace {

AppHarness::Factory* gFactory = nullptr;

CApplication* CallFactory() { return gFactory && *gFactory ? (*gFactory)() : nullptr; }

bool AnyPolledTimerDue() {
  const double now = GetTickSeconds();
  for (CTimer* t = CTimer::FirstTimer(); t; t = t->GetNext())
    if (!t->IsWindowAttached() && now - t->GetLastTime() >= t->GetInterval()) return true;
  return false;
}

std::string RunningIdlers() {
  std::string names;
  for (CIdler* i = CIdler::FirstIdler(); i; i = i->GetNext()) {
    if (!names.empty()) names += ", ";
    names += typeid(*i).name();
  }
  return names.empty() ? "none" : names;
}

}  // namespace

// The limit is kept as an absolute time: made at 1000 with a limit of 5000, the desk fails on a
// deadline past 6000.
RunningDesk::RunningDesk(uint64_t limitMilliseconds) : fLimit(Now() + limitMilliseconds) {}

void RunningDesk::WaitForWork(std::optional<platform::MessageTime> deadline) {
  // While the script has steps left, or with no deadline to jump to, the base desk decides how to
  // wait.
  if (!ScriptDone() || !deadline) {
    TestDesk::WaitForWork(deadline);
    return;
  }
  if (*deadline > fLimit) Fail("the loop waits past the desk's limit");
  if (*deadline > Now()) Advance(*deadline - Now());
}

AppHarness::AppHarness(Factory factory, const char* commandLine, std::vector<CObjID> startAnswers)
    : fAlertAnswers(std::move(startAnswers)) {
  Start(std::move(factory), commandLine);
}

AppHarness::AppHarness(Factory factory, std::vector<std::string> arguments,
                       std::vector<CObjID> startAnswers)
    : fAlertAnswers(std::move(startAnswers)), fCommandLine(JoinCommandLine(arguments)) {
  // The initializer list has already joined the arguments, so they can be moved away here. The
  // joined text is a member so that the pointer handed to Start stays valid as long as the
  // harness.
  SetCommandLineArguments(std::move(arguments));
  Start(std::move(factory), fCommandLine.c_str());
}

void AppHarness::Start(Factory factory, const char* commandLine) {
  static Factory stored;
  stored = std::move(factory);
  gFactory = &stored;
  RegisterCreateApplication(&CallFactory);
  SetCommandLineText(commandLine);
  // Set before the framework and the application start, so that alerts shown during start-up
  // already find their answers. The hook holds this harness's address, so Finish has to clear it.
  CMessageAlert::SetShowHook([this](CMessageAlert& alert) { AlertShown(alert); });
  InitializeFramework();
  fApp = CreateApplication();
  if (!fApp) {
    ADD_FAILURE() << "the factory made no application";
    return;
  }
  // When Startup answers false the application is kept but never opened; Finish still closes and
  // deletes it.
  if (fApp->Startup()) {
    fApp->BeforeRun();
    fApp->Open();
  }
}

AppHarness::~AppHarness() {
  if (!fFinished) Finish();
}

void AppHarness::AnswerNextAlert(CObjID result) { fAlertAnswers.push_back(result); }

void AppHarness::AlertShown(CMessageAlert& alert) {
  AlertRecord record;
  record.title = alert.GetAlertTitle().ToStdString();
  record.message = alert.GetMessageText().ToStdString();
  record.explanation = alert.GetExplanationText().ToStdString();
  for (int i = 0; i < 4; ++i) {
    // Skipping a button without an identifier in both lists keeps labels and identifiers at
    // matching indexes.
    if (alert.GetButtonID(i).IsNone()) continue;
    record.buttons.push_back(alert.GetButtonLabel(i).ToStdString());
    record.buttonIDs.push_back(alert.GetButtonID(i).GetName().ToStdString());
  }
  record.icon = alert.GetIcon();
  record.defaultButton = alert.GetDefaultID().GetName().ToStdString();
  fAlerts.emplace_back(fDesk.Dialogs().Boxes().size(), record);

  if (fAlertAnswers.empty()) {
    ADD_FAILURE() << "an alert showed with no answer queued: " << record.message;
    alert.Close();
    return;
  }
  const CObjID answer = fAlertAnswers.front();
  // The answer leaves the queue before the button is pressed, so an alert shown by that press
  // takes the next answer, not the same one again.
  fAlertAnswers.erase(fAlertAnswers.begin());
  if (CWindowButton* button = alert.FindButtonByID(answer)) {
    button->PressButton();
  } else {
    ADD_FAILURE() << "the alert has no button " << answer.GetName().ToStdString();
    alert.Close();
  }
}

// Merges the two logs by the box count stored with each framework alert. With three native boxes
// and one alert stored at count 2, the order is box, box, alert, box.
std::vector<AlertRecord> AppHarness::AlertLog() {
  std::vector<AlertRecord> log;
  const auto& boxes = fDesk.Dialogs().Boxes();
  size_t box = 0;
  auto addBoxesUpTo = [&](size_t end) {
    for (; box < end && box < boxes.size(); ++box) {
      AlertRecord record;
      record.native = true;
      record.title = CString(boxes[box].caption).ToStdString();
      record.message = CString(boxes[box].text).ToStdString();
      record.type = boxes[box].type;
      log.push_back(std::move(record));
    }
  };
  for (const auto& [boxesBefore, record] : fAlerts) {
    addBoxesUpTo(boxesBefore);
    log.push_back(record);
  }
  addBoxesUpTo(boxes.size());
  return log;
}

bool AppHarness::IsOpen() const { return fApp && fApp->IsOpen(); }

size_t AppHarness::Pump(size_t stepCap) {
  if (!fApp) return 0;
  size_t steps = 0;
  for (;;) {
    // Counted before the step runs: with a cap of 3, three steps run and the fourth pass fails the
    // test.
    if (++steps > stepCap) {
      ADD_FAILURE() << "the event loop is still busy after " << stepCap
                    << " steps; running idlers: " << RunningIdlers();
      return steps;
    }
    const bool served = fApp->EventLoopStep(kStepNoWait);
    if (fApp->IsOpen()) {
      bool closing = fApp->IsDone();
      // An open application whose QueryClose answers false ends the pump even with work still
      // queued; a closed one skips this test and is stepped until idle.
      if (!fApp->QueryClose(&closing)) return steps;
    }
    if (!served && fDesk.ScriptDone() && !fApp->PeekEvent() && !HasIdlers() &&
        !AnyPolledTimerDue()) {
      platform::Msg msg{};
      // Peeks without removing, so a message found here is still in the queue for the next step.
      if (!platform::PeekMessageW(&msg, {}, 0, 0, platform::kPmNoRemove)) return steps;
    }
  }
}

// For 250 the clock moves by 100, 100 and 50. The first Pump finishes work already waiting before
// time moves, and runs even for 0.
void AppHarness::RunFor(uint64_t milliseconds) {
  constexpr uint64_t kWakeUp = 100;
  Pump();
  while (milliseconds > 0) {
    const uint64_t step = milliseconds < kWakeUp ? milliseconds : kWakeUp;
    fDesk.Advance(step);
    milliseconds -= step;
    Pump();
  }
}

bool AppHarness::Command(CCommandID command) {
  CCommandMessage message(CCommandMessage::KindOf(command));
  CMessenger* target = GetCurrentTarget();
  // Taken before Pump, so the answer tells of the command itself; without a current target it is
  // false.
  const bool handled = target && target->HandleCommand(&message);
  Pump();
  return handled;
}

uint32_t AppHarness::DropFiles(CWindow& window, const CPoint& point,
                               const std::vector<std::u16string>& paths) {
  const CPoint screen = window.CView::LocalToScreen(point);
  const uint32_t effect = fDesk.DropFiles(paths, platform::Point{screen.x, screen.y});
  Pump();
  return effect;
}

void AppHarness::Quit() {
  if (fApp) fApp->Quit();
  Pump();
}

void AppHarness::Finish() {
  if (fFinished) return;
  // Set before the teardown so that a second call, or the destructor, does not repeat it.
  fFinished = true;
  if (fApp) {
    // The application is closed and deleted while the framework is still up, and the alert hook
    // stays until after TerminateFramework, so alerts shown during shutdown are still logged and
    // answered.
    fApp->Close();
    fApp->AfterRunHook();
    delete fApp;
    fApp = nullptr;
  }
  TerminateFramework();
  CMessageAlert::SetShowHook(nullptr);
  if (!fAlertAnswers.empty())
    ADD_FAILURE() << fAlertAnswers.size() << " alert answer(s) left unused";
  RegisterCreateApplication(nullptr);
  SetCommandLineText(nullptr);
  SetCommandLineArguments({});
  EXPECT_TRUE(NothingLeft());
}

// Goes through all four checks without stopping at the first failure, so one run reports each kind
// of leftover.
bool AppHarness::NothingLeft() {
  bool clean = true;
  if (CProcess::Current()) {
    ADD_FAILURE() << "a process object is left";
    clean = false;
  }
  if (CTimer::FirstTimer()) {
    ADD_FAILURE() << "a timer still runs";
    clean = false;
  }
  if (HasIdlers()) {
    ADD_FAILURE() << "idlers still run: " << RunningIdlers();
    clean = false;
  }
  if (!fDesk.Windows().empty()) {
    ADD_FAILURE() << fDesk.Windows().size() << " windows are left";
    clean = false;
  }
  return clean;
}

}  // namespace Ormund::testing
