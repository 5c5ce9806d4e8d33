/*
 * Portable, in-place folding of a weighted mask plane into an accumulator plane. The screen entry
 * looks at the weight's sign once and runs the matching template instance. The SSE2 forms call
 * both entries for row tails, one row at a time.
 */
#include "fk/local/kernels/fk_combine_kernels.h"

#include <cstddef>

namespace fk_combine_kernels {

void AddScaledPlane32(float weight, const float* mask, int32_t maskRowStep,
                      float* acc, int32_t accRowStep, uint32_t rows,
                      uint32_t cols) {
  for (uint32_t i = 0; i < rows; ++i) {
    // Widening first keeps the offset signed, so a negative row step works; uint32_t times int32_t
    // would wrap.
    const float* m = mask + ptrdiff_t(i) * maskRowStep;
    float* a = acc + ptrdiff_t(i) * accRowStep;
    uint32_t j = 0;
    for (; j + 4 <= cols; j += 4) {
      a[j] = a[j] + weight * m[j];
      a[j + 1] = a[j + 1] + weight * m[j + 1];
      a[j + 2] = a[j + 2] + weight * m[j + 2];
      a[j + 3] = a[j + 3] + weight * m[j + 3];
    }
    for (; j < cols; ++j) a[j] = a[j] + weight * m[j];
  }
}

namespace {

template <bool kPositive>
void Screen(const float* mask, int32_t maskRowStep, float* acc,
            int32_t accRowStep, float weight, uint32_t rows, uint32_t cols) {
  for (uint32_t i = 0; i < rows; ++i) {
    const float* m = mask + ptrdiff_t(i) * maskRowStep;
    float* a = acc + ptrdiff_t(i) * accRowStep;
    for (uint32_t j = 0; j < cols; ++j) {
      // Weight 1, mask 0.5 and acc 0.5 give 0.5 + 0.5 * 0.5 = 0.75; weight -1 and acc -0.5 mirror
      // it to -0.75.
      const float t = weight * m[j];
      a[j] = kPositive ? t + a[j] * (1.0f - t) : t + a[j] * (1.0f + t);
    }
  }
}

}  // namespace

void ScreenAccumulatePlane32(const float* mask, int32_t maskRowStep, float* acc,
                             int32_t accRowStep, float weight, uint32_t rows,
                             uint32_t cols) {
  // A NaN weight fails both tests and, like zero, leaves acc as it was.
  if (weight > 0.0f)
    Screen<true>(mask, maskRowStep, acc, accRowStep, weight, rows, cols);
  else if (weight < 0.0f)
    Screen<false>(mask, maskRowStep, acc, accRowStep, weight, rows, cols);
}

}  // namespace fk_combine_kernels
