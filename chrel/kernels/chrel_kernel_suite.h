// The process-wide table through which every pixel kernel is reached: 180
// slots, filled once when the first context is made (with SSE2 kernels where
// the processor has them) and refilled by the option 'pOpt'.
#pragma once

#include <cstdint>

namespace chrel {

inline constexpr int kChrelKernelSlotCount = 180;

enum class ChrelKernelSuiteState { kEmpty, kPortable, kSSE2 };

// Fills the table with the portable kernels and then, when `allowSSE2` and
// the processor has SSE2, with the SSE2 list. Cannot fail.
void ChrelInitKernelSuite(bool allowSSE2);

// Fills the table once per process, with SSE2 allowed.
void ChrelEnsureKernelSuite();

// Which list the table was last filled from.
ChrelKernelSuiteState ChrelGetKernelSuiteState();

}  // namespace chrel
