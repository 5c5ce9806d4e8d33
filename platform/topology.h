// Processor counts that worker pools are sized by: the logical processors
// this process may run on and the physical cores behind them, both capped
// by the CPU quota of the control group the process runs in. They are read
// from the scheduler and from sysfs; the process's affinity is never
// changed to find them.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

struct ProcessorCounts {
  uint32_t logical = 1;
  uint32_t physical = 1;
};

// Measured on the first call and kept; each count is at least 1.
ProcessorCounts GetProcessorCounts();

// Tests pretend to run on another machine; (0, 0) returns to the real one.
void SetProcessorCountsForTesting(uint32_t logical, uint32_t physical);

// The whole processors a cgroup v2 "cpu.max" text allows ("quota period",
// rounded up), or 0 for "max" and for text it cannot read.
uint32_t ProcessorsFromCpuMax(std::string_view text);

}  // namespace platform
