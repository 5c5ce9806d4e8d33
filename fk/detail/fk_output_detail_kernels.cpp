/*
 * Holds the portable pixel loops for output sharpening, the post-crop vignette, Clarity and
 * defringing. The sharpening loops turn samples into 0..1 doubles with Unit and store them with
 * FromUnit, while the vignette, luminance and defringe loops stay in integers. Output sharpening
 * needs two calls in order, the cored step and then the overlay, with the caller blurring the
 * step's result in between. Pixels pass only through the caller's buffers, and
 * AddOutputDetailKernels puts the functions into the suite through which stages call them.
 */
#include "fk/detail/fk_output_detail_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "dng/color/dng_numerics.h"
#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

namespace {

// Maps -32768 to 0 and 32767 to 1; the divisor is 65535, not 65536, so that white reaches 1.
inline double Unit(int16_t s) {
  return (double(s) + 32768.0) * (1.0 / 65535.0);
}

inline double Pin01(double x) { return std::min(std::max(x, 0.0), 1.0); }

// trunc(x * 65535 + 0.5) - 32768, pinned to the signed range.
inline int16_t FromUnit(double x) {
  // An x of 0.5 gives trunc(32768.0) - 32768 = 0. The pin catches results outside 0..1, such as a
  // sharpened sample above white, which would wrap in the cast.
  const double v = std::trunc(x * 65535.0 + 0.5) - 32768.0;
  return int16_t(std::min(std::max(v, -32768.0), 32767.0));
}

}  // namespace

void OutputSharpenStep16(const int16_t* r, const int16_t* g, const int16_t* b,
                         int16_t* s0, int16_t* s1, int16_t* s2, uint32_t rows,
                         uint32_t cols, int32_t imageRowStep,
                         int32_t scratchRowStep, float amount, float threshold,
                         float lumaBlend) {
  const double a0 = amount, t = threshold, beta = lumaBlend;
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t io = ptrdiff_t(row) * imageRowStep;
    const ptrdiff_t so = ptrdiff_t(row) * scratchRowStep;
    const int16_t* in[3] = {r + io, g + io, b + io};
    int16_t* sc[3] = {s0 + so, s1 + so, s2 + so};
    for (uint32_t col = 0; col < cols; ++col) {
      double u[3], cored[3];
      for (int c = 0; c < 3; ++c) {
        u[c] = Unit(in[c][col]);
        // Soft threshold: differences within t vanish and larger ones shrink by t, so there is no
        // jump at the threshold. With amount 1.5, t 0.02, a sample of 0.6 and a blur of 0.5, d is
        // 0.15 and s is 0.13.
        const double d = a0 * (u[c] - Unit(sc[c][col]));
        const double s = d > t ? d - t : (d < -t ? d + t : 0.0);
        cored[c] = Pin01(u[c] + s);
      }
      const double y = (u[0] + 2.0 * u[1] + u[2]) * 0.25;
      const double ys = (cored[0] + 2.0 * cored[1] + cored[2]) * 0.25;
      // Only the luminance change is kept, scaled by beta. Multiplying the three samples by one
      // ratio preserves their proportions, and a black pixel takes ratio 0 instead of dividing by
      // zero.
      const double yn = y + beta * (ys - y);
      const double ratio = y > 0.0 ? yn / y : 0.0;
      for (int c = 0; c < 3; ++c) sc[c][col] = FromUnit(u[c] * ratio);
    }
  }
}

void OutputSharpenOverlay16(int16_t* image, const int16_t* sharp,
                            const int16_t* blur, uint32_t rows, uint32_t cols,
                            int32_t imageRowStep, int32_t sharpRowStep,
                            int32_t blurRowStep, float opacity, float up1,
                            float up0, float down1, float down0) {
  for (uint32_t row = 0; row < rows; ++row) {
    int16_t* im = image + ptrdiff_t(row) * imageRowStep;
    const int16_t* sh = sharp + ptrdiff_t(row) * sharpRowStep;
    const int16_t* bl = blur + ptrdiff_t(row) * blurRowStep;
    for (uint32_t col = 0; col < cols; ++col) {
      const double l = Unit(im[col]);
      // Where sharp equals blur, w is 0.5 and both overlay branches return l, so flat areas do not
      // change. With l 0.25 and w 0.6, v is 0.3.
      const double w = Unit(sh[col]) - Unit(bl[col]) + 0.5;
      const double v =
          Pin01(l <= 0.5 ? 2.0 * l * w : 1.0 - 2.0 * (1.0 - w) * (1.0 - l));
      // m follows the rising ramp and o the falling one; their product fades the effect out at
      // both ends of the tonal window.
      const double m = Pin01(double(up0) + double(up1) * l);
      const double o = Pin01(double(down0) + double(down1) * l);
      im[col] = FromUnit(l + m * o * double(opacity) * (v - l));
    }
  }
}

