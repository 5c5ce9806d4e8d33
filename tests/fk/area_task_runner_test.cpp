// The area-task runner: band layout, single-thread fall-backs, errors and
// aborts, and the message queue the waiting thread pumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "dng/base/dng_abort_sniffer.h"
#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/image/dng_area_task.h"
#include "fk/runtime/fk_area_task_runner.h"
#include "fk/runtime/fk_thread.h"
#include "fk_test_support.h"
#include "platform/threads.h"
#include "platform/topology.h"

namespace area_task_runner_test {

// Pretends the machine has `cores` physical cores for one test.
class ScopedCores {
 public:
  // The first count is the logical processors and the second the physical cores, so 32 cores read
  // back as 64 and 32.
  explicit ScopedCores(uint32_t cores) {
    platform::SetProcessorCountsForTesting(cores * 2, cores);
  }
  // Zeros drop the override altogether and do not bring back an enclosing scope's counts. After a
  // nested ScopedCores ends, the outer one no longer holds either.
  ~ScopedCores() { platform::SetProcessorCountsForTesting(0, 0); }
};

// The edges start inverted so that the first tile's min and max replace them. The pixel sum is
// kept beside the edges because a gap or an overlap inside a band would leave the edges right but
// the sum wrong.
struct Band {
  int32_t left = INT32_MAX;
  int32_t right = INT32_MIN;
  uint64_t pixels = 0;
};

// Records what the runner does with a task. ProcessTile runs on several workers at once, so the
// mutex guards the map and the set while the tile count is atomic. Bands are keyed by thread
// index, which works because each worker takes one vertical band.
class RecordingTask : public dng_area_task {
 public:
  explicit RecordingTask(uint32_t threadLimit = 8,
                         dng_point_int32 maxTile = {256, 256}) {
    fMaxThreads = threadLimit;
    fMaxTileSize = maxTile;
  }

  void BeginTask(uint32_t threadCount, const dng_point_int32& tileSize,
                 dng_memory_allocator&, dng_abort_sniffer*) override {
    begun = threadCount;
    begunTile = tileSize;
  }

  void ProcessTile(uint32_t threadIndex, const dng_rect_int32& tile,
                   dng_abort_sniffer*) override {
    {
      std::lock_guard<std::mutex> hold(mutex);
      Band& band = bands[threadIndex];
      band.left = std::min(band.left, tile.l);
      band.right = std::max(band.right, tile.r);
      band.pixels += uint64_t(tile.W()) * tile.H();
      threads.insert(platform::CurrentThreadId());
    }
    ++tiles;
    // Called after the lock is released, since overrides sleep, throw or block in Send, and
    // holding the mutex meanwhile would make the other workers wait for it.
    OnTile(threadIndex, tile);
  }

  // A run that fails leaves this at 0, which is how the failure tests tell that EndTask was not
  // called.
  void EndTask(uint32_t threadCount) override { ended = threadCount; }

  virtual void OnTile(uint32_t, const dng_rect_int32&) {}

