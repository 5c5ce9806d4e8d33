// Portable forms of the image-stage kernels: the double-height rows and the
// in-place 3 by 3 matrices.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fk/pipe/fk_kernel_families.h"
#include "fk/pipe/fk_kernel_suite.h"

namespace {

// Makes two output rows between sRow0 and sRow1, the first weighted towards sRow0 and the second
// towards sRow1 with the same weights mirrored. The outer rows only sharpen the transition; at an
// image edge the caller has to supply them.
void DoubleHeightRows(const uint16_t* sRowM1, const uint16_t* sRow0,
                      const uint16_t* sRow1, const uint16_t* sRow2,
                      uint16_t* dRow0, uint16_t* dRow1, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t a = sRowM1[i];
    const int32_t b = sRow0[i];
    const int32_t c = sRow1[i];
    const int32_t d = sRow2[i];
    // Clamped to the two nearest source rows so edges do not ring.
    const int32_t lo = std::min(b, c);
    const int32_t hi = std::max(b, c);
    // The weights add up to 16384, so flat areas pass unchanged, and 8192 rounds to nearest. The
    // sums fit 32 bits for any 16-bit input. Rows 0, 0, 1000, 1000 give 227 here and 773 below.
    const int32_t upper =
        (-1728 * a + 14400 * b + 4288 * c - 576 * d + 8192) >> 14;
    const int32_t lower =
        (-576 * a + 4288 * b + 14400 * c - 1728 * d + 8192) >> 14;
    // Rows 1000, 0, 0, 0 would give -105 without the clamp, which would wrap in the unsigned
    // result.
    dRow0[i] = uint16_t(std::clamp(upper, lo, hi));
    dRow1[i] = uint16_t(std::clamp(lower, lo, hi));
  }
}

// By value: std::clamp's references would keep the sums in memory.
inline int16_t Saturate16(int64_t v) {
  return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

void Matrix3x3Int16(int16_t* p0, int16_t* p1, int16_t* p2, uint32_t rows,
                    uint32_t cols, int32_t rowStep, const int32_t* m,
                    uint32_t shift, uint32_t mode) {
  // Half a unit for rounding; a shift of 0 is handled apart because shifting by -1 is undefined.
  const int64_t h = shift ? int64_t(1) << (shift - 1) : 0;
  const int64_t k = 32768;
  const int64_t bias = k << shift;
  // Mode 2 takes planes 1 and 2 centred on zero; mode 1 leaves them so.
  const int64_t k12 = mode == 2 ? 0 : k;
  const int64_t bias12 = mode == 1 ? 0 : bias;
  const int64_t m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4],
                m5 = m[5], m6 = m[6], m7 = m[7], m8 = m[8];
  for (uint32_t r = 0; r < rows; ++r) {
    int16_t* a = p0 + ptrdiff_t(r) * rowStep;
    int16_t* b = p1 + ptrdiff_t(r) * rowStep;
    int16_t* c = p2 + ptrdiff_t(r) * rowStep;
    for (uint32_t i = 0; i < cols; ++i) {
      // All three inputs are read before any output is stored, since the planes are overwritten in
      // place. Adding k turns the signed-offset value into its unsigned level.
      const int64_t x0 = a[i] + k;
      const int64_t x1 = b[i] + k12;
      const int64_t x2 = c[i] + k12;
      const int64_t s0 = h + m0 * x0 + m1 * x1 + m2 * x2;
      const int64_t s1 = h + m3 * x0 + m4 * x1 + m5 * x2;
      const int64_t s2 = h + m6 * x0 + m7 * x1 + m8 * x2;
      // The offset is removed while still scaled: with shift 12 and a lone m0 of 4096, the sum
      // reduces to 4096 a + 2048 and returns a.
      a[i] = Saturate16((s0 - bias) >> shift);
      b[i] = Saturate16((s1 - bias12) >> shift);
      c[i] = Saturate16((s2 - bias12) >> shift);
    }
  }
}

void Matrix3x3Float(float* p0, float* p1, float* p2, uint32_t rows,
                    uint32_t cols, int32_t rowStep, const float* m) {
  for (uint32_t r = 0; r < rows; ++r) {
    float* a = p0 + ptrdiff_t(r) * rowStep;
    float* b = p1 + ptrdiff_t(r) * rowStep;
    float* c = p2 + ptrdiff_t(r) * rowStep;
    for (uint32_t i = 0; i < cols; ++i) {
      const long double x0 = a[i];
      const long double x1 = b[i];
      const long double x2 = c[i];
      float out[3];
      for (int j = 0; j < 3; ++j) {
        // Row j of the matrix is m[3j] to m[3j + 2]. The sum is rounded to float once, then
        // limited to 0 to 1; a NaN fails both tests and passes through.
        const float v =
            float(m[3 * j + 2] * x2 + m[3 * j + 1] * x1 + m[3 * j] * x0);
        out[j] = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
      }
      a[i] = out[0];
      b[i] = out[1];
      c[i] = out[2];
    }
  }
}

}  // namespace

// Sets three entries and leaves the rest of the suite as it was, so it must run before these
// kernels are called through it.
void AddImageStageKernels(fk_kernel_suite& suite) {
  suite.DoubleHeightRows = DoubleHeightRows;
  suite.Matrix3x3Int16 = Matrix3x3Int16;
  suite.Matrix3x3Float = Matrix3x3Float;
}