void PostCropVignetteApply16(int16_t* p0, int16_t* p1, int16_t* p2,
                             const uint16_t* gain, uint32_t rows, uint32_t cols,
                             int32_t rowStep, int32_t gainRowStep,
                             uint32_t shift) {
  // Half a unit for rounding; shift 0 is handled apart because it would otherwise shift by -1.
  const uint32_t half = shift > 0 ? uint32_t(1) << (shift - 1) : 0;
  int16_t* planes[3] = {p0, p1, p2};
  for (uint32_t row = 0; row < rows; ++row) {
    const uint16_t* g = gain + ptrdiff_t(row) * gainRowStep;
    for (int16_t* plane : planes) {
      int16_t* s = plane + ptrdiff_t(row) * rowStep;
      for (uint32_t col = 0; col < cols; ++col) {
        // d runs from 0 at white to 65535 at black, and a gain of 1 << shift leaves it unchanged.
        // With shift 14 and gain 8192, black (d 65535) becomes 32768 and is stored as -1. The
        // product and half fit 32 bits only for shifts up to 17.
        const uint32_t d = uint32_t(32767 - int32_t(s[col]));
        uint32_t v = (d * uint32_t(g[col]) + half) >> shift;
        v = std::min(v, uint32_t(65535));
        s[col] = int16_t(32767 - int32_t(v));
      }
    }
  }
}

void LuminanceFromRGB16(const int16_t* p0, const int16_t* p1, const int16_t* p2,
                        int16_t* out, uint32_t rows, uint32_t cols,
                        int32_t inRowStep, int32_t outRowStep) {
  // The weights sum to 4, so the sample offset passes through unchanged and the result stays in
  // the 16-bit range.
  for (uint32_t row = 0; row < rows; ++row) {
    const ptrdiff_t i = ptrdiff_t(row) * inRowStep;
    int16_t* o = out + ptrdiff_t(row) * outRowStep;
    for (uint32_t col = 0; col < cols; ++col)
      o[col] = int16_t((int32_t(p0[i + col]) + 2 * int32_t(p1[i + col]) +
                        int32_t(p2[i + col]) + 2) >>
                       2);
  }
}

void ApplyLocalContrast16(const int16_t* blur, int16_t* p0, int16_t* p1,
                          int16_t* p2, uint32_t rows, uint32_t cols,
                          int32_t blurRowStep, int32_t rowStep, float amount) {
  // Has to come before the table is fetched and read.
  BuildSqrtEncodeTables();
  const float* table = SqrtEncodeTable32();
  const double a = amount;
  for (uint32_t row = 0; row < rows; ++row) {
    const int16_t* b = blur + ptrdiff_t(row) * blurRowStep;
    const ptrdiff_t o = ptrdiff_t(row) * rowStep;
    int16_t* planes[3] = {p0 + o, p1 + o, p2 + o};
    for (uint32_t col = 0; col < cols; ++col) {
      const int32_t y = (int32_t(planes[2][col]) + 2 * int32_t(planes[1][col]) +
                         int32_t(planes[0][col]) + 2) >>
                        2;
      const int32_t u = y + 32768;
      const double h = table[u];
      const double hb = table[int32_t(b[col]) + 32768];
      const double t = 2.0 * h - 1.0;
      // The weight (1 - t^4)^4 is 1 at mid grey and 0 at black and white. At h 0.75, t is 0.5 and
      // w about 0.77.
      const double t4 = t * t * t * t;
      const double w1 = 1.0 - t4;
      const double w = w1 * w1 * w1 * w1;
      const double hn = Pin01(h + a * (h - hb) * w);
      // Undoes the perceptual encoding: hn 0 gives 0 and hn 1 gives about 1.
      const double lin = (0.9394512 * hn + 0.0625);
      const double yn = lin * lin - 0.00390625;
      // 1073725440 is 65535 * 16384, which turns yn over the 16-bit luminance into a gain with 14
      // fraction bits. The cap holds it at 32767, just under 2, and max(u, 1) covers black.
      const double gain =
          std::min(yn / double(std::max(u, 1)) * 1073725440.0 + 0.5, 32767.5);
      const int64_t g = int64_t(gain);
      for (int16_t* plane : planes) {
        const int64_t p = plane[col];
        // Scales p + 32768 and removes the offset again in one step: 536862720 is 32768 * 16384
        // less 8192 for rounding. A gain of 16384 returns p exactly, and since the gain is not
        // negative only the top needs a limit.
        const int64_t v = (p * g + g * 32768 - 536862720) >> 14;
        plane[col] = int16_t(std::min<int64_t>(v, 32767));
      }
    }
  }
}

