// The bilateral grid's portable kernels: splatting pixels into the grid's
// sum and weight planes, slicing them back with a guide, and the float
// Gaussian blurs that smooth the grid in space and across bins.
#include <algorithm>
#include <cstddef>

#include "fk/noise/fk_filter_kernels.h"

namespace fk_filter_kernels {

namespace {

// Samples outside [0, 1] would address bins outside the grid; NaN counts
// as 0.
inline float ClampUnit(float v) {
  return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

}  // namespace

// Shares each pixel among the four nodes around it and the two nearest bins, with eight weights
// that sum to 1. The grid pointers address the first node the caller keeps, and one writable node
// is needed before it in both directions, since cell (0, 0) starts at node (-1, -1). Values are
// added, so the caller clears the grid first.
void BilateralSplat3D(const float* sPtr, uint32_t rows, uint32_t cols,
                      int32_t sRowStep, uint32_t level, uint32_t bins,
                      float* sums, float* weights, int32_t gridRowStep,
                      int32_t gridPlaneStep) {
  const uint32_t f = 1u << level;
  const float step = 1.0f / float(f);
  // Slightly under bins - 1, so a sample of 1 still leaves room for an upper bin: with 16 bins it
  // lands at about 14.999999, k is 14 and k + 1 is the last plane. A full 15 would make k + 1
  // plane 16, outside the set.
  const float scale = float(bins) - 1.000001f;
  const uint32_t cellRows = rows / f;
  const uint32_t cellCols = cols / f;
  for (uint32_t m = 0; m < cellRows; ++m)
    for (uint32_t n = 0; n < cellCols; ++n) {
      const ptrdiff_t node =
          (ptrdiff_t(m) - 1) * gridRowStep + ptrdiff_t(n) - 1;
      float* s00 = sums + node;
      float* w00 = weights + node;
      float fy = 0.0f;
      for (uint32_t dy = 0; dy < f; ++dy, fy += step) {
        const float* src =
            sPtr + ptrdiff_t(m * f + dy) * sRowStep + ptrdiff_t(n) * f;
        float fx = 0.0f;
        for (uint32_t dx = 0; dx < f; ++dx, fx += step) {
          const float v = ClampUnit(src[dx]);
          const float pos = v * scale;
          const uint32_t k = uint32_t(pos);
          const float fb = pos - float(k);
          // A cell's first pixel lies exactly on its node. At level 3, column 2 has fx = 0.25 and
          // gives 0.75 to the left nodes and 0.25 to the right.
          const float wxy[4] = {(1.0f - fy) * (1.0f - fx), (1.0f - fy) * fx,
                                fy * (1.0f - fx), fy * fx};
          const ptrdiff_t off[4] = {0, 1, gridRowStep, gridRowStep + 1};
          const ptrdiff_t b0 = ptrdiff_t(k) * gridPlaneStep;
          const ptrdiff_t b1 = b0 + gridPlaneStep;
          for (int q = 0; q < 4; ++q) {
            const float w0 = wxy[q] * (1.0f - fb);
            const float w1 = wxy[q] * fb;
            s00[off[q] + b0] += v * w0;
            w00[off[q] + b0] += w0;
            s00[off[q] + b1] += v * w1;
            w00[off[q] + b1] += w1;
          }
        }
      }
    }
}

// Looks up each pixel by position and guide value, with the same bin scale and corner weights as
// the splat; if they differed, pixels would read other bins than they were added to. The phases
// place the first pixel inside its cell, and one node past the last cell is read in both
// directions.
void BilateralSlice3D(const float* guide, int32_t guideRowStep, float* dPtr,
                      int32_t dRowStep, uint32_t rowPhase, uint32_t colPhase,
                      uint32_t rows, uint32_t cols, uint32_t level,
                      uint32_t bins, const float* sums, const float* weights,
                      int32_t gridRowStep, int32_t gridPlaneStep) {
  const uint32_t f = 1u << level;
  const float step = 1.0f / float(f);
  const float scale = float(bins) - 1.000001f;
  for (uint32_t y = 0; y < rows; ++y) {
    const uint32_t yy = rowPhase + y;
    // At level 3 with a row phase of 4, row 5 gives yy = 9: node row 1, fraction 0.125.
    const ptrdiff_t i = ptrdiff_t(yy >> level);
    const float fy = float(yy & (f - 1)) * step;
    const float* g = guide + ptrdiff_t(y) * guideRowStep;
    float* d = dPtr + ptrdiff_t(y) * dRowStep;
    for (uint32_t x = 0; x < cols; ++x) {
      const uint32_t xx = colPhase + x;
      const ptrdiff_t j = ptrdiff_t(xx >> level);
      const float fx = float(xx & (f - 1)) * step;
      const float v = ClampUnit(g[x]);
      const float pos = v * scale;
      const uint32_t k = uint32_t(pos);
      const float fb = pos - float(k);
      const float wxy[4] = {(1.0f - fy) * (1.0f - fx), (1.0f - fy) * fx,
                            fy * (1.0f - fx), fy * fx};
      const ptrdiff_t node = i * gridRowStep + j;
      const ptrdiff_t off[4] = {0, 1, gridRowStep, gridRowStep + 1};
      const ptrdiff_t b0 = ptrdiff_t(k) * gridPlaneStep;
      const ptrdiff_t b1 = b0 + gridPlaneStep;
      double s = 0.0, w = 0.0;
      for (int q = 0; q < 4; ++q) {
        const ptrdiff_t o = node + off[q];
        s += wxy[q] * ((1.0f - fb) * sums[o + b0] + fb * sums[o + b1]);
        w += wxy[q] * ((1.0f - fb) * weights[o + b0] + fb * weights[o + b1]);
      }
      // Dividing after interpolation lets fuller nodes count for more: sum 8 with weight 10 and
      // sum 0.2 with weight 1, mixed half and half, give 4.1 / 5.5, about 0.75, not the plain mean
      // of 0.8 and 0.2.
      d[x] = float(s / w);
    }
  }
}

namespace {

// One blur along an axis whose neighbours lie `tap` samples apart.
void BlurAlong(const float* sPtr, float* dPtr, uint32_t rows, uint32_t cols,
               int32_t sRowStep, int32_t dRowStep, ptrdiff_t tap,
               uint32_t radius, const float* w) {
  // Reads up to radius * tap samples before and after each position with no edge test, so the
  // source needs that margin; the destination must not overlap it, as later positions read
  // original neighbours. With w = {0.5, 0.25} and radius 1, samples 2, 4, 10 give 0.5 * 4 + 0.25 *
  // 12 = 5.
  for (uint32_t y = 0; y < rows; ++y) {
    const float* s = sPtr + ptrdiff_t(y) * sRowStep;
    float* d = dPtr + ptrdiff_t(y) * dRowStep;
    for (uint32_t x = 0; x < cols; ++x) {
      double sum = double(w[0]) * s[x];
      for (uint32_t k = 1; k <= radius; ++k) {
        const ptrdiff_t o = ptrdiff_t(k) * tap;
        sum += double(w[k]) *
               (double(s[ptrdiff_t(x) - o]) + double(s[ptrdiff_t(x) + o]));
      }
      d[x] = float(sum);
    }
  }
}

}  // namespace

void BlurHorizontal32(const float* sPtr, float* dPtr, uint32_t rows,
                      uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                      uint32_t radius, const float* w) {
  BlurAlong(sPtr, dPtr, rows, cols, sRowStep, dRowStep, 1, radius, w);
}

void BlurVertical32(const float* sPtr, float* dPtr, uint32_t rows,
                    uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                    uint32_t radius, const float* w) {
  // The tap is the source's row step, not the destination's, since the neighbours are read from
  // the source.
  BlurAlong(sPtr, dPtr, rows, cols, sRowStep, dRowStep, sRowStep, radius, w);
}

void BlurAcrossPlanes32(const float* sPtr, float* dPtr, uint32_t rows,
                        uint32_t cols, uint32_t planes, int32_t sRowStep,
                        int32_t sPlaneStep, int32_t dRowStep,
                        int32_t dPlaneStep, uint32_t radius, const float* w) {
  if (planes == 0) return;
  const int32_t last = int32_t(planes) - 1;
  for (uint32_t p = 0; p < planes; ++p)
    for (uint32_t y = 0; y < rows; ++y) {
      const float* s = sPtr + ptrdiff_t(y) * sRowStep;
      float* d = dPtr + ptrdiff_t(p) * dPlaneStep + ptrdiff_t(y) * dRowStep;
      for (uint32_t x = 0; x < cols; ++x) {
        double sum = double(w[0]) * s[ptrdiff_t(p) * sPlaneStep + x];
        for (uint32_t k = 1; k <= radius; ++k) {
          // Past the first or last plane the end plane is repeated, so no margin planes are
          // needed, unlike the margins in space: of 16 planes, p = 14 with k = 3 reads planes 15
          // and 11.
          const int32_t up = std::min(int32_t(p + k), last);
          const int32_t down = std::max(int32_t(p) - int32_t(k), 0);
          sum += double(w[k]) * (double(s[ptrdiff_t(up) * sPlaneStep + x]) +
                                 double(s[ptrdiff_t(down) * sPlaneStep + x]));
        }
        d[x] = float(sum);
      }
    }
}

}  // namespace fk_filter_kernels
