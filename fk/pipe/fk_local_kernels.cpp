/*
 * Per-pixel kernels that apply locally varying adjustments to strided image planes, with the math
 * they share and the function that plugs them into a kernel suite. LocalExposureGain32 writes a
 * gain plane of the kind ApplyGainCapped32 multiplies in, while the toning and detail kernels
 * rewrite three colour planes in place. Row steps count elements, not bytes. LocalizedDetail16
 * decodes with the constants SharedEncodingTable encodes with, so those must change together.
 */
#include "fk/pipe/fk_local_kernels.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

float FastPow2(float x) {
  // Beyond these the exponent field would wrap: the result turned negative
  // or NaN when many local exposures stacked up.
  if (x < -126.0f) x = -126.0f;
  if (x > 127.0f) x = 127.0f;
  const float c = std::floor(x);
  const float f = x - c;
  // The whole part goes straight into the float's exponent bits and a quadratic covers the
  // fraction. For x = -1.5, c is -2 and f is 0.5, giving 0.25 * 1.415 = 0.354. Whole x comes out
  // exact, so 0 yields exactly 1.
  const uint32_t bits = uint32_t(int32_t(c) + 127) << 23;
  float p;
  std::memcpy(&p, &bits, sizeof(p));
  return p * (1.0f + f * (1.0f - (1.0f - f) * 0.33977f));
}

// Square-root encoding of 16-bit values, offset so the slope at black stays finite; 0 maps to 0
// and 65535 to about 1. The first call fills the table and concurrent callers wait for it. It is
// static, so callers must not free it.
const float* SharedEncodingTable() {
  static float table[65536];
  static std::once_flag once;
  std::call_once(once, [] {
    for (uint32_t i = 0; i < 65536; ++i) {
      const double v = double(i) / 65535.0;
      table[i] = float((std::sqrt(v + 0.00390625) - 0.0625) / 0.9394512);
    }
  });
  return table;
}

namespace fk_local_kernels {

namespace {

// Slope k at zero, but for k above 1 an input of magnitude 1 stays at 1, so large differences
// don't overshoot. With k = 3, 0.25 becomes 0.75 / 1.5 = 0.5.
float SoftScale(float x, float k) {
  if (k <= 1.0f) return x * k;
  return x * k / (std::fabs(x) * (k - 1.0f) + 1.0f);
}

// Odd curve with slope 8 at zero that flattens towards ±1: 0.1 gives 1 - 0.9^8, about 0.57. It
// turns back beyond ±1, so inputs should stay within that range.
float Curve8(float x) {
  if (x <= 0.0f) {
    const float a = x + 1.0f;
    const float a2 = a * a, a4 = a2 * a2;
    return a4 * a4 - 1.0f;
  }
  const float a = 1.0f - x;
  const float a2 = a * a, a4 = a2 * a2;
  return 1.0f - a4 * a4;
}

// Holds down small values (slope 0.0625 at zero) and keeps 0 and ±1 fixed.
float Shape(float x) {
  const float ax = std::fabs(x);
  return x * ((ax * 1.9375f + 0.0625f) * (1.0f - ax) + x * x);
}

}  // namespace

void LocalExposureGain32(const uint16_t* index, int32_t iRowStep,
                         const float* exposure, int32_t eRowStep, float* gain,
                         int32_t gRowStep, uint32_t rows, uint32_t cols,
                         const float* table) {
  for (uint32_t r = 0; r < rows; ++r) {
    // Either input may be null and then counts as neutral. The ptrdiff_t cast keeps a negative
    // step from being converted to unsigned.
    const uint16_t* ir = index ? index + ptrdiff_t(r) * iRowStep : nullptr;
    const float* er = exposure ? exposure + ptrdiff_t(r) * eRowStep : nullptr;
    float* gr = gain + ptrdiff_t(r) * gRowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      float g = ir ? table[ir[c]] : 1.0f;
      // An amount of 0.5 means two stops, a gain of 4.
      if (er && er[c] != 0.0f) g *= FastPow2(4.0f * er[c]);
      gr[c] = g;
    }
  }
}

