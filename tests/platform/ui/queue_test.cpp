/*
 * Checks the order, timing and filtering of the message queue by posting messages, injecting input
 * and setting timers, then peeking at what comes out. The DeskTest cases run on a simulated clock
 * that Advance and RunFor move, so a timer can be checked to the millisecond without sleeping.
 * They pump the desk idle where messages left from making a window would disturb the result. Two
 * cases do without the desk: one waits on the real clock for another thread, and one installs its
 * own wait policy to count what the queue reports.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/ui/input.h"
#include "platform/ui/window_paint.h"
#include "window_test_support.h"

namespace queue_test {

using namespace platform;
using twtest::DeskTest;
using twtest::Log;

using QueueTest = DeskTest;

TEST_F(QueueTest, TheDeskClockStartsAt100SecondsAndDrivesTheTickCounts) {
  EXPECT_EQ(desk().Now(), platform::testing::kDeskStartTime);
  EXPECT_EQ(TickCount64(), 100000u);
  EXPECT_EQ(TickCount(), 100000u);
  // The counts are in milliseconds, so 100 seconds read as 100000 and this step shows in them
  // exactly.
  desk().Advance(250);
  EXPECT_EQ(TickCount64(), 100250u);
  const uint64_t real = MonotonicMilliseconds();
  EXPECT_NE(real, 100250u) << "the monotonic clock stays real";
}

TEST_F(QueueTest, ADueTimerGivesOneMessageHoweverLateAndAPostWinsOverIt) {
  const WindowHandle w = MakeWindow(0, 0, 200, 100);
  desk().PumpUntilIdle();
  ASSERT_EQ(SetTimer(w, 7, 100, nullptr), 7u);
  Msg m;
  // One millisecond short of the interval, so nothing is due yet.
  desk().Advance(99);
  EXPECT_FALSE(PeekMessageW(&m, WindowHandle{}, kWmTimer, kWmTimer, kPmNoRemove));
  desk().Advance(1);
  ASSERT_TRUE(PeekMessageW(&m, WindowHandle{}, kWmTimer, kWmTimer, kPmNoRemove));
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(m.hwnd, w);
  // The peek above left the message in place, so the timer is still due. At 350 ms three intervals
  // have ended since it was set, yet a single message will come out.
  desk().Advance(250);
  PostMessageW(w, kWmUser, 0, 0);
  ASSERT_TRUE(PeekMessageW(&m, WindowHandle{}, 0, 0, kPmRemove));
  EXPECT_EQ(m.message, kWmUser) << "posted messages come before timers";
  ASSERT_TRUE(PeekMessageW(&m, WindowHandle{}, 0, 0, kPmRemove));
  EXPECT_EQ(m.message, kWmTimer);
  // The message carries the time it was taken, 350 ms after the start, not the 100 ms at which it
  // fell due.
  EXPECT_EQ(m.time, platform::testing::kDeskStartTime + 350);
  EXPECT_FALSE(PeekMessageW(&m, WindowHandle{}, 0, 0, kPmRemove)) << "one, however late";
  // The next interval runs from the moment the message was taken: due at 450 ms, so there is
  // nothing at 449.
  desk().Advance(99);
  EXPECT_FALSE(PeekMessageW(&m, WindowHandle{}, 0, 0, kPmNoRemove));
  desk().Advance(1);
  EXPECT_TRUE(PeekMessageW(&m, WindowHandle{}, 0, 0, kPmNoRemove)) << "an interval after taken";
  KillTimer(w, 7);
  // The timer was due and only peeked at; killing it takes the pending message away as well.
  EXPECT_FALSE(PeekMessageW(&m, WindowHandle{}, 0, 0, kPmNoRemove));
  DestroyWindow(w);
}

TEST_F(QueueTest, ASecondTimerUnderRunForFiveSecondsTicksFiveTimes) {
  const WindowHandle w = MakeWindow(0, 0, 200, 100);
  SetTimer(w, 1, 1000, nullptr);
  // Drops what making the window logged, so the count below covers the run alone.
  Log().entries.clear();
  desk().RunFor(5000);
  // The ticks fall at 1000, 2000, 3000, 4000 and 5000 ms, so one due at the very end of the run
  // still counts.
  EXPECT_EQ(Log().Count(kWmTimer), 5u);
  EXPECT_EQ(desk().Now(), platform::testing::kDeskStartTime + 5000);
  DestroyWindow(w);
  EXPECT_FALSE(NextTimerDue()) << "a window's timers go with it";
}

TEST_F(QueueTest, MessagesComeSentPostedInputPaintTimer) {
  const WindowHandle w = MakeWindow(0, 0, 300, 200);
  desk().PumpUntilIdle();
  // The sources are made ready in the reverse of the expected order, timer first and post last, so
  // the result shows priority and not arrival.
  SetTimer(w, 1, 10, nullptr);
  desk().Advance(10);
  InvalidateRect(w, nullptr, false);
  InjectMouseMove(Point{50, 50});
  PostMessageW(w, kWmUser + 1, 0, 0);
  std::vector<uint32_t> order;
  Msg m;
  for (int i = 0; i < 4 && PeekMessageW(&m, WindowHandle{}, 0, 0, kPmRemove); ++i) {
    order.push_back(m.message);
    // A paint message keeps coming while the window has an invalid area. Without this the next
    // peek would give the paint again and never reach the timer.
    if (m.message == kWmPaint) ValidateRect(w, nullptr);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{kWmUser + 1, kWmMouseMove, kWmPaint, kWmTimer}));
  KillTimer(w, 1);
  DestroyWindow(w);
}

TEST_F(QueueTest, FiltersTakeAWindowWithItsChildrenAndARangeOfMessages) {
  const WindowHandle a = MakeWindow(0, 0, 300, 200);
  const WindowHandle child = MakeChild(a, 0, 0, 10, 10);
  const WindowHandle b = MakeWindow(0, 0, 300, 200);
  desk().PumpUntilIdle();
  PostMessageW(b, kWmUser, 0, 0);
  PostMessageW(child, kWmUser + 5, 0, 0);
  PostMessageW(WindowHandle{}, kWmUser + 9, 0, 0);
  Msg m;
  // The message for b was posted earlier, but the filter passes over it and accepts the one for
  // a's child.
  ASSERT_TRUE(PeekMessageW(&m, a, 0, 0, kPmRemove));
  EXPECT_EQ(m.hwnd, child);
  ASSERT_TRUE(PeekMessageW(&m, kThreadMessagesOnly, 0, 0, kPmRemove));
  EXPECT_EQ(m.message, kWmUser + 9u);
  // Only b's kWmUser is left by now, just below the range.
  EXPECT_FALSE(PeekMessageW(&m, WindowHandle{}, kWmUser + 1, kWmUser + 8, kPmRemove));
  ASSERT_TRUE(PeekMessageW(&m, WindowHandle{}, kWmUser, kWmUser, kPmRemove));
  EXPECT_EQ(m.hwnd, b);
  DestroyWindow(a);
  DestroyWindow(b);
  // A failed call gives -1, distinct from the 0 that means quit, so a loop testing only for
  // nonzero would run on.
  EXPECT_EQ(GetMessageW(&m, a, 0, 0), -1) << "a stale filter";
}

TEST_F(QueueTest, QuitComesAfterThePostedMessages) {
  PostMessageW(WindowHandle{}, kWmUser, 0, 0);
  PostQuitMessage(3);
  Msg m;
  EXPECT_EQ(GetMessageW(&m, WindowHandle{}, 0, 0), 1);
  EXPECT_EQ(m.message, kWmUser);
  EXPECT_EQ(GetMessageW(&m, WindowHandle{}, 0, 0), 0);
  // The exit code given to PostQuitMessage arrives in wParam.
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(QueueTest, ProcedureTimersCallTheirProcedureAndForgedOnesNothing) {
  // Static, so that the lambda can reach it without a capture. It is set to zero again for a
  // repeated run in the same process.
  static int calls = 0;
  calls = 0;
  const TimerProc proc = [](WindowHandle, uint32_t, uintptr_t, MessageTime) { ++calls; };
  const uintptr_t id = SetTimer(WindowHandle{}, 0, 50, proc);
  ASSERT_NE(id, 0u);
  const uintptr_t other = SetTimer(WindowHandle{}, 0, 50, nullptr);
  EXPECT_NE(other, id) << "thread timers get ids of their own";
  desk().RunFor(50);
  EXPECT_EQ(calls, 1);
  Msg forged;
  forged.message = kWmTimer;
  forged.wParam = id;
  // This value is not the procedure that was set with the timer, so a right id alone must not lead
  // to a call.
  forged.lParam = 0x1234;
  DispatchMessageW(forged);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(KillTimer(WindowHandle{}, id));
  EXPECT_TRUE(KillTimer(WindowHandle{}, other));
  EXPECT_FALSE(KillTimer(WindowHandle{}, id));
}

TEST_F(QueueTest, IntervalsAreKeptWithinTheirLimits) {
  const uintptr_t id = SetTimer(WindowHandle{}, 0, 0, nullptr);
  // An interval of 0 is raised to 10 ms.
  EXPECT_EQ(NextTimerDue(), desk().Now() + 10);
  KillTimer(WindowHandle{}, id);
}

using QueueDeathTest = DeskTest;

TEST_F(QueueDeathTest, GetMessageWithNothingToComeDiesWithTheDump) {
  // In this style the child process runs the test again from its start, so it builds its own desk
  // and window before it reaches the fatal call.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const WindowHandle w =
      MakeWindow(10, 20, 200, 100, kWsOverlappedWindow | kWsVisible, {}, u"Stuck");
  // Any message left over would make GetMessageW return instead of dying.
  desk().PumpUntilIdle();
  Msg m;
  // The dump spans several lines, hence (.|\n)* between its parts.
  EXPECT_DEATH(GetMessageW(&m, WindowHandle{}, 0, 0),
               "GetMessageW waits with nothing pending(.|\n)*time 100000 ms(.|\n)*title "
               "\"Stuck\"(.|\n)*queue: 0 posted(.|\n)*timers:(.|\n)*script: 0");
  DestroyWindow(w);
}

// Without a desk: the real clock sleeps until a post from another thread.
TEST(RealClockQueue, APostFromAnotherThreadWakesAWaitingGetMessage) {
  // With a tick source installed the waits below would not be on the real clock.
  ASSERT_EQ(GetTickSource(), nullptr);
  std::thread poster([] {
    // Gives the main thread time to be waiting before the post arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostMessageW(WindowHandle{}, kWmUser + 3, 4, 5);
  });
  Msg m;
  EXPECT_EQ(GetMessageW(&m, WindowHandle{}, 0, 0), 1);
  poster.join();
  EXPECT_EQ(m.message, kWmUser + 3);
  EXPECT_EQ(m.wParam, 4u);
  const uintptr_t id = SetTimer(WindowHandle{}, 0, 15, nullptr);
  EXPECT_EQ(GetMessageW(&m, WindowHandle{}, 0, 0), 1);
  EXPECT_EQ(m.message, kWmTimer) << "the wait slept until the timer";
  KillTimer(WindowHandle{}, id);
}

}  // namespace queue_test

namespace queue_test {

using namespace platform;

// A policy that only counts: the queue tells it of a loop spinning on an
// empty queue once a million empty peeks in a row have gone by.
struct CountingPolicy : MessageWaitPolicy {
  int feeds = 0;
  int spins = 0;
  void FeedInput() override { ++feeds; }
  // Returns at once; this test only peeks and needs no waiting.
  void WaitForWork(std::optional<MessageTime>) override {}
  void OnEmptyPeekSpin() override { ++spins; }
};

TEST(QueueSpin, AMillionEmptyPeeksInARowAreReportedOnce) {
  CountingPolicy policy;
  // The policy lives on this test's stack, so the old one must be put back before the test
  // returns.
  MessageWaitPolicy* old = SetMessageWaitPolicy(&policy);
  Msg m;
  // One peek short of the million, so no report may come yet.
  for (int i = 0; i < 999999; ++i) PeekMessageW(&m, WindowHandle{}, 0, 0, kPmRemove);
  EXPECT_EQ(policy.spins, 0);
  PostMessageW(WindowHandle{}, kWmUser, 0, 0);
  EXPECT_TRUE(PeekMessageW(&m, WindowHandle{}, 0, 0, kPmRemove)) << "a message resets the count";
  // The count starts again after the message, so it takes this whole loop to reach a million.
  for (int i = 0; i < 1000000; ++i) PeekMessageW(&m, WindowHandle{}, 0, 0, kPmRemove);
  EXPECT_EQ(policy.spins, 1);
  EXPECT_GT(policy.feeds, 0) << "an empty input queue asks for input";
  SetMessageWaitPolicy(old);
}

}  // namespace queue_test
