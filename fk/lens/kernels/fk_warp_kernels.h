// The kernels under the geometric warps. The coordinate kernels work in
// place on two float planes, source rows and source columns, `rowStep`
// floats per row: the grid fills them with destination positions, the
// others turn positions into source positions of one transform (table
// ratio of a lens model, projective matrix, manual distortion, manual
// aberration), each clamped to the source bounds given as top, bottom - 1,
// left, right - 1. The resampling kernel reads a 16-bit signed-offset
// source at those positions with a 2-D weight table of 32 x 32 phases.
//
// NaN positions clamp to a bound rather than reach an integer
// conversion. The SSE2 forms touch only the entries
// asked for; the grid and the resampling are bit for bit the portable
// results, the coordinate kernels agree within the last bits.
#pragma once

#include <cstdint>

struct fk_kernel_suite;

void WarpGrid32(float* rowPlane, float* colPlane, uint32_t rows, uint32_t cols,
                int32_t rowStep, int32_t top, int32_t left);

// Per entry: y = (row - cy) t2, x = (col - cx) t1, q = min(|(x, y)|, 1) n,
// T = table interpolated at q (the table holds n + 2 entries);
// col = cx + t3 x T, row = cy + t4 y T.
void WarpCalculatorRow32(float* rowPlane, float* colPlane, uint32_t rows,
                         uint32_t cols, int32_t rowStep, float top,
                         float bottom, float left, float right, float cx,
                         float cy, float t1, float t2, float t3, float t4,
                         const float* table, uint32_t n);

// (x, y, 1) through the 3 by 3 `m` (row-major, x the column), the
// denominator clamped to [lo, hi].
void WarpPerspective32(float* rowPlane, float* colPlane, uint32_t rows,
                       uint32_t cols, int32_t rowStep, float top, float bottom,
                       float left, float right, const float* m, float lo,
                       float hi);

// s = oneMinusK + kOverO min((p dx)^2 + dy^2, o) about the destination
// centre, applied about the source centre.
void WarpManualDistortion32(float* rowPlane, float* colPlane, uint32_t rows,
                            uint32_t cols, int32_t rowStep, float top,
                            float bottom, float left, float right,
                            float oneMinusK, float kOverO, float dstCol,
                            float dstRow, float srcCol, float srcRow, float p,
                            float o);

// Scaled about the centres; a scale of exactly 1 only clamps.
void WarpManualCA32(float* rowPlane, float* colPlane, uint32_t rows,
                    uint32_t cols, int32_t rowStep, float top, float bottom,
                    float left, float right, float scale, float dstCol,
                    float dstRow, float srcCol, float srcRow);

// Destination pixel (i, j) of `planes` planes from the source window at
// (rowPlane, colPlane)[i][j]: positions clamped so that the whole window
// of `taps` lies inside the source area [top, bottom) x [left, right)
// (upper limit first), phases the truncated 32nds of the fractions, sum of
// weight x sample + 8192 shifted right by 14 and saturated. `sPtr`
// addresses (top, left) of the first plane; `offset` is 1 - taps / 2.
void WarpResampleRow16(const float* rowPlane, const float* colPlane,
                       const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                       uint32_t cols, int32_t coordRowStep, int32_t sRowStep,
                       int32_t dRowStep, uint32_t planes, int32_t sPlaneStep,
                       int32_t dPlaneStep, const int16_t* weights,
                       uint32_t taps, int32_t offset, uint32_t rowPhaseStride,
                       uint32_t colPhaseStride, uint32_t phases, int32_t top,
                       int32_t left, int32_t bottom, int32_t right);

void AddWarpKernels(fk_kernel_suite& suite);
void AddWarpKernelsSSE2(fk_kernel_suite& suite);