void DefringeEdgesRow16(const int16_t* above, const int16_t* row,
                        const int16_t* below, int16_t* out, uint32_t cols) {
  // The index is signed so that col - 1 is -1 at the first column. `out` must not be one of the
  // input rows, as later columns still read their unfiltered neighbours.
  for (int32_t col = 0; col < int32_t(cols); ++col) {
    const int32_t c = row[col];
    const int32_t d = std::abs(c);
    int32_t sum = c, n = 1;
    const int32_t around[8] = {above[col - 1], above[col],    above[col + 1],
                               row[col - 1],   row[col + 1],  below[col - 1],
                               below[col],     below[col + 1]};
    for (int32_t v : around)
      if (std::abs(v) < d) {
        // For a sample of 100 with weaker neighbours 40 and -20, the result is 120 / 3 = 40. A
        // zero sample has no weaker neighbour and stays.
        sum += v;
        ++n;
      }
    out[col] = int16_t(sum / n);
  }
}

void DefringeSmoothRow16(const int16_t* c2, const int16_t* weights,
                         const int16_t* c1, int16_t* c1Out, int16_t* c2Out,
                         uint32_t cols, int32_t weightRowStep,
                         int32_t sourceRowStep) {
  // Copying first lets the skips below leave a sample as it was. The means read c1 and c2, so the
  // outputs must be separate rows.
  std::copy_n(c1, cols, c1Out);
  std::copy_n(c2, cols, c2Out);
  for (int32_t col = 0; col < int32_t(cols); ++col) {
    const int32_t a = weights[col];
    if (a == 16384) continue;
    int32_t sw = 0, s1 = 0, s2 = 0;
    for (int32_t dr = -1; dr <= 1; ++dr)
      for (int32_t dc = -1; dc <= 1; ++dc) {
        // Dropping three bits keeps the sums in 32 bits: nine weights of at most 2048 times 32768
        // stay below 2^31.
        const int32_t w = weights[dr * weightRowStep + col + dc] >> 3;
        const ptrdiff_t k = ptrdiff_t(dr) * sourceRowStep + col + dc;
        sw += w;
        s1 += w * c1[k];
        s2 += w * c2[k];
      }
    // Weights stay at 256 or above in the stage; a zero sum keeps the
    // sample rather than divide by it.
    if (sw == 0) continue;
    const int32_t m1 = s1 / sw, m2 = s2 / sw;
    // The weight is the share of the original kept. With a 4096 (a quarter), a sample of 100 and a
    // mean of 20, the result is 20 + 20 = 40.
    c1Out[col] = int16_t(m1 + ((a * (int32_t(c1[col]) - m1) + 8192) >> 14));
    c2Out[col] = int16_t(m2 + ((a * (int32_t(c2[col]) - m2) + 8192) >> 14));
  }
}

// The SSE2 installer writes three of these same entries, so it must run after this one for its
// forms to be used.
void AddOutputDetailKernels(fk_kernel_suite& suite) {
  suite.DefringeEdgesRow16 = DefringeEdgesRow16;
  suite.DefringeSmoothRow16 = DefringeSmoothRow16;
  suite.LuminanceFromRGB16 = LuminanceFromRGB16;
  suite.ApplyLocalContrast16 = ApplyLocalContrast16;
  suite.OutputSharpenStep16 = OutputSharpenStep16;
  suite.OutputSharpenOverlay16 = OutputSharpenOverlay16;
  suite.PostCropVignetteApply16 = PostCropVignetteApply16;
}
