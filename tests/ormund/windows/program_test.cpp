/*
 * Checks how a program starts, fails and shuts down through RunProgram and WinMain, how debug
 * lines reach the log file, and how the system predicates read the version record. The entry
 * points build the application from a registered factory after a starter has said whether there is
 * a display. Factory, starter, log path and version record are process-wide, so tests that set
 * them put them back before ending. Debug lines are written directly on the main thread, but from
 * a worker they travel as an event through the running process.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "env_guard.h"
#include "ormund/core/CAlertHost.h"
#include "ormund/core/CException.h"
#include "ormund/core/CService.h"
#include "ormund/windows/events/CTimer.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/program/CProcessEvent.h"
#include "ormund/windows/program/ProgramEntry.h"
#include "ormund/windows/program/SystemInfo.h"
#include "ormund/windows/startup/FrameworkStartup.h"
#include "ormund/windows/testing/AppHarness.h"
#include "platform/debug_report.h"
#include "platform/files.h"
#include "platform/ui/testing/desk.h"
#include "temp_folder.h"

namespace Ormund {
namespace program_test {

// The process id in the name keeps test programs running at the same time off each other's files.
std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "u19b_" + std::to_string(::getpid()) + "_" + name;
}

// A file that does not exist gives an empty list, the same as an empty file; the worker test below
// uses this to show that nothing has been written yet.
std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// An application that quits itself from a timer after a second.
class TimedApp : public CApplication {
 public:
  void OnEmptyCommandLine() override { ++fEmptyCommandLines; }
  // The callback captures nothing, so the application's address travels as the callback's integer
  // argument and is cast back inside. The timer is a member and cannot outlive the application it
  // quits.
  bool Startup() override {
    fQuitTimer.SetCallback([](CTimer*, const double*, const double*,
                              uintptr_t app) { reinterpret_cast<CApplication*>(app)->Quit(); },
                           reinterpret_cast<uintptr_t>(this));
    fQuitTimer.Start();
    return true;
  }
  // Static because the application is created and destroyed inside the entry point, leaving the
  // test no instance to ask afterwards.
  static int fEmptyCommandLines;
  CTimer fQuitTimer{1.0, nullptr};
};
int TimedApp::fEmptyCommandLines = 0;

// Starters that give their answer at once, so a test decides whether the program believes it has a
// display.
bool HasDisplay() { return true; }
bool NoDisplay() { return false; }

TEST(ProgramEntry, RunProgramRunsTheApplicationUntilItsTimerQuits) {
  testing::RunningDesk desk;
  const uint64_t start = desk.Now();
  TimedApp::fEmptyCommandLines = 0;
  RegisterCreateApplication([]() -> CApplication* { return new TimedApp; });
  SetPresenterStarter(&HasDisplay);
  char name[] = "tintwell";
  char* argv[] = {name, nullptr};
  // Alerts and beeps from earlier tests would otherwise be counted below.
  HeadlessAlertHost().Clear();
  EXPECT_EQ(RunProgram(1, argv), 0);
  EXPECT_EQ(HeadlessAlertHost().Alerts().size(), 0u);
  EXPECT_EQ(HeadlessAlertHost().BeepCount(), 0u);
  // No arguments: a command line present but empty.
  EXPECT_EQ(TimedApp::fEmptyCommandLines, 1);
  // The times are the desk's simulated milliseconds. The 1.0 s timer cannot fire before 1000, and
  // the 300 above that leave room for the loop's steps.
  EXPECT_GE(desk.Now() - start, 1000u);
  EXPECT_LT(desk.Now() - start, 1300u);
  // By the time RunProgram returns, the process and its timers must be gone, or the next test
  // would start with remains of this one.
  EXPECT_EQ(CProcess::Current(), nullptr);
  EXPECT_EQ(CTimer::FirstTimer(), nullptr);
  SetPresenterStarter(nullptr);
  RegisterCreateApplication(nullptr);
}

TEST(ProgramEntry, WithoutADisplayRunProgramSaysSoAndAnswersOne) {
  SetPresenterStarter(&NoDisplay);
  char name[] = "tintwell";
  char* argv[] = {name, nullptr};
  ::testing::internal::CaptureStderr();
  // No desk is running and this test registers no factory, so the refusal has to come before
  // either is needed.
  EXPECT_EQ(RunProgram(1, argv), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "no display\n");
  SetPresenterStarter(nullptr);
}

// A main that left out a registration is a failure that names the call it
// left out, not a run that made nothing and answers 0.
TEST(ProgramEntry, AMissingRegistrationIsNamedAndTheAnswerIsOne) {
  char name[] = "tintwell";
  char* argv[] = {name, nullptr};
  RegisterCreateApplication([]() -> CApplication* { return new TimedApp; });
  // The factory is there but the starter is not, so the message must name the starter's
  // registration.
  SetPresenterStarter(nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunProgram(1, argv), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(kNoPresenterStarter) + "\n");

  // No application, for want of a factory or from one that made none:
  // named on standard error and, on a desktop, in the error box.
  const struct {
    CApplicationFactory factory;
    const char* named;
  } kCases[] = {
      {nullptr, kNoApplicationFactory},
      {[]() -> CApplication* { return nullptr; }, kFactoryMadeNoApplication},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.named);
    testing::RunningDesk desk;
    // The box appears while RunProgram is still running and the test cannot answer it then, so its
    // answer is queued beforehand.
    desk.Dialogs().QueueBox(1);
    RegisterCreateApplication(c.factory);
    SetPresenterStarter(&HasDisplay);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunProgram(1, argv), 1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // rfind with position 0 tries only the start of the string, which makes this a starts-with
    // check. The next check makes sure the message is a single line.
    EXPECT_EQ(said.rfind("tintwell: " + std::string(c.named), 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    ASSERT_EQ(desk.Dialogs().Boxes().size(), 1u);
    const std::string shown = CString(desk.Dialogs().Boxes()[0].text).ToStdString();
    EXPECT_NE(shown.find("RegisterCreateApplication"), std::string::npos) << shown;
    SetPresenterStarter(nullptr);
    RegisterCreateApplication(nullptr);
    // The failed run leaves its exit code in process-wide state; it is cleared so that the next
    // case starts from 0.
    SetExitCode(0);
  }
}

TEST(ProgramEntry, ANullCommandLineNeverCallsTheEmptyCommandLineHook) {
  testing::RunningDesk desk;
  TimedApp::fEmptyCommandLines = 0;
  RegisterCreateApplication([]() -> CApplication* { return new TimedApp; });
  // A null command line differs from an empty one: RunProgram without arguments calls the hook
  // once, this call not at all.
  EXPECT_EQ(WinMain(0, 0, nullptr, 0), 0);
  EXPECT_EQ(TimedApp::fEmptyCommandLines, 0);
  RegisterCreateApplication(nullptr);
}

// The flag is static so that it can still be read after the service has been destroyed.
struct ProbeService {
  static bool fDestroyed;
  ~ProbeService() { fDestroyed = true; }
};
bool ProbeService::fDestroyed = false;

TEST(ProgramEntry, AnExceptionLeavingTheGuardedBlockIsNamedAndStillShutsDown) {
  static CServiceT<ProbeService> holder;
  ProbeService::fDestroyed = false;
  // Creates the service before the run, so that there is something for the shutdown to destroy.
  holder.GetInstance(true);
  // An int is no std::exception and carries no text, so it can only be reported as an unknown
  // error.
  RegisterCreateApplication([]() -> CApplication* { throw 7; });
  // The failure is named on one line and the exit code is no success.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(WinMain(0, 0, "", 0), 1);
  const std::string said = ::testing::internal::GetCapturedStderr();
  const std::string line = ": stopped by an unknown error\n";
  // Only the end of the output is compared, as the name before the colon is left open. The size
  // test comes first because the subtraction would wrap around on shorter output.
  EXPECT_TRUE(said.size() > line.size() &&
              said.compare(said.size() - line.size(), line.size(), line) == 0)
      << said;
  EXPECT_TRUE(ProbeService::fDestroyed);
  // Asking with false does not create an instance, so null shows that the holder is empty after
  // shutdown.
  EXPECT_EQ(holder.GetInstance(false), nullptr);
  RegisterCreateApplication(nullptr);
}

class DebugLogTest : public ::testing::Test {
 protected:
  // Removes a leftover file before pointing the log at the path, so each test starts without one.
  void SetUp() override {
    fPath = TempPath("DebugLog.txt");
    platform::RemoveFile(fPath);
    SetDebugLogPath(fPath);
  }
  void TearDown() override {
    SetDebugLogPath("");
    platform::RemoveFile(fPath);
  }
  std::string fPath;
};

TEST_F(DebugLogTest, TwoCallsGiveTwoLinesAndANewRunStartsTheFileAnew) {
  InitializeFramework();
  DebugLog("first", "a.cpp", 10, false);
  DebugLog("second", "b.cpp", 20, false);
  EXPECT_EQ(ReadLines(fPath), (std::vector<std::string>{"first,a.cpp,10", "second,b.cpp,20"}));
  RestartDebugLog();
  DebugLog("third", "c.cpp", 30, false);
  // The restart drops the first two lines, so the third stands alone.
  EXPECT_EQ(ReadLines(fPath), (std::vector<std::string>{"third,c.cpp,30"}));
  // With the last argument true the line is written first and the exception thrown after it, which
  // is why the file then holds two lines.
  EXPECT_THROW(DebugLog("thrown", "d.cpp", 40, true), CDebugError);
  EXPECT_EQ(ReadLines(fPath).size(), 2u);
  TerminateFramework();
}

TEST_F(DebugLogTest, ThePlantedLinkIsReplacedAndItsTargetLeftAlone) {
  // The temporary stream closes at the end of its statement, so the text is on disk before the
  // link is made.
  const std::string target = TempPath("victim.txt");
  { std::ofstream(target) << "keep\n"; }
  ASSERT_EQ(::symlink(target.c_str(), fPath.c_str()), 0);
  InitializeFramework();
  DebugLog("line", "x.cpp", 1, false);
  EXPECT_EQ(ReadLines(target), (std::vector<std::string>{"keep"}));
  // The name now holds a regular file, so the stat below measures the log itself and not a link's
  // target.
  EXPECT_FALSE(platform::IsSymbolicLink(fPath));
  EXPECT_EQ(ReadLines(fPath), (std::vector<std::string>{"line,x.cpp,1"}));
  struct stat st {};
  ASSERT_EQ(::stat(fPath.c_str(), &st), 0);
  // The mask strips the file type bits, leaving read and write for the owner and nothing for
  // others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  TerminateFramework();
  platform::RemoveFile(target);
}

// By default each instance logs to a file of its own in the user's cache
// folder: another instance's log there is left alone, and nothing goes to
// the shared temporary folder.
TEST_F(DebugLogTest, TheDefaultLogIsPrivateToTheUserAndTheInstance) {
  twtest::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  // Set before the default path is asked for, since the path is built from this variable and the
  // process id.
  twtest::ScopedEnv cache("XDG_CACHE_HOME", folder.path().c_str());
  const std::string expected =
      folder.path() + "/tintwell/DebugLog-" + std::to_string(getpid()) + ".txt";
  EXPECT_EQ(DefaultDebugLogPath(), expected);
  ::mkdir((folder / "tintwell").c_str(), 0700);
  const std::string other = folder / "tintwell/DebugLog-1.txt";
  { std::ofstream(other) << "other instance\n"; }
  // Drops the fixture's path so that the line goes to the default file.
  SetDebugLogPath("");
  InitializeFramework();
  DebugLog("mine", "m.cpp", 5, false);
  EXPECT_EQ(ReadLines(expected), (std::vector<std::string>{"mine,m.cpp,5"}));
  EXPECT_EQ(ReadLines(other), (std::vector<std::string>{"other instance"}));
  struct stat st {};
  ASSERT_EQ(::stat(expected.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  TerminateFramework();
  SetDebugLogPath("");
}

TEST_F(DebugLogTest, TheCoreDebugSinkWritesToTheLog) {
  InitializeFramework();
  DebugSink("from core", "core.cpp", 5, false);
  TerminateFramework();
  EXPECT_EQ(ReadLines(fPath), (std::vector<std::string>{"from core,core.cpp,5"}));
}

// Code below the framework (a registry kept aside, say) reports here too.
TEST_F(DebugLogTest, APlatformReportWritesToTheLog) {
  // Takes out a writer that an earlier start may have left in place. The first report then has
  // nowhere to go and is dropped; InitializeFramework connects the writer, so only the second
  // reaches the log.
  platform::SetDebugReportWriter(nullptr);
  platform::ReportToDebugLog("before the start", "registry.cpp", 8);
  InitializeFramework();
  platform::ReportToDebugLog("kept aside", "registry.cpp", 9);
  TerminateFramework();
  EXPECT_EQ(ReadLines(fPath), (std::vector<std::string>{"kept aside,registry.cpp,9"}));
}

class PlainApp : public CApplication {};

TEST_F(DebugLogTest, AWorkerThreadsLineIsWrittenWhenTheLoopRunsItsEvent) {
  testing::AppHarness harness([] { return new PlainApp; });
  std::thread worker([] { DebugLog("worker", "w.cpp", 7, false); });
  // After the join the worker is done, so the missing file and the single queued event are settled
  // facts and not a matter of timing.
  worker.join();
  EXPECT_TRUE(ReadLines(fPath).empty());
  EXPECT_EQ(harness.App().QueuedEventCount(), 1u);
  EXPECT_EQ(harness.App().PeekEvent()->GetPriority(), kDebugEventPriority);
  // The loop runs the event on the main thread, and the line is written there.
  harness.Pump();
  EXPECT_EQ(ReadLines(fPath), (std::vector<std::string>{"worker,w.cpp,7"}));
}

TEST_F(DebugLogTest, APostedDebugEventWithoutAProcessIsWrittenAtOnce) {
  // Without a process there is no queue to carry the event. The line is then written straight from
  // the worker, and the null answer says that nothing was posted.
  ASSERT_EQ(CProcess::Current(), nullptr);
  std::thread worker([] { EXPECT_EQ(PostDebugEvent("lonely", "l.cpp", 3, false), nullptr); });
  worker.join();
  EXPECT_EQ(ReadLines(fPath), (std::vector<std::string>{"lonely,l.cpp,3"}));
}

TEST(SystemInfo, EveryPredicateHoldsOnThisPlatformAndFollowsTheRecord) {
  const std::vector<bool (*)()> all = {IsWin32Platform,       IsWindowsNT,
                                       IsWin9xOrNT5OrLater,   IsWin98OrNT5OrLater,
                                       IsNT351OrLater,        IsNT4OrLater,
                                       IsWindows2000OrLater,  IsWindowsXPOrLater,
                                       IsWindowsVistaOrLater, IsWindows7WorkstationOrLater};
  for (auto predicate : all) EXPECT_TRUE(predicate());
  // Version 6.1 passes the Vista check, but the record describes a server and so fails the
  // workstation one.
  const COSVersionInfo server{2, 6, 1, 3};
  SetOSVersionInfo(&server);
  EXPECT_FALSE(IsWindows7WorkstationOrLater());
  EXPECT_TRUE(IsWindowsVistaOrLater());
  // Major version 4 is not enough for IsNT4OrLater: this record's platform is not NT, so both NT
  // checks fail while the Windows 98 one holds.
  const COSVersionInfo win98{1, 4, 10, 0};
  SetOSVersionInfo(&win98);
  EXPECT_TRUE(IsWin98OrNT5OrLater());
  EXPECT_FALSE(IsWindowsNT());
  EXPECT_FALSE(IsNT4OrLater());
  // Removes the made-up record, so later tests do not see it.
  SetOSVersionInfo(nullptr);
  // The number and the string agree: the top byte 01 is the leading 1, and the low byte 0F is 15.
  EXPECT_EQ(GetFrameworkVersion(), 0x0100000Fu);
  EXPECT_STREQ(GetFrameworkVersionString(), "1.0.15");
}

}  // namespace program_test
}  // namespace Ormund
