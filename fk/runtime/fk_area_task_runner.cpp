/*
 * Cuts an area into vertical bands and runs each on its own worker, while the calling thread
 * handles messages and polls for abort. The band width decides everything else: zero means the
 * calling thread does the work, otherwise it fixes the band count and, through the first band, the
 * tile size. Workers and caller share one error code under one mutex; the first code stored stops
 * the other bands at their next poll and is thrown once all workers are joined. The task's begin
 * and end calls run on the calling thread, around the workers' whole life.
 */
#include "fk/runtime/fk_area_task_runner.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "dng/base/dng_abort_sniffer.h"
#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/base/dng_mutex.h"
#include "dng/image/dng_area_task.h"
#include "fk/runtime/fk_thread.h"
#include "platform/threads.h"
#include "platform/topology.h"

namespace {

constexpr uint32_t kMinWorkers = 1;
// Also the size of the worker array, so the band count must not exceed it.
constexpr uint32_t kMaxWorkers = 8;

// Records the first error only; later ones are dropped.
void RecordError(dng_mutex& mutex, int32_t& errorCode, int32_t code) {
  dng_mutex_guard hold(mutex);
  if (errorCode == 0) errorCode = code;
}

// Polled by the waiting thread: asks the caller's sniffer and turns its
// refusal into the shared cancelled code, so that every band stops at its
// next tile. It never throws itself.
class fk_area_task_master_sniffer : public dng_abort_sniffer {
 public:
  fk_area_task_master_sniffer(dng_abort_sniffer* outer, dng_mutex& mutex,
                              int32_t& errorCode)
      : fOuter(outer), fMutex(mutex), fErrorCode(errorCode) {}

  bool IsThreadSafe() const override { return false; }

  void CheckForAbort() override {
    dng_mutex_guard hold(fMutex);
    // Once a code is stored the caller's sniffer is no longer asked, so a later cancel cannot
    // replace an earlier error.
    if (fErrorCode != 0 || !fOuter) return;
    try {
      fOuter->CheckForAbort();
    } catch (...) {
      fErrorCode = dng_error_cancelled;
    }
  }

 private:
  dng_abort_sniffer* fOuter;
  dng_mutex& fMutex;
  int32_t& fErrorCode;
};

// Polled by the workers before each tile: stops a band once any band has
// failed or the user has cancelled.
class fk_area_task_slave_sniffer : public dng_abort_sniffer {
 public:
  fk_area_task_slave_sniffer(dng_mutex& mutex, int32_t& errorCode)
      : fMutex(mutex), fErrorCode(errorCode) {}

  bool IsThreadSafe() const override { return false; }

  void CheckForAbort() override {
    dng_mutex_guard hold(fMutex);
    // Whatever the stored code is, the band leaves with a cancel. Run catches it and RecordError
    // drops it, so the code that caused the stop survives.
    if (fErrorCode != 0) ThrowCancelled();
  }

 private:
  dng_mutex& fMutex;
  int32_t& fErrorCode;
};

// One band's worker.
class fk_area_task_thread : public fk_thread {
 public:
  // Joins here and not in a base destructor, because Run uses this class's fields, which must
  // still exist while the thread runs.
  ~fk_area_task_thread() override { Join(); }

  void Start(dng_area_task& task, const dng_rect_int32& band,
             const dng_point_int32& tileSize, dng_memory_allocator& allocator,
             dng_abort_sniffer* sniffer, dng_mutex& mutex, int32_t& errorCode,
             uint32_t threadIndex, fk_main_thread_rendezvous* rendezvous) {
    fTask = &task;
    fBand = band;
    fTileSize = tileSize;
    fAllocator = &allocator;
    fSniffer = sniffer;
    fMutex = &mutex;
    fErrorCode = &errorCode;
    fThreadIndex = threadIndex;
    fRendezvous = rendezvous;
    // Comes last: Run reads the fields above without a lock, so they must be set before the thread
    // exists.
    fk_thread::Start();
  }

