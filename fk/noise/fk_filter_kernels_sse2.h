// The SSE2 forms of the noise family's filter kernels, for the kernel
// table's SSE2 suite. Included only by *_sse2.cpp files.
#pragma once

#include <cstdint>

#include "fk/noise/fk_filter_kernels.h"

namespace fk_filter_kernels {

// Each function here is assigned to the same table slot as its portable namesake, so the two
// signatures must change together.
void RankClamp3x3SSE2(const int16_t* above, const int16_t* row,
                      const int16_t* below, int16_t* dPtr, uint32_t count,
                      uint32_t rankCode);
// Stores whole aligned groups of eight, so destination samples beside the requested columns may be
// overwritten and rows need padding for that.
void MedianHorizontal16SSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                            uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                            uint32_t radius);
// Takes its window down the column, so it needs `radius` readable source rows above and below the
// area.
void MedianVertical16SSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                          uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                          uint32_t radius);
// Reads dPtr as well as writing it: with source 100 and limit 20, a destination of 150 becomes
// 120.
void LimitChange16SSE2(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                       uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                       uint32_t limit);
void BilateralSplat3DSSE2(const float* sPtr, uint32_t rows, uint32_t cols,
                          int32_t sRowStep, uint32_t level, uint32_t bins,
                          float* sums, float* weights, int32_t gridRowStep,
                          int32_t gridPlaneStep);
void BilateralSlice3DSSE2(const float* guide, int32_t guideRowStep, float* dPtr,
                          int32_t dRowStep, uint32_t rowPhase,
                          uint32_t colPhase, uint32_t rows, uint32_t cols,
                          uint32_t level, uint32_t bins, const float* sums,
                          const float* weights, int32_t gridRowStep,
                          int32_t gridPlaneStep);

}  // namespace fk_filter_kernels
