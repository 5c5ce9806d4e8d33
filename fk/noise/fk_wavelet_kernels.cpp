// The portable forms of the wavelet noise-reduction kernels, and their
// slots in the kernel table.
#include "fk/noise/fk_wavelet_kernels.h"

#include <cstddef>

#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

namespace fk_wavelet_kernels {

namespace {

// Running biweight mean: the centre has weight 1.
struct WeightedMean {
  // Starts at the centre sample with weight 1, so Value never divides by less than 1 while the
  // added weights are not negative. If all neighbours weigh 0, the centre comes back unchanged.
  float sum;
  float weight = 1.0f;
  explicit WeightedMean(float c) : sum(c) {}
  void Add(float n, float w) {
    weight += w;
    sum += w * n;
  }
  float Value() const { return sum / weight; }
};

float Pin01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// One line through the lifting steps; `x` steps by `step`.
void LiftLine(float* x, float* a, float* b, uint32_t h, ptrdiff_t step) {
  // The whole line is copied out first, because the bands written back land on samples still
  // needed: a[1] goes to place 1, where the first odd was.
  for (uint32_t k = 0; k < h; ++k) {
    a[k] = x[ptrdiff_t(2 * k) * step];
    b[k] = x[ptrdiff_t(2 * k + 1) * step];
  }
  a[h] = a[h - 1];
  // Predict step: an odd keeps only its difference from the mean of the evens beside it. For 1 3 5
  // 9, b becomes 0 and 4.
  for (uint32_t k = 0; k < h; ++k) b[k] -= (a[k] + a[k + 1]) * 0.5f;
  // Mirrors the first difference for the first even, which has no odd to its left. It must follow
  // the predict step, since the update works on differences.
  b[-1] = b[0];
  // Update step: for 1 3 5 9 the evens become 1 and 6, so the line ends as 1 6 0 4.
  for (uint32_t k = 0; k < h; ++k) a[k] += (b[ptrdiff_t(k) - 1] + b[k]) * 0.25f;
  for (uint32_t k = 0; k < h; ++k) {
    x[ptrdiff_t(k) * step] = a[k];
    x[ptrdiff_t(h + k) * step] = b[k];
  }
}

// Runs LiftLine's steps backwards with the signs swapped. The evens come back first, because the
// prediction was made from the evens before their update: 1 6 0 4 gives evens 1 5, then odds 3 9.
void UnliftLine(float* x, float* a, float* b, uint32_t h, ptrdiff_t step,
                bool clamp) {
  for (uint32_t k = 0; k < h; ++k) {
    a[k] = x[ptrdiff_t(k) * step];
    b[k] = x[ptrdiff_t(h + k) * step];
  }
  b[-1] = b[0];
  for (uint32_t k = 0; k < h; ++k) a[k] -= (b[ptrdiff_t(k) - 1] + b[k]) * 0.25f;
  // Filled only now, since the repeated even has to be the restored one, as it was in the forward
  // predict step.
  a[h] = a[h - 1];
  for (uint32_t k = 0; k < h; ++k) b[k] += (a[k] + a[k + 1]) * 0.5f;
  for (uint32_t k = 0; k < h; ++k) {
    // Pinning waits for the write-back; pinning an even earlier would shift the odds rebuilt from
    // it.
    x[ptrdiff_t(2 * k) * step] = clamp ? Pin01(a[k]) : a[k];
    x[ptrdiff_t(2 * k + 1) * step] = clamp ? Pin01(b[k]) : b[k];
  }
}

}  // namespace

namespace {

// The biweight mean of the 3 by 3 window blended in by s; with kPlane the
// neighbours are first moved onto the plane through the centre.
template <bool kPlane>
void Filter3x3(const float* src, float* dst, uint32_t count, int32_t rowStep,
               float k, float s) {
  for (uint32_t i = 0; i < count; ++i) {
    const float* p = src + i;
    const float* a = p - rowStep;
    const float* b = p + rowStep;
    const float c = p[0];
    // Row above, then left and right, then row below, each from left to right. The index groups in
    // the slopes and shifts depend on this order.
    float n[8] = {a[-1], a[0], a[1], p[-1], p[1], b[-1], b[0], b[1]};
    if (kPlane) {
      // Slopes of the local plane: per row upward and per column leftward.
      const float u = ((n[0] + n[1] + n[2]) - (n[5] + n[6] + n[7])) / 6.0f;
      // Opposite columns lie two samples apart and hold three samples each, hence the 6. With
      // every row 8 10 12, v = (24 - 36) / 6 = -2 and the left neighbour moves from 8 to 10, the
      // centre's value.
      const float v = ((n[0] + n[3] + n[5]) - (n[2] + n[4] + n[7])) / 6.0f;
      n[0] = n[0] - u - v;
      n[1] = n[1] - u;
      n[2] = n[2] - u + v;
      n[3] = n[3] - v;
      n[4] = n[4] + v;
      n[5] = n[5] + u - v;
      n[6] = n[6] + u;
      n[7] = n[7] + u + v;
    }
    WeightedMean mean(c);
    // The difference is taken after the shift, so with kPlane an even ramp keeps full weights and
    // only departures from the plane lose weight.
    for (float x : n) mean.Add(x, Biweight(x - c, k));
    dst[i] = c + s * (mean.Value() - c);
  }
}

}  // namespace

void WaveletLumaFilter32(const float* src, float* dst, uint32_t count,
                         int32_t rowStep, float k, float s) {
  Filter3x3<true>(src, dst, count, rowStep, k, s);
}

void WaveletPlainFilter32(const float* src, float* dst, uint32_t count,
                          int32_t rowStep, float k, float s) {
  Filter3x3<false>(src, dst, count, rowStep, k, s);
}

void WaveletChromaFilter32(const float* lum, const float* red,
                           const float* blue, float* outRed, float* outBlue,
                           uint32_t count, int32_t rowStep, float kL, float kR,
                           float kB) {
  const ptrdiff_t rs = rowStep;
  const ptrdiff_t offsets[8] = {-rs - 1, -rs,    -rs + 1, -1,
                                1,       rs - 1, rs,      rs + 1};
  for (uint32_t i = 0; i < count; ++i) {
    const float l0 = lum[i];
    const float r0 = red[i];
    const float b0 = blue[i];
    WeightedMean r(r0), b(b0);
    for (ptrdiff_t o : offsets) {
      const float wL = Biweight(lum[i + o] - l0, kL);
      // A neighbour at least 1 / kL away in luminance weighs 0 for both colours, so colour does
      // not spread across a luminance edge.
      if (!(wL > 0.0f)) continue;
      const float rn = red[i + o];
      const float bn = blue[i + o];
      // Each colour keeps its own weight sum, so red can accept a neighbour that blue rejects.
      r.Add(rn, wL * Biweight(rn - r0, kR));
      b.Add(bn, wL * Biweight(bn - b0, kB));
    }
    outRed[i] = r.Value();
    outBlue[i] = b.Value();
  }
}

void WaveletLiftRows32(float* data, float* a, float* b, uint32_t lines,
                       uint32_t n, int32_t step) {
  // With n / 2 = 0 the line helper would index a[h - 1] with a wrapped unsigned value, so such
  // short lines are left untouched.
  if (n < 2) return;
  for (uint32_t r = 0; r < lines; ++r)
    LiftLine(data + ptrdiff_t(r) * step, a, b, n / 2, 1);
}

void WaveletLiftColumns32(float* data, float* a, float* b, uint32_t lines,
                          uint32_t n, int32_t step) {
  if (n < 2) return;
  for (uint32_t c = 0; c < lines; ++c) LiftLine(data + c, a, b, n / 2, step);
}

void WaveletUnliftRows32(float* data, float* a, float* b, uint32_t lines,
                         uint32_t n, int32_t step, bool clamp) {
  if (n < 2) return;
  for (uint32_t r = 0; r < lines; ++r)
    UnliftLine(data + ptrdiff_t(r) * step, a, b, n / 2, 1, clamp);
}

void WaveletUnliftColumns32(float* data, float* a, float* b, uint32_t lines,
                            uint32_t n, int32_t step, bool clamp) {
  if (n < 2) return;
  for (uint32_t c = 0; c < lines; ++c)
    UnliftLine(data + c, a, b, n / 2, step, clamp);
}

void Smooth3Horizontal32(const float* src, float* dst, uint32_t count,
                         float c) {
  const float centre = 1.0f - 2.0f * c;
  // The cast keeps the index signed: at i = 0 the left neighbour is src[-1], where unsigned
  // arithmetic would wrap.
  for (uint32_t i = 0; i < count; ++i)
    dst[i] = c * (src[ptrdiff_t(i) - 1] + src[i + 1]) + centre * src[i];
}

void Smooth3Vertical32(const float* src, float* dst, uint32_t count,
                       int32_t rowStep, float c) {
  // The three weights add up to 1, so flat areas keep their value; c = 0.25 gives 0.25, 0.5, 0.25.
  const float centre = 1.0f - 2.0f * c;
  for (uint32_t i = 0; i < count; ++i)
    dst[i] = c * (src[ptrdiff_t(i) - rowStep] + src[ptrdiff_t(i) + rowStep]) +
             centre * src[i];
}

}  // namespace fk_wavelet_kernels

// Replaces whatever the nine slots held. AddWaveletKernelsSSE2 writes the same slots, so the one
// called last on a suite decides which forms run.
void AddWaveletKernels(fk_kernel_suite& suite) {
  using namespace fk_wavelet_kernels;
  suite.WaveletLumaFilter32 = WaveletLumaFilter32;
  suite.WaveletChromaFilter32 = WaveletChromaFilter32;
  suite.WaveletPlainFilter32 = WaveletPlainFilter32;
  suite.WaveletLiftRows32 = WaveletLiftRows32;
  suite.WaveletLiftColumns32 = WaveletLiftColumns32;
  suite.WaveletUnliftColumns32 = WaveletUnliftColumns32;
  suite.WaveletUnliftRows32 = WaveletUnliftRows32;
  suite.Smooth3Horizontal32 = Smooth3Horizontal32;
  suite.Smooth3Vertical32 = Smooth3Vertical32;
}
