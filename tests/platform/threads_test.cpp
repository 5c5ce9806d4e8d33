/*
 * Exercises semaphores, critical sections, the wall clock, and threads that are created suspended
 * and then resumed, waited for and closed. Thread bodies report through structures on the test's
 * own stack, so each test waits for its thread to finish before it reads the plain fields or
 * returns. A wait with 0 only polls, while kWaitInfinite blocks until the signal comes.
 */
#include "platform/threads.h"
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace threads_test {

using platform::WaitResult;

template <class F>
void WaitUntil(F done) {
  while (!done()) std::this_thread::yield();
}

TEST(PlatformSync, SemaphoreCountsUpToItsMaximum) {
  platform::Semaphore s(0, 2);
  EXPECT_EQ(s.Wait(0), WaitResult::kTimedOut);
  EXPECT_TRUE(s.Release());
  EXPECT_TRUE(s.Release());
  EXPECT_FALSE(s.Release());  // above the maximum: refused, count kept
  EXPECT_EQ(s.Wait(0), WaitResult::kSignalled);
  EXPECT_EQ(s.Wait(platform::kWaitInfinite), WaitResult::kSignalled);
  EXPECT_EQ(s.Wait(1), WaitResult::kTimedOut);
  // The count is 0 and the maximum 2, so a release of 3 is refused as a whole. The infinite wait
  // below can then be satisfied only by the other thread's release.
  EXPECT_FALSE(s.Release(3));

  std::thread releaser([&] { s.Release(); });
  EXPECT_EQ(s.Wait(platform::kWaitInfinite), WaitResult::kSignalled);
  releaser.join();
}

TEST(PlatformSync, CriticalSectionExcludes) {
  platform::CriticalSection cs;
  cs.Enter();
  // Starts true, so the check passes only if TryEnter really returned false.
  bool otherGotIn = true;
  std::thread other([&] { otherGotIn = cs.TryEnter(); });
  other.join();
  EXPECT_FALSE(otherGotIn);
  cs.Leave();
  EXPECT_TRUE(cs.TryEnter());
  cs.Leave();
}

TEST(PlatformSync, WallClock) {
  int64_t seconds = 0;
  // Starts outside the valid range, so a call that leaves it unwritten fails the check.
  int32_t nanoseconds = -1;
  platform::CurrentUnixTimeNs(&seconds, &nanoseconds);
  EXPECT_GT(seconds, 1600000000);
  EXPECT_GE(nanoseconds, 0);
  EXPECT_LT(nanoseconds, 1000000000);
}

TEST(PlatformThreads, SuspendedUntilResumed) {
  struct Shared {
    // Atomic because the test reads it while the thread exists and might be running; seenId is
    // read only after the wait.
    std::atomic<bool> ran{false};
    platform::ThreadId seenId = 0;
  } shared;
  platform::ThreadId id = 0;
  platform::ThreadHandle* t = platform::CreateSuspendedThread(
      64 * 1024,
      [](void* p) {
        auto* s = static_cast<Shared*>(p);
        s->seenId = platform::CurrentThreadId();
        s->ran = true;
      },
      &shared, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, platform::CurrentThreadId());
  // Gives a thread that wrongly started at once a chance to run and be noticed.
  for (int i = 0; i < 100; ++i) std::this_thread::yield();
  EXPECT_FALSE(shared.ran.load());
  EXPECT_EQ(platform::WaitForThread(t, 0), WaitResult::kTimedOut);

  // Opened before the resume, because an id can no longer be opened once its thread has finished.
  // Both handles refer to the same thread, so its end signals each of them, and each is closed
  // separately.
  platform::ThreadHandle* second = platform::OpenThread(id);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(platform::ResumeThread(t));
  // The first resume already released the thread, so a second has nothing to do and reports false.
  EXPECT_FALSE(platform::ResumeThread(t));
  EXPECT_EQ(platform::WaitForThread(second, platform::kWaitInfinite), WaitResult::kSignalled);
  EXPECT_EQ(platform::WaitForThread(t, 0), WaitResult::kSignalled);
  EXPECT_TRUE(shared.ran.load());
  EXPECT_EQ(shared.seenId, id);
  platform::CloseThreadHandle(second);
  platform::CloseThreadHandle(t);
  EXPECT_EQ(platform::OpenThread(id), nullptr);  // finished
}

TEST(PlatformThreads, ExitUnwindsTheThread) {
  struct Shared {
    bool unwound = false;
  } shared;
  // Its destructor is the evidence: the flag turns true only if leaving through ExitCurrentThread
  // still destroys the locals of the thread's function.
  struct Mark {
    bool* flag;
    ~Mark() { *flag = true; }
  };
  platform::ThreadHandle* t = platform::CreateSuspendedThread(
      0,
      [](void* p) {
        Mark mark{&static_cast<Shared*>(p)->unwound};
        platform::ExitCurrentThread();
      },
      &shared, nullptr);
  ASSERT_NE(t, nullptr);
  platform::ResumeThread(t);
  EXPECT_EQ(platform::WaitForThread(t, platform::kWaitInfinite), WaitResult::kSignalled);
  platform::CloseThreadHandle(t);
  EXPECT_TRUE(shared.unwound);
}

TEST(PlatformThreads, ThreadLocalSlots) {
  uint32_t slot = 0;
  ASSERT_TRUE(platform::AllocThreadLocalSlot(&slot));
  int value = 0;
  EXPECT_EQ(platform::GetThreadLocalValue(slot), nullptr);
  EXPECT_TRUE(platform::SetThreadLocalValue(slot, &value));
  // Starts non-null, so a null afterwards must have come from the other thread's own view of the
  // slot.
  void* seen = &value;
  std::thread other([&] { seen = platform::GetThreadLocalValue(slot); });
  other.join();
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(platform::GetThreadLocalValue(slot), &value);
  EXPECT_TRUE(platform::FreeThreadLocalSlot(slot));
}

TEST(PlatformThreads, StackLimitLiesBelowTheThreadsFrames) {
  struct Seen {
    uintptr_t local = 0;
    uintptr_t limit = 0;
  } seen;
  const size_t stack = platform::ThreadStackSizeFor(0x20000);
  EXPECT_GE(stack, size_t(0x20000));
  platform::ThreadHandle* t = platform::CreateSuspendedThread(
      stack,
      [](void* p) {
        auto* s = static_cast<Seen*>(p);
        int here = 0;
        // The address of a local stands for the current depth of the stack, which grows downwards,
        // so the limit must lie below it.
        s->local = reinterpret_cast<uintptr_t>(&here);
        s->limit = platform::CurrentThreadStackLimit();
      },
      &seen, nullptr);
  ASSERT_NE(t, nullptr);
  platform::ResumeThread(t);
  EXPECT_EQ(platform::WaitForThread(t, platform::kWaitInfinite), platform::WaitResult::kSignalled);
  platform::CloseThreadHandle(t);
  // A limit of 0 would pass the "below" check without meaning anything, so it is ruled out first.
  ASSERT_NE(seen.limit, 0u);
  EXPECT_LT(seen.limit, seen.local);
  // If the size came back as exactly 0x20000, for example, the limit could lie at most 131072
  // bytes below the local.
  EXPECT_LE(seen.local - seen.limit, stack) << "within the stack asked for";
}

}  // namespace threads_test