void ApplyGainCapped32(float* p0, float* p1, float* p2, int32_t rowStep,
                       const float* gain, int32_t gRowStep, uint32_t rows,
                       uint32_t cols) {
  for (uint32_t r = 0; r < rows; ++r) {
    const ptrdiff_t o = ptrdiff_t(r) * rowStep;
    const float* g = gain + ptrdiff_t(r) * gRowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      // Only the top is capped, separately per channel, so clipping can change the colour ratios.
      p0[o + c] = std::fmin(p0[o + c] * g[c], 1.0f);
      p1[o + c] = std::fmin(p1[o + c] * g[c], 1.0f);
      p2[o + c] = std::fmin(p2[o + c] * g[c], 1.0f);
    }
  }
}

void LocalColorToning32(float* p0, float* p1, float* p2, int32_t rowStep,
                        const float* blueYellow, int32_t bRowStep,
                        const float* magentaGreen, int32_t mRowStep,
                        uint32_t rows, uint32_t cols) {
  for (uint32_t r = 0; r < rows; ++r) {
    const ptrdiff_t o = ptrdiff_t(r) * rowStep;
    const float* br = blueYellow + ptrdiff_t(r) * bRowStep;
    const float* mr = magentaGreen + ptrdiff_t(r) * mRowStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const float b = br[c], a = mr[c];
      // Since 1.9375 squared is 3.75390625, small amounts pass almost unscaled and the length of
      // (L, M) stays below 1.9375 however large they get.
      const float o2 = 1.9375f / std::sqrt(a * a + b * b + 3.75390625f);
      const float L = a * o2, M = b * o2;
      const float tR = 1.0f - 0.44047618f * L + 0.26190478f * M;
      const float tG = 1.0f + 0.32142857f * L + 0.11904762f * M;
      const float tB = 1.0f - 0.20238096f * L - 0.5f * M;
      // CubicSlopes with s = 2 - t reduces to t x + (1 - t) x^2.
      float* px[3] = {p0 + o + c, p1 + o + c, p2 + o + c};
      // Each t is its channel's slope at black; 0 and 1 stay fixed, and t = 1 leaves x unchanged.
      // With a = 1, b = 0, tR is about 0.61 and a red of 0.5 drops to about 0.40.
      const float t[3] = {tR, tG, tB};
      for (int k = 0; k < 3; ++k) {
        const float x = *px[k];
        const float s = 2.0f - t[k];
        *px[k] = x * ((t[k] + x * (3.0f - s - t[k])) * (1.0f - x) + x * x);
      }
    }
  }
}

