#include "chrel/kernels/matrix_kernels.h"

#include <cstring>

#include "chrel/kernels/kernel_float_mode.h"

namespace chrel {

namespace {

struct Affine {
  float m[9];
  float o[3];
};

// The matrix is row-major in words 13 to 21, with the offsets in words 22 to 24.
Affine LoadAffine(const ICCKernelWord* words) {
  Affine a;
  for (int k = 0; k < 9; ++k) a.m[k] = words[13 + k].f;
  for (int k = 0; k < 3; ++k) a.o[k] = words[22 + k].f;
  return a;
}

template <bool kClip>
void Matrix3by4(float* data, uint32_t count, uint32_t stride,
                const ICCKernelWord* words) {
  KernelFloatMode mode;
  const Affine a = LoadAffine(words);
  for (uint32_t p = 0; p < count; ++p, data += stride) {
    // All three inputs are read first, since data[0] is overwritten while rows 1 and 2 still need
    // it.
    const float x0 = data[0], x1 = data[1], x2 = data[2];
    for (int r = 0; r < 3; ++r) {
      const float v =
          a.m[3 * r] * x0 + a.m[3 * r + 1] * x1 + a.m[3 * r + 2] * x2 + a.o[r];
      // Without kClip the sum is stored as it is, so values below 0, above 1 or NaN stay in the
      // chunk.
      data[r] = kClip ? ChrelClip(v) : v;
    }
  }
}

void LoadThree(const ICCKernelWord* words, float out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = words[3 + k].f;
}

}  // namespace

void StepMatrix3by4(float* data, uint32_t count, uint32_t stride,
                    const ICCKernelWord* words) {
  Matrix3by4<false>(data, count, stride, words);
}

void StepMatrix3by4Clipped(float* data, uint32_t count, uint32_t stride,
                           const ICCKernelWord* words) {
  Matrix3by4<true>(data, count, stride, words);
}

void StepMatrix3by3Clipped(float* data, uint32_t count, uint32_t stride,
                           const ICCKernelWord* words) {
  KernelFloatMode mode;
  float m[9];
  // Here the matrix starts at word 9, not 13, and there are no offsets.
  for (int k = 0; k < 9; ++k) m[k] = words[9 + k].f;
  for (uint32_t p = 0; p < count; ++p, data += stride) {
    const float x0 = data[0], x1 = data[1], x2 = data[2];
    for (int r = 0; r < 3; ++r)
      data[r] =
          ChrelClip(m[3 * r] * x0 + m[3 * r + 1] * x1 + m[3 * r + 2] * x2);
  }
}

void StepDiagonalClipped(float* data, uint32_t count, uint32_t stride,
                         const ICCKernelWord* words) {
  KernelFloatMode mode;
  float d[3];
  LoadThree(words, d);
  for (uint32_t p = 0; p < count; ++p, data += stride)
    for (int r = 0; r < 3; ++r) data[r] = ChrelClip(d[r] * data[r]);
}

void StepColumn0Clipped(float* data, uint32_t count, uint32_t stride,
                        const ICCKernelWord* words) {
  KernelFloatMode mode;
  float c[3];
  LoadThree(words, c);
  for (uint32_t p = 0; p < count; ++p, data += stride) {
    // Held because r = 0 overwrites data[0], from which rows 1 and 2 are also scaled.
    const float x0 = data[0];
    for (int r = 0; r < 3; ++r) data[r] = ChrelClip(c[r] * x0);
  }
}

void StepRow0Clipped(float* data, uint32_t count, uint32_t stride,
                     const ICCKernelWord* words) {
  KernelFloatMode mode;
  float r[3];
  LoadThree(words, r);
  for (uint32_t p = 0; p < count; ++p, data += stride) {
    // The sum must come before the two zeros, which overwrite inputs it reads.
    data[0] = ChrelClip(r[0] * data[0] + r[1] * data[1] + r[2] * data[2]);
    data[1] = 0.0f;
    data[2] = 0.0f;
  }
}

// The fixed matrices between L*-encoded XYZ and Lab, with their own
// single-precision constants (1/0.3712, 1/0.928, 1.6 * 0.3712, 1.6 * 0.928).
void StepLCompandedToLab(float* data, uint32_t count, uint32_t stride) {
  KernelFloatMode mode;
  for (uint32_t p = 0; p < count; ++p, data += stride) {
    const float x0 = data[0], x1 = data[1], x2 = data[2];
    // Limited from above only: a negative or NaN l is stored unchanged. Input 0.5, 0.5, 0.5 gives
    // 0.8, 0.5, 0.5.
    const float l = 1.6f * x1;
    data[0] = l > 1.0f ? 1.0f : l;
    data[1] = ChrelClip((x0 - x1) * 2.69396544f + 0.5f);
    data[2] = ChrelClip((x1 - x2) * 1.07758617f + 0.5f);
  }
}

void StepLabToLCompanded(float* data, uint32_t count, uint32_t stride) {
  KernelFloatMode mode;
  for (uint32_t p = 0; p < count; ++p, data += stride) {
    const float x0 = data[0], x1 = data[1], x2 = data[2];
    data[0] = ChrelClip((x0 + (x1 - 0.5f) * 0.593920052f) * 0.625f);
    // Not clipped, unlike its two neighbours. Lab 0.8, 0.5, 0.5 comes back as 0.5 in all three
    // channels.
    data[1] = 0.625f * x0;
    data[2] = ChrelClip((x0 - (x2 - 0.5f) * 1.48479998f) * 0.625f);
  }
}

void StepMatrixQbyP(float* data, uint32_t count, uint32_t stride,
                    const ICCKernelWord* words) {
  const uint32_t q = words[0].u;
  const uint32_t pCount = words[1].u;
  // Holds q rows of pCount coefficients, then q offsets: with q = 3 and pCount = 4 the offsets are
  // v[12] to v[14].
  const float* v = static_cast<const float*>(words[2].p);
  if (q > 4 || pCount > 4) return;  // never made: steps refuse such sizes
  for (uint32_t p = 0; p < count; ++p, data += stride) {
    // Outputs wait here until the last row is summed; its four floats are why larger sizes return
    // above.
    float t[4];
    for (uint32_t o = 0; o < q; ++o) {
      float s = 0.0f;
      for (uint32_t i = 0; i < pCount; ++i) s = s + v[o * pCount + i] * data[i];
      t[o] = s + v[q * pCount + o];
    }
    for (uint32_t o = 0; o < q; ++o) data[o] = t[o];
  }
}

void StepCopyChannel0(float* data, uint32_t count, uint32_t stride,
                      const ICCKernelWord* words) {
  // The count includes channel 0, so 0 or 1 writes nothing.
  const uint32_t n = words[0].u;
  if (n > stride) return;  // never made: a copy names its own channels
  for (uint32_t p = 0; p < count; ++p, data += stride)
    for (uint32_t c = 1; c < n; ++c) std::memcpy(&data[c], &data[0], 4);
}

}  // namespace chrel
