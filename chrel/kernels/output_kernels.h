// The output kernels (kinds 65 to 88): pack a chunk of working values into
// destination pixels of the engine's internal layouts. The integer kinds
// clamp to 0..1 (NaN gives 0) and round; the float kinds copy or scale
// without clamping.
#pragma once

#include <cstdint>

#include "chrel/kernels/chrel_kernel_suite.h"

namespace chrel {

// An output record: the kind alone.
struct ChrelOutputRecord {
  int32_t kind = 0;
};

// Stores the output kernels into slots 76-99 of a kernel list.
void ChrelAddOutputKernels(ChrelKernelEntry* list);

}  // namespace chrel
