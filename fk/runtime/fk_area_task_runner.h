// Runs a DNG area task over an area in vertical bands on up to eight
// worker threads, while the calling thread pumps the rendezvous, polls for
// abort and collects the first error. Small areas and tasks that want one
// thread run on the calling thread. Also the processor counts that size
// the worker pool.
#pragma once

#include <cstdint>

#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"

class dng_abort_sniffer;
class dng_area_task;
class dng_memory_allocator;
class fk_main_thread_rendezvous;

// Returns when every band is finished; throws the first error of any band
// (cancelled when the sniffer asked to stop). Sniffer and rendezvous may be
// null; without a rendezvous a local queue is used.
void PerformAreaTaskOnThreads(dng_area_task& task, const dng_rect_int32& area,
                              dng_memory_allocator& allocator,
                              dng_abort_sniffer* sniffer,
                              fk_main_thread_rendezvous* rendezvous);

// The tile size the workers of PerformAreaTaskOnThreads take when the area
// runs in bands (each no larger than the task's limit); the task's tile
// limit when it runs on the calling thread.
dng_point_int32 AreaTaskBandTile(const dng_area_task& task,
                                 const dng_rect_int32& area);

// Physical cores, clamped to 1..8.
uint32_t GetAreaTaskThreadCount();

// Logical processors or physical cores this process may use; at least 1.
uint32_t GetProcessorCount(bool logical);

// Sleeps at least 1 ms; seconds are rounded to whole milliseconds.
void SleepSeconds(double seconds);
