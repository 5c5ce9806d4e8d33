/*
 * Exercises the recursive mutex, its scope guards, the wait condition and the priority manager,
 * partly through what a second thread is able to do. dng_innermost_mutex gives the lock the
 * calling thread took last, so the tests read it to see that nesting unwinds in order. Threads
 * hand over through atomics or counters guarded by the mutex under test and polled by WaitUntil,
 * which matters where a signal sent before the wait would be lost. The last test works on the
 * shared PriorityManager and expects no active priority both at its start and at its end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dng/base/dng_mutex.h"
#include "dng/base/dng_priority_manager.h"

namespace mutex_test {

// Polls until `done` holds; a broken wake-up shows as the test's timeout.
template <class F>
void WaitUntil(F done) {
  while (!done()) std::this_thread::yield();
}

// True when another thread can take the mutex now (and lets it go again).
bool FreeForOthers(dng_mutex& m) {
  // A plain bool is enough, because join orders the other thread's write before the read. The
  // guard blocks, so a mutex that is still held shows as a hang in join.
  bool taken = false;
  std::thread other([&] {
    dng_mutex_guard g(m);
    taken = true;
  });
  other.join();
  return taken;
}

TEST(DngMutex, ReentrantAcquireLeavesItFree) {
  dng_mutex a("A");
  a.Acquire();
  a.Acquire();
  EXPECT_EQ(dng_innermost_mutex(), &a);
  // This undoes only the second Acquire; the thread still owns the mutex until the count reaches
  // zero.
  a.Release();
  EXPECT_EQ(dng_innermost_mutex(), &a);
  a.Release();
  EXPECT_EQ(dng_innermost_mutex(), nullptr);
  EXPECT_TRUE(FreeForOthers(a));
}

TEST(DngMutex, InnermostIsRestoredAndMayBeTakenAgain) {
  // The mutexes are taken in rising level order, 10 before 20.
  dng_mutex a("A", 10);
  dng_mutex b("B", 20);
  a.Acquire();
  b.Acquire();
  EXPECT_EQ(dng_innermost_mutex(), &b);
  b.Release();
  EXPECT_EQ(dng_innermost_mutex(), &a);
  a.Acquire();  // re-entry into the innermost again
  a.Release();
  a.Release();
  EXPECT_EQ(dng_innermost_mutex(), nullptr);
  EXPECT_TRUE(FreeForOthers(a));
  EXPECT_TRUE(FreeForOthers(b));
}

TEST(DngMutex, NamesAndLevels) {
  dng_mutex named("gDateTimeMutex");
  dng_mutex unnamed(nullptr, 33);
  EXPECT_STREQ(named.Name(), "gDateTimeMutex");
  EXPECT_EQ(named.Level(), kDngMutexLevelLeaf);
  EXPECT_STREQ(unnamed.Name(), "< unknown >");
  EXPECT_EQ(unnamed.Level(), 33);
}

TEST(DngMutex, GuardsAndUnguards) {
  dng_mutex m("m");
  {
    dng_mutex_guard none(nullptr);
    dng_mutex_unguard alsoNone(nullptr);
  }
  {
    dng_mutex_guard hold(m);
    EXPECT_EQ(dng_innermost_mutex(), &m);
    {
      // The unguard is the guard turned round: it releases on entry and takes the mutex again at
      // the end of its scope, before `hold` lets go for good.
      dng_mutex_unguard letGo(m);
      EXPECT_EQ(dng_innermost_mutex(), nullptr);
      EXPECT_TRUE(FreeForOthers(m));
    }
    EXPECT_EQ(dng_innermost_mutex(), &m);
  }
  EXPECT_EQ(dng_innermost_mutex(), nullptr);
}

TEST(DngWaitCondition, ZeroTimeoutAndLostSignals) {
  dng_mutex m("m");
  dng_wait_condition cond;
  dng_mutex_guard hold(m);
  cond.Signal();  // nobody waits: lost
  cond.Broadcast();
  EXPECT_FALSE(cond.Wait(m, 0.0));
  EXPECT_FALSE(cond.Wait(m, 0.001));
  EXPECT_EQ(dng_innermost_mutex(), &m);  // held again after the wait
}

TEST(DngWaitCondition, WaitKeepsRecursionAndInnermost) {
  dng_mutex outer("outer");
  dng_mutex m("m");
  dng_wait_condition cond;
  outer.Acquire();
  m.Acquire();
  m.Acquire();
  std::atomic<bool> waiting{false};
  std::thread signaller([&] {
    WaitUntil([&] { return waiting.load(); });
    dng_mutex_guard g(m);  // only possible while the waiter has let go
    cond.Signal();
  });
  // The flag is set while m is held twice, so the signaller cannot pass its guard until Wait has
  // given up both levels. The signal therefore cannot come too early.
  waiting = true;
  EXPECT_TRUE(cond.Wait(m));
  signaller.join();
  EXPECT_EQ(dng_innermost_mutex(), &m);
  // Two releases are needed, as Wait restores the recursion count of two.
  m.Release();
  m.Release();
  EXPECT_EQ(dng_innermost_mutex(), &outer);
  outer.Release();
}

TEST(DngWaitCondition, SignalWakesTheLongestWaiter) {
  dng_mutex m("m");
  dng_wait_condition cond;
  int waiting = 0;
  std::vector<int> woken;
  auto waiter = [&](int id) {
    dng_mutex_guard g(m);
    // The count changes under m and is read under m, so whoever sees the new value knows that this
    // thread has already let go inside Wait. That fixes the queue order of the two waiters.
    ++waiting;
    cond.Wait(m);
    woken.push_back(id);
  };
  auto count = [&] {
    dng_mutex_guard g(m);
    return waiting;
  };
  std::thread first(waiter, 1);
  WaitUntil([&] { return count() == 1; });
  std::thread second(waiter, 2);
  WaitUntil([&] { return count() == 2; });

  {
    dng_mutex_guard g(m);
    cond.Signal();
  }
  WaitUntil([&] {
    dng_mutex_guard g(m);
    return !woken.empty();
  });
  {
    dng_mutex_guard g(m);
    EXPECT_EQ(woken, std::vector<int>{1});
    cond.Broadcast();
  }
  first.join();
  second.join();
  EXPECT_EQ(woken, (std::vector<int>{1, 2}));
}

TEST(DngWaitCondition, TimedWaitRacingBroadcastLeavesNoStaleWake) {
  dng_mutex m("m");
  dng_wait_condition cond;
  int signalled = 0;
  for (int i = 0; i < 300; ++i) {
    std::atomic<bool> ready{false};
    std::atomic<bool> broadcastDone{false};
    bool first = false;
    // Starts as true, so the check below passes only if the second wait really ran and timed out.
    bool second = true;
    std::thread waiter([&] {
      dng_mutex_guard g(m);
      ready = true;
      // The timeouts cycle through 0, 0.5 and 1 ms, so the broadcast lands before, near or after
      // the expiry.
      first = cond.Wait(m, 0.0005 * (i % 3));
      // The waiter spins here with m held; this cannot deadlock, because the main thread
      // broadcasts without taking m.
      WaitUntil([&] { return broadcastDone.load(); });
      // No wake is pending any more: a fresh wait must time out.
      second = cond.Wait(m, 0.0);
    });
    WaitUntil([&] { return ready.load(); });
    for (int spin = 0; spin < i % 7; ++spin) std::this_thread::yield();
    cond.Broadcast();
    broadcastDone = true;
    waiter.join();
    EXPECT_FALSE(second) << "stale wake-up after iteration " << i;
    signalled += first ? 1 : 0;
  }
  // How many waits were signalled depends on timing, so the number is recorded and not checked.
  RecordProperty("signalled", signalled);
}

TEST(DngPriorityManager, LowerPriorityWaitsWhileHigherWorkRuns) {
  dng_priority_manager& manager = PriorityManager();
  EXPECT_EQ(manager.HighestActivePriority(), 0u);
  manager.Wait(dng_priority_low);  // nothing higher: returns at once

  std::atomic<bool> passed{false};
  std::thread low;
  {
    dng_priority_scope high(dng_priority_high);
    EXPECT_EQ(manager.HighestActivePriority(), 2u);
    manager.Wait(dng_priority_high);  // high work never waits
    {
      dng_priority_scope medium(dng_priority_medium);
      EXPECT_EQ(manager.HighestActivePriority(), 2u);
    }
    low = std::thread([&] {
      manager.Wait(dng_priority_medium);
      passed = true;
    });
    // Gives the other thread a chance to get through, so that a Wait which does not block is
    // noticed.
    for (int i = 0; i < 100; ++i) std::this_thread::yield();
    EXPECT_FALSE(passed.load());
  }
  // The join must come after the high scope has closed; inside it, the waiting thread would never
  // finish.
  low.join();
  EXPECT_TRUE(passed.load());
  EXPECT_EQ(manager.HighestActivePriority(), 0u);
}

}  // namespace mutex_test
