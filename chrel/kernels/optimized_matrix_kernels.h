// Kernels of the matrix-and-curve optimised transforms: 8-bit RGB through
// input curves, a 16-bit fixed-point 3x3 matrix and 4097-entry 8-bit output
// tables, to RGB or 16-bit XYZ, and 16-bit XYZ to RGB. The records are the
// matrix forms a transform hands out. Each kernel skips a pixel equal in
// colour to the one before and copies its result.
#pragma once

#include <cstdint>

#include "chrel/kernels/chrel_kernel_suite.h"
#include "chrel/transforms/chrel_transform.h"

namespace chrel {

inline constexpr int kSlotXYZtoMatrixRGB = 147;
inline constexpr int kSlotMatrixRGBtoXYZ = 148;
inline constexpr int kSlotMatrixRGBtoRGB = 149;

// "PXYZ" to "prgb".
void ChrelKernelXYZtoMatrixRGB(const void* source, void* destination,
                               uint32_t count, const ChrelXYZToRGBForm* record);
// "prgb" to "PXYZ"; the first destination sample is left as it was.
void ChrelKernelMatrixRGBtoXYZ(const void* source, void* destination,
                               uint32_t count, const ChrelRGBToXYZForm* record);
// "prgb" to "prgb".
void ChrelKernelMatrixRGBtoRGB(const void* source, void* destination,
                               uint32_t count, const ChrelRGBToRGBForm* record);

// Single-precision forms: an index or XYZ sample may differ by one.
void ChrelKernelXYZtoMatrixRGBSSE2(const void* source, void* destination,
                                   uint32_t count,
                                   const ChrelXYZToRGBForm* record);
void ChrelKernelMatrixRGBtoXYZSSE2(const void* source, void* destination,
                                   uint32_t count,
                                   const ChrelRGBToXYZForm* record);
void ChrelKernelMatrixRGBtoRGBSSE2(const void* source, void* destination,
                                   uint32_t count,
                                   const ChrelRGBToRGBForm* record);

// Slots 147 to 149.
void ChrelAddOptimizedMatrixKernels(ChrelKernelEntry* list);
void ChrelAddOptimizedMatrixKernelsSSE2(ChrelKernelEntry* list);

namespace optimized_matrix_detail {

// One output index 0..4096 from a matrix row; the sum is taken in 64 bits
// since XYZ samples up to 65535 times coefficients near 32767 pass 2^31.
inline uint32_t OutputIndex(const int16_t* row, int64_t a, int64_t b,
                            int64_t c) {
  const int64_t s = row[0] * a + row[1] * b + row[2] * c + 32768;
  const int64_t index = s >> 16;
  return index >= 4096 ? 4096u : index <= 0 ? 0u : uint32_t(index);
}

inline uint16_t XYZSample(const int16_t* row, int32_t r, int32_t g, int32_t b) {
  const int32_t s = (row[0] * r + row[1] * g + row[2] * b + 4096) >> 13;
  return uint16_t(s < 0 ? 0 : s > 65535 ? 65535 : s);
}

}  // namespace optimized_matrix_detail

}  // namespace chrel
