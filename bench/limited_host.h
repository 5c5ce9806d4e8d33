// Engine hosts and pipes for benchmarks: area tasks on the engine's
// runner, on at most a chosen number of worker threads, so one thread can
// be compared with another program's one thread.
#pragma once

#include <algorithm>
#include <cstdint>

#include "dng/base/dng_host.h"
#include "dng/image/dng_area_task.h"
#include "fk/host/fk_host.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/runtime/fk_area_task_runner.h"

namespace twbench {

// An area task that runs another on at most `threads` workers.
class LimitedTask : public dng_area_task {
 public:
  LimitedTask(dng_area_task& inner, uint32_t threads)
      : fInner(inner), fThreads(threads) {}
  uint32_t ThreadLimit() const override {
    return std::min(fInner.ThreadLimit(), fThreads);
  }
  uint32_t TaskAreaUnit() const override { return fInner.TaskAreaUnit(); }
  dng_point_int32 UnitCell() const override { return fInner.UnitCell(); }
  dng_point_int32 TileSizeLimit() const override {
    return fInner.TileSizeLimit();
  }
  dng_rect_int32 RepeatArea1() const override { return fInner.RepeatArea1(); }
  dng_rect_int32 RepeatArea2() const override { return fInner.RepeatArea2(); }
  dng_rect_int32 RepeatArea3() const override { return fInner.RepeatArea3(); }
  void BeginTask(uint32_t threadCount, const dng_point_int32& tileSize,
                 dng_memory_allocator& allocator,
                 dng_abort_sniffer* sniffer) override {
    fInner.BeginTask(threadCount, tileSize, allocator, sniffer);
  }
  void ProcessTile(uint32_t threadIndex, const dng_rect_int32& tile,
                   dng_abort_sniffer* sniffer) override {
    fInner.ProcessTile(threadIndex, tile, sniffer);
  }
  void EndTask(uint32_t threadCount) override { fInner.EndTask(threadCount); }

 private:
  dng_area_task& fInner;
  uint32_t fThreads;
};

// An engine host whose area tasks use at most `fThreads` workers.
class LimitedHost : public fk_host {
 public:
  void RunAreaTask(dng_area_task& task, const dng_rect_int32& area) override {
    LimitedTask limited(task, fThreads);
    PerformAreaTaskOnThreads(limited, area, Allocator(), Sniffer(), nullptr);
  }
  uint32_t fThreads = 1;
};

// Area tasks on the engine's runner, whose thread count the benchmark sets.
class ThreadedHost : public dng_host {
 public:
  void RunAreaTask(dng_area_task& task, const dng_rect_int32& area) override {
    PerformAreaTaskOnThreads(task, area, Allocator(), Sniffer(), nullptr);
  }
};

// A pipe on a chosen number of threads.
class BenchPipe : public fk_pipe {
 public:
  explicit BenchPipe(uint32_t threads) : fThreads(threads) {}

 protected:
  uint32_t MachineThreadCount() const override { return fThreads; }

 private:
  uint32_t fThreads;
};

}  // namespace twbench
