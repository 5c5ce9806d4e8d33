/*
 * Per-pixel loops for thresholding, clip warnings, colour conversion, gray histograms and colour
 * spread. AddRenderStageKernels stores them in a kernel suite, through which they can be called by
 * pointer. They keep no state between calls and work on memory the caller provides, with row and
 * plane steps counted in samples rather than bytes. The integer conversions use fixed-point
 * factors and clamp their results to the 16-bit range.
 */
#include "fk/pipe/fk_render_stage_kernels.h"

#include <cmath>
#include <cstddef>

#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

namespace fk_render_stage_kernels {

namespace {

int16_t Clamp16(int32_t v) {
  return int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// Gains and weights are fixed point with 4096 as 1.0. The last plane takes no gain, so gains[N -
// 1] is not read. A sample of 40000 with gain 8192 becomes 80000 and is held at 65535 before
// weighting.
template <uint32_t N>
void CameraToGrayN(const uint16_t* const* src, uint16_t* dst, uint32_t rows,
                   uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                   const int32_t* gains, const int32_t* weights) {
  for (uint32_t r = 0; r < rows; ++r) {
    uint16_t* d = dst + ptrdiff_t(r) * dRowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      // Half of 4096, so that the final shift by 12 rounds to nearest.
      int64_t s = 2048;
      for (uint32_t k = 0; k < N; ++k) {
        int64_t v = src[k][ptrdiff_t(r) * sRowStep + c];
        if (k + 1 < N) {
          // Clipped highlights stay neutral: a channel saturates at white.
          v = (int64_t(gains[k]) * v + 2048) >> 12;
          if (v > 65535) v = 65535;
        }
        s += int64_t(weights[k]) * v;
      }
      d[c] = s < 0 ? 0 : ((s >> 12) > 65535 ? 65535 : uint16_t(s >> 12));
    }
  }
}

}  // namespace

// The comparison is strict: a sample equal to the threshold becomes -32768.
void Threshold16(int16_t* p, uint32_t rows, uint32_t cols, int32_t rowStep,
                 int16_t threshold) {
  for (uint32_t r = 0; r < rows; ++r) {
    int16_t* row = p + ptrdiff_t(r) * rowStep;
    for (uint32_t c = 0; c < cols; ++c)
      row[c] = row[c] > threshold ? int16_t(32767) : int16_t(-32768);
  }
}

// A pixel counts as shadow when all three planes are at or below low, and as highlight when at
// least one is above high. Shadow is tested first and wins if both hold. Highlights are tested
// unless shadows alone is requested; other pixels stay as they are.
void ClipWarning16(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows,
                   uint32_t cols, int32_t rowStep, bool shadows,
                   bool highlights, int16_t low, int16_t high,
                   const int16_t* shadowColor, const int16_t* highlightColor) {
  for (uint32_t r = 0; r < rows; ++r) {
    const ptrdiff_t o = ptrdiff_t(r) * rowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      int16_t* px[3] = {p0 + o + c, p1 + o + c, p2 + o + c};
      const int16_t* color = nullptr;
      if (shadows && *px[0] <= low && *px[1] <= low && *px[2] <= low)
        color = shadowColor;
      else if ((!shadows || highlights) &&
               (*px[0] > high || *px[1] > high || *px[2] > high))
        color = highlightColor;
      if (color)
        for (int k = 0; k < 3; ++k) *px[k] = color[k];
    }
  }
}

// Works in place, so all three inputs are read before the first write. The first output doubles
// y's distance from -32768: y = -16384 gives 0, and y from 0 up clamps to 32767. The other two
// scale differences by 6897 / 2048 and 2759 / 2048, so x - y = 100 gives 337 and equal inputs give
// 0.
void XYZToLab16(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows,
                uint32_t cols, int32_t rowStep) {
  for (uint32_t r = 0; r < rows; ++r) {
    const ptrdiff_t o = ptrdiff_t(r) * rowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const int32_t x = p0[o + c], y = p1[o + c], z = p2[o + c];
      p0[o + c] = Clamp16(2 * y + 32768);
      p1[o + c] = Clamp16(((x - y) * 6897 + 1024) >> 11);
      p2[o + c] = Clamp16(((y - z) * 2759 + 1024) >> 11);
    }
  }
}

