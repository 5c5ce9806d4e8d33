// The portable forms of the denoise stage's kernels: the edge classes,
// line directions, directional smoothing and combines of the luminance
// pyramid, the detail planes of the colour pyramid and the two passes of
// its luminance-guided colour filter. Stages reach the table kernels
// through the kernel table and call the others directly; all are declared
// here for the table, the tests and the benchmarks.
//
// 16-bit planes are signed-offset samples. A "class" plane holds 0..4 and
// a "direction" plane 0..16. Area kernels take their first sample and
// row steps; every neighbour they read must exist in the source.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fk_denoise_kernels {

// The 16 line directions of the luminance smoothing: eight (column, row)
// offsets each, direction n at index n - 1.
struct DenoiseOffset {
  int8_t col;
  int8_t row;
};
extern const DenoiseOffset kDenoiseDirectionTable[16][8];

// Edge class of each sample from eight samples at distance 3: 4 when any
// differs from the centre by more than `strong`, else 3 when any differs
// by more than `weak`, else 0. Reads three samples around the area.
void DenoiseEdgeMap16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                      uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                      uint32_t strong, uint32_t weak);
// Clears a marked sample with at most one marked neighbour and marks (3)
// an unmarked one with four or more.
void DenoiseEdgeCleanup16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                          uint32_t cols, int32_t sRowStep, int32_t dRowStep);
// The distance 2, 3 or 4 of the nearest square ring of class 0 only, or 1
// when none of the three is. Reads four samples around the area.
void DenoiseRingClass16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                        uint32_t cols, int32_t sRowStep, int32_t dRowStep);
// Clears a class (in place) when a ring value of at least k + 1 lies within
// distance k, k = 1..3, of it. Reads three ring samples around the area.
void DenoiseClearNearFlat16(const int16_t* rings, int16_t* classes,
                            uint32_t rows, uint32_t cols, int32_t rRowStep,
                            int32_t cRowStep);
// A class-0 sample next to (eight neighbours) a sample of class v gets
// v - 1.
void DenoiseGrowClass16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                        uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                        int32_t v);
// The direction 1..16 along which the source varies least (the first on
// ties), for samples of class above 0; 0 elsewhere. Reads four samples
// around the area.
void DenoiseDirection16(const int16_t* sPtr, int32_t sRowStep,
                        const int16_t* classes, int32_t cRowStep, int16_t* dPtr,
                        int32_t dRowStep, uint32_t rows, uint32_t cols);
// dst = (src (16384 - k) + dst k + 8192) >> 14, k in 0..16384.
void BlendToward16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                   uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                   int32_t k);

// Called directly (no table entry).
// The most frequent direction of the eight neighbours replaces the
// centre's when it is more frequent than the centre's own.
void DenoiseDirectionMode16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                            uint32_t cols, int32_t sRowStep, int32_t dRowStep);
// Range-weighted mean of the centre and its direction's eight samples;
// `x` is the (negative) range weight. Direction 0 copies the source.
void DenoiseDirectionalSmooth16(const int16_t* sPtr, int32_t sRowStep,
                                const int16_t* dirs, int32_t dirRowStep,
                                int16_t* dPtr, int32_t dRowStep, uint32_t rows,
                                uint32_t cols, double x);
// Coarsest level: mixes the current value with the range-weighted 9 by 9
// mean of the source in proportions set by the class (class 4 keeps it).
void DenoiseCoarseCombine16(const int16_t* sPtr, int32_t sRowStep,
                            const int16_t* classes, int32_t cRowStep,
                            int16_t* rPtr, int32_t rRowStep, uint32_t rows,
                            uint32_t cols, double m);
// Finer levels: mixes the current value with the guide (the smoothed
// coarser level) in proportions set by the class.
void DenoiseGuideCombine16(const int16_t* guide, int32_t gRowStep,
                           const int16_t* classes, int32_t cRowStep,
                           int16_t* rPtr, int32_t rRowStep, uint32_t rows,
                           uint32_t cols);

