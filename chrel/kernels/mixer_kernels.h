// The per-pixel kernels of the mixer transforms (slots 175 to 179): they
// paint into 16-bit XYZ pixels ("PXYZ": pad, X, Y, Z with 32768 = 1.0) in
// place under a gray mask, from a colour, a keep table (the share of the
// existing pixel that survives, by 8-bit mask value) or a tint table that
// the mixer objects fill.
#pragma once

#include <cstdint>

#include "chrel/kernels/chrel_kernel_suite.h"

namespace chrel {

struct ChrelXYZPixel;

// Spot ink under an 8-bit mask; `amount` 32768 or more paints as the alpha
// kernel does.
void ChrelKernelSpotMix(const void* mask, ChrelXYZPixel* pixels, uint32_t count,
                        const ChrelXYZPixel& colour, uint32_t amount,
                        const uint16_t* keepTable);
// The same under a 15-bit mask (0..32768), the keep table read as a curve.
void ChrelKernelSpotMix16(const void* mask, ChrelXYZPixel* pixels,
                          uint32_t count, const ChrelXYZPixel& colour,
                          uint32_t amount, const uint16_t* keepTable);
// Tint table of 256 entries (weight in the pad sample, then X, Y, Z).
void ChrelKernelTintMix(const uint8_t* mask, ChrelXYZPixel* pixels,
                        uint32_t count, const ChrelXYZPixel* tintTable,
                        uint32_t amount);
void ChrelKernelAlphaMix(const uint8_t* mask, ChrelXYZPixel* pixels,
                         uint32_t count, const ChrelXYZPixel& colour,
                         const uint16_t* keepTable);
// Rows of `columns` pixels, mask bytes and pixels consecutive; the square
// of a pixel is chosen by (column XOR row) AND `squareMask` counted from
// the block's first row and column.
void ChrelKernelCheckerMix(const uint8_t* mask, ChrelXYZPixel* pixels,
                           uint32_t rows, uint32_t columns, int32_t firstRow,
                           int32_t firstColumn, uint32_t squareMask,
                           const ChrelXYZPixel& colourA,
                           const ChrelXYZPixel& colourB);

// p·c rounded on the 15-bit scale, or the larger of the two when both
// exceed 32768.
[[nodiscard]] uint32_t ChrelMixMultiply(uint32_t p, uint32_t c);

// The keep value of a 15-bit mask value: the 256-entry table read at
// g·255/32768, interpolated with 15 fraction bits. A value above 32768 is
// taken as 32768 (the table has no entry past 255).
[[nodiscard]] uint32_t ChrelMixKeep16(const uint16_t* keepTable, uint32_t g);

// Stores the mixer kernels into slots 175-179 of a kernel list.
void ChrelAddMixerKernels(ChrelKernelEntry* list);

}  // namespace chrel
