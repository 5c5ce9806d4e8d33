// The skew resampling kernels: window pinning and phases, rounding, the
// unrolled tap counts against a plain reference, and every SSE2 form
// against its portable form.
#include "fk/lens/fk_skew_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"

namespace skew_kernels_test {

// Runs the resampling kernels over random samples and weights and compares them with a slow 64-bit
// evaluation of the same definition, and compares the portable and SSE2 suites with each other.
// Positions are signed fixed point with 32 fraction bits: the whole part picks the first sample of
// a window, and the top seven fraction bits pick one of 128 rows of weights. Those rows lie one
// stride apart, and a stride may be longer than the tap count. A few tests use hand-made weights
// instead, so that pinning and rounding give results that can be read off directly.
constexpr int64_t kOne = int64_t(1) << 32;
// Tied to the shift by 25 in Reference, which leaves seven of the 32 fraction bits, so phases run
// from 0 to 127.
constexpr uint32_t kPhases = 128;

// The cast drops the rest toward zero; a negative position still gets a floored whole part later,
// as -4.3 shifted right by 32 gives -5 with a fraction of 0.7.
int64_t Fixed(double x) { return int64_t(x * 4294967296.0); }

// Spare samples after every array: the SSE2 forms read whole groups.
constexpr size_t kSpare = 32;

std::vector<int16_t> RandomSamples(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int16_t> v(n + kSpare);
  for (auto& x : v) x = int16_t(rng());
  return v;
}

// 128 phases of `taps` weights summing to 16384, zero past the taps.
std::vector<int16_t> RandomWeights(uint32_t taps, uint32_t stride,
                                   uint32_t seed) {
  std::mt19937 rng(seed);
  // Entries between the tap count and the stride stay zero, so a form that multiplies whole groups
  // of eight adds nothing from them.
  std::vector<int16_t> w(size_t(kPhases) * stride + kSpare, 0);
  for (uint32_t p = 0; p < kPhases; ++p) {
    int32_t sum = 0;
    for (uint32_t t = 0; t + 1 < taps; ++t) {
      const int16_t v = int16_t(int32_t(rng() % 6000) - 1500);
      w[size_t(p) * stride + t] = v;
      sum += v;
    }
    // Takes what the other weights leave of 16384; with one tap the loop writes nothing and the
    // weight is 16384 itself, which copies samples unchanged.
    w[size_t(p) * stride + taps - 1] = int16_t(16384 - sum);
  }
  return w;
}

// Straight from the definition, in 64-bit arithmetic.
int16_t Reference(const int16_t* s, int64_t pos, int64_t lo, int64_t hi,
                  const int16_t* w, uint32_t taps, uint32_t stride) {
  int64_t i = pos >> 32;
  uint32_t phase = uint32_t(uint64_t(pos) & 0xFFFFFFFFu) >> 25;
  // Only whole parts are compared: with a limit of 5 plus a small fraction, a position anywhere in
  // pixel 5 keeps its own phase, while one at 4.9 becomes window 5 with phase 0.
  if (i < (lo >> 32)) {
    i = lo >> 32;
    phase = 0;
  } else if (i > (hi >> 32)) {
    i = hi >> 32;
    phase = 0;
  }
  int64_t sum = 0;
  for (uint32_t t = 0; t < taps; ++t)
    sum += int64_t(w[phase * stride + t]) * s[i + t];
  return int16_t(std::clamp<int64_t>((sum + 8192) >> 14, -32768, 32767));
}

uint32_t Stride(uint32_t taps) { return (taps + 7) / 8 * 8; }

TEST(SkewResampleRow16, MatchesReferenceForEveryTapCount) {
  // 4, 6, ..., 24 take unrolled loops, the others the general one.
  for (uint32_t taps = 1; taps <= 30; ++taps) {
    const uint32_t stride = Stride(taps);
    const auto w = RandomWeights(taps, stride, taps);
    const auto s = RandomSamples(300, 100 + taps);
    // The first positions start below 3 and pin there; from four taps on, the last one, about
    // 257.8, lies beyond hi and pins too. A window at hi ends at sample 259, well inside the 300.
    const int64_t lo = 3 * kOne, hi = int64_t(260 - taps) * kOne;
    const int64_t step = Fixed(0.73), start = Fixed(-4.3);
    std::vector<int16_t> d(360);
    SkewResampleRow16(s.data(), d.data(), 360, 1, 0, 0, start, step, lo, hi,
                      w.data(), taps, stride);
    for (uint32_t j = 0; j < 360; ++j)
      ASSERT_EQ(d[j], Reference(s.data(), start + int64_t(j) * step, lo, hi,
                                w.data(), taps, stride))
          << "taps " << taps << " sample " << j;
  }
}

TEST(SkewResampleRow16, PinsWindowsToTheLimitsWithPhaseZero) {
  const uint32_t taps = 4, stride = 8;
  std::vector<int16_t> w(kPhases * stride, 0);
  // Phase 0 picks the first tap, every other phase the second: a pinned
  // window shows as the first tap of the window at the limit.
  for (uint32_t p = 0; p < kPhases; ++p) w[p * stride + (p ? 1 : 0)] = 16384;
  std::vector<int16_t> s(40 + kSpare);
  // Each sample is a hundred times its index, so a result names the tap it came from. Were 2.6
  // pinned without clearing its phase, tap 1 would give 600 instead of 500.
  for (int i = 0; i < 40; ++i) s[i] = int16_t(100 * i);
  std::vector<int16_t> d(3);
  // Before the minimum (whole part 5), above the maximum (20), and inside
  // with a fraction.
  const int64_t positions[3] = {Fixed(2.6), Fixed(27.9), Fixed(9.5)};
  for (int k = 0; k < 3; ++k)
    SkewResampleRow16(s.data(), &d[k], 1, 1, 0, 0, positions[k], 0,
                      5 * kOne + 123, 20 * kOne + 456, w.data(), taps, stride);
  EXPECT_EQ(d[0], 500);   // window at 5, phase 0
  EXPECT_EQ(d[1], 2000);  // window at 20, phase 0
  EXPECT_EQ(d[2], 1000);  // window at 9, phase 64 -> tap 1
}

TEST(SkewResampleRow16, ZeroStepRepeatsOneWindowInEveryPlane) {
  const uint32_t taps = 6, stride = 8;
  const auto w = RandomWeights(taps, stride, 7);
  const auto s = RandomSamples(3 * 64, 8);
  std::vector<int16_t> d(3 * 50);
  SkewResampleRow16(s.data(), d.data(), 50, 3, 64, 50, Fixed(17.3), 0, 0,
                    40 * kOne, w.data(), taps, stride);
  for (uint32_t p = 0; p < 3; ++p) {
    const int16_t one = Reference(s.data() + p * 64, Fixed(17.3), 0, 40 * kOne,
                                  w.data(), taps, stride);
    for (uint32_t j = 0; j < 50; ++j) ASSERT_EQ(d[p * 50 + j], one) << p;
  }
}

TEST(SkewResampleRow16, OneTapScalesAndRounds) {
  struct Case {
    int16_t sample, weight, expect;
  };
  // Traced through the rounding: 3 x 8192 + 8192 = 32768 gives 2, -3 x 8192 + 8192 = -16384 gives
  // -1, and 8191 + 8192 = 16383 falls one short of 1. The last two cases reach about 39998 either
  // way and clamp.
  const Case cases[] = {
      {1000, 16384, 1000},     {1000, 8192, 500},     {3, 8192, 2},
      {-3, 8192, -1},          {1, 8191, 0},          {32767, 16384, 32767},
      {-32768, 16384, -32768}, {20000, 32767, 32767}, {-20000, 32767, -32768},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> w(kPhases * 8, 0);
    for (uint32_t p = 0; p < kPhases; ++p) w[p * 8] = c.weight;
    std::vector<int16_t> s(4 + kSpare, c.sample);
    for (const fk_kernel_suite* k :
         {&PortableKernelSuite(), &SSE2KernelSuite()}) {
      int16_t d = 0;
      k->SkewResampleRow16(s.data(), &d, 1, 1, 0, 0, kOne, 0, 0, 3 * kOne,
                           w.data(), 1, 8);
      EXPECT_EQ(d, c.expect) << c.sample << " x " << c.weight;
    }
  }
}

TEST(SkewResampleRow16, SSE2MatchesPortable) {
  const fk_kernel_suite& a = PortableKernelSuite();
  const fk_kernel_suite& b = SSE2KernelSuite();
  std::mt19937 rng(5);
  for (uint32_t taps = 1; taps <= 28; ++taps) {
    // Past 24 taps the SSE2 entry hands over to the portable loop.
    const uint32_t stride = Stride(taps) + (taps % 3 == 0 ? 8 : 0);
    // Every third tap count has a spare group of zero weights per phase, 16 entries for 3 taps
    // instead of 8, so a kernel must step by the stride it is given.
    const auto w = RandomWeights(taps, stride, 40 + taps);
    const uint32_t planes = 1 + taps % 3;
    const int32_t sPlane = 500, dPlane = 211;
    const auto s = RandomSamples(size_t(planes) * sPlane, taps);
    for (uint32_t count : {1u, 7u, 8u, 9u, 63u, 64u, 65u, 200u}) {
      const int64_t step =
          Fixed(0.05 + (rng() % 3000) / 1000.0) * (rng() % 4 == 0 ? -1 : 1);
      const int64_t start = Fixed(double(rng() % 400) - 100.3);
      const int64_t lo = Fixed(double(rng() % 5));
      const int64_t hi = int64_t(sPlane - int32_t(taps) - 8) * kOne;
      std::vector<int16_t> da(size_t(planes) * dPlane, 7);
      std::vector<int16_t> db = da;
      a.SkewResampleRow16(s.data(), da.data(), count, planes, sPlane, dPlane,
                          start, step, lo, hi, w.data(), taps, stride);
      b.SkewResampleRow16(s.data(), db.data(), count, planes, sPlane, dPlane,
                          start, step, lo, hi, w.data(), taps, stride);
      ASSERT_EQ(da, db) << "taps " << taps << " count " << count;
    }
  }
}

TEST(SkewResampleRow16, HugeStepsPinInBothForms) {
  // Steps whose walk leaves the 64-bit range wrap like the fixed-point add
  // and pin at the limits; both forms agree.
  const uint32_t taps = 8;
  const auto w = RandomWeights(taps, 8, 3);
  const auto s = RandomSamples(64, 4);
  // With a step of 2 to the 62nd the walk starts at 5, then lies above the maximum, then wraps
  // negative for two samples, and is back at 5 on the fifth. Reference is not used because start +
  // j x step would overflow a signed integer, which C++ leaves undefined.
  for (int64_t step : {int64_t(1) << 62, -(int64_t(1) << 61) * 3,
                       int64_t(0x7FFFFFFFFFFFFFFF)}) {
    std::vector<int16_t> a(40), b(40);
    PortableKernelSuite().SkewResampleRow16(s.data(), a.data(), 40, 1, 0, 0,
                                            5 * kOne, step, 0, 50 * kOne,
                                            w.data(), taps, 8);
    SSE2KernelSuite().SkewResampleRow16(s.data(), b.data(), 40, 1, 0, 0,
                                        5 * kOne, step, 0, 50 * kOne, w.data(),
                                        taps, 8);
    EXPECT_EQ(a, b) << step;
  }
}

TEST(ResampleRows16, EveryRowStartsAtTheSamePositionAndSSE2Agrees) {
  const fk_kernel_suite& a = PortableKernelSuite();
  const fk_kernel_suite& b = SSE2KernelSuite();
  for (uint32_t taps : {2u, 4u, 8u, 10u, 16u, 20u, 24u, 26u}) {
    const uint32_t stride = Stride(taps);
    const auto w = RandomWeights(taps, stride, taps);
    const uint32_t rows = 5, cols = 77;
    const int32_t sRow = 120, dRow = 90;
    const auto s = RandomSamples(rows * sRow, 3 * taps);
    std::vector<int16_t> da(rows * dRow, 1), db = da;
    // Positions -2.7, -1.53 and -0.36 pin to window 0; the fourth, 0.81, is the first with a phase
    // of its own.
    const int64_t start = Fixed(-2.7), step = Fixed(1.17);
    const int64_t lo = 0, hi = int64_t(sRow - int32_t(taps)) * kOne;
    a.ResampleRows16(s.data(), da.data(), rows, cols, sRow, dRow, start, step,
                     lo, hi, w.data(), taps, stride);
    b.ResampleRows16(s.data(), db.data(), rows, cols, sRow, dRow, start, step,
                     lo, hi, w.data(), taps, stride);
    ASSERT_EQ(da, db) << taps;
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t j = 0; j < dRow; ++j) {
        const int16_t want =
            j < cols ? Reference(s.data() + r * sRow, start + j * step, lo, hi,
                                 w.data(), taps, stride)
                     : int16_t(1);  // nothing written past the columns
        ASSERT_EQ(da[r * dRow + j], want) << taps << " " << r << " " << j;
      }
  }
}

