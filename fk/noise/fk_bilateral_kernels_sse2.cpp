// tw-unity: alone: its helpers share names with the portable kernels
// SSE2 splat and slice of the bilateral grid. The four nodes around a
// cell are one vector, so a pixel's eight node updates are four vector
// adds into a per-cell accumulator (splat) and its interpolation four
// vector products (slice). Sums stay in single precision; only their
// order differs from the portable kernels.
#include <cstddef>
#include <vector>

#include "fk/noise/fk_filter_kernels_sse2.h"
#include "fk/pipe/fk_sse2_util.h"

namespace fk_filter_kernels {

namespace {

// A NaN fails the first comparison and comes out as 0, so the conversion of the bin position to an
// unsigned integer in both kernels stays defined.
inline float ClampUnit(float v) {
  return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// The limit of 32 bins belongs to the accumulators in BilateralSplat3DSSE2, which have 33 entries
// and use bins + 1 of them; raising one means raising the other. Both kernels hand anything
// outside these ranges to their portable forms.
bool UsesVectors(uint32_t level, uint32_t bins) {
  return bins <= 32 && level >= 2 && level <= 7;
}

// Column factors of a cell: (1 - fx, fx, 1 - fx, fx) per column offset.
std::vector<float> ColumnFactors(uint32_t f) {
  std::vector<float> t(size_t(f) * 4);
  const float step = 1.0f / float(f);
  // The step is a power of two, so the repeated addition is exact: at f = 4, fx runs 0, 0.25, 0.5,
  // 0.75 with no drift.
  float fx = 0.0f;
  for (uint32_t dx = 0; dx < f; ++dx, fx += step) {
    // The lane order is node (0, 0), (0, 1), (1, 0), (1, 1) as row and column, the same order as
    // the off arrays below. Changing one without the other would send weights to the wrong nodes.
    t[dx * 4 + 0] = t[dx * 4 + 2] = 1.0f - fx;
    t[dx * 4 + 1] = t[dx * 4 + 3] = fx;
  }
  return t;
}

}  // namespace

void BilateralSplat3DSSE2(const float* sPtr, uint32_t rows, uint32_t cols,
                          int32_t sRowStep, uint32_t level, uint32_t bins,
                          float* sums, float* weights, int32_t gridRowStep,
                          int32_t gridPlaneStep) {
  if (!UsesVectors(level, bins))
    return BilateralSplat3D(sPtr, rows, cols, sRowStep, level, bins, sums,
                            weights, gridRowStep, gridPlaneStep);
  const uint32_t f = 1u << level;
  const float step = 1.0f / float(f);
  // Keeps v = 1 inside the grid. With 8 bins it lands at about 6.999999, so k is 6 and k + 1 is a
  // real bin. From 18 bins up the subtraction rounds to exactly bins - 1; then v = 1 gives k =
  // bins - 1 with fb = 0, and k + 1 is the spare bin.
  const float scale = float(bins) - 1.000001f;
  const std::vector<float> wx = ColumnFactors(f);
  // Only whole cells are splatted: with f = 8 and 19 rows there are two cell rows, and the last
  // three rows add nothing.
  const uint32_t cellRows = rows / f;
  const uint32_t cellCols = cols / f;
  // Per bin, the four nodes' sums and weights; one spare bin above.
  alignas(16) float accS[33][4];
  alignas(16) float accW[33][4];
  for (uint32_t m = 0; m < cellRows; ++m)
    for (uint32_t n = 0; n < cellCols; ++n) {
      // The spare bin is cleared too, since the k + 1 update below may load and store it.
      for (uint32_t b = 0; b <= bins; ++b) {
        _mm_store_ps(accS[b], _mm_setzero_ps());
        _mm_store_ps(accW[b], _mm_setzero_ps());
      }
      float fy = 0.0f;
      for (uint32_t dy = 0; dy < f; ++dy, fy += step) {
        // _mm_set_ps lists lanes from high to low, so lanes 0 and 1 get the first node row's
        // factor 1 - fy and lanes 2 and 3 the second row's fy.
        const __m128 wy = _mm_set_ps(fy, fy, 1.0f - fy, 1.0f - fy);
        const float* src =
            sPtr + ptrdiff_t(m * f + dy) * sRowStep + ptrdiff_t(n) * f;
        for (uint32_t dx = 0; dx < f; ++dx) {
          const float v = ClampUnit(src[dx]);
          const float pos = v * scale;
          const uint32_t k = uint32_t(pos);
          const float fb = pos - float(k);
          const __m128 wxy = _mm_mul_ps(wy, _mm_load_ps(&wx[dx * 4]));
          // A pixel is shared between two neighbouring bins by its distance to each. With 8 bins
          // and v = 0.3, pos is about 2.1, so bin 2 takes 0.9 of the weight and bin 3 takes 0.1.
          const __m128 w0 = _mm_mul_ps(wxy, _mm_set1_ps(1.0f - fb));
          const __m128 w1 = _mm_mul_ps(wxy, _mm_set1_ps(fb));
          const __m128 vv = _mm_set1_ps(v);
          _mm_store_ps(accS[k],
                       _mm_add_ps(_mm_load_ps(accS[k]), _mm_mul_ps(vv, w0)));
          _mm_store_ps(accW[k], _mm_add_ps(_mm_load_ps(accW[k]), w0));
          _mm_store_ps(accS[k + 1], _mm_add_ps(_mm_load_ps(accS[k + 1]),
                                               _mm_mul_ps(vv, w1)));
          _mm_store_ps(accW[k + 1], _mm_add_ps(_mm_load_ps(accW[k + 1]), w1));
        }
      }
      // The first cell's first node lies one row and one column before the pointers, at
      // -gridRowStep - 1, so sums and weights must point inside a grid that has that border.
      const ptrdiff_t node =
          (ptrdiff_t(m) - 1) * gridRowStep + ptrdiff_t(n) - 1;
      const ptrdiff_t off[4] = {0, 1, gridRowStep, gridRowStep + 1};
      // The spare bin is left out of the write-back. Neighbouring cells share nodes, so the
      // results are added to the grid, and whatever it held before the call stays in the totals.
      for (uint32_t b = 0; b < bins; ++b) {
        float* s = sums + node + ptrdiff_t(b) * gridPlaneStep;
        float* w = weights + node + ptrdiff_t(b) * gridPlaneStep;
        for (int q = 0; q < 4; ++q) {
          s[off[q]] += accS[b][q];
          w[off[q]] += accW[b][q];
        }
      }
    }
}

void BilateralSlice3DSSE2(const float* guide, int32_t guideRowStep, float* dPtr,
                          int32_t dRowStep, uint32_t rowPhase,
                          uint32_t colPhase, uint32_t rows, uint32_t cols,
                          uint32_t level, uint32_t bins, const float* sums,
                          const float* weights, int32_t gridRowStep,
                          int32_t gridPlaneStep) {
  // An empty row has to leave here: with colPhase also 0, the last-column expression below would
  // wrap around.
  if (!UsesVectors(level, bins) || cols == 0)
    return BilateralSlice3D(guide, guideRowStep, dPtr, dRowStep, rowPhase,
                            colPhase, rows, cols, level, bins, sums, weights,
                            gridRowStep, gridPlaneStep);
  const uint32_t f = 1u << level;
  const float step = 1.0f / float(f);
  const float scale = float(bins) - 1.000001f;
  const uint32_t firstCell = colPhase >> level;
  // Counts the cells touched, including partial ones at both ends. At level 3 with colPhase 5 and
  // 12 columns, the last column is 16, in cell 2, so there are 3 cells.
  const uint32_t cells = ((colPhase + cols - 1) >> level) - firstCell + 1;
  // For every cell of the current cell row, per bin, the four nodes'
  // sums then weights: 8 floats.
  std::vector<float> tableStore(size_t(cells) * bins * 8 + 4);
  // The four extra floats leave room to move the start up to a 16-byte boundary, which the aligned
  // loads of t0 and t1 need.
  float* tab = reinterpret_cast<float*>(
      (reinterpret_cast<uintptr_t>(tableStore.data()) + 15) & ~uintptr_t(15));
  const ptrdiff_t off[4] = {0, 1, gridRowStep, gridRowStep + 1};
  // No row index equals -1 in 64 bits, so the first pixel row fills the table.
  int64_t tableRow = -1;
  for (uint32_t y = 0; y < rows; ++y) {
    const uint32_t yy = rowPhase + y;
    const uint32_t i = yy >> level;
    // The table is gathered once per cell row and reused by the pixel rows inside it, which turns
    // scattered grid reads into aligned vector loads.
    if (int64_t(i) != tableRow) {
      tableRow = i;
      for (uint32_t c = 0; c < cells; ++c)
        for (uint32_t b = 0; b < bins; ++b) {
          const ptrdiff_t node = ptrdiff_t(i) * gridRowStep +
                                 ptrdiff_t(firstCell + c) +
                                 ptrdiff_t(b) * gridPlaneStep;
          float* t = tab + (size_t(c) * bins + b) * 8;
          for (int q = 0; q < 4; ++q) {
            t[q] = sums[node + off[q]];
            t[4 + q] = weights[node + off[q]];
          }
        }
    }
    // Taken from the phase and not accumulated, as the block may begin inside a cell: at level 3,
    // row 13 gives 5 / 8 = 0.625.
    const float fy = float(yy & (f - 1)) * step;
    const __m128 wy = _mm_set_ps(fy, fy, 1.0f - fy, 1.0f - fy);
    const float* g = guide + ptrdiff_t(y) * guideRowStep;
    float* d = dPtr + ptrdiff_t(y) * dRowStep;
    for (uint32_t x0 = 0; x0 < cols; x0 += 4) {
      const uint32_t n = cols - x0 < 4 ? cols - x0 : 4;
      __m128 s[4], w[4];
      for (uint32_t lane = 0; lane < 4; ++lane) {
        if (lane >= n) {
          // Lanes past the last column get sum 0 and weight 1, so the shared division works out 0
          // / 4 there and not 0 / 0.
          s[lane] = _mm_setzero_ps();
          w[lane] = _mm_set1_ps(1.0f);
          continue;
        }
        const uint32_t xx = colPhase + x0 + lane;
        const uint32_t c = (xx >> level) - firstCell;
        const float fx = float(xx & (f - 1)) * step;
        const float v = ClampUnit(g[x0 + lane]);
        const float pos = v * scale;
        const uint32_t k = uint32_t(pos);
        const float fb = pos - float(k);
        const __m128 wxy =
            _mm_mul_ps(wy, _mm_set_ps(fx, 1.0f - fx, fx, 1.0f - fx));
        const float* t0 = tab + (size_t(c) * bins + k) * 8;
        // When k is already the last bin there is no entry above it; t0 is read again in place of
        // one from the next cell.
        const float* t1 = k + 1 < bins ? t0 + 8 : t0;
        const __m128 a = _mm_set1_ps(1.0f - fb);
        const __m128 b = _mm_set1_ps(fb);
        s[lane] = _mm_mul_ps(wxy, _mm_add_ps(_mm_mul_ps(a, _mm_load_ps(t0)),
                                             _mm_mul_ps(b, _mm_load_ps(t1))));
        w[lane] =
            _mm_mul_ps(wxy, _mm_add_ps(_mm_mul_ps(a, _mm_load_ps(t0 + 4)),
                                       _mm_mul_ps(b, _mm_load_ps(t1 + 4))));
      }
      // Before the transpose a vector holds one pixel's four nodes; after it, one node's value for
      // four pixels. Adding the four vectors then totals all pixels at once.
      _MM_TRANSPOSE4_PS(s[0], s[1], s[2], s[3]);
      _MM_TRANSPOSE4_PS(w[0], w[1], w[2], w[3]);
      const __m128 S =
          _mm_add_ps(_mm_add_ps(s[0], s[1]), _mm_add_ps(s[2], s[3]));
      const __m128 W =
          _mm_add_ps(_mm_add_ps(w[0], w[1]), _mm_add_ps(w[2], w[3]));
      alignas(16) float out[4];
      // Sums and weights are interpolated apart and divided last, so a node that gathered little
      // weight has little pull on the result.
      _mm_store_ps(out, _mm_div_ps(S, W));
      // Only the n valid lanes are copied, which leaves the destination beyond cols untouched.
      for (uint32_t lane = 0; lane < n; ++lane) d[x0 + lane] = out[lane];
    }
  }
}

}  // namespace fk_filter_kernels