  std::mutex mutex;
  std::map<uint32_t, Band> bands;
  std::set<platform::ThreadId> threads;
  std::atomic<uint32_t> tiles{0};
  uint32_t begun = 0;
  dng_point_int32 begunTile;
  uint32_t ended = 0;
};

void RunTask(dng_area_task& task, const dng_rect_int32& area,
             dng_abort_sniffer* sniffer = nullptr) {
  PerformAreaTaskOnThreads(task, area, DefaultMemoryAllocator(), sniffer,
                           nullptr);
}

// Turns a run's outcome into a code, 0 meaning that nothing was thrown. Only engine exceptions are
// caught, so one of any other type leaves this function and fails the test.
int32_t ErrorOf(dng_area_task& task, const dng_rect_int32& area,
                dng_abort_sniffer* sniffer = nullptr) {
  try {
    RunTask(task, area, sniffer);
  } catch (const dng_exception& e) {
    return e.ErrorCode();
  }
  return 0;
}

// With 8 threads, 100 columns give ceil(100 / 8) = 13, rounded up to 16. Bands of 16 need only
// ceil(100 / 16) = 7 workers, and the last one covers the 4 columns from 96 to 100.
TEST(AreaTaskRunner, CutsANarrowTallAreaIntoBandsOfWholeEights) {
  fktest::Watchdog watchdog;
  ScopedCores cores(8);
  RecordingTask task;
  RunTask(task, dng_rect_int32(0, 0, 10000, 100));

  EXPECT_EQ(task.begun, 7u);
  EXPECT_EQ(task.ended, 7u);
  ASSERT_EQ(task.bands.size(), 7u);
  for (uint32_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const Band& band = task.bands[i];
    EXPECT_EQ(band.left, int32_t(16 * i));
    EXPECT_EQ(band.right, i == 6 ? 100 : int32_t(16 * i + 16));
    EXPECT_EQ(band.pixels, uint64_t(band.right - band.left) * 10000);
  }
}

// What a task is told ahead of a run: the tile its workers take, evened
// out over a band; the task's own limit when it stays on one thread.
TEST(AreaTaskRunner, TheBandTileIsKnownBeforeTheRun) {
  fktest::Watchdog watchdog;
  ScopedCores cores(8);
  struct Case {
    dng_rect_int32 area;
    dng_point_int32 tile;
  };
  // 800 wide: bands of 104 columns; 1000 rows: four tiles of 250.
  const Case cases[] = {{{0, 0, 1000, 800}, {250, 104}},
                        {{0, 0, 10000, 100}, {250, 16}},
                        {{0, 0, 10, 10}, {256, 256}}};
  for (const Case& c : cases) {
    RecordingTask task;
    EXPECT_EQ(AreaTaskBandTile(task, c.area), c.tile);
    RunTask(task, c.area);
    if (task.begun > 1) {
      EXPECT_EQ(task.begunTile, c.tile);
    }
  }
  RecordingTask one(1);
  EXPECT_EQ(AreaTaskBandTile(one, {0, 0, 1000, 800}),
            dng_point_int32(256, 256));
}

TEST(AreaTaskRunner, BandsFollowTheUnitCellAndAreaOffset) {
  fktest::Watchdog watchdog;
  ScopedCores cores(4);
  class CellTask : public RecordingTask {
   public:
    CellTask() { fUnitCell = dng_point_int32(2, 12); }
  } task;
  // 1000 wide from column 37: ceil(1000/4) = 250 -> 256 -> 264 (cell 12).
  RunTask(task, dng_rect_int32(5, 37, 505, 1037));
  ASSERT_EQ(task.bands.size(), 4u);
  // Bands are counted from the area's left edge, not from column 0, so they start at 37, 301, 565
  // and 829. The last takes the remaining 208 columns.
  EXPECT_EQ(task.bands[0].left, 37);
  EXPECT_EQ(task.bands[0].right, 37 + 264);
  EXPECT_EQ(task.bands[3].left, 37 + 3 * 264);
  EXPECT_EQ(task.bands[3].right, 1037);
}

// The threshold is 256 x 256 = 65536 pixels: an area of exactly that size stays on the caller, and
// 65537 pixels are enough for a second thread.
TEST(AreaTaskRunner, SmallAreasAndSingleThreadTasksStayOnTheCallingThread) {
  fktest::Watchdog watchdog;
  ScopedCores cores(8);
  const platform::ThreadId self = platform::CurrentThreadId();
  struct Case {
    const char* name;
    uint32_t threadLimit;
    dng_rect_int32 area;
    uint32_t cores;
    bool threaded;
  } cases[] = {
      {"exactly one task-area unit", 8, dng_rect_int32(0, 0, 256, 256), 8,
       false},
      {"one pixel more", 8, dng_rect_int32(0, 0, 1, 65537), 8, true},
      {"thread limit 1", 1, dng_rect_int32(0, 0, 2000, 2000), 8, false},
      {"one physical core", 8, dng_rect_int32(0, 0, 2000, 2000), 1, false},
      {"empty area", 8, dng_rect_int32(10, 10, 5, 5), 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets its own count, because the end of the previous iteration's scope has already
    // cleared the outer one.
    ScopedCores machine(c.cores);
    RecordingTask task(c.threadLimit);
    RunTask(task, c.area);
    if (c.threaded) {
      EXPECT_GT(task.begun, 1u);
      // In a threaded run the calling thread only waits; it processes no tile itself.
      EXPECT_EQ(task.threads.count(self), 0u);
    } else {
      EXPECT_EQ(task.begun, 1u);
      EXPECT_EQ(task.ended, 1u);
      // The empty area still gets its BeginTask and EndTask with a count of 1, but may record no
      // thread, so the set can be empty here.
      EXPECT_LE(task.threads.size(), 1u);
      if (!task.threads.empty()) {
        EXPECT_EQ(*task.threads.begin(), self);
      }
    }
  }
}

TEST(AreaTaskRunner, ABandThatCannotStartStopsTheOthers) {
  fktest::Watchdog watchdog;
  ScopedCores cores(8);
  RecordingTask task;
  fk_thread::FailStartsForTesting(1);
  const int32_t code = ErrorOf(task, dng_rect_int32(0, 0, 1000, 1000));
  // The hook is process-wide, so it is switched off before the checks, or later tests could not
  // start their threads.
  fk_thread::FailStartsForTesting(0);
  EXPECT_EQ(code, dng_error_memory_full);
  // No tile may run even in bands whose threads did start, although BeginTask has already been
  // told of all 8.
  EXPECT_EQ(task.tiles.load(), 0u);
  EXPECT_EQ(task.begun, 8u);
  EXPECT_EQ(task.ended, 0u);  // not called on failure
}

TEST(AreaTaskRunner, AWorkerFailureIsThrownOnceAllBandsEnd) {
  fktest::Watchdog watchdog;
  ScopedCores cores(4);
  class FailingTask : public RecordingTask {
   public:
    explicit FailingTask(bool engineError)
        : RecordingTask(8, {32, 32}), engineError_(engineError) {}
    void OnTile(uint32_t threadIndex, const dng_rect_int32&) override {
      // 512 x 512 is four units of 65536 pixels, so with 4 cores there are four bands and index 2
      // exists. The other bands run without an error of their own.
      if (threadIndex != 2) return;
      if (engineError_) ThrowBadFormat();
      throw std::runtime_error("not an engine error");
    }

   private:
    bool engineError_;
  };
  struct Case {
    const char* name;
    bool engineError;
    int32_t expected;
  } cases[] = {{"engine error keeps its code", true, dng_error_malformed},
               {"any other exception", false, dng_error_program}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailingTask task(c.engineError);
    EXPECT_EQ(ErrorOf(task, dng_rect_int32(0, 0, 512, 512)), c.expected);
    EXPECT_EQ(task.ended, 0u);
  }
}

// Says stop once asked to, and notes which threads asked it.
class UserSniffer : public dng_abort_sniffer {
 public:
  // The caller is noted before the throw, so the check that aborts the run is recorded too.
  void CheckForAbort() override {
    {
      std::lock_guard<std::mutex> hold(mutex);
      callers.insert(platform::CurrentThreadId());
    }
    if (stop) ThrowCancelled();
  }
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::set<platform::ThreadId> callers;
};

TEST(AreaTaskRunner, AUserAbortStopsEveryBandThoughNoWorkerAsksTheUser) {
  fktest::Watchdog watchdog;
  ScopedCores cores(4);
  UserSniffer user;
  class SlowTask : public RecordingTask {
   public:
    explicit SlowTask(UserSniffer& user)
        : RecordingTask(8, {8, 8}), user_(user) {}
    void OnTile(uint32_t, const dng_rect_int32&) override {
      // The first tile on any band raises the flag from a worker, while the calling thread reads
      // it, hence the atomic. The sleep keeps the run long: 16384 tiles a band would take over 16
      // seconds if nothing stopped them.
      user_.stop = true;
      platform::SleepMilliseconds(1);
    }

   private:
    UserSniffer& user_;
  };
  SlowTask task(user);
  // 65536 tiles of 8 x 8: far more than run before the abort is seen.
  EXPECT_EQ(ErrorOf(task, dng_rect_int32(0, 0, 2048, 2048), &user),
            dng_error_cancelled);
  EXPECT_LT(task.tiles.load(), 65536u);
  std::lock_guard<std::mutex> hold(user.mutex);
  // Equality checks two things: the waiting thread did poll the user's sniffer, and no worker ever
  // called it.
  EXPECT_EQ(user.callers,
            std::set<platform::ThreadId>{platform::CurrentThreadId()});
}

// ---- the message queue
// ------------------------------------------------------------

class CountingHandler : public fk_message_handler {
 public:
  void HandleMessage(uintptr_t first, uintptr_t second) override {
    // Added before the throw, so a failing message still counts. The sum is a plain integer and
    // relies on the handler being called on one thread.
    sum += first * 10 + second;
    if (first == 99) throw std::runtime_error("handler failure");
  }
  uintptr_t sum = 0;
};

TEST(MessageQueue, TheOwnerThreadCallsTheHandlerDirectly) {
  CountingHandler handler;
  fk_message_queue queue(&handler);
  queue.Send(1, 2);
  queue.Post(3, 4);
  // The exception is swallowed inside Send; the 990 in the sum shows that the handler did run.
  queue.Send(99, 0);  // a failing handler is not the sender's problem
  EXPECT_EQ(handler.sum, 12u + 34u + 990u);
  EXPECT_EQ(queue.QueuedCount(), 0u);
}

TEST(MessageQueue, SendFromAWorkerWaitsUntilTheMessageIsFinished) {
  fktest::Watchdog watchdog;
  fk_message_queue queue(nullptr);
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    queue.Send(5, 6);
    returned = true;
  });
  uintptr_t first = 0;
  uintptr_t second = 0;
  fk_main_thread_rendezvous::message_type* msg = nullptr;
  ASSERT_TRUE(queue.WaitForMessage(first, second, msg, nullptr));
  EXPECT_EQ(first, 5u);
  EXPECT_EQ(second, 6u);
  // Gives a Send that returns too early time to show itself. A correct one cannot return before
  // FinishMessage, so a slow machine cannot make this check fail.
  platform::SleepMilliseconds(20);
  EXPECT_FALSE(returned.load());
  queue.FinishMessage(msg);
  worker.join();
  EXPECT_TRUE(returned.load());
}

