// Conversion of pixel runs between client layouts of one colour space: a
// direct kernel for the pairs that have one, a route through the base
// layout of either side otherwise, and a pass through a stack buffer where
// the route's middle layout has another pixel size.
#pragma once

#include <cstdint>

#include "chrel/kernels/chrel_kernel_suite.h"

namespace chrel {

struct ChrelEvalContext;

// The pair kernels of slots 104-143: source, destination, pixel count, and
// for the dithering forms the generator state.
using ChrelPairKernel = void (*)(const void* source, void* destination,
                                 uint32_t count);
using ChrelDitherPairKernel = void (*)(const void* source, void* destination,
                                       uint32_t count, uint32_t* ditherState);
using ChrelConvertLayoutKernel = bool (*)(const void* source, void* destination,
                                          uint32_t count, uint32_t sourceLayout,
                                          uint32_t destinationLayout,
                                          int dither,
                                          ChrelEvalContext& context);

// Converts `count` pixels; false when the engine has no conversion between
// the two layouts (and for equal layouts whose copy would be empty).
// Source and destination may be one buffer when both layouts have the same
// pixel size. Dithering (non-zero `dither`) advances the context's state.
[[nodiscard]] bool ConvertLayout(const void* source, void* destination,
                                 uint32_t count, uint32_t sourceLayout,
                                 uint32_t destinationLayout, int dither,
                                 ChrelEvalContext& context);

// One direct kernel; false when the pair has none.
[[nodiscard]] bool ConvertLayoutPair(const void* source, void* destination,
                                     uint32_t count, uint32_t sourceLayout,
                                     uint32_t destinationLayout, int dither,
                                     ChrelEvalContext& context);

// Source to `middleLayout` and on to the destination, in passes through an
// 8 KB stack buffer; 'stkF' when the context's stack check refuses.
[[nodiscard]] bool ConvertLayoutViaScratch(
    const void* source, void* destination, uint32_t count,
    uint32_t sourceLayout, uint32_t middleLayout, uint32_t destinationLayout,
    int dither, ChrelEvalContext& context);

// The direct pairs, for tests: each source and destination layout once.
struct ChrelLayoutPair {
  uint32_t source;
  uint32_t destination;
  bool dithers;
};
[[nodiscard]] int ChrelLayoutPairCount();
[[nodiscard]] ChrelLayoutPair ChrelLayoutPairAt(int index);

// Stores the portable kernels of slots 104-144 into a kernel list.
void ChrelAddLayoutKernels(ChrelKernelEntry* list);

}  // namespace chrel
