// Kernels of the optimised transforms with a CMYK side and of the gamut
// checks: 8-bit CMYK, RGB or Lab (16-bit XYZ) pixels mapped onto a sampled
// grid read through the owning record's plane array, interpolated
// four-linearly, by four-dimensional simplices or trilinearly with 15
// fraction bits. Four-input grids have few nodes (9 a side, 16 for CMYK to
// CMYK and the CMYK gamut check) so that a plane stays small. The gamut
// kernels write one byte per pixel, cut to 0 or 255 while the context asks
// for two-level results.
#pragma once

#include <cstdint>

#include "chrel/kernels/chrel_kernel_suite.h"

namespace chrel {

// What the kernels read of their records, in record order.
struct ChrelCMYKtoLabGridFields {
  uint16_t curves[4][256];  // C, M, Y, K ink curves, 0..32768
  const uint8_t* planes[9];
};
struct ChrelCMYKtoRGBGridFields {
  const uint8_t* planes[9];
};
struct ChrelRGBtoCMYKGridFields {
  const uint8_t* planes[25];
};
struct ChrelCMYKtoCMYKGridFields {
  const uint8_t* planes[16];
};
struct ChrelLabToCMYKGridFields {
  const uint8_t* planes[25];
};

// Kernel slots 164 to 174.
enum : int {
  kSlotCMYKtoLab = 164,
  kSlotCMYKtoXYZ,
  kSlotCMYKtoXYZSimplex,
  kSlotCMYKtoRGB,
  kSlotCMYKtoRGBSimplex,
  kSlotRGBtoCMYK,
  kSlotCMYKtoCMYK,
  kSlotXYZtoCMYK,
  kSlotLabGamut,
  kSlotRGBGamut,
  kSlotCMYKGamut,
};

void ChrelKernelCMYKtoLab(const void* source, void* destination, uint32_t count,
                          const ChrelCMYKtoLabGridFields* f);
void ChrelKernelCMYKtoXYZ(const void* source, void* destination, uint32_t count,
                          const ChrelCMYKtoLabGridFields* f);
void ChrelKernelCMYKtoXYZSimplex(const void* source, void* destination,
                                 uint32_t count,
                                 const ChrelCMYKtoLabGridFields* f);
void ChrelKernelCMYKtoRGB(const void* source, void* destination, uint32_t count,
                          const ChrelCMYKtoRGBGridFields* f);
void ChrelKernelCMYKtoRGBSimplex(const void* source, void* destination,
                                 uint32_t count,
                                 const ChrelCMYKtoRGBGridFields* f);
void ChrelKernelRGBtoCMYK(const void* source, void* destination, uint32_t count,
                          const ChrelRGBtoCMYKGridFields* f);
void ChrelKernelCMYKtoCMYK(const void* source, void* destination,
                           uint32_t count, const ChrelCMYKtoCMYKGridFields* f);
void ChrelKernelXYZtoCMYK(const void* source, void* destination, uint32_t count,
                          const ChrelLabToCMYKGridFields* f);

// Gamut kernels: `planes` is the table's plane array (33, 32 or 16 planes).
using ChrelGamutKernel = void (*)(const void* source, void* destination,
                                  uint32_t count, const uint8_t* const* planes,
                                  bool twoLevel);
void ChrelKernelLabGamut(const void* source, void* destination, uint32_t count,
                         const uint8_t* const* planes, bool twoLevel);
void ChrelKernelRGBGamut(const void* source, void* destination, uint32_t count,
                         const uint8_t* const* planes, bool twoLevel);
void ChrelKernelCMYKGamut(const void* source, void* destination, uint32_t count,
                          const uint8_t* const* planes, bool twoLevel);

// The SSE2 forms (slots 165 and 168).
void ChrelKernelCMYKtoXYZSSE2(const void* source, void* destination,
                              uint32_t count,
                              const ChrelCMYKtoLabGridFields* f);
void ChrelKernelCMYKtoRGBSimplexSSE2(const void* source, void* destination,
                                     uint32_t count,
                                     const ChrelCMYKtoRGBGridFields* f);

void ChrelAddCMYKGridKernels(ChrelKernelEntry* list);
void ChrelAddCMYKGridKernelsSSE2(ChrelKernelEntry* list);

namespace cmyk_grid_detail {

struct Coord {
  uint32_t index;
  uint32_t fraction;
};
// Coordinates of an ink curve value on 9 nodes, four-linear and simplex.
Coord CurveLinear(uint32_t curve);
Coord CurveSimplex(uint32_t curve);
// Coordinates of a byte on 9 nodes, four-linear and simplex.
Coord ByteLinear9(uint32_t v);
Coord ByteSimplex9(uint32_t v);
// ((v x 257 + 1) >> 1) x (nodes - 1): a byte on a uniform grid.
Coord ByteUniform(uint32_t v, int nodes);
// The simplex of a cell: the dimensions (0..3) by decreasing fraction, ties
// kept in dimension order.
void SimplexOrder(const uint32_t* fractions, int* order);

}  // namespace cmyk_grid_detail

}  // namespace chrel
