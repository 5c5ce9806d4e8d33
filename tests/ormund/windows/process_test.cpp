/*
 * Runs an application's event loop a step at a time on a simulated desk and checks what each step
 * picks: posted events, window messages, idlers or timers. Tests post events or inject input, move
 * the desk's clock by hand, then call EventLoopStep for one step or Pump to drain what is waiting.
 * The process owns posted events and deletes them, run or not. Later tests cover the mouse
 * tracking loop, preferences kept in a registry store or in files, and how the response delay
 * follows activity.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ormund/core/CAlertHost.h"
#include "ormund/core/CContainer.h"
#include "ormund/windows/events/CIdler.h"
#include "ormund/windows/events/CTimer.h"
#include "ormund/windows/events/InputQueries.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/program/CPreferenceRegistry.h"
#include "ormund/windows/program/CProcessEvent.h"
#include "ormund/windows/program/CTrackerLoop.h"
#include "ormund/windows/testing/AppHarness.h"
#include "platform/files.h"
#include "platform/ui/def_window.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/window_paint.h"
#include "platform/ui/windows.h"

namespace Ormund {
namespace process_test {

using Log = std::vector<std::string>;

class PlainApp : public CApplication {};

// Writes its name to the log when run, so the log shows the running order. The log is held by
// reference but touched only in Run, so an event deleted without running leaves no trace there.
// Deletions are counted in a static, which a test must zero before relying on it.
class Named : public CProcessEvent {
 public:
  Named(Log& log, std::string name, int8_t priority)
      : CProcessEvent(priority), fLog(log), fName(std::move(name)) {}
  ~Named() override { ++fDeleted; }
  void Run() override { fLog.push_back(fName); }
  Log& fLog;
  std::string fName;
  static int fDeleted;
};
int Named::fDeleted = 0;

// The null window handle sends the message to the thread's own queue, so no window procedure is
// involved.
void PostThreadMessage() { platform::PostMessageW({}, platform::kWmUser, 0, 0); }

// Looks without removing, so asking does not change what the next step finds. The null handle and
// the 0, 0 range let through messages of whatever kind.
bool MessageWaits() {
  platform::Msg msg{};
  return platform::PeekMessageW(&msg, {}, 0, 0, platform::kPmNoRemove);
}

TEST(ProcessEvents, HigherPrioritiesFirstAndEqualOnesInPostingOrder) {
  testing::AppHarness harness([] { return new PlainApp; });
  Log log;
  CProcess& p = harness.App();
  p.PostEvent(new Named(log, "a0", 0));
  p.PostEvent(new Named(log, "b0", 0));
  p.PostEvent(new Named(log, "c1", 1));
  // A null event is ignored: the log below holds just the three real ones.
  p.PostEvent(nullptr);
  harness.Pump();
  EXPECT_EQ(log, (Log{"c1", "a0", "b0"}));
}

TEST(ProcessEvents, APriorityZeroEventOlderThanTheWaitingMessageRunsFirst) {
  testing::AppHarness harness([] { return new PlainApp; });
  Log log;
  CProcess& p = harness.App();
  p.PostEvent(new Named(log, "older", 0));
  // The clock moves between the two posts so that their times differ. Without it event and message
  // would be equally old and the test would not show which age wins.
  harness.Desk().Advance(10);
  PostThreadMessage();
  // One step serves one item. The event is 10 ms older and runs, while the message stays queued
  // for the second step.
  EXPECT_TRUE(p.EventLoopStep(kStepNoWait));
  EXPECT_EQ(log, (Log{"older"}));
  EXPECT_TRUE(MessageWaits());
  EXPECT_TRUE(p.EventLoopStep(kStepNoWait));
  EXPECT_FALSE(MessageWaits());

  PostThreadMessage();
  harness.Desk().Advance(10);
  p.PostEvent(new Named(log, "younger", 0));
  // Now the message is the older one, so this step takes it and the log stays as it was; the event
  // follows in the next step.
  EXPECT_TRUE(p.EventLoopStep(kStepNoWait));
  EXPECT_EQ(log, (Log{"older"}));
  EXPECT_FALSE(MessageWaits());
  EXPECT_TRUE(p.EventLoopStep(kStepNoWait));
  EXPECT_EQ(log, (Log{"older", "younger"}));
}

TEST(ProcessEvents, ANegativePriorityWaitsWhileMessagesKeepComing) {
  testing::AppHarness harness([] { return new PlainApp; });
  Log log;
  CProcess& p = harness.App();
  // Below zero, age no longer counts: this event is older than each message in the loop and still
  // waits. Three steps serve three messages, and the fourth finds no message and runs it.
  p.PostEvent(new Named(log, "late", -1));
  for (int i = 0; i < 3; ++i) {
    PostThreadMessage();
    EXPECT_TRUE(p.EventLoopStep(kStepNoWait));
    EXPECT_TRUE(log.empty());
  }
  EXPECT_TRUE(p.EventLoopStep(kStepNoWait));
  EXPECT_EQ(log, (Log{"late"}));
}

TEST(ProcessEvents, EventsLeftInTheQueueAreDeletedWithTheProcess) {
  Named::fDeleted = 0;
  Log log;
  {
    testing::AppHarness harness([] { return new PlainApp; });
    harness.App().PostEvent(new Named(log, "x", -5));
    harness.App().PostEvent(new Named(log, "y", -5));
  }
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Named::fDeleted, 2);
}

// Dies when a broadcast carries its owner's address, and reports that through IsAlive. Other
// addresses leave it alive.
class Mortal : public CProcessEvent {
 public:
  explicit Mortal(const void* owner) : fOwner(owner) {}
  void Receive(const void* value) override {
    if (value == fOwner) fAlive = false;
  }
  bool IsAlive() override { return fAlive; }
  void Run() override {}
  const void* fOwner;
  bool fAlive = true;
};

TEST(ProcessEvents, BroadcastDropsTheEventsThatDie) {
  testing::AppHarness harness([] { return new PlainApp; });
  int a = 0, b = 0;
  CProcess& p = harness.App();
  p.PostEvent(new Mortal(&a));
  p.PostEvent(new Mortal(&b));
  p.PostEvent(new Mortal(&a));
  p.BroadcastEvent(static_cast<const void*>(&a));
  // The two events owned by a are dropped although b's stands between them, so the sweep does not
  // stop at the first dead event or at a live one.
  EXPECT_EQ(p.QueuedEventCount(), 1u);
}

class Thrower : public CProcessEvent {
 public:
  void Run() override { throw std::runtime_error("lost text"); }
};

TEST(ProcessEvents, AThrowingEventIsReportedAndTheStepCountsAsServed) {
  testing::AppHarness harness([] { return new PlainApp; });
  // The report shows as a native box on the desk.
  harness.Desk().Dialogs().AllowDefaultBoxes();
  harness.App().PostEvent(new Thrower);
  // The exception must not leave the step. The event is already out of the queue and is not tried
  // again, and the report appears as exactly one box.
  EXPECT_TRUE(harness.App().EventLoopStep(kStepNoWait));
  EXPECT_EQ(harness.App().QueuedEventCount(), 0u);
  EXPECT_EQ(harness.Desk().Dialogs().Boxes().size(), 1u);
}

class CountingIdler : public CIdler {
 public:
  bool Idle() override {
    ++fRuns;
    return true;
  }
  int fRuns = 0;
};

// A plain visible window at (10, 10) of its own class, gone with the scope.
class PlainWindow {
 public:
  // The class has to be registered before a window can be created from it. DefWindowProcW handles
  // the messages, so painting needs no code here.
  explicit PlainWindow(std::u16string className) : fClass(std::move(className)) {
    platform::WindowClass wc;
    wc.proc = &platform::DefWindowProcW;
    wc.className = fClass;
    platform::RegisterClassW(wc);
    fWindow = platform::CreateWindowExW(0, fClass, u"test",
                                        platform::kWsOverlappedWindow | platform::kWsVisible, 10,
                                        10, 200, 150, {}, 0, nullptr, nullptr);
  }
  // The window goes first, because a class cannot be unregistered while a window of it still
  // exists.
  ~PlainWindow() {
    platform::DestroyWindow(fWindow);
    platform::UnregisterClassW(fClass, nullptr);
  }
  platform::WindowHandle Get() const { return fWindow; }

 private:
  std::u16string fClass;
  platform::WindowHandle fWindow;
};

TEST(ProcessLoop, AStepThatDispatchesPaintRunsTheFirstIdlerAndPollsTimers) {
  testing::AppHarness harness([] { return new PlainApp; });
  PlainWindow plain(u"U19bPaint");
  const platform::WindowHandle window = plain.Get();
  ASSERT_TRUE(window);
  // Clears the messages left from creating and showing the window, so the paint asked for below is
  // the one that is waiting.
  harness.Pump();
  // Due after 0.05 s, which the 60 ms advance below passes once, so a single poll fires it.
  struct Timer : CTimer {
    Timer() : CTimer(0.05, nullptr) {}
    void Fire(double, double) override { ++fFired; }
    int fFired = 0;
  } timer;
  timer.Start();
  CountingIdler idler;
  idler.Start();
  harness.Desk().Advance(60);
  platform::InvalidateRect(window, nullptr, false);
  platform::Msg msg{};
  // Peeks without removing, to make sure that a paint is what the step will find.
  ASSERT_TRUE(platform::PeekMessageW(&msg, {}, 0, 0, platform::kPmNoRemove));
  ASSERT_EQ(msg.message, platform::kWmPaint);
  // A paint gives false, where the posted messages in the tests above gave true. The same step
  // still runs the idler and polls the timer, once each.
  EXPECT_FALSE(harness.App().EventLoopStep(0));
  EXPECT_EQ(idler.fRuns, 1);
  EXPECT_EQ(timer.fFired, 1);
  // Both are locals known to the running loop, so they are stopped before they go out of scope and
  // while the harness is still up.
  idler.Stop();
  timer.Stop();
}

// Counts the calls the tracking loop makes. The button in its mouse-down event tells the loop
// which button's release ends the tracking.
class TestTracker : public CTrackerLoop {
 public:
  explicit TestTracker(CObjID button) : fDown(CPoint(0, 0), CModifierKeys(), 0, button, CObjID()) {}
  const CMouseButtonEvent& GetMouseDownEvent() const override { return fDown; }
  bool TrackStep(const CMouseEvent&) override {
    ++fSteps;
    return false;
  }
  void TrackIdle(double) override { ++fIdles; }
  bool Finish() override {
    ++fFinished;
    return true;
  }
  uint32_t GetTrackerFlags() const override { return 0x401; }
  CMouseButtonEvent fDown;
  int fSteps = 0, fIdles = 0, fFinished = 0;
};

TEST(ProcessLoop, TrackMouseLoopFinishesAndLeavesTheReleaseQueued) {
  testing::AppHarness harness([] { return new PlainApp; });
  PlainWindow plain(u"U19bTrack");
  ASSERT_TRUE(plain.Get());
  platform::InjectMouseMove({80, 80});
  // Drains the move first, so that the press is the one event counted as a step below.
  harness.Pump();
  TestTracker tracker(PrimaryMouseButtonID());
  platform::InjectMouseButton(platform::MouseButton::kLeft, true);
  // The press is served: a step, not a finish.
  EXPECT_TRUE(harness.App().TrackMouseLoop(&tracker));
  EXPECT_EQ(tracker.fFinished, 0);
  EXPECT_EQ(tracker.fSteps, 1);
  platform::InjectMouseButton(platform::MouseButton::kLeft, false);
  // With the button up the loop calls Finish rather than another step.
  EXPECT_TRUE(harness.App().TrackMouseLoop(&tracker));
  EXPECT_EQ(tracker.fFinished, 1);
  platform::Msg msg{};
  // The range 0x200 to 0x20E covers the mouse messages. The release must still be there, because
  // the loop ends on it without consuming it; the pump at the end then clears it.
  ASSERT_TRUE(platform::PeekMessageW(&msg, {}, 0x200, 0x20E, platform::kPmNoRemove));
  EXPECT_EQ(msg.message, platform::kWmLButtonUp);
  harness.Pump();
}

TEST(ProcessLoop, WithSwappedButtonsAPrimaryTrackerFollowsTheRightButton) {
  testing::AppHarness harness([] { return new PlainApp; });
  platform::SwapMouseButton(true);
  TestTracker tracker(PrimaryMouseButtonID());
  // After the swap the physical left button is the secondary one. The primary button is therefore
  // not down, and the loop finishes at once.
  platform::InjectMouseButton(platform::MouseButton::kLeft, true);
  harness.App().TrackMouseLoop(&tracker);
  EXPECT_EQ(tracker.fFinished, 1);
  // The right button now plays the primary one. While it is held the loop does not finish again,
  // so the count stays at 1.
  platform::InjectMouseButton(platform::MouseButton::kRight, true);
  harness.App().TrackMouseLoop(&tracker);
  EXPECT_EQ(tracker.fFinished, 1);
  // Both buttons are released and the swap undone, since these are platform settings that a later
  // test would otherwise meet.
  platform::InjectMouseButton(platform::MouseButton::kRight, false);
  platform::InjectMouseButton(platform::MouseButton::kLeft, false);
  platform::SwapMouseButton(false);
  harness.Pump();
}

// Preferences in a folder and a registry store of the test's own.
class Preferences : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh folder each time: one named by the process id alone may be
    // left from an earlier run whose id was the same.
    std::string folder = ::testing::TempDir() + "u19b_prefs_XXXXXX";
    // mkdtemp replaces the X's in the string itself, so folder holds the real name afterwards. The
    // slash is added because tests join file names directly onto fFolder.
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    fFolder = folder + "/";
    // The value is copied before setenv, which may invalidate the pointer getenv returned. The
    // separate flag tells a variable that was unset from one set to nothing, so TearDown can
    // restore either state.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    fOldConfig = old ? old : "";
    fHadConfig = old != nullptr;
    ::setenv("XDG_CONFIG_HOME", fFolder.c_str(), 1);
  }
  void TearDown() override {
    if (fHadConfig)
      ::setenv("XDG_CONFIG_HOME", fOldConfig.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    // fFolder is still empty if mkdtemp failed, since the ASSERT leaves SetUp early and TearDown
    // runs all the same.
    if (!fFolder.empty()) std::filesystem::remove_all(fFolder);
  }
  std::string fFolder, fOldConfig;
  bool fHadConfig = false;
};

// Sends file preferences to the test's own folder instead of the user's.
class PrefApp : public CApplication {
 public:
  explicit PrefApp(std::string folder) : fFolder(std::move(folder)) {}
  CDirectory GetPreferencesFolder() override { return CDirectory(CString(fFolder.c_str())); }
  std::string fFolder;
};

TEST_F(Preferences, AnEmptyRegistryWriteAnswersFalseButCreatesTheKey) {
  testing::AppHarness harness([this] { return new PrefApp(fFolder); });
  CMemoryContainer empty;
  EXPECT_FALSE(PreferenceRegistry().KeyExists(u"Software\\U19b\\Prefs"));
  // The last argument picks the store: true for the registry key and value, false for the named
  // file. An empty container stores no data and answers false, yet the key exists afterwards.
  EXPECT_FALSE(harness.App().WritePreference("Software\\U19b\\Prefs", "v", "", empty, true));
  EXPECT_TRUE(PreferenceRegistry().KeyExists(u"Software\\U19b\\Prefs"));

  CMemoryContainer data;
  data.Write("abc", 3);
  EXPECT_TRUE(harness.App().WritePreference("Software\\U19b\\Prefs", "v", "", data, true));
  CMemoryContainer read;
  EXPECT_TRUE(harness.App().ReadPreference("Software\\U19b\\Prefs", "v", "", read, true));
  EXPECT_EQ(read.GetLength(), 3u);
  // A failed read empties the container, so the 3 bytes from the earlier read cannot pass for a
  // result.
  EXPECT_FALSE(harness.App().ReadPreference("Software\\U19b\\Missing", "v", "", read, true));
  EXPECT_EQ(read.GetLength(), 0u);
}

TEST_F(Preferences, AFileWriteReplacesTheWholeFileAndNeverALinksTarget) {
  testing::AppHarness harness([this] { return new PrefApp(fFolder); });
  CMemoryContainer first;
  first.Write("first version", 13);
  ASSERT_TRUE(harness.App().WritePreference("", "", "prefs.bin", first, false));
  CMemoryContainer read;
  ASSERT_TRUE(harness.App().ReadPreference("", "", "prefs.bin", read, false));
  EXPECT_EQ(read.GetLength(), 13u);

  // A link planted at the name is replaced, never written through.
  const std::string elsewhere = fFolder + "elsewhere.bin";
  ASSERT_TRUE(harness.App().WritePreference("", "", "elsewhere.bin", first, false));
  // symlink fails when the name is taken, so the real file has to go first.
  platform::RemoveFile(fFolder + "prefs.bin");
  ASSERT_EQ(::symlink(elsewhere.c_str(), (fFolder + "prefs.bin").c_str()), 0);
  CMemoryContainer second;
  second.Write("2", 1);
  EXPECT_TRUE(harness.App().WritePreference("", "", "prefs.bin", second, false));
  ASSERT_TRUE(harness.App().ReadPreference("", "", "prefs.bin", read, false));
  // One byte, not 13: the new content replaces the old file as a whole instead of overwriting its
  // start.
  EXPECT_EQ(read.GetLength(), 1u);
  ASSERT_TRUE(harness.App().ReadPreference("", "", "elsewhere.bin", read, false));
  // The link's target still has its 13 bytes, so the write replaced the link and did not follow
  // it.
  EXPECT_EQ(read.GetLength(), 13u);
  platform::RemoveFile(elsewhere);
  platform::RemoveFile(fFolder + "prefs.bin");
}

TEST(Process, QuitMarksTheProcessDoneAndTheResponseDelayFollowsActivity) {
  testing::AppHarness harness([] { return new PlainApp; });
  CApplication& app = harness.App();
  EXPECT_TRUE(app.IsActive());
  // The delay depends on the argument and on activity: 0 and 1 while active, 0.5 and 2 once
  // suspended.
  EXPECT_EQ(app.GetResponseDelay(true), 0);
  EXPECT_EQ(app.GetResponseDelay(false), 1);
  app.SuspendTree();
  EXPECT_FALSE(app.IsActive());
  EXPECT_EQ(app.GetResponseDelay(true), 0.5);
  EXPECT_EQ(app.GetResponseDelay(false), 2);
  app.ResumeTree(0);
  EXPECT_TRUE(app.IsActive());
  CString text("$$$/U19b/Missing=Fallback");
  // False reports that no translation was found for the key; what the text holds afterwards is not
  // checked.
  EXPECT_FALSE(app.TranslateText(text));
  // Closes the application ahead of the harness's destructor, which must then cope with one that
  // is already closed.
  harness.Quit();
  EXPECT_FALSE(harness.IsOpen());
}

}  // namespace process_test
}  // namespace Ormund
