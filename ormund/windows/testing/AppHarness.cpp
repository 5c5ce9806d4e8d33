#include "ormund/windows/testing/AppHarness.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "ormund/windows/events/CIdler.h"
#include "ormund/windows/events/CTimer.h"
#include "ormund/windows/events/InputQueries.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/program/ProgramEntry.h"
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

RunningDesk::RunningDesk(uint64_t limitMilliseconds) : fLimit(Now() + limitMilliseconds) {}

void RunningDesk::WaitForWork(std::optional<platform::MessageTime> deadline) {
  if (!ScriptDone() || !deadline) {
    TestDesk::WaitForWork(deadline);
    return;
  }
  if (*deadline > fLimit) Fail("the loop waits past the desk's limit");
  if (*deadline > Now()) Advance(*deadline - Now());
}

AppHarness::AppHarness(Factory factory, const char* commandLine) {
  static Factory stored;
  stored = std::move(factory);
  gFactory = &stored;
  RegisterCreateApplication(&CallFactory);
  SetCommandLineText(commandLine);
  InitializeFramework();
  fApp = CreateApplication();
  if (!fApp) {
    ADD_FAILURE() << "the factory made no application";
    return;
  }
  if (fApp->Startup()) {
    fApp->BeforeRun();
    fApp->Open();
  }
}

AppHarness::~AppHarness() {
  if (!fFinished) Finish();
}

bool AppHarness::IsOpen() const { return fApp && fApp->IsOpen(); }

size_t AppHarness::Pump(size_t stepCap) {
  if (!fApp) return 0;
  size_t steps = 0;
  for (;;) {
    if (++steps > stepCap) {
      ADD_FAILURE() << "the event loop is still busy after " << stepCap
                    << " steps; running idlers: " << RunningIdlers();
      return steps;
    }
    const bool served = fApp->EventLoopStep(kStepNoWait);
    if (fApp->IsOpen()) {
      bool closing = fApp->IsDone();
      if (!fApp->QueryClose(&closing)) return steps;
    }
    if (!served && fDesk.ScriptDone() && !fApp->PeekEvent() && !HasIdlers() &&
        !AnyPolledTimerDue()) {
      platform::Msg msg{};
      if (!platform::PeekMessageW(&msg, {}, 0, 0, platform::kPmNoRemove)) return steps;
    }
  }
}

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
  const bool handled = target && target->HandleCommand(&message);
  Pump();
  return handled;
}

void AppHarness::Quit() {
  if (fApp) fApp->Quit();
  Pump();
}

void AppHarness::Finish() {
  if (fFinished) return;
  fFinished = true;
  if (fApp) {
    fApp->Close();
    fApp->AfterRunHook();
    delete fApp;
    fApp = nullptr;
  }
  TerminateFramework();
  RegisterCreateApplication(nullptr);
  SetCommandLineText(nullptr);
  EXPECT_TRUE(NothingLeft());
}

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