 protected:
  void Run() override {
    // No exception may leave the thread, so each becomes a code for the calling thread to throw.
    try {
      fTask->RunOnThread(fThreadIndex, fBand, fTileSize, fSniffer);
    } catch (const dng_exception& e) {
      RecordError(*fMutex, *fErrorCode, e.ErrorCode());
    } catch (...) {
      RecordError(*fMutex, *fErrorCode, dng_error_program);
    }
    // Reached on success and on failure alike, and after the error is stored, since the caller
    // counts on one signal per band.
    if (fRendezvous) fRendezvous->SignalDone();
  }

 private:
  dng_area_task* fTask = nullptr;
  dng_rect_int32 fBand;
  dng_point_int32 fTileSize;
  dng_memory_allocator* fAllocator = nullptr;  // kept for the task's use
  dng_abort_sniffer* fSniffer = nullptr;
  dng_mutex* fMutex = nullptr;
  int32_t* fErrorCode = nullptr;
  uint32_t fThreadIndex = 0;
  fk_main_thread_rendezvous* fRendezvous = nullptr;
};

// Rounds up: 1001 over 8 gives 126. The divisor must not be zero.
uint32_t CeilDiv64(uint64_t a, uint64_t b) { return uint32_t((a + b - 1) / b); }

}  // namespace

uint32_t GetProcessorCount(bool logical) {
  const platform::ProcessorCounts counts = platform::GetProcessorCounts();
  const uint32_t n = logical ? counts.logical : counts.physical;
  return n > 1 ? n : 1;
}

uint32_t GetAreaTaskThreadCount() {
  return std::clamp(GetProcessorCount(false), kMinWorkers, kMaxWorkers);
}

void SleepSeconds(double seconds) {
  double ms = std::round(seconds * 1000.0);
  // Written as a negation so that NaN also ends up at 1 ms.
  if (!(ms >= 1.0)) ms = 1.0;
  // Keeps the conversion to 32 bits in range.
  if (ms > 4294967294.0) ms = 4294967294.0;
  platform::SleepMilliseconds(uint32_t(ms));
}

namespace {

// The width of the bands the area is cut into, or 0 when it runs on the
// calling thread.
uint64_t BandWidthFor(const dng_area_task& task, const dng_rect_int32& area) {
  const uint32_t threadLimit = task.ThreadLimit();
  const uint32_t areaUnit = task.TaskAreaUnit();
  if (threadLimit <= 1) return 0;

  // The difference is taken in 64 bits because the edges of a large area can lie further apart
  // than an int32_t holds. An inverted or empty area gives 0.
  const uint32_t width =
      area.r > area.l ? uint32_t(int64_t(area.r) - area.l) : 0;
  const uint32_t height =
      area.b > area.t ? uint32_t(int64_t(area.b) - area.t) : 0;
  // An empty area has the product 0 and so stays on the calling thread too.
  if (uint64_t(width) * height <= areaUnit) return 0;

  const uint32_t n = std::min(GetAreaTaskThreadCount(), threadLimit);

  // Bands of whole multiples of 8 columns and of the unit cell, and no
  // narrower than one task-area unit's worth.
  uint64_t bandWidth = CeilDiv64(width, n);
  if (height != 0) bandWidth = std::max<uint64_t>(bandWidth, areaUnit / height);
  // For a width of 4000 and 8 threads, 500 columns become 504, which makes seven full bands and a
  // last one of 472.
  bandWidth = (bandWidth + 7) / 8 * 8;
  const uint64_t cell = uint64_t(std::max(task.UnitCell().h, 1));
  bandWidth = (bandWidth + cell - 1) / cell * cell;
  // The steps above only widen the band, so there are at most n bands, and n is no more than
  // kMaxWorkers.
  bandWidth = std::min<uint64_t>(bandWidth, width);
  if (bandWidth == 0 || CeilDiv64(width, bandWidth) <= 1) return 0;
  return bandWidth;
}

}  // namespace

dng_point_int32 AreaTaskBandTile(const dng_area_task& task,
                                 const dng_rect_int32& area) {
  const uint64_t bandWidth = BandWidthFor(task, area);
  if (bandWidth == 0) return task.TileSizeLimit();
  // Measures the first band exactly as PerformAreaTaskOnThreads does; the two must stay in step
  // for the answer to hold.
  return task.ChooseTileSize(
      dng_rect_int32(area.t, area.l, area.b,
                     int32_t(std::min<int64_t>(
                         int64_t(area.l) + int64_t(bandWidth), area.r))));
}

