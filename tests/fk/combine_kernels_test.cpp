// The kernels that fold a correction's mask into a channel's result.

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "fk/local/kernels/fk_combine_kernels.h"

namespace combine_kernels_test {

using namespace fk_combine_kernels;

// Deterministic values in [-1, 1].
std::vector<float> Ramp(size_t n, float phase) {
  std::vector<float> v(n);
  // 37 and 201 share no factor, so values do not repeat within 201 samples. With phase 0.3, i = 1
  // gives 37 + 30 - 100 = -33, stored as -0.33.
  for (size_t i = 0; i < n; ++i)
    v[i] = float(int((i * 37 + size_t(phase * 100)) % 201) - 100) / 100.0f;
  return v;
}

}  // namespace combine_kernels_test

using namespace combine_kernels_test;

TEST(CombineKernels, ZeroWeightLeavesTheAccumulator) {
  const std::vector<float> mask = Ramp(12, 0.3f);
  // The weight comes first in one kernel and after the accumulator in the other. Rows of 6 samples
  // are one group of four floats and two left over, so both paths of a four-wide loop are covered.
  for (int sse2 = 0; sse2 < 2; ++sse2) {
    std::vector<float> acc = Ramp(12, 0.7f);
    const std::vector<float> before = acc;
    (sse2 ? AddScaledPlane32SSE2 : AddScaledPlane32)(0.0f, mask.data(), 6,
                                                     acc.data(), 6, 2, 6);
    (sse2 ? ScreenAccumulatePlane32SSE2 : ScreenAccumulatePlane32)(
        mask.data(), 6, acc.data(), 6, 0.0f, 2, 6);
    EXPECT_EQ(acc, before) << sse2;
  }
}

TEST(CombineKernels, FullScreeningReachesTheWeight) {
  const std::vector<float> mask(9, 1.0f);
  for (float weight : {1.0f, -1.0f})
    for (int sse2 = 0; sse2 < 2; ++sse2) {
      // With a full mask and weight 1 the start value has to cancel out: a + (1 - a) is 1 whatever
      // a was.
      std::vector<float> acc = Ramp(9, 0.1f);
      (sse2 ? ScreenAccumulatePlane32SSE2 : ScreenAccumulatePlane32)(
          mask.data(), 9, acc.data(), 9, weight, 1, 9);
      for (float a : acc) EXPECT_EQ(a, weight) << sse2;
    }
  // Two screened halves make three quarters, two negative halves -0.75.
  std::vector<float> half(1, 1.0f), acc(1, 0.0f);
  // The second call covers half of what is left: 0 goes to 0.5, then 0.5 + 0.5 * 0.5 = 0.75. These
  // values are exact in binary, so plain equality works.
  ScreenAccumulatePlane32(half.data(), 1, acc.data(), 1, 0.5f, 1, 1);
  ScreenAccumulatePlane32(half.data(), 1, acc.data(), 1, 0.5f, 1, 1);
  EXPECT_EQ(acc[0], 0.75f);
  acc[0] = 0.0f;
  ScreenAccumulatePlane32(half.data(), 1, acc.data(), 1, -0.5f, 1, 1);
  ScreenAccumulatePlane32(half.data(), 1, acc.data(), 1, -0.5f, 1, 1);
  EXPECT_EQ(acc[0], -0.75f);
}

TEST(CombineKernels, ShortRowsAndEveryAlignmentAgree) {
  // Rows of 1 to 11 samples starting at each of four float offsets; the
  // accumulator's neighbours outside the rows must stay untouched.
  for (uint32_t cols = 1; cols <= 11; ++cols)
    for (uint32_t offset = 0; offset < 4; ++offset)
      for (float weight : {0.6f, -0.35f}) {
        // Five spare samples separate the rows and eight more end the buffer, so a write just past
        // a row lands inside the vector and is noticed. For one column the step is 6 and n is 26.
        const int32_t step = int32_t(cols + 5);
        const size_t n = size_t(step) * 3 + 8;
        const std::vector<float> mask = Ramp(n, 0.2f);
        const std::vector<float> start = Ramp(n, 0.9f);
        std::vector<float> a = start, b = start, c = start, d = start;
        AddScaledPlane32(weight, mask.data() + offset, step, a.data() + offset,
                         step, 3, cols);
        AddScaledPlane32SSE2(weight, mask.data() + offset, step,
                             b.data() + offset, step, 3, cols);
        ScreenAccumulatePlane32(mask.data() + offset, step, c.data() + offset,
                                step, weight, 3, cols);
        ScreenAccumulatePlane32SSE2(mask.data() + offset, step,
                                    d.data() + offset, step, weight, 3, cols);
        // The SSE2 forms must match the portable ones bit for bit in value, with no tolerance,
        // across the gaps as well as the rows.
        EXPECT_EQ(a, b) << cols << " " << offset;
        EXPECT_EQ(c, d) << cols << " " << offset;
        for (size_t i = 0; i < n; ++i) {
          // For i below offset this unsigned difference wraps to a huge number; the test of i >=
          // offset comes first, so rel is not used then.
          const size_t rel = i - offset;
          const bool inside =
              i >= offset && rel < size_t(step) * 3 && rel % step < cols;
          if (!inside) {
            EXPECT_EQ(a[i], start[i]) << i;
          }
          if (!inside) {
            EXPECT_EQ(c[i], start[i]) << i;
          }
        }
        EXPECT_FLOAT_EQ(a[offset], start[offset] + weight * mask[offset]);
      }
}
