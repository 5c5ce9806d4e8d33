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
#include <vector>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CObjID.h"
#include "platform/ui/testing/desk.h"

namespace Ormund {

class CApplication;
class CWindow;
class CMessageAlert;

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

// One alert shown during a test: a framework alert window, or a native
// box from the desk's box log (its text, caption and type).
struct AlertRecord {
  bool native = false;
  std::string title;
  std::string message;
  std::string explanation;
  // Labels and identifiers in the order buttons 1 to 4 (framework alerts).
  std::vector<std::string> buttons;
  std::vector<std::string> buttonIDs;
  int32_t icon = 0;
  std::string defaultButton;
  // The native box's type word.
  uint32_t type = 0;
};

class AppHarness {
 public:
  using Factory = std::function<CApplication*()>;
  // Registers the factory, starts the framework and opens the application.
  // A null command line means none was given. `startAnswers` answer the
  // framework alerts that show while the application is made and opened.
  explicit AppHarness(Factory factory, const char* commandLine = nullptr,
                      std::vector<CObjID> startAnswers = {});
  // Started as a program is with these arguments: the argument list, and
  // the command line they make.
  AppHarness(Factory factory, std::vector<std::string> arguments,
             std::vector<CObjID> startAnswers = {});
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
  // The next framework alert window that shows is logged and answered with
  // the command of its button carrying `result`; alerts shown with no
  // answer queued fail the test and close with no result.
  void AnswerNextAlert(CObjID result);
  // Framework alerts and the desk's native boxes, in the order shown.
  std::vector<AlertRecord> AlertLog();
  // Files dragged in from outside and dropped at a point of the window
  // (its own coordinates): the pointer goes there, the files arrive as one
  // CF_HDROP drop, then Pump. The effect done; none when nothing took them.
  uint32_t DropFiles(CWindow& window, const CPoint& point,
                     const std::vector<std::u16string>& paths);
  // The application's Quit, then Pump.
  void Quit();
  // Closes and deletes the application and shuts the framework down;
  // timers, idlers, windows or a process object left fail the test.
  void Finish();

 private:
  bool NothingLeft();
  void Start(Factory factory, const char* commandLine);

  void AlertShown(CMessageAlert& alert);

  platform::testing::TestDesk fDesk;
  std::vector<CObjID> fAlertAnswers;
  // Framework alerts with the number of native boxes logged before each.
  std::vector<std::pair<size_t, AlertRecord>> fAlerts;
  CApplication* fApp = nullptr;
  bool fFinished = false;
  std::string fCommandLine;
};

}  // namespace testing
}  // namespace Ormund
