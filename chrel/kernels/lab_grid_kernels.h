// Kernels of the three-channel grid transforms: 8-bit RGB or Lab, 16-bit
// XYZ or float RGB pixels mapped onto a sampled grid (read through the
// owning record's plane array), interpolated trilinearly or tetrahedrally
// with 15 fraction bits, and encoded as 8-bit RGB or Lab, 16-bit XYZ or
// float RGB. XYZ sides pass through Lab with a white of (1, 1, 1).
#pragma once

#include <cstdint>

#include "chrel/kernels/chrel_kernel_suite.h"

namespace chrel {

inline constexpr int kLightnessTableSize = 2049;
inline constexpr int kLightnessInverseTableSize = 1334;
// 15-bit lightness of XYZ 0..2.0 in steps of 1/1024.
const uint16_t* ChrelLightnessTable();
// 15-bit Y of lightness 0..~130 in steps of 32 on the 15-bit scale.
const uint16_t* ChrelLightnessInverseTable();
// Either table read with 5 fraction bits.
[[nodiscard]] uint32_t ChrelLightnessRead(const uint16_t* table, uint32_t v);

// What each kernel reads of its grid record, in record order.
struct ChrelLabToRGBGridFields {
  const uint8_t* planes[25];
  uint8_t curves[3][256];
};
struct ChrelRGBtoLabGridFields {
  uint16_t curves[3][256];
  const uint8_t* planes[25];
};
struct ChrelRGBtoRGBGridFields {
  uint16_t curves[3][256];
  const uint8_t* planes[16];
};
struct ChrelOverRangeRGBGridFields {
  float breakpoints[9];
  const uint8_t* planes[32];
};
struct ChrelLabToLabGridFields {
  const uint8_t* planes[25];
};

// Kernel slots 150 to 163.
enum : int {
  kSlotLabToRGB = 150,
  kSlotLabToRGBTetrahedral,
  kSlotXYZtoRGB,
  kSlotXYZtoRGBTetrahedral,
  kSlotRGBtoLab,
  kSlotRGBtoXYZ,
  kSlotRGBtoXYZTetrahedral,
  kSlotRGBtoRGB,
  kSlotRGBtoRGBTetrahedral,
  kSlotOverRangeRGB,
  kSlotOverRangeRGBTetrahedral,
  kSlotLabToLab,
  kSlotLabToXYZ,
  kSlotStandardLabToXYZ,
};

void ChrelKernelLabToRGB(const void* source, void* destination, uint32_t count,
                         const ChrelLabToRGBGridFields* fields);
void ChrelKernelLabToRGBTetrahedral(const void* source, void* destination,
                                    uint32_t count,
                                    const ChrelLabToRGBGridFields* fields);
void ChrelKernelXYZtoRGB(const void* source, void* destination, uint32_t count,
                         const ChrelLabToRGBGridFields* fields);
void ChrelKernelXYZtoRGBTetrahedral(const void* source, void* destination,
                                    uint32_t count,
                                    const ChrelLabToRGBGridFields* fields);
void ChrelKernelRGBtoLab(const void* source, void* destination, uint32_t count,
                         const ChrelRGBtoLabGridFields* fields);
void ChrelKernelRGBtoXYZ(const void* source, void* destination, uint32_t count,
                         const ChrelRGBtoLabGridFields* fields);
void ChrelKernelRGBtoXYZTetrahedral(const void* source, void* destination,
                                    uint32_t count,
                                    const ChrelRGBtoLabGridFields* fields);
void ChrelKernelRGBtoRGB(const void* source, void* destination, uint32_t count,
                         const ChrelRGBtoRGBGridFields* fields);
void ChrelKernelRGBtoRGBTetrahedral(const void* source, void* destination,
                                    uint32_t count,
                                    const ChrelRGBtoRGBGridFields* fields);
void ChrelKernelOverRangeRGB(const void* source, void* destination,
                             uint32_t count,
                             const ChrelOverRangeRGBGridFields* fields);
void ChrelKernelOverRangeRGBTetrahedral(
    const void* source, void* destination, uint32_t count,
    const ChrelOverRangeRGBGridFields* fields);
void ChrelKernelLabToLab(const void* source, void* destination, uint32_t count,
                         const ChrelLabToLabGridFields* fields);
void ChrelKernelLabToXYZ(const void* source, void* destination, uint32_t count,
                         const ChrelLabToLabGridFields* fields);
void ChrelKernelStandardLabToXYZ(const void* source, void* destination,
                                 uint32_t count, const void* unused);

void ChrelAddLabGridKernels(ChrelKernelEntry* list);

// SSE2 forms of the five kernels that read RGB bytes through input curves,
// with the same results to the bit (pad bytes included). The kernels above
// run them while the kernel table is in its SSE2 state, so the option
// "pOpt" chooses between the forms without a slot of their own.
void ChrelKernelRGBtoLabSSE2(const void* source, void* destination,
                             uint32_t count,
                             const ChrelRGBtoLabGridFields* fields);
void ChrelKernelRGBtoXYZSSE2(const void* source, void* destination,
                             uint32_t count,
                             const ChrelRGBtoLabGridFields* fields);
void ChrelKernelRGBtoXYZTetrahedralSSE2(const void* source, void* destination,
                                        uint32_t count,
                                        const ChrelRGBtoLabGridFields* fields);
void ChrelKernelRGBtoRGBSSE2(const void* source, void* destination,
                             uint32_t count,
                             const ChrelRGBtoRGBGridFields* fields);
void ChrelKernelRGBtoRGBTetrahedralSSE2(const void* source, void* destination,
                                        uint32_t count,
                                        const ChrelRGBtoRGBGridFields* fields);

namespace lab_grid_detail {

struct Coord {
  uint32_t index;
  uint32_t fraction;
};
// Grid coordinates of a 15-bit value, trilinear and tetrahedral.
Coord Trilinear15(uint32_t v, int nodes);
Coord Tetrahedral15(uint32_t v, int nodes);
// An 8-bit a or b, not widened.
Coord TrilinearAB(uint32_t a8);
Coord TetrahedralAB(uint32_t a8);
// 8-bit Lab to 15-bit X, Y, Z (white 1, 1, 1).
void LabToXYZ(uint32_t l8, uint32_t a8, uint32_t b8, uint16_t* xyz);
// 15-bit X, Y, Z to 15-bit L, a, b.
void XYZToLab15(uint32_t x, uint32_t y, uint32_t z, uint32_t* lab);
// Over-range grid coordinate of a float channel.
void OverRangeCoord(float v, const float* breakpoints, uint32_t* index,
                    float* fraction);

}  // namespace lab_grid_detail

}  // namespace chrel
