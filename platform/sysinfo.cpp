/*
 * Gathers memory, processor, clock and process figures from the operating system on each call,
 * keeping nothing between calls. When a query fails, the affected fields keep their zero defaults
 * or get a fixed fallback, and no error is reported.
 */
#include "platform/sysinfo.h"

#include <sched.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include "platform/heap.h"

namespace platform {

MemoryStatus GetMemoryStatus() {
  MemoryStatus status;
  struct sysinfo info {};
  if (sysinfo(&info) == 0) {
    // The kernel counts in blocks of mem_unit bytes; widening before the multiplication keeps
    // large totals from overflowing where the fields are 32 bits wide.
    const uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
    status.totalPhysical = uint64_t(info.totalram) * unit;
    status.availablePhysical = (uint64_t(info.freeram) + uint64_t(info.bufferram)) * unit;
    status.totalPageFile = status.totalPhysical + uint64_t(info.totalswap) * unit;
    status.availablePageFile = status.availablePhysical + uint64_t(info.freeswap) * unit;
    // Guards against dividing by zero and a load below 0. The free share is rounded down, so 3 of
    // 8 units free gives 100 - 37 = 63.
    if (status.totalPhysical != 0 && status.availablePhysical <= status.totalPhysical)
      status.memoryLoad = uint32_t(100 - status.availablePhysical * 100 / status.totalPhysical);
  }
  status.totalVirtual = TotalVirtualMemory();
  status.availableVirtual = status.totalVirtual;
  return status;
}

SystemInfo GetSystemInfo() {
  SystemInfo info;
#if defined(__x86_64__)
  info.processorArchitecture = 9;
#elif defined(__aarch64__)
  info.processorArchitecture = 12;
#elif defined(__i386__)
  info.processorArchitecture = 0;
#else
  info.processorArchitecture = 0xFFFF;
#endif
  const long pageSize = sysconf(_SC_PAGESIZE);
  info.pageSize = pageSize > 0 ? uint32_t(pageSize) : 4096;
  info.allocationGranularity = info.pageSize;
  info.minimumApplicationAddress = info.pageSize;
  info.maximumApplicationAddress = TotalVirtualMemory() - 1;
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  // Counts the processors online, while the mask below holds those the calling thread may run on.
  // With 8 online and only 0 and 2 allowed, the mask is 0x5.
  info.numberOfProcessors = processors > 0 ? uint32_t(processors) : 1;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int cpu = 0; cpu < 64; ++cpu)
      if (CPU_ISSET(cpu, &set)) info.activeProcessorMask |= uint64_t(1) << cpu;
  }
  return info;
}

uint64_t SystemTimeAsFileTime() {
  // Seconds from 1601-01-01 to 1970-01-01.
  constexpr uint64_t kEpochDifference = 11644473600ULL;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // One second and 250 ns after 1970 gives 11644473601 * 10000000 + 2.
  return (uint64_t(ts.tv_sec) + kEpochDifference) * 10000000ULL + uint64_t(ts.tv_nsec) / 100;
}

uint64_t PerformanceCounter() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Ticks are nanoseconds and must agree with PerformanceFrequency, by which callers divide.
  return uint64_t(ts.tv_sec) * 1000000000ULL + uint64_t(ts.tv_nsec);
}

uint64_t PerformanceFrequency() { return 1000000000ULL; }

uint32_t CurrentProcessId() { return uint32_t(getpid()); }

}  // namespace platform
