// The worker pool that splits one application of a transform into stripes
// of rows (or of columns, for a single row) and runs them at once on up to
// 15 worker threads and the calling thread. Workers are made once per
// context and wait on their go event between applications.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chrel/core/chrel_layouts.h"
#include "chrel/core/chrel_root.h"
#include "chrel/core/chrel_work_buffers.h"

namespace platform {
class Event;
class ThreadHandle;
}  // namespace platform

namespace chrel {

class ChrelTransform;
class ChrelMPState;

inline constexpr uint32_t kChrelMaxWorkers = 15;
inline constexpr uint32_t kChrelMaxJobs = kChrelMaxWorkers + 1;
// Stack a worker is made with, before the sanitizer's allowance.
inline constexpr size_t kChrelWorkerStackBytes = 0x20000;
// Room kept free above a worker's stack budget.
inline constexpr size_t kChrelWorkerStackReserve = 1024;

// One operating-system thread with a go event (auto-reset) and a stop
// event (manual-reset).
class ChrelThread : public ChrelRoot {
 public:
  explicit ChrelThread(ChrelGlobals* context);
  // Closes the thread and event handles; the thread must have ended.
  ~ChrelThread() override;

  // Starts the thread on Run; 'memF' when it cannot be made.
  void Start(size_t stackBytes);
  virtual void Run() = 0;

  void Go();
  // Asks the body to leave and waits for the thread to end.
  void StopAndJoin();

 protected:
  platform::Event* fGo = nullptr;
  platform::Event* fStop = nullptr;

 private:
  static void Body(void* self);

  bool fStarted = false;
  platform::ThreadHandle* fHandle = nullptr;
};

class ChrelMPThread : public ChrelThread {
 public:
  ChrelMPThread(ChrelGlobals* context, ChrelMPState* pool, uint32_t index)
      : ChrelThread(context), fPool(pool), fIndex(index) {}
  void Run() override;
  uint32_t Status() const { return fStatus; }

 private:
  ChrelMPState* fPool;
  uint32_t fIndex;
  uint32_t fStatus = 0;
};

// The workers' done events, one auto-reset event each.
class ChrelSemaphoreList : public ChrelRoot {
 public:
  // 'memF' when an event cannot be made.
  ChrelSemaphoreList(ChrelGlobals* context, uint32_t count);
  ~ChrelSemaphoreList() override;
  void Signal(uint32_t index);
  // Waits, without limit, for the first `count` events.
  void WaitAll(uint32_t count);

 private:
  uint32_t fCount = 0;
  platform::Event* fEvents[kChrelMaxWorkers] = {};
};

class ChrelMPState : public ChrelRoot {
 public:
  // Makes and starts `workers` workers (1 to 15); a failure part-way ends
  // what was made and passes on.
  ChrelMPState(ChrelGlobals* context, uint32_t workers);
  ~ChrelMPState() override;

  // False when busy (nothing done); else runs the stripes and raises the
  // first failure after every stripe has ended.
  bool Run(ChrelTransform& transform, const ChrelBufferDesc& source,
           const ChrelBufferDesc& destination, uint32_t rows, uint32_t columns,
           bool dither);

  uint32_t WorkerCount() const { return fWorkerCount; }
  uint32_t ThreadCount() const { return fWorkerCount; }
  uint32_t MinimumPixels() const { return fMinimumPixels; }
  bool Busy() const { return fBusy; }

  // The split of the last application, for tests.
  uint32_t LastJobCount() const { return fJobCount; }
  uint32_t JobRows(uint32_t job) const { return fJobRows[job]; }
  uint32_t JobColumns(uint32_t job) const { return fJobColumns[job]; }
  const ChrelBufferDesc& JobSource(uint32_t job) const {
    return fJobSource[job];
  }

 private:
  friend class ChrelMPThread;
  // The job's status: 0, the code of a ChrelException, or 'gen '.
  uint32_t RunJob(uint32_t job, ChrelEvalContext& context);
  void Split(const ChrelBufferDesc& source, const ChrelBufferDesc& destination,
             uint32_t rows, uint32_t columns);
  void TearDown();

  bool fBusy = false;
  uint32_t fWorkerCount = 0;
  uint32_t fMinimumPixels = 1024;
  ChrelSemaphoreList* fDone = nullptr;
  ChrelMPThread* fWorkers[kChrelMaxWorkers] = {};
  ChrelTransform* fTransform = nullptr;
  uint32_t fJobCount = 0;
  ChrelBufferDesc fJobSource[kChrelMaxJobs];
  ChrelBufferDesc fJobDestination[kChrelMaxJobs];
  uint32_t fJobRows[kChrelMaxJobs] = {};
  uint32_t fJobColumns[kChrelMaxJobs] = {};
  bool fDither = false;
};

// Workers for a machine: the processors less the caller's (and, with
// hyper-threading, less its sibling too when there are 3 or more), at most
// 15; 0 or less means no pool.
[[nodiscard]] int32_t ChrelWorkerCountFor(uint32_t processors,
                                          bool hyperThreading);

// The pool for this machine, or null when it has too few processors.
[[nodiscard]] ChrelMPState* ChrelMakeMPState(ChrelGlobals* context);

// Applies a transform through the pool when that helps, else on the
// calling thread with the context's evaluation context.
void ChrelRunTransform(ChrelTransform& transform, const ChrelBufferDesc& source,
                       const ChrelBufferDesc& destination, uint32_t rows,
                       uint32_t columns, bool dither);

[[nodiscard]] uint32_t ChrelProcessorCount();
[[nodiscard]] bool ChrelHyperThreadingActive();

}  // namespace chrel