TEST(MessageQueue, DestroyingTheQueueReleasesWaitingSenders) {
  fktest::Watchdog watchdog;
  auto queue = std::make_unique<fk_message_queue>(nullptr);
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    // Post returns without waiting for anyone to take the message, so the same thread can go on to
    // queue the Send.
    queue->Post(1, 1);  // freed by the destruction too
    queue->Send(2, 2);
    returned = true;
  });
  while (queue->QueuedCount() < 2) platform::SleepMilliseconds(1);
  // Both messages must be queued first, which the loop above ensures; otherwise the worker could
  // still be about to call into a destroyed queue.
  queue.reset();
  worker.join();
  EXPECT_TRUE(returned.load());
}

TEST(MessageQueue, WaitEndsWhenEveryWorkerIsDoneAndMessagesComeFirst) {
  fktest::Watchdog watchdog;
  fk_message_queue queue(nullptr);
  queue.SetPendingCount(2);
  std::thread a([&] {
    queue.Post(7, 0);
    queue.SignalDone();
  });
  std::thread b([&] { queue.SignalDone(); });
  // Joining first means the pending count is already zero and the message already queued, so the
  // first wait has to prefer the message over the end of the work.
  a.join();
  b.join();
  uintptr_t first = 0;
  uintptr_t second = 0;
  fk_main_thread_rendezvous::message_type* msg = nullptr;
  ASSERT_TRUE(queue.WaitForMessage(first, second, msg, nullptr));
  EXPECT_EQ(first, 7u);
  queue.FinishMessage(msg);
  EXPECT_FALSE(queue.WaitForMessage(first, second, msg, nullptr));
  queue.SignalDone();  // below zero it stays at zero
  EXPECT_FALSE(queue.WaitForMessage(first, second, msg, nullptr));
}

