// Runs a test application over the test desk without the blocking loop:
// start-up and Open as the run sequence does them, then loop steps on
// demand. Pump steps until the loop goes idle with nothing queued, due or
// running; RunFor moves the desk's virtual clock; Finish closes, deletes
// and shuts down and checks that nothing is left. A nested modal run
// inside a step blocks in the loop: queue its answers first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ormund/core/CObjID.h"
#include "platform/ui/testing/desk.h"

namespace Ormund {

class CApplication;

namespace testing {

// A desk on which a blocking loop may wait: once the script is played, the
// clock jumps to the next timer, up to a limit of virtual time past which
// the desk fails as a hang.
class RunningDesk : public platform::testing::TestDesk {
 public:
  explicit RunningDesk(uint64_t limitMilliseconds = 600000);
  void WaitForWork(std::optional<platform::MessageTime> deadline) override;

 private:
  platform::MessageTime fLimit;
};

class AppHarness {
 public:
  using Factory = std::function<CApplication*()>;
  // Registers the factory, starts the framework and opens the application.
  // A null command line means none was given.
  explicit AppHarness(Factory factory, const char* commandLine = nullptr);
  ~AppHarness();
  AppHarness(const AppHarness&) = delete;
  AppHarness& operator=(const AppHarness&) = delete;

  CApplication& App() { return *fApp; }
  platform::testing::TestDesk& Desk() { return fDesk; }
  bool IsOpen() const;

  // Loop steps (no waiting), each followed by the modal run's close test,
  // until one goes idle with nothing left to do and the desk's script is
  // played. More than `stepCap` steps
  // fail the test, naming the idlers that keep the loop busy. Answers the
  // number of steps.
  size_t Pump(size_t stepCap = 10000);
  // Moves the virtual clock in wake-up intervals, pumping after each.
  void RunFor(uint64_t milliseconds);
  // The command to the current target, then Pump; whether it was handled.
  bool Command(CCommandID command);
  // The application's Quit, then Pump.
  void Quit();
  // Closes and deletes the application and shuts the framework down;
  // timers, idlers, windows or a process object left fail the test.
  void Finish();

 private:
  bool NothingLeft();

  platform::testing::TestDesk fDesk;
  CApplication* fApp = nullptr;
  bool fFinished = false;
};

}  // namespace testing
}  // namespace Ormund