void CameraToGray3(const uint16_t* const* src, uint16_t* dst, uint32_t rows,
                   uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                   const int32_t* gains, const int32_t* weights) {
  CameraToGrayN<3>(src, dst, rows, cols, sRowStep, dRowStep, gains, weights);
}

void CameraToGray4(const uint16_t* const* src, uint16_t* dst, uint32_t rows,
                   uint32_t cols, int32_t sRowStep, int32_t dRowStep,
                   const int32_t* gains, const int32_t* weights) {
  CameraToGrayN<4>(src, dst, rows, cols, sRowStep, dRowStep, gains, weights);
}

// Adds to the counts already there, so several areas can be summed; the caller clears the table,
// which needs 65536 entries.
void GrayHistogramRows(const uint16_t* s, uint32_t rows, uint32_t cols,
                       int32_t rowStep, uint32_t* histogram) {
  for (uint32_t r = 0; r < rows; ++r) {
    const uint16_t* row = s + ptrdiff_t(r) * rowStep;
    for (uint32_t c = 0; c < cols; ++c) ++histogram[row[c]];
  }
}

// The fourth root m of the spread is mapped to 32 / sqrt(1 + 1024 * m * m), held at 1 or more: a
// spread of 0.0001 gives m = 0.1 and about 9.5. The early return avoids dividing by zero and
// matches the curve, which tends to 32 there.
float SelectivityFromSpread(double spread) {
  const double m = std::sqrt(std::sqrt(spread));
  if (m < 0.00001) return 32.0f;
  const double t = 1.0 / (32.0 * m);
  const double s = 32.0 * t / std::sqrt(t * t + 1.0);
  return float(s < 1.0 ? 1.0 : s);
}

void ColorSpreadInWindow32(const float* data, uint32_t rows, uint32_t cols,
                           int32_t rowStep, int32_t planeStep, double radiusV,
                           double radiusH, double rowOffset, double colOffset,
                           const float* means, float* selectivity) {
  long double S[3] = {0, 0, 0}, W = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    const double dv = (rowOffset + r) / radiusV;
    for (uint32_t c = 0; c < cols; ++c) {
      const double dh = (colOffset + c) / radiusH;
      const double q = dv * dv + dh * dh;
      // Written as a negated test so that a NaN distance, such as 0 / 0 from a zero radius, is
      // skipped as well.
      if (!(q <= 1.0)) continue;
      double D[3];
      for (int k = 0; k < 3; ++k) {
        const double d =
            double(
                data[k * ptrdiff_t(planeStep) + ptrdiff_t(r) * rowStep + c]) -
            means[k];
        D[k] = d * d;
      }
      // The weight grows with distance from the centre and with deviation from the means, so the
      // centre itself counts for nothing. D already holds squares, so S gathers fourth powers,
      // which the fourth root in SelectivityFromSpread brings back to sample units.
      const double a = (D[0] + D[1] + D[2]) * q;
      const double w = a * a;
      for (int k = 0; k < 3; ++k) S[k] += w * D[k] * D[k];
      W += w;
    }
  }
  // With no weight at all, as in a window equal to its means, selectivity keeps the caller's
  // values.
  if (W == 0) return;
  for (int k = 0; k < 3; ++k)
    selectivity[k] = SelectivityFromSpread(double(S[k] / W));
}

}  // namespace fk_render_stage_kernels

// Sets only these seven entries and leaves the rest of the suite alone.
void AddRenderStageKernels(fk_kernel_suite& suite) {
  using namespace fk_render_stage_kernels;
  suite.Threshold16 = Threshold16;
  suite.ClipWarning16 = ClipWarning16;
  suite.XYZToLab16 = XYZToLab16;
  suite.CameraToGray3 = CameraToGray3;
  suite.CameraToGray4 = CameraToGray4;
  suite.GrayHistogramRows = GrayHistogramRows;
  suite.ColorSpreadInWindow32 = ColorSpreadInWindow32;
}
