// The input kernels (kinds 23 to 64): unpack a run of source pixels in one
// of the engine's internal layouts into a chunk of 32-bit working values,
// channel c of pixel p at p * stride + c, clearing the channels a kind does
// not write as the chunk's stride requires.
#pragma once

#include <cstdint>

#include "chrel/kernels/chrel_kernel_suite.h"

namespace chrel {

// The input record of the 8-bit kinds 23 to 37: the kind, then per channel
// a table of 256 working values, entry v for the sample v.
struct ChrelLookupInputRecord {
  int32_t kind = 0;
  const float* tables[15] = {};
};

// A record of the kinds 38 to 64, which need nothing but the kind.
struct ChrelInputRecord {
  int32_t kind = 0;
};

// Stores the input kernels into slots 33-74 of a kernel list.
void ChrelAddInputKernels(ChrelKernelEntry* list);

}  // namespace chrel