TEST(FilterColumns16, SumsOnePhaseDownColumnsAndSSE2Agrees) {
  const fk_kernel_suite& a = PortableKernelSuite();
  const fk_kernel_suite& b = SSE2KernelSuite();
  for (uint32_t taps : {1u, 2u, 3u, 4u, 7u, 8u, 16u, 33u}) {
    const auto w = RandomWeights(taps, Stride(taps), 9 * taps);
    std::vector<int16_t> phase(w.begin() + 5 * Stride(taps),
                               w.begin() + 5 * Stride(taps) + taps);
    // With a single tap this leaves nothing but a zero weight, so the written columns must all be
    // 0.
    phase[0] = 0;  // zero weights are skipped or multiplied: same result
    const int32_t rowStep = 53;
    // The 64 extra samples are for the check below, which forms a sum for all 64 columns even past
    // the count; its last index is (taps - 1) x 53 + 63.
    const auto s = RandomSamples(size_t(taps) * rowStep + 64, taps);
    for (uint32_t count : {0u, 1u, 8u, 15u, 16u, 17u, 40u, 53u}) {
      std::vector<int16_t> da(64, 3), db = da;
      a.FilterColumns16(s.data(), da.data(), count, rowStep, phase.data(),
                        taps);
      b.FilterColumns16(s.data(), db.data(), count, rowStep, phase.data(),
                        taps);
      ASSERT_EQ(da, db) << taps << " " << count;
      for (uint32_t j = 0; j < 64; ++j) {
        int64_t sum = 8192;
        for (uint32_t k = 0; k < taps; ++k)
          sum += int64_t(phase[k]) * s[k * rowStep + j];
        const int16_t want =
            j < count ? int16_t(std::clamp<int64_t>(sum >> 14, -32768, 32767))
                      : int16_t(3);
        ASSERT_EQ(da[j], want) << taps << " " << count << " " << j;
      }
    }
  }
}

TEST(Transpose16, SwapsRowsAndColumns) {
  // Rows are spaced wider than they are used, 10 for 8 columns and 12 for 5 rows, so mixed-up
  // steps show. Source row 2, column 3 holds 23 and lands at index 3 x 12 + 2 = 38.
  std::vector<int16_t> s(5 * 10), d(8 * 12, -1);
  for (int i = 0; i < 50; ++i) s[i] = int16_t(i);
  Transpose16(s.data(), d.data(), 5, 8, 10, 12);
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 12; ++i)
      EXPECT_EQ(d[j * 12 + i], i < 5 ? s[i * 10 + j] : -1) << j << " " << i;
  // The portable suite must hold this very function, so the check above covers it too.
  EXPECT_EQ(PortableKernelSuite().Transpose16, &Transpose16);
}

}  // namespace skew_kernels_test
