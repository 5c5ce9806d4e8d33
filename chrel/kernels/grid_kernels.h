// The step kernels of N-dimensional tables (ops 17 and 18) and the
// interpolation kernels they choose between: trilinear and quadrilinear for
// three and four inputs, tetrahedral for RGB and XYZ grids, simplex for any
// other input count and for float grids. 16-bit grids extrapolate from the
// edge cell; float grids and op 18 clip the inputs first.
#pragma once

#include <cstdint>

#include "chrel/kernels/chrel_kernel_suite.h"
#include "chrel/kernels/icc_kernel_record.h"

namespace chrel {

// Parameter words of ops 17 and 18.
enum ICCGridWord : int {
  kGridInputSpace = 0,
  kGridOutputSpace = 1,
  kGridInputCount = 2,
  kGridOutputCount = 3,
  kGridSizes = 4,  // 15 words
  kGrid16 = 19,
  kGridFloat = 20,
};

inline constexpr int kGridMaxInputs = 15;
inline constexpr int kGridMaxOutputs = 15;

void StepGridTable(float* data, uint32_t count, uint32_t stride,
                   const ICCKernelWord* words);  // op 17, slot 28
void StepGridTableClipped(float* data, uint32_t count, uint32_t stride,
                          const ICCKernelWord* words);  // op 18, slot 27

void GridTrilinear16(float* data, uint32_t count, uint32_t stride,
                     const ICCKernelWord* words);  // slots 19, 20
void GridTrilinear16Out4(float* data, uint32_t count, uint32_t stride,
                         const ICCKernelWord* words);  // slot 21
void GridTetrahedral16(float* data, uint32_t count, uint32_t stride,
                       const ICCKernelWord* words);  // slots 22, 23
void GridQuadrilinear16(float* data, uint32_t count, uint32_t stride,
                        const ICCKernelWord* words);  // slots 24, 25
void GridSimplex16(float* data, uint32_t count, uint32_t stride,
                   const ICCKernelWord* words);  // slot 26
void GridSimplexFloat(float* data, uint32_t count, uint32_t stride,
                      const ICCKernelWord* words);  // called directly

// The slot StepGridTable dispatches to for a 16-bit grid; -1 for a float
// grid (GridSimplexFloat).
[[nodiscard]] int ChrelGridSlot(const ICCKernelWord* words);

// Registers the grid kernels in the portable list.
void ChrelAddGridKernels(ChrelKernelEntry* list);

}  // namespace chrel
