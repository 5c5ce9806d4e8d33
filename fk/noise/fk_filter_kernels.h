// The portable forms of the noise family's filter kernels: the 3 by 3 rank
// clamp, the running medians and their change limit, the bilateral grid's
// splat and slice, and the float blurs of the grid. Stages call them
// through the kernel table; they are declared here for the table, the
// tests and the benchmarks.
#pragma once

#include <cstdint>

namespace fk_filter_kernels {

// Rank clamp of row[x] between two order statistics of its 3 by 3 window;
// reads one sample left of the first and right of the last position.
// Codes 0 and above 1024 write nothing.
void RankClamp3x3(const int16_t* above, const int16_t* row,
                  const int16_t* below, int16_t* dPtr, uint32_t count,
                  uint32_t rankCode);

// Running medians over 2r + 1 samples along rows or down columns.
void MedianHorizontal16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                        uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                        uint32_t radius);
void MedianVertical16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                      uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                      uint32_t radius);
// Keeps every destination sample within `limit` of its source sample.
void LimitChange16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                   uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                   uint32_t limit);

// The 31-slot ascending window of the widest running medians. Insert
// needs the top slot free and puts a new sample above equal ones; Remove
// takes out the lowest slot not below `v` and refills the top slot with
// the sentinel 32767.
void SortedWindow31Insert(int16_t* window, int16_t v);
void SortedWindow31Remove(int16_t* window, int16_t v);

// Bilateral grid: splat rows by columns of whole cells (2^level pixels)
// into the sum and weight planes; slice them back with a guide.
void BilateralSplat3D(const float* sPtr, uint32_t rows, uint32_t cols,
                      int32_t sRowStep, uint32_t level, uint32_t bins,
                      float* sums, float* weights, int32_t gridRowStep,
                      int32_t gridPlaneStep);
void BilateralSlice3D(const float* guide, int32_t guideRowStep, float* dPtr,
                      int32_t dRowStep, uint32_t rowPhase, uint32_t colPhase,
                      uint32_t rows, uint32_t cols, uint32_t level,
                      uint32_t bins, const float* sums, const float* weights,
                      int32_t gridRowStep, int32_t gridPlaneStep);

// Float Gaussian blurs with weights w[0..radius] (w[0] the centre).
void BlurHorizontal32(const float* sPtr, float* dPtr, uint32_t rows,
                      uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                      uint32_t radius, const float* weights);
void BlurVertical32(const float* sPtr, float* dPtr, uint32_t rows,
                    uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                    uint32_t radius, const float* weights);
// Across `planes` consecutive planes; plane indices past either end are
// held at the end plane.
void BlurAcrossPlanes32(const float* sPtr, float* dPtr, uint32_t rows,
                        uint32_t cols, uint32_t planes, int32_t sRowStep,
                        int32_t sPlaneStep, int32_t dRowStep,
                        int32_t dPlaneStep, uint32_t radius,
                        const float* weights);

}  // namespace fk_filter_kernels