void LocalizedDetail16(
    int16_t* p0, int16_t* p1, int16_t* p2, int32_t rowStep, const int16_t* y,
    int32_t yStep, const int16_t* clarityBlur, int32_t cbStep,
    const float* clarity, int32_t cStep, const int16_t* blurA, int32_t aStep,
    const int16_t* blurB, int32_t bStep, const float* sharpness, int32_t sStep,
    uint32_t rows, uint32_t cols, float g, float m, float k, const float* E) {
  const int32_t blend = int32_t(std::lround(m * 256.0f));
  for (uint32_t r = 0; r < rows; ++r) {
    const ptrdiff_t o = ptrdiff_t(r) * rowStep;
    const int16_t* yr = y + ptrdiff_t(r) * yStep;
    const int16_t* cbr = clarityBlur + ptrdiff_t(r) * cbStep;
    const float* qr = clarity + ptrdiff_t(r) * cStep;
    const int16_t* ar = blurA + ptrdiff_t(r) * aStep;
    const int16_t* bbr = blurB + ptrdiff_t(r) * bStep;
    const float* sr = sharpness + ptrdiff_t(r) * sStep;
    for (uint32_t c = 0; c < cols; ++c) {
      const float Q = qr[c], R = sr[c];
      // Skipping here leaves the pixels bit-exact.
      if (g == 0.0f && Q == 0.0f && R == 0.0f) continue;
      const int32_t Yu = int32_t(yr[c]) + 32768;
      const float yv = E[Yu];
      float d = yv - E[int32_t(cbr[c]) + 32768];
      const float e = FastPow2(0.5859375f * Q) * (g + 1.0f);
      if (e < 1.0f) {
        const float h = (e + 1.0f) * 0.5f;
        // Below 1, the factor is negative and pulls luminance towards the blur: e = 0.5 gives 0.5
        // * 0.75^2 - 1, about -0.72.
        d = (e * h * h - 1.0f) * d;
      } else if (e > 1.0f) {
        d = SoftScale(d, 2.0f * (e - 1.0f)) * 0.5f;
      } else {
        d = 0.0f;
      }
      const float t = 2.0f * yv - 1.0f;
      const float t2 = t * t;
      // These weights are 1 at mid-grey and 0 at black and white, so detail changes fade out at
      // both ends.
      const float w1 = (1.0f - t2 * t2) * (1.0f - t2 * t2);
      const float w2 = w1 * w1;
      const float s = FastPow2(0.875f * R);
      const int32_t Bu = int32_t(bbr[c]) + 32768;
      if (s < 1.0f) {
        const float h = (s + 1.0f) * 0.5f;
        d += (h * h * s - 1.0f) * (yv - E[Bu]);
      } else if (s > 1.0f) {
        // Fixed-point mix from blurB (blend 0) to the pixel (blend 256), made before encoding. Yu
        // = 40000, Bu = 30000 and blend 64 give 32500.
        int32_t i = (((Yu - Bu) * blend + 128) >> 8) + Bu;
        // A blend beyond 0..1 would leave the table.
        i = i < 0 ? 0 : (i > 65535 ? 65535 : i);
        float p =
            SoftScale(E[int32_t(ar[c]) + 32768] - E[i], (s - 1.0f) * 4.0f * k);
        float q = Shape(Curve8(p));
        d += w1 * q * (2.0f - std::fabs(q)) * 0.25f;
      }
      float y2 = yv + d * w2;
      y2 = y2 < 0.0f ? 0.0f : (y2 > 1.0f ? 1.0f : y2);
      const float lin = (y2 * 0.9394512f + 0.0625f);
      const float v = lin * lin - 0.00390625f;
      const float div = Yu == 0 ? 1.0f : float(Yu);
      // Ratio of new to old luminance with 14 fraction bits, so 16384 means unchanged. The cap
      // holds gain just under 2 and keeps the product with a 16-bit sample within int32_t.
      const float gf =
          std::fmin(v * 65535.0f * 16384.0f / div + 0.5f, 32767.5f);
      const int32_t G = gf > 0.0f ? int32_t(gf) : 0;
      int16_t* planes[3] = {p0 + o + c, p1 + o + c, p2 + o + c};
      for (int16_t* pp : planes) {
        // One gain for all three planes keeps their ratios until clipping. Samples are stored
        // minus 32768, so that offset is added before scaling and removed after.
        int32_t x = ((G * (int32_t(*pp) + 32768) + 8192) >> 14) - 32768;
        *pp = int16_t(x > 32767 ? 32767 : x);
      }
    }
  }
}

}  // namespace fk_local_kernels

// Sets just these four entries and leaves the rest of the suite as it was.
void AddLocalKernels(fk_kernel_suite& suite) {
  using namespace fk_local_kernels;
  suite.LocalExposureGain32 = LocalExposureGain32;
  suite.ApplyGainCapped32 = ApplyGainCapped32;
  suite.LocalColorToning32 = LocalColorToning32;
  suite.LocalizedDetail16 = LocalizedDetail16;
}
