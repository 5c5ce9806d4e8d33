// Machine and process facts: memory status, processor and page figures, the
// system time as a file time, the high-resolution counter and the process id.
#pragma once

#include <cstdint>

namespace platform {

// Memory figures in bytes; load is the percentage of physical memory in use.
struct MemoryStatus {
  uint32_t memoryLoad = 0;
  uint64_t totalPhysical = 0;
  uint64_t availablePhysical = 0;
  uint64_t totalPageFile = 0;  // physical memory plus swap
  uint64_t availablePageFile = 0;
  uint64_t totalVirtual = 0;  // address space this process may use
  uint64_t availableVirtual = 0;
};
MemoryStatus GetMemoryStatus();

struct SystemInfo {
  uint32_t processorArchitecture = 0;  // 0 x86, 9 x86-64, 12 ARM64, 0xFFFF unknown
  uint32_t pageSize = 0;
  uint64_t minimumApplicationAddress = 0;
  uint64_t maximumApplicationAddress = 0;
  uint64_t activeProcessorMask = 0;
  uint32_t numberOfProcessors = 0;
  uint32_t allocationGranularity = 0;
};
SystemInfo GetSystemInfo();

// 100-nanosecond intervals since 1601-01-01 00:00 UTC.
uint64_t SystemTimeAsFileTime();

// A high-resolution monotonic counter and its ticks per second.
uint64_t PerformanceCounter();
uint64_t PerformanceFrequency();

uint32_t CurrentProcessId();

}  // namespace platform
