/*
 * Checks timers, idlers and the input and time conversions on a simulated desk whose clock moves
 * only when told to. Timers are driven by calling PollTimers with a chosen time, and a recording
 * subclass keeps what each firing was given. Idlers sit in one global list ordered by priority,
 * and RunFirstIdler runs the one at its head. Both lists are shared by the whole process, so
 * objects started in a test have to leave them before the next test begins.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ormund/windows/events/CIdler.h"
#include "ormund/windows/events/CTimer.h"
#include "ormund/windows/events/InputQueries.h"
#include "platform/clock.h"
#include "platform/ui/input.h"
#include "platform/ui/testing/desk.h"

namespace Ormund {
namespace timers_test {

struct Firing {
  double now;
  double elapsed;
};

// Overrides Fire, so it needs no callback and passes null. It can also stop itself from inside
// Fire, while PollTimers is still going through the list.
class RecordingTimer : public CTimer {
 public:
  explicit RecordingTimer(double interval) : CTimer(interval, nullptr) {}
  void Fire(double now, double elapsed) override {
    fFirings.push_back({now, elapsed});
    if (fStopOnFire) Stop();
  }
  std::vector<Firing> fFirings;
  bool fStopOnFire = false;
};

TEST(Timers, PolledTimerFiresAtItsIntervalWithTheExactElapsedTime) {
  platform::testing::TestDesk desk;
  RecordingTimer timer(1.0);
  ASSERT_TRUE(timer.Start());
  // Times are counted from the timer's own last time, so the test does not depend on where the
  // desk's clock starts.
  const double start = timer.GetLastTime();
  PollTimers(start + 0.99);
  EXPECT_TRUE(timer.fFirings.empty());
  // The interval counts as passed at exactly 1.0 second, not just after it.
  PollTimers(start + 1.0);
  ASSERT_EQ(timer.fFirings.size(), 1u);
  EXPECT_DOUBLE_EQ(timer.fFirings[0].elapsed, 1.0);
  // Late polling: the elapsed time is what passed, not the interval.
  PollTimers(start + 2.75);
  ASSERT_EQ(timer.fFirings.size(), 2u);
  EXPECT_DOUBLE_EQ(timer.fFirings[1].elapsed, 1.75);
  EXPECT_DOUBLE_EQ(timer.GetLastTime(), start + 2.75);
}

TEST(Timers, PolledTimerKeepsFiringAcrossTheWrapOfThe32BitTickCount) {
  platform::testing::TestDesk desk;
  // Puts the clock 1500 ms before 2^32 ms. With steps of 1000 ms, the second one crosses the wrap
  // by 500 ms.
  desk.Advance((uint64_t{1} << 32) - 1500 - platform::testing::kDeskStartTime);
  RecordingTimer timer(1.0);
  timer.Start();
  for (int i = 0; i < 4; ++i) {
    desk.Advance(1000);
    PollTimers(GetTickSeconds());
  }
  ASSERT_EQ(timer.fFirings.size(), 4u);
  for (const Firing& f : timer.fFirings) EXPECT_DOUBLE_EQ(f.elapsed, 1.0);
  // 4294967.296 is 2^32 ms in seconds. A clock cut to 32 bits would have fallen back to a few
  // seconds.
  EXPECT_GT(timer.fFirings.back().now, 4294967.296);
}

TEST(Timers, ATimerStoppingItselfEndsThePollingPass) {
  platform::testing::TestDesk desk;
  RecordingTimer first(1.0), second(1.0);
  first.fStopOnFire = true;
  first.Start();
  second.Start();
  // Both timers are overdue at t, so only the ended pass keeps the second from firing. Polling
  // again with the same t lets it fire.
  const double t = first.GetLastTime() + 5;
  PollTimers(t);
  EXPECT_EQ(first.fFirings.size(), 1u);
  EXPECT_TRUE(second.fFirings.empty());
  PollTimers(t);
  EXPECT_EQ(second.fFirings.size(), 1u);
}

TEST(Timers, StartStopAndDestructionKeepTheListAndSystemTimers) {
  platform::testing::TestDesk desk;
  {
    RecordingTimer a(0.5);
    EXPECT_TRUE(a.Start());
    EXPECT_FALSE(a.Start());
    EXPECT_NE(a.GetSystemTimerID(), 0u);
    EXPECT_EQ(platform::SnapshotQueue().timers.size(), 1u);
    EXPECT_EQ(platform::SnapshotQueue().timers[0].interval, 500u);
    // Changing the interval of a running timer also changes its system timer, from 500 to 250 ms,
    // without a restart.
    a.SetInterval(0.25);
    EXPECT_EQ(platform::SnapshotQueue().timers[0].interval, 250u);
    EXPECT_TRUE(a.Stop());
    EXPECT_FALSE(a.Stop());
    EXPECT_EQ(CTimer::FirstTimer(), nullptr);
    // Started again so that the timer is running when the scope ends and its destructor has
    // something to stop.
    a.Start();
  }
  // The destructor stopped it and its system timer.
  EXPECT_EQ(CTimer::FirstTimer(), nullptr);
  EXPECT_TRUE(platform::SnapshotQueue().timers.empty());
}

TEST(Timers, CallbackGetsTimerTimesAndUserData) {
  platform::testing::TestDesk desk;
  // The lambda captures nothing, so it reports through static variables.
  static double seenElapsed = 0;
  static uintptr_t seenData = 0;
  CTimer timer(
      2.0,
      [](CTimer*, const double*, const double* elapsed, uintptr_t data) {
        seenElapsed = *elapsed;
        seenData = data;
      },
      42, nullptr);
  timer.Start();
  PollTimers(timer.GetLastTime() + 2.5);
  EXPECT_DOUBLE_EQ(seenElapsed, 2.5);
  EXPECT_EQ(seenData, 42u);
}

class CountingIdler : public CIdler {
 public:
  CountingIdler(std::string name, int16_t priority, std::vector<std::string>& log)
      : CIdler(priority), fName(std::move(name)), fLog(log) {}
  bool Idle() override {
    fLog.push_back(fName);
    // From the default -1 the count moves away from zero, so the idler goes on running. Set to 1,
    // it reaches 0 on the first run and answers false.
    return --fRunsLeft != 0;
  }
  std::string fName;
  std::vector<std::string>& fLog;
  int fRunsLeft = -1;
};

std::vector<std::string> Order() {
  std::vector<std::string> names;
  // The cast holds only while every idler in the list is a CountingIdler.
  for (CIdler* i = CIdler::FirstIdler(); i; i = i->GetNext())
    names.push_back(static_cast<CountingIdler*>(i)->fName);
  return names;
}

TEST(Idlers, EqualPrioritiesAlternateAndALowerOneNeverRuns) {
  std::vector<std::string> log;
  CountingIdler a("a", 5, log), b("b", 5, log), low("low", 1, log);
  low.Start();
  a.Start();
  b.Start();
  // After its run an idler goes behind the others of equal priority, which gives a, b, a, b. The
  // low one was started first, yet it waits, because priority comes before starting order.
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(RunFirstIdler());
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a", "b", "a", "b"}));
  // Once both stop, the lower one gets its turn.
  a.Stop();
  b.Stop();
  RunFirstIdler();
  EXPECT_EQ(log.back(), "low");
}

TEST(Idlers, StartAtFrontOrBackOfItsPriorityGroup) {
  std::vector<std::string> log;
  CountingIdler high("high", 9, log), old("old", 5, log), front("front", 5, log),
      back("back", 5, log), low("low", 1, log);
  low.Start();
  high.Start();
  old.Start();
  front.Start(true);
  back.Start(false);
  EXPECT_EQ(Order(), (std::vector<std::string>{"high", "front", "old", "back", "low"}));
  back.MoveToFront();
  EXPECT_EQ(Order(), (std::vector<std::string>{"high", "back", "front", "old", "low"}));
  // The new priority moves it out of its old group, and false puts it at the back of the new one,
  // behind low.
  back.SetPriority(1, false);
  EXPECT_EQ(Order(), (std::vector<std::string>{"high", "front", "old", "low", "back"}));
}

TEST(Idlers, AnIdlerAnsweringFalseStopsAndAThrowingOneKeepsRunning) {
  std::vector<std::string> log;
  CountingIdler once("once", 0, log);
  once.fRunsLeft = 1;
  once.Start();
  EXPECT_FALSE(RunFirstIdler());
  EXPECT_FALSE(once.IsRunning());
  EXPECT_FALSE(HasIdlers());

  struct Thrower : CIdler {
    bool Idle() override { throw std::runtime_error("x"); }
  } thrower;
  thrower.Start();
  // The exception does not leave RunFirstIdler, which still answers true and keeps the idler in
  // the list.
  EXPECT_TRUE(RunFirstIdler());
  EXPECT_TRUE(thrower.IsRunning());
}

TEST(InputQueries, SwappedButtonsMakeTheRightButtonThePrimaryOne) {
  platform::testing::TestDesk desk;
  platform::SwapMouseButton(true);
  platform::InjectMouseButton(platform::MouseButton::kRight, true);
  EXPECT_TRUE(IsPrimaryButtonDown(false));
  EXPECT_FALSE(IsSecondaryButtonDown(false));
  // The button is released before the swap is undone, so that press and release are read under the
  // same setting.
  platform::InjectMouseButton(platform::MouseButton::kRight, false);
  platform::SwapMouseButton(false);
  EXPECT_FALSE(IsPrimaryButtonDown(false));
}

TEST(InputQueries, ConversionsRoundHalfAwayFromZero) {
  // 0.0015 s is 1.5 ms and becomes 2, and the negative one becomes -2. Below, 0.125 s is 12.5
  // hundredths and becomes 13.
  EXPECT_EQ(SecondsToMilliseconds(0.0015), 2);
  EXPECT_EQ(SecondsToMilliseconds(-0.0015), -2);
  CDuration d;
  d.SetSixtieths(30);
  EXPECT_DOUBLE_EQ(d.Seconds(), 0.5);
  EXPECT_EQ(d.Tenths(), 5);
  d.SetSeconds(0.125);
  EXPECT_EQ(d.Hundredths(), 13);
  EXPECT_DOUBLE_EQ(MessageTimeToSeconds(uint64_t{1} << 32), 4294967.296);
}

}  // namespace timers_test
}  // namespace Ormund