TEST(AreaTaskRunner, WorkersReachTheCallersHandlerThroughTheRendezvous) {
  fktest::Watchdog watchdog;
  ScopedCores cores(4);
  CountingHandler handler;
  fk_message_queue queue(&handler);
  class SendingTask : public RecordingTask {
   public:
    explicit SendingTask(fk_message_queue& q) : RecordingTask(8), q_(q) {}
    void OnTile(uint32_t threadIndex, const dng_rect_int32&) override {
      // The index is raised by one so that band 0 also adds to the sum. Send blocks the worker
      // until the waiting caller has handled the message.
      q_.Send(threadIndex + 1, 0);
    }

   private:
    fk_message_queue& q_;
  };
  SendingTask task(queue);
  PerformAreaTaskOnThreads(task, dng_rect_int32(0, 0, 256, 1024),
                           DefaultMemoryAllocator(), nullptr, &queue);
  ASSERT_EQ(task.begun, 4u);
  // Every tile's message reached the handler on this thread.
  uintptr_t expected = 0;
  // 1024 columns over 4 workers make bands of 256 x 256, one tile each, so the expected sum is 10
  // + 20 + 30 + 40 = 100.
  for (auto& [index, band] : task.bands)
    expected += (index + 1) * 10 * (band.pixels / (256 * 256));
  EXPECT_EQ(handler.sum, expected);
}

TEST(AreaTaskRunner, ProcessorCountsComeFromThePlatformAndAreClamped) {
  {
    ScopedCores cores(32);
    EXPECT_EQ(GetProcessorCount(false), 32u);
    EXPECT_EQ(GetProcessorCount(true), 64u);
    // Area tasks use the physical count, capped at 8; with 3 cores the cap does not apply.
    EXPECT_EQ(GetAreaTaskThreadCount(), 8u);
  }
  {
    ScopedCores cores(3);
    EXPECT_EQ(GetAreaTaskThreadCount(), 3u);
  }
  // Both scopes have ended, so these are the machine's real counts and only their lower bound and
  // order can be checked.
  EXPECT_GE(GetProcessorCount(false), 1u);
  EXPECT_GE(GetProcessorCount(true), GetProcessorCount(false));
  SleepSeconds(0.0004);  // at least a millisecond, never zero
}

}  // namespace area_task_runner_test
