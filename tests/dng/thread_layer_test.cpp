/*
 * Exercises the thread layer's create, join, detach, once, key, mutex, condition and read-write
 * lock calls with real threads. Instead of sleeping for fixed times, the tests drive threads into
 * a known state through atomics or counters guarded by a mutex, and WaitUntil polls until that
 * state is reached. Flags and counters at namespace scope outlive a single test, so the tests that
 * use them reset them first. Return codes are compared directly: 0 for success, -1 or a named
 * constant for refusal.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "dng/base/dng_thread_layer.h"
#include "platform/threads.h"

namespace thread_layer_test {

// Spins without a time limit, so a condition that stays false hangs the test. The predicate has to
// read atomics or take the lock that guards its data.
template <class F>
void WaitUntil(F done) {
  while (!done()) std::this_thread::yield();
}

// Returns an address that differs from its argument, so a join that handed back the argument would
// be noticed.
void* AddOne(void* p) { return static_cast<char*>(p) + 1; }

// Whether thread `tid` of this process is asleep (blocked in a wait).
bool Sleeping(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  // The state letter follows the parenthesised thread name, which may itself contain spaces or
  // ')'. Searching from the end finds the real closing one: in "12 (a) b) S 1" the letter is two
  // places after the last ')'.
  const size_t close = stat.rfind(')');
  // An unreadable or short file, as for a thread that is already gone, counts as not sleeping.
  return close != std::string::npos && close + 2 < stat.size() &&
         stat[close + 2] == 'S';
}

// Passed to ExitsEarly, which reports through it that its stack was unwound; its address doubles
// as the thread's result.
struct ExitState {
  bool unwound = false;
};

struct SetOnDestroy {
  bool* flag;
  ~SetOnDestroy() { *flag = true; }
};

// Exits from a nested call, so the exit has to unwind through the caller's frame as well as this
// one.
void ExitFromHelper(void* result) { dng_thread_exit(result); }

void* ExitsEarly(void* p) {
  SetOnDestroy guard{&static_cast<ExitState*>(p)->unwound};
  ExitFromHelper(p);
  // Reached only if the exit call came back; the null result would then fail the comparison with
  // &data.
  return nullptr;
}

std::atomic<int> gOnceRuns{0};
void CountOnce() {
  // Stretches the run so that other callers are likely to arrive while it is still in progress.
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  ++gOnceRuns;
}

dng_thread_mutex gStaticMutex;  // usable without init
dng_thread_cond gStaticCond;

TEST(DngThreadLayer, JoinHandsOverTheResult) {
  char data[4] = {};
  dng_thread_id id = 0;
  ASSERT_EQ(dng_thread_create(&id, nullptr, AddOne, data), 0);
  EXPECT_NE(id, 0u);
  void* result = nullptr;
  ASSERT_EQ(dng_thread_join(id, &result), 0);
  EXPECT_EQ(result, data + 1);
  // The first join used up the id, so a second one fails instead of blocking.
  EXPECT_EQ(dng_thread_join(id, &result), -1);  // already joined
}

TEST(DngThreadLayer, ExitFromInsideTheThread) {
  ExitState data;
  dng_thread_attr attr;
  ASSERT_EQ(dng_thread_attr_init(&attr), 0);
  ASSERT_EQ(dng_thread_attr_setstacksize(&attr, 256 * 1024), 0);
  size_t size = 0;
  EXPECT_EQ(dng_thread_attr_getstacksize(&attr, &size), 0);
  EXPECT_EQ(size, 256u * 1024);
  dng_thread_id id;
  ASSERT_EQ(dng_thread_create(&id, &attr, ExitsEarly, &data), 0);
  // The attributes are needed only during creation; they can be destroyed while the thread is
  // still running.
  dng_thread_attr_destroy(&attr);
  void* result = nullptr;
  ASSERT_EQ(dng_thread_join(id, &result), 0);
  EXPECT_EQ(result, &data);
  EXPECT_TRUE(data.unwound);  // scoped objects were destroyed
}

// Read by a detached thread that may outlive the test's stack frame.
static std::atomic<bool> gDetachedRelease{false};

TEST(DngThreadLayer, DetachForgetsTheThread) {
  std::atomic<bool>& release = gDetachedRelease;
  // The flag is static, so a repeated run in the same process would otherwise start with it
  // already set.
  release = false;
  dng_thread_id id;
  ASSERT_EQ(dng_thread_create(
                &id, nullptr,
                [](void* p) -> void* {
                  auto* flag = static_cast<std::atomic<bool>*>(p);
                  // Keeps the thread running through both detach calls, so the second one fails
                  // because the id was forgotten, not because the thread ended.
                  WaitUntil([&] { return flag->load(); });
                  return nullptr;
                },
                &release),
            0);
  EXPECT_EQ(dng_thread_detach(id), 0);
  EXPECT_EQ(dng_thread_detach(id), -1);
  release = true;
  EXPECT_EQ(dng_thread_detach(0xFFFFFF0u), -1);
  EXPECT_EQ(dng_thread_join(0xFFFFFF0u, nullptr), -1);
}

TEST(DngThreadLayer, JoinWaitsForAThreadMadeOutsideTheLayer) {
  struct Shared {
    std::atomic<bool> go{false};
    std::atomic<bool> finished{false};
  } shared;
  platform::ThreadId id = 0;
  // Created through the platform calls, so the layer did not start this thread and has no result
  // stored for it.
  platform::ThreadHandle* handle = platform::CreateSuspendedThread(
      0,
      [](void* p) {
        auto* s = static_cast<Shared*>(p);
        WaitUntil([&] { return s->go.load(); });
        s->finished = true;
      },
      &shared, &id);
  ASSERT_NE(handle, nullptr);
  platform::ResumeThread(handle);
  // The join below works from the id alone, so the handle can be closed while the thread runs.
  platform::CloseThreadHandle(handle);

  // The thread may end only once the join waits for it: a thread that has
  // ended before the join looks it up is gone, and the join fails.
  const pid_t joiner = ::gettid();
  std::thread releaser([&] {
    // Should the join fail at once, this thread goes to sleep in releaser.join() instead, so the
    // releaser still gets to finish.
    WaitUntil([&] { return Sleeping(joiner); });
    shared.go = true;
  });
  // Starts non-null so that an overwrite, even with null, would show.
  void* result = &shared;
  EXPECT_EQ(dng_thread_join(id, &result), 0);
  EXPECT_TRUE(shared.finished.load());
  EXPECT_EQ(result, &shared);  // no result slot: left untouched
  releaser.join();
}

TEST(DngThreadLayer, SelfIsStablePerThread) {
  const dng_thread_id mine = dng_thread_self();
  EXPECT_EQ(dng_thread_self(), mine);
  dng_thread_id other = 0;
  // A thread started by the standard library gets an id as well. Reading `other` after join() is
  // free of a race.
  std::thread t([&] { other = dng_thread_self(); });
  t.join();
  EXPECT_NE(other, mine);
  EXPECT_NE(other, 0u);
}

TEST(DngThreadLayer, OnceRunsExactlyOnce) {
  gOnceRuns = 0;
  dng_thread_once once;
  std::vector<std::thread> threads;
  std::atomic<int> seenAfter{0};
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      EXPECT_EQ(dng_thread_once_run(&once, CountOnce), 0);
      // CountOnce increments at its very end, so a caller let through too early would see 0 here
      // and seenAfter would stay below 6.
      if (gOnceRuns.load() == 1) ++seenAfter;  // returned after the run
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(gOnceRuns.load(), 1);
  EXPECT_EQ(seenAfter.load(), 6);
  EXPECT_EQ(dng_thread_once_run(&once, CountOnce), 0);
  EXPECT_EQ(gOnceRuns.load(), 1);
  EXPECT_EQ(dng_thread_once_run(nullptr, CountOnce), kDngThreadInvalid);
  // A null function is refused even though this once object has already run.
  EXPECT_EQ(dng_thread_once_run(&once, nullptr), kDngThreadInvalid);
}

TEST(DngThreadLayer, KeysArePerThread) {
  dng_thread_key key;
  // Destructor callbacks are not supported: a non-null one makes key creation fail.
  EXPECT_EQ(dng_thread_key_create(&key, [](void*) {}), -1);
  ASSERT_EQ(dng_thread_key_create(&key, nullptr), 0);
  int mine = 1;
  int theirs = 2;
  ASSERT_EQ(dng_thread_setspecific(key, &mine), 0);
  std::thread t([&] {
    // The value set by the main thread is invisible here, and the one set next must leave the main
    // thread's value alone.
    EXPECT_EQ(dng_thread_getspecific(key), nullptr);
    dng_thread_setspecific(key, &theirs);
    EXPECT_EQ(dng_thread_getspecific(key), &theirs);
  });
  t.join();
  EXPECT_EQ(dng_thread_getspecific(key), &mine);
  EXPECT_EQ(dng_thread_key_delete(key), 0);
}

TEST(DngThreadLayer, TimedWaitPastItsDeadline) {
  dng_thread_timespec now;
  ASSERT_EQ(dng_thread_get_time(&now), 0);
  EXPECT_GT(now.seconds, 1600000000);  // after 2020
  EXPECT_LT(now.nanoseconds, 1000000000);

  dng_thread_timespec past = now;
  // Deadlines are absolute times, so one five seconds back has expired before the wait begins.
  past.seconds -= 5;
  ASSERT_EQ(dng_thread_mutex_lock(&gStaticMutex), 0);
  EXPECT_EQ(dng_thread_cond_timedwait(&gStaticCond, &gStaticMutex, &past),
            kDngThreadTimedOut);
  EXPECT_EQ(kDngThreadTimedOut, 60);
  // Unlocking succeeds because a timed-out wait returns with the mutex held again.
  ASSERT_EQ(dng_thread_mutex_unlock(&gStaticMutex), 0);
}

TEST(DngThreadLayer, SignalOrderIsFirstComeFirstWoken) {
  dng_thread_mutex mutex;
  dng_thread_cond cond;
  ASSERT_EQ(dng_thread_mutex_init(&mutex), 0);
  ASSERT_EQ(dng_thread_cond_init(&cond), 0);
  int waiting = 0;
  std::vector<int> woken;
  std::vector<std::thread> threads;
  for (int id = 0; id < 4; ++id) {
    threads.emplace_back([&, id] {
      dng_thread_mutex_lock(&mutex);
      ++waiting;
      dng_thread_cond_wait(&cond, &mutex);
      woken.push_back(id);
      dng_thread_mutex_unlock(&mutex);
    });
    // Threads queue one at a time to fix the expected order. Each counts itself under the mutex
    // and gives the mutex up by waiting, so seeing id + 1 under the lock means that thread is
    // already in the wait.
    WaitUntil([&] {
      dng_thread_mutex_lock(&mutex);
      const bool in = waiting == id + 1;
      dng_thread_mutex_unlock(&mutex);
      return in;
    });
  }
  for (int n = 1; n <= 4; ++n) {
    ASSERT_EQ(dng_thread_cond_signal(&cond), 0);
    // Lets the woken thread record itself before the next signal; with two awake at once, the
    // order in which they regain the mutex could differ from the wake order.
    WaitUntil([&] {
      dng_thread_mutex_lock(&mutex);
      const bool done = int(woken.size()) == n;
      dng_thread_mutex_unlock(&mutex);
      return done;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(woken, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(dng_thread_cond_destroy(&cond), 0);
  EXPECT_EQ(dng_thread_mutex_destroy(&mutex), 0);
}

TEST(DngThreadLayer, ReadWriteLock) {
  dng_thread_rwlock lock;
  // Unlike the static mutex and condition above, this lock must be initialised before use.
  EXPECT_EQ(dng_thread_rwlock_rdlock(&lock), kDngThreadInvalid);  // no init
  ASSERT_EQ(dng_thread_rwlock_init(&lock), 0);

  // Readers share; a writer must wait for them.
  ASSERT_EQ(dng_thread_rwlock_rdlock(&lock), 0);
  // This thread now holds two read locks. Either one keeps writers out and makes destroy fail;
  // after the unlock below, one remains to block the writer.
  ASSERT_EQ(dng_thread_rwlock_tryrdlock(&lock), 0);
  EXPECT_EQ(dng_thread_rwlock_trywrlock(&lock), -1);
  EXPECT_EQ(dng_thread_rwlock_destroy(&lock), -1);
  ASSERT_EQ(dng_thread_rwlock_unlock(&lock), 0);

  // Steps of the handshake: 0 while the writer is still kept out, 1 once it holds the lock, 2 when
  // it may let go.
  std::atomic<int> stage{0};
  std::thread writer([&] {
    dng_thread_rwlock_wrlock(&lock);
    stage = 1;
    WaitUntil([&] { return stage.load() == 2; });
    dng_thread_rwlock_unlock(&lock);
  });
  // Once the writer queues, new readers are held back.
  WaitUntil([&] {
    if (dng_thread_rwlock_tryrdlock(&lock) != 0) return true;
    // A successful try has to be undone, or the extra read lock would keep the writer out after
    // the last planned unlock.
    dng_thread_rwlock_unlock(&lock);
    return false;
  });
  // The remaining read lock still bars the writer, which is queued but has not entered.
  EXPECT_EQ(stage.load(), 0);
  ASSERT_EQ(dng_thread_rwlock_unlock(&lock), 0);  // the last reader leaves
  WaitUntil([&] { return stage.load() == 1; });
  EXPECT_EQ(dng_thread_rwlock_tryrdlock(&lock), -1);
  EXPECT_EQ(dng_thread_rwlock_trywrlock(&lock), -1);

  std::atomic<bool> readerIn{false};
  std::thread reader([&] {
    dng_thread_rwlock_rdlock(&lock);
    readerIn = true;
    dng_thread_rwlock_unlock(&lock);
  });
  // Allows the writer to unlock, which in turn admits the reader if it is already waiting. Joining
  // the writer before this would block forever.
  stage = 2;
  writer.join();
  reader.join();
  EXPECT_TRUE(readerIn.load());

  EXPECT_EQ(dng_thread_rwlock_unlock(&lock), -1);  // not held
  // The rejected unlock left the lock usable: it can be taken, released and then destroyed.
  ASSERT_EQ(dng_thread_rwlock_trywrlock(&lock), 0);
  ASSERT_EQ(dng_thread_rwlock_unlock(&lock), 0);
  EXPECT_EQ(dng_thread_rwlock_destroy(&lock), 0);
}

}  // namespace thread_layer_test
