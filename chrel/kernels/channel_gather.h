// Gathering of a client buffer described channel by channel (own base,
// row and column steps, inverted flag, sample options per buffer) into
// interleaved pixels of a layout, and scattering interleaved pixels back.
// The transform's buffer evaluation wraps its work in them.
#pragma once

#include <cstdint>

#include "chrel/kernels/chrel_kernel_suite.h"

namespace chrel {

struct ChrelBufferDesc;

using ChrelGatherKernel = bool (*)(const ChrelBufferDesc& description,
                                   void* destination, uint32_t layout,
                                   uint32_t rows, uint32_t columns);
using ChrelScatterKernel = bool (*)(const void* source, uint32_t layout,
                                    const ChrelBufferDesc& description,
                                    uint32_t rows, uint32_t columns);

// Collects rows x columns pixels, row after row without gaps, into
// `destination` in `layout`. False, with nothing touched, when the layout
// or the description's sample size, flags or inverted flags are not
// accepted for it. The pad byte of "prgb", "pabc" and "plab" is written as
// 0; pad words and floats are left alone.
[[nodiscard]] bool GatherChannels(const ChrelBufferDesc& description,
                                  void* destination, uint32_t layout,
                                  uint32_t rows, uint32_t columns);

// The reverse; never reads a pad channel.
[[nodiscard]] bool ScatterChannels(const void* source, uint32_t layout,
                                   const ChrelBufferDesc& description,
                                   uint32_t rows, uint32_t columns);

// Stores the two kernels into slots 145 and 146 of a kernel list.
void ChrelAddGatherKernels(ChrelKernelEntry* list);

}  // namespace chrel