// Colour pyramid. The interpolated value of a zero-stuffed level blurred
// with the one-sided weights (6554, 4096, 819) is 4 b + 98304 (b signed);
// the detail planes hold half the difference to it.
// dst = 4 blurred + 2 detail + 98304, clamped.
void AddDetail16(const int16_t* blurred, const int16_t* detail, int16_t* dPtr,
                 uint32_t rows, uint32_t cols, int32_t bRowStep,
                 int32_t detRowStep, int32_t dRowStep);
// detail = (src - (4 blurred + 98304) + 1) >> 1, clamped: the inverse of
// AddDetail16.
void ExtractDetail16(const int16_t* sPtr, const int16_t* blurred,
                     int16_t* detail, uint32_t rows, uint32_t cols,
                     int32_t sRowStep, int32_t bRowStep, int32_t detRowStep);
// The colour pyramid's interpolated level-i value at row and column parity
// (py, px) of the cell whose low (level i + 1) sample is L[0], rows `step`
// apart.
inline int32_t InterpolateLevel16(const int16_t* L, std::ptrdiff_t step,
                                  int32_t py, int32_t px) {
  auto at = [&](int dy, int dx) { return int32_t(L[dy * step + dx]); };
  if (py == 0 && px == 0)
    return (10484 * at(0, 0) +
            1311 * (at(-1, 0) + at(1, 0) + at(0, -1) + at(0, 1)) +
            164 * (at(-1, -1) + at(-1, 1) + at(1, -1) + at(1, 1)) + 8192) >>
           14;
  if (py == 0)
    return (6554 * (at(0, 0) + at(0, 1)) +
            819 * (at(-1, 0) + at(-1, 1) + at(1, 0) + at(1, 1)) + 8192) >>
           14;
  if (px == 0)
    return (6554 * (at(0, 0) + at(1, 0)) +
            819 * (at(0, -1) + at(1, -1) + at(0, 1) + at(1, 1)) + 8192) >>
           14;
  return (at(0, 0) + at(0, 1) + at(1, 0) + at(1, 1) + 2) >> 2;
}
// One row of a pyramid level from the horizontally blurred rows of the
// level above: d[x] = (819 (h[-2] + h[2]) + 4096 (h[-1] + h[1]) + 6554 h[0]
// + 8192) >> 14 down the column of h[2 x], h[k] `rowStep` apart.
void DownsampleColumns16(const int16_t* h, int16_t* d, uint32_t cols,
                         int32_t rowStep);
// One row of detail against the interpolated lower level: detail[i] =
// (src[i] - up + 1) >> 1, clamped, up the InterpolateLevel16 value at row
// parity `rowParity` and column parity (columnParity + i) & 1; `low` is the
// low sample of the first column's cell, each later pair of columns one
// cell on. Reads the low samples around the cells.
void ExtractInterpolatedDetail16(const int16_t* src, const int16_t* low,
                                 int16_t* detail, uint32_t cols,
                                 int32_t lowRowStep, uint32_t rowParity,
                                 uint32_t columnParity);
// Float colour filter, one pass along rows or down columns: the weighted
// means of the two colour differences, each neighbour k (|k| <= radius)
// weighted by (1 + 0.2 f q)^3 pinned to [0, 1], q the range term of its
// luminance and colour differences to the centre (weights wY, wR, wB,
// all negative), f = s + detail (1 - s), s = k^2 spatial. Reads `radius`
// samples beyond the area along the pass.
void ChromaBilateralRows32(const float* y, const float* r, const float* b,
                           float* dr, float* db, uint32_t rows, uint32_t cols,
                           int32_t sRowStep, int32_t dRowStep, uint32_t radius,
                           float wY, float wR, float wB, float spatial,
                           float detail);
void ChromaBilateralColumns32(const float* y, const float* r, const float* b,
                              float* dr, float* db, uint32_t rows,
                              uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                              uint32_t radius, float wY, float wR, float wB,
                              float spatial, float detail);
// Called directly: the source (rows + 1) / 2 by (cols + 1) / 2 onto the
// even rows and columns of the destination, -32768 elsewhere.
void ZeroStuff16(const int16_t* sPtr, int16_t* dPtr, uint32_t rows,
                 uint32_t cols, int32_t sRowStep, int32_t dRowStep);

}  // namespace fk_denoise_kernels
