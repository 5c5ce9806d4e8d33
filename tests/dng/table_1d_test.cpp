/*
 * Checks how dng_1d_table samples a function over 0 to 1, interpolates between samples and expands
 * them to 16 bits. The small function classes stand for a straight line, a jump and a fixed value,
 * each chosen so that the right table contents are known in advance. BuildFromFunction has to run
 * before a table is read, and running it again replaces the contents.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_1d_table.h"

namespace table_1d_test {

class CountingIdentity : public dng_1d_function {
 public:
  double Evaluate(double x) const override {
    calls++;
    return x;
  }
  // mutable because Evaluate is const but still has to count its calls.
  mutable int calls = 0;
};

class Step : public dng_1d_function {
 public:
  double Evaluate(double x) const override { return x < 0.5 ? 0.0 : 1.0; }
};

class Constant : public dng_1d_function {
 public:
  explicit Constant(double value) : fValue(value) {}
  double Evaluate(double) const override { return fValue; }

 private:
  double fValue;
};

class FailingAllocator : public dng_memory_allocator {
 public:
  std::unique_ptr<dng_memory_block> NewBlock(uint32_t) override {
    // No return statement is needed, since this call always throws.
    ThrowOutOfMemory();
  }
};

TEST(Dng1DTable, PlainSampling) {
  dng_1d_table table;
  EXPECT_TRUE(table.IsEmpty());
  table.BuildFromFunction(DefaultMemoryAllocator(),
                          dng_function_GammaEncode_sRGB::Get());
  ASSERT_FALSE(table.IsEmpty());
  const float* t = table.Table();
  const dng_1d_function& f = dng_function_GammaEncode_sRGB::Get();
  for (uint32_t i : {0u, 1u, 13u, 2048u, 4095u, 4096u})
    EXPECT_EQ(t[i], float(f.Evaluate(i / 4096.0))) << i;
  // Entry i holds the value at i / 4096, so 4096 is the last real sample. Repeating it gives that
  // entry a right-hand neighbour, and blending the two at 1.0 still yields t[4096].
  EXPECT_EQ(t[4097], t[4096]);  // guard entry

  EXPECT_EQ(table.InterpolateAt(1.0f), t[4096]);
  EXPECT_EQ(table.InterpolateAt(0.0f), t[0]);
  // Halfway between entries 100 and 101, so the result is their mean, give or take float rounding.
  const float mid = table.InterpolateAt((100.5f) / 4096.0f);
  EXPECT_NEAR(mid, (t[100] + t[101]) / 2, 1e-7);
}

TEST(Dng1DTable, SubdivisionSamplesOnlyWhereNeeded) {
  CountingIdentity id;
  dng_1d_table table;
  table.BuildFromFunction(DefaultMemoryAllocator(), id, true);
  // Both ends and one point per 16 entries.
  EXPECT_EQ(id.calls, 2 + 4096 / 16 - 1);
  const float* t = table.Table();
  for (uint32_t i = 0; i <= 4097; i++) {
    // The minimum covers the guard entry 4097, which repeats the value 1.0.
    const double expected = std::min(i, 4096u) / 4096.0;
    ASSERT_NEAR(t[i], expected, 1e-7) << i;
  }

  // A jump is sampled down to neighbouring entries.
  dng_1d_table stepTable;
  stepTable.BuildFromFunction(DefaultMemoryAllocator(), Step(), true);
  const float* s = stepTable.Table();
  // The jump at 0.5 falls exactly on entry 2048. Interpolating across the 16 entries from 2032 to
  // 2048 would turn it into a ramp, so 2047 must still be 0.
  EXPECT_EQ(s[2047], 0.0f);
  EXPECT_EQ(s[2048], 1.0f);
  EXPECT_EQ(s[1000], 0.0f);
  EXPECT_EQ(s[3000], 1.0f);

  // A smooth curve built both ways agrees closely.
  dng_1d_table exact;
  exact.BuildFromFunction(DefaultMemoryAllocator(),
                          dng_function_GammaEncode_2_2::Get(), false);
  dng_1d_table fast;
  fast.BuildFromFunction(DefaultMemoryAllocator(),
                         dng_function_GammaEncode_2_2::Get(), true);
  // The tolerance allows for entries that were interpolated rather than evaluated.
  for (uint32_t i = 0; i <= 4096; i++)
    ASSERT_NEAR(fast.Table()[i], exact.Table()[i], 1.0 / 256) << i;
}

TEST(Dng1DTable, ExpandIdentityToUInt16) {
  dng_1d_table table;
  table.BuildFromFunction(DefaultMemoryAllocator(), dng_1d_identity::Get());
  std::vector<uint16_t> out(65536);
  table.ExpandToUInt16(out.data());
  // Output i stands for the input i / 65535. These 65536 inputs mostly fall between table entries,
  // so an exact match needs correct interpolation and rounding.
  for (uint32_t i = 0; i < 65536; i++) ASSERT_EQ(out[i], i) << i;

  // Rebuilding replaces the table.
  table.BuildFromFunction(DefaultMemoryAllocator(),
                          dng_function_GammaEncode_sRGB::Get());
  table.ExpandToUInt16(out.data());
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[65535], 65535);
  EXPECT_NEAR(
      out[32768],
      65535 * dng_function_GammaEncode_sRGB::Get().Evaluate(32768.0 / 65535.0),
      1.0);
}

TEST(Dng1DTable, ExpandOutOfRangeValues) {
  // Values beyond 32-bit integers give 0 rather than an undefined cast;
  // a value above 1 that fits keeps the low 16 bits of its truncation.
  std::vector<uint16_t> out(65536);
  for (double v : {1e12, -1e12, std::nan("")}) {
    dng_1d_table table;
    table.BuildFromFunction(DefaultMemoryAllocator(), Constant(v));
    table.ExpandToUInt16(out.data());
    EXPECT_EQ(out[0], 0) << v;
    EXPECT_EQ(out[65535], 0) << v;
  }
  dng_1d_table two;
  two.BuildFromFunction(DefaultMemoryAllocator(), Constant(2.0));
  two.ExpandToUInt16(out.data());
  // 2.0 * 65535 = 131070, and keeping the low 16 bits leaves 131070 - 65536 = 65534.
  EXPECT_EQ(out[100], uint16_t(131070));
}

TEST(Dng1DTable, AllocatorFailurePassesThrough) {
  FailingAllocator allocator;
  dng_1d_table table;
  try {
    table.BuildFromFunction(allocator, dng_1d_identity::Get());
    FAIL() << "no throw";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_memory_full);
  }
  // A failed allocation leaves the table empty, not half built.
  EXPECT_TRUE(table.IsEmpty());
}

}  // namespace table_1d_test
