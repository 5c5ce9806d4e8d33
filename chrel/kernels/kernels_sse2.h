// The SSE2 forms of the kernel table's kernels, grouped by family. Each
// family stores its SSE2 kernels into a kernel list at their slots; the
// table copies the slots of its SSE2 list from that list when the processor
// has SSE2. The forms compute what their portable twins compute, apart from
// the differences each family's source notes, and need SSE2 to run.
#pragma once

#include <cstdint>

#include "chrel/kernels/chrel_kernel_suite.h"

namespace chrel {

// Slots 105, 111, 113 and 138 to 143.
void ChrelAddLayoutKernelsSSE2(ChrelKernelEntry* list);
// Slots 3 to 10.
void ChrelAddMatrixKernelsSSE2(ChrelKernelEntry* list);
// Slots 11 to 13 and 16.
void ChrelAddCurveKernelsSSE2(ChrelKernelEntry* list);
// Slots 19 to 21, 24 and 25.
void ChrelAddGridKernelsSSE2(ChrelKernelEntry* list);
// Slots 48, 50, 52, 64, 76, 78, 80 and 92.
void ChrelAddPixelIOKernelsSSE2(ChrelKernelEntry* list);
// Slots 101 and 102.
void ChrelAddRunKernelsSSE2(ChrelKernelEntry* list);

// "G15K" to "g8k0": each sample limited to 32768, then rounded to a byte.
void ChrelKernelSamples15To8SSE2(const void* source, void* destination,
                                 uint32_t count);
// "prgb" to "PRGB" (and "pabc" to "pABC"): bytes widened to 15 bits; pairs
// of pixels widen their first byte too, an odd last pixel keeps its first
// destination sample.
void ChrelKernelPrgbToPRGBSSE2(const void* source, void* destination,
                               uint32_t count);

}  // namespace chrel