void PerformAreaTaskOnThreads(dng_area_task& task, const dng_rect_int32& area,
                              dng_memory_allocator& allocator,
                              dng_abort_sniffer* sniffer,
                              fk_main_thread_rendezvous* rendezvous) {
  auto singleThreaded = [&] {
    dng_area_task::RunSingleThreaded(task, area, allocator, sniffer);
  };

  const uint64_t bandWidth = BandWidthFor(task, area);
  if (bandWidth == 0) return singleThreaded();
  const uint32_t width = area.W();
  const uint32_t bandCount = CeilDiv64(width, bandWidth);

  std::unique_ptr<fk_message_queue> localQueue;
  if (!rendezvous) {
    localQueue = std::make_unique<fk_message_queue>(nullptr);
    rendezvous = localQueue.get();
  }

  auto bandRight = [&](int32_t left) {
    // The sum is made in 64 bits so that it cannot overflow near the right end of the range. The
    // last band is cut off at the area's edge.
    return int32_t(
        std::min<int64_t>(int64_t(left) + int64_t(bandWidth), area.r));
  };

  dng_rect_int32 band(area.t, area.l, area.b, bandRight(area.l));
  // The first band is the widest, and its tile size serves all bands.
  const dng_point_int32 tileSize = task.ChooseTileSize(band);
  task.BeginTask(bandCount, tileSize, allocator, sniffer);

  // Declared before the workers, so that the workers are joined before
  // anything they use goes away.
  dng_mutex mutex("MPPerformAreaTask", 33);
  int32_t errorCode = 0;
  fk_area_task_master_sniffer master(sniffer, mutex, errorCode);
  fk_area_task_slave_sniffer slave(mutex, errorCode);
  if (sniffer) {
    master.SetPriority(sniffer->Priority());
    slave.SetPriority(sniffer->Priority());
  }
  fk_area_task_thread workers[kMaxWorkers];

  // Set for all bands before the first one starts. From here each band owes exactly one signal,
  // from its worker or, when it is not started, from the loop below.
  rendezvous->SetPendingCount(int32_t(bandCount));
  for (uint32_t i = 0; i < bandCount; ++i) {
    dng_mutex_guard hold(mutex);
    // After an error the remaining bands are not started, but they still signal, or the wait below
    // would lack their share.
    if (errorCode != 0) {
      rendezvous->SignalDone();
    } else {
      try {
        workers[i].Start(task, band, tileSize, allocator, &slave, mutex,
                         errorCode, i, rendezvous);
      } catch (const dng_exception& e) {
        rendezvous->SignalDone();
        // The mutex is already held here, so the code is stored directly and not through
        // RecordError.
        if (errorCode == 0) errorCode = e.ErrorCode();
      } catch (...) {
        rendezvous->SignalDone();
        if (errorCode == 0) errorCode = dng_error_program;
      }
    }
    band.l = band.r;
    band.r = bandRight(band.l);
  }

  fk_message_handler* handler = rendezvous->Handler();
  uintptr_t first = 0;
  uintptr_t second = 0;
  fk_main_thread_rendezvous::message_type* msg = nullptr;
  // The master sniffer goes in here, so the caller's abort check runs on the calling thread during
  // this wait.
  while (rendezvous->WaitForMessage(first, second, msg,
                                    sniffer ? &master : nullptr)) {
    if (handler) {
      try {
        handler->HandleMessage(first, second);
      } catch (...) {
        // The worker that sent it carries on regardless.
      }
    }
    // Called for each message received, even without a handler or after one that threw.
    rendezvous->FinishMessage(msg);
  }

  // Covers the whole array, including workers that were never started. After it errorCode can be
  // read without the mutex.
  for (fk_area_task_thread& worker : workers) worker.Join();

  if (errorCode != 0) ThrowDngError(errorCode);
  // Skipped when any band failed, so a task cannot rely on EndTask for its clean-up.
  task.EndTask(bandCount);
}
