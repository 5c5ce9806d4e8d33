// The kernel table's switch, the DNG layer's fast copies and the small
// kernels of the table (lookups, box downsample, plane interleaving).
#include "fk/pipe/fk_kernel_suite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/image/dng_reference.h"
#include "fk/render/fk_kernel_assembly.h"
#include "platform/cpu.h"

#if defined(__x86_64__)
#include "fk/pipe/fk_sse2_util.h"
#endif

namespace kernel_suite_test {

// The kernel tables are global and a second InitKernelSuite call has no effect, so each test
// starts from a reset and leaves a reset and a fresh initialisation behind it.
class KernelSuiteTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetKernelSuiteForTesting(); }
  void TearDown() override {
    // The processor override has to go before the table is chosen again. If it stayed at 0,
    // InitKernelSuite(true) would pick the portable kernels for the tests that follow.
    platform::SetProcessorHasSSE2ForTesting(-1);
    ResetKernelSuiteForTesting();
    InitKernelSuite(true);  // the table the other tests start with
  }
};

// Comparing bytes covers every slot without naming it, so a slot added to the table later is
// checked as well.
bool SameTable(const fk_kernel_suite& a, const fk_kernel_suite& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The argument governs the vector kernels only. The DNG layer's copies are switched to the fast
// forms even when it is false.
TEST_F(KernelSuiteTest, WithheldSSE2KeepsEverySlotPortable) {
  InitKernelSuite(false);
  EXPECT_TRUE(SameTable(gFkKernels, PortableKernelSuite()));
  EXPECT_EQ(gDngKernels.CopyArea16, &CopyArea16Fast) << "copies always switch";
}

TEST_F(KernelSuiteTest, AProcessorWithoutSSE2KeepsEverySlotPortable) {
  // Forcing the answer to 0 shows that the argument alone is not enough: the processor must report
  // SSE2 too.
  platform::SetProcessorHasSSE2ForTesting(0);
  InitKernelSuite(true);
  EXPECT_TRUE(SameTable(gFkKernels, PortableKernelSuite()));
}

TEST_F(KernelSuiteTest, ASecondCallChangesNothing) {
  InitKernelSuite(true);
  const fk_kernel_suite after = gFkKernels;
  // The second call asks for the opposite choice, so a table rebuilt here would turn portable and
  // differ from the saved one.
  InitKernelSuite(false);
  EXPECT_TRUE(SameTable(gFkKernels, after));
#if defined(__x86_64__)
  EXPECT_TRUE(SameTable(gFkKernels, SSE2KernelSuite()));
  // This slot differs between the two tables, so the comparison above can tell them apart.
  EXPECT_NE(gFkKernels.FlipSign16, PortableKernelSuite().FlipSign16);
#endif
  EXPECT_EQ(gDngKernels.CopyArea8, &CopyArea8Fast);
  EXPECT_EQ(gDngKernels.CopyArea32, &CopyArea32Fast);
}

TEST_F(KernelSuiteTest, ResetPutsTheDngCopiesBack) {
  InitKernelSuite(true);
  ResetKernelSuiteForTesting();
  EXPECT_EQ(gDngKernels.CopyArea16, DngReferenceKernels().CopyArea16);
}

TEST(KernelSuite, TheBlurAndDemosaicSlotsHoldKernelsInBothTables) {
  for (const fk_kernel_suite* t :
       {&PortableKernelSuite(), &SSE2KernelSuite()}) {
    EXPECT_NE(t->BlurHorizontal16, nullptr);
    EXPECT_NE(t->ElementMax16, nullptr);
    EXPECT_NE(t->BayerGainTwoPlanes, nullptr);
    EXPECT_NE(t->BayerHotPixelRow, nullptr);
    EXPECT_NE(t->BayerGradients32, nullptr);
    EXPECT_NE(t->BayerGreen32, nullptr);
    EXPECT_NE(t->BayerRefineGreenSites32, nullptr);
  }
  // Passes without a vector form stay portable.
  EXPECT_EQ(SSE2KernelSuite().ElementMin16, PortableKernelSuite().ElementMin16);
}

TEST(KernelSuite, IdentityTablesLeaveEverySampleAlone) {
  std::vector<uint16_t> table(65536);
  std::iota(table.begin(), table.end(), 0);
  std::vector<int16_t> s(65536);
  std::vector<uint16_t> u(65536);
  // The signed row is the unsigned one shifted down by 32768, so index 0 holds -32768 and index
  // 65535 holds 32767. Together the two rows reach every table entry.
  for (int i = 0; i < 65536; ++i) {
    s[i] = int16_t(i - 32768);
    u[i] = uint16_t(i);
  }
  for (const fk_kernel_suite* k :
       {&PortableKernelSuite(), &SSE2KernelSuite()}) {
    std::vector<int16_t> d(65536);
    std::vector<uint16_t> v(65536);
    k->LookupTable16(s.data(), d.data(), 65536, table.data());
    k->Map16Row(u.data(), v.data(), 65536, table.data());
    EXPECT_EQ(d, s);
    EXPECT_EQ(v, u);
  }
}

TEST(KernelSuite, LookupTableGoesThroughTheUnsignedIndex) {
  std::vector<uint16_t> table(65536);
  // A signed sample is looked up with its top bit flipped, and the result is flipped back. For 5
  // the index is 32773, the entry is 32762 and the output is -6, which is -1 - 5.
  for (int i = 0; i < 65536; ++i) table[i] = uint16_t(65535 - i);
  // Ten samples: the vector form's group of eight and its scalar tail.
  const int16_t s[10] = {-32768, 0, 32767, -1, 1, 5, -5, 100, 32767, -32768};
  for (const fk_kernel_suite* k :
       {&PortableKernelSuite(), &SSE2KernelSuite()}) {
    int16_t d[10];
    k->LookupTable16(s, d, 10, table.data());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(d[i], int16_t(-1 - s[i])) << i;
  }
}

// Every count around the vector width, in place and into another row, from
// unaligned starts; nothing past `count` may change.
TEST(KernelSuite, LookupFormsAgreeOnEveryRowShape) {
  std::mt19937 rng(11);
  std::vector<uint16_t> table(65536);
  for (uint16_t& t : table) t = uint16_t(rng());
  // The highest index looked at is start + count = 43, so 64 samples leave room to see a write
  // past the end.
  std::vector<uint16_t> src(64);
  for (uint16_t& v : src) v = uint16_t(rng());
  for (uint32_t count = 0; count <= 40; ++count)
    for (uint32_t start : {0u, 1u, 3u})
      for (bool inPlace : {false, true}) {
        // Index 0 holds the portable result and index 1 the SSE2 result.
        std::vector<uint16_t> u[2];
        std::vector<int16_t> s[2];
        int n = 0;
        for (const fk_kernel_suite* k :
             {&PortableKernelSuite(), &SSE2KernelSuite()}) {
          u[n] = src;
          s[n].assign(src.begin(), src.end());
          // The filler 7 marks output samples that no kernel should touch.
          std::vector<uint16_t> uOut(64, 7);
          std::vector<int16_t> sOut(64, 7);
          uint16_t* ud = inPlace ? u[n].data() : uOut.data();
          int16_t* sd = inPlace ? s[n].data() : sOut.data();
          k->Map16Row(u[n].data() + start, ud + start, count, table.data());
          k->LookupTable16(s[n].data() + start, sd + start, count,
                           table.data());
          // Moving the separate output into the same variables lets one comparison serve both
          // cases. It covers the whole row, including the samples before `start`.
          if (!inPlace) {
            u[n] = uOut;
            s[n] = sOut;
          }
          ++n;
        }
        ASSERT_EQ(u[1], u[0]) << "count " << count << " start " << start;
        ASSERT_EQ(s[1], s[0]) << "count " << count << " start " << start;
        // The sample just past the run must keep its source value in place, or the filler in a
        // separate row.
        const uint16_t edge = inPlace ? src[start + count] : 7;
        ASSERT_EQ(u[0][start + count], edge);
      }
}

// The row-table slots of the tone stages: both forms map a plane area in
// place alike and leave the samples beside it alone.
TEST(KernelSuite, RowTableFormsAgreeInsideTheAreaOnly) {
  std::mt19937 rng(12);
  std::vector<uint16_t> table(65536);
  for (uint16_t& t : table) t = uint16_t(rng());
  // The area starts at row 1, column 3 and is 4 rows high. Its widest case ends at column 40 of
  // 48, so there are untouched samples on all four sides.
  constexpr int32_t kStep = 48;
  std::vector<int16_t> plane(size_t(kStep) * 6);
  for (int16_t& v : plane) v = int16_t(rng());
  using RowTable =
      void (*)(int16_t*, uint32_t, uint32_t, int32_t, const uint16_t*);
  // Both slots have the same signature, so a member pointer runs them through the same checks.
  // Zero columns must leave the plane as it was.
  for (auto slot :
       {&fk_kernel_suite::RampTable16, &fk_kernel_suite::ApplyTable16Rows})
    for (uint32_t cols : {0u, 5u, 8u, 13u, 37u}) {
      std::vector<int16_t> out[2] = {plane, plane};
      int n = 0;
      for (const fk_kernel_suite* k :
           {&PortableKernelSuite(), &SSE2KernelSuite()}) {
        const RowTable f = k->*slot;
        f(out[n].data() + kStep + 3, 4, cols, kStep, table.data());
        ++n;
      }
      ASSERT_EQ(out[1], out[0]) << "cols " << cols;
      for (int32_t r = 0; r < 6; ++r)
        for (int32_t c = 0; c < kStep; ++c) {
          const size_t at = size_t(r * kStep + c);
          const bool inside =
              r >= 1 && r < 5 && c >= 3 && c < 3 + int32_t(cols);
          // The expected value is worked out without the kernels: flip the top bit to get the
          // index, look it up, then flip the result back. A sample of 0 reads entry 32768.
          const int16_t want =
              inside ? int16_t(table[uint16_t(plane[at]) ^ 0x8000] ^ 0x8000)
                     : plane[at];
          // Checking the portable output is enough, since the vector output has just been found
          // equal to it.
          ASSERT_EQ(out[0][at], want) << r << "," << c;
        }
    }
}

struct BoxCase {
  uint32_t fv, fh;
  std::vector<int16_t> block;  // fv rows of fh samples
  int16_t expected;
};

// The mean is floor((sum + n / 2) / n) with n / 2 in whole numbers. The block summing to -5 gives
// floor(-3 / 4) = -1. In a 3 by 3 block a sum of 4 gives floor(8 / 9) = 0 and a sum of 5 gives 9 /
// 9 = 1. The full-range blocks need a sum wider than 16 bits.
TEST(BoxDownsample16, RoundsTheMeanHalfUp) {
  const BoxCase cases[] = {
      {2, 2, {-1, -1, -1, -2}, -1},
      {2, 2, {1, 1, 1, 2}, 1},
      {2, 2, {1, 1, 2, 2}, 2},
      {3, 3, {0, 0, 0, 0, 1, 1, 1, 1, 0}, 0},
      {3, 3, {0, 0, 0, 1, 1, 1, 1, 1, 0}, 1},
      {3,
       3,
       {-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32767},
       -32768},
      {4, 4, std::vector<int16_t>(16, 32767), 32767},
      {2, 3, {-1, -2, -3, -4, -5, -6}, -3},  // -21/6 = -3.5 -> -3
      {1, 7, {7, 7, 7, 7, 7, 7, 8}, 7},
  };
  for (const BoxCase& c : cases) {
    // None of the expected results is 99, so an output that was never written shows up.
    int16_t out = 99;
    // Each case makes one output sample, and its source rows are packed with a step of fh.
    PortableKernelSuite().BoxDownsample16(c.block.data(), &out, 1, 1,
                                          int32_t(c.fh), 1, c.fv, c.fh);
    EXPECT_EQ(out, c.expected) << c.fv << "x" << c.fh;
  }
}

TEST(BoxDownsample16, UnrolledFactorsMatchTheGeneralLoop) {
  std::mt19937 rng(5);
  for (uint32_t f = 2; f <= 7; ++f) {
    const uint32_t rows = 3, cols = 5;
    // Three extra samples end each source row, so a kernel that takes the row step for the used
    // width reads the wrong samples.
    const int32_t step = int32_t(cols * f + 3);
    std::vector<int16_t> src(size_t(step) * rows * f);
    for (int16_t& v : src) v = int16_t(rng());
    std::vector<int16_t> a(rows * cols), b(rows * cols);
    PortableKernelSuite().BoxDownsample16(src.data(), a.data(), rows, cols,
                                          step, cols, f, f);
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < cols; ++c) {
        int64_t sum = 0;
        for (uint32_t i = 0; i < f; ++i)
          for (uint32_t j = 0; j < f; ++j)
            sum += src[(r * f + i) * step + c * f + j];
        // The floor matters for negative sums. With factor 2 and a sum of -7, (-7 + 2) / 4 = -1.25
        // must become -2, while whole-number division would cut it to -1.
        b[r * cols + c] =
            int16_t(std::floor((double(sum) + (f * f) / 2) / (f * f)));
      }
    EXPECT_EQ(a, b) << "factor " << f;
  }
}

TEST(PlaneInterleave, MovesThreePlanesBothWays) {
  for (uint32_t count : {0u, 1u, 2u, 7u, 33u}) {
    std::vector<uint8_t> p8[3], back8[3];
    std::vector<uint16_t> p16[3], back16[3];
    for (int k = 0; k < 3; ++k) {
      for (uint32_t i = 0; i < count; ++i) {
        // The planes hold separate ranges, 0 to 32, 50 to 82 and 100 to 132 at the longest count,
        // so swapped planes cannot pass. Nothing wraps in 8 bits.
        p8[k].push_back(uint8_t(k * 50 + i));
        p16[k].push_back(uint16_t(k * 5000 + i * 3));
      }
      back8[k].assign(count, 0);
      back16[k].assign(count, 0);
    }
    // The one extra element is a guard. With a count of 0 it is the only element, and it must
    // survive.
    std::vector<uint8_t> i8(3 * count + 1, 0xAB);
    std::vector<uint16_t> i16(3 * count + 1, 0xABCD);
    const fk_kernel_suite& k = PortableKernelSuite();
    k.Interleave3x8(p8[0].data(), p8[1].data(), p8[2].data(), i8.data(), count);
    k.Interleave3x16(p16[0].data(), p16[1].data(), p16[2].data(), i16.data(),
                     count);
    EXPECT_EQ(i8.back(), 0xAB) << "nothing past the count";
    EXPECT_EQ(i16.back(), 0xABCD);
    for (uint32_t i = 0; i < count; ++i)
      for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(i8[3 * i + p], p8[p][i]);
        EXPECT_EQ(i16[3 * i + p], p16[p][i]);
      }
    // The samples go back from the interleaved rows just checked, so the originals are the
    // expected result.
    k.Deinterleave3x8(i8.data(), back8[0].data(), back8[1].data(),
                      back8[2].data(), count);
    k.Deinterleave3x16(i16.data(), back16[0].data(), back16[1].data(),
                       back16[2].data(), count);
    for (int p = 0; p < 3; ++p) {
      EXPECT_EQ(back8[p], p8[p]);
      EXPECT_EQ(back16[p], p16[p]);
    }
  }
}

// The fast copies against the DNG layer's own copy, through the pixel
// buffer walk, for interleaved and planar layouts both ways.
template <class T>
void CheckFastCopy(void (*fast)(const T*, T*, uint32_t, uint32_t, uint32_t,
                                int32_t, int32_t, int32_t, int32_t, int32_t,
                                int32_t),
                   void (*ref)(const T*, T*, uint32_t, uint32_t, uint32_t,
                               int32_t, int32_t, int32_t, int32_t, int32_t,
                               int32_t)) {
  std::mt19937 rng(11);
  // The widths run from just below 16 to just above 64, so whole groups of 16 occur with every
  // possible remainder.
  for (uint32_t cols = 15; cols <= 65; ++cols) {
    const uint32_t rows = 3;
    // Each plane's row is padded up to a multiple of 16 samples: 16 columns give a step of 16 and
    // 17 give 32.
    const int32_t planeStep = int32_t((cols + 15) / 16 * 16);
    // Interleaved: row step 3 * cols + 2, column step 3, plane step 1.
    const int32_t iRow = int32_t(3 * cols + 2);
    const int32_t pRow = planeStep * 3;
    std::vector<T> inter(size_t(iRow) * rows), planar(size_t(pRow) * rows);
    for (T& v : inter) v = T(rng());
    for (T& v : planar) v = T(rng());
    for (int dir = 0; dir < 2; ++dir) {
      const bool toPlanar = dir == 0;
      const T* s = toPlanar ? inter.data() : planar.data();
      // Both outputs start with the same filler, so a write into the row or plane padding by only
      // one of the copies makes them differ.
      std::vector<T> a(toPlanar ? planar.size() : inter.size(), T(7));
      std::vector<T> b = a;
      const int32_t sr = toPlanar ? iRow : pRow, sc = toPlanar ? 3 : 1,
                    sp = toPlanar ? 1 : planeStep;
      const int32_t dr = toPlanar ? pRow : iRow, dc = toPlanar ? 1 : 3,
                    dp = toPlanar ? planeStep : 1;
      // Loop order as the DNG layer hands it: rows, planes, columns.
      fast(s, a.data(), rows, 3, cols, sr, sp, sc, dr, dp, dc);
      ref(s, b.data(), rows, 3, cols, sr, sp, sc, dr, dp, dc);
      ASSERT_EQ(a, b) << "cols " << cols << " dir " << dir;
      // And with columns before planes.
      std::vector<T> c(a.size(), T(7)), e(a.size(), T(7));
      // Counts and steps trade places together, so the same samples move in another loop order.
      fast(s, c.data(), rows, cols, 3, sr, sc, sp, dr, dc, dp);
      ref(s, e.data(), rows, cols, 3, sr, sc, sp, dr, dc, dp);
      ASSERT_EQ(c, e) << "cols " << cols << " dir " << dir;
    }
    // Long contiguous runs.
    std::vector<T> a(inter.size(), 0), b(inter.size(), 0);
    // The outer count is 1, so its step of 0 is not used. Each of the three runs covers a whole
    // interleaved row with its two padding samples, up to 197 samples at 65 columns.
    fast(inter.data(), a.data(), 1, rows, uint32_t(iRow), 0, iRow, 1, 0, iRow,
         1);
    ref(inter.data(), b.data(), 1, rows, uint32_t(iRow), 0, iRow, 1, 0, iRow,
        1);
    ASSERT_EQ(a, b);
  }
}

TEST_F(KernelSuiteTest, FastCopiesEqualThePortableCopy) {
  InitKernelSuite(true);  // the fast copies' own paths use the table
  const dng_pixel_kernel_table& ref = DngReferenceKernels();
  CheckFastCopy<uint8_t>(CopyArea8Fast, ref.CopyArea8);
  CheckFastCopy<uint16_t>(CopyArea16Fast, ref.CopyArea16);
  CheckFastCopy<uint32_t>(CopyArea32Fast, ref.CopyArea32);
}

// CeilFloat rounds towards positive infinity, so -1.25 gives -1 and a whole number stays as it is.
TEST(KernelSuite, CeilFloatAndLaneMasks) {
  EXPECT_EQ(CeilFloat(1.25f), 2.0f);
  EXPECT_EQ(CeilFloat(-1.25f), -1.0f);
  EXPECT_EQ(CeilFloat(3.0f), 3.0f);
  for (int i = 0; i < 4; ++i)
    for (int lane = 0; lane < 4; ++lane) {
      // The two mask tables count in opposite directions. Row 1 of kKeepFirstLanes keeps lanes 0
      // to 2, while row 1 of kKeepLeadingLanes keeps lane 0 alone; row 0 keeps all four lanes in
      // the first and none in the second.
      EXPECT_EQ(kKeepFirstLanes[i][lane], lane < 4 - i ? ~0u : 0u);
      EXPECT_EQ(kKeepLeadingLanes[i][lane], lane < i ? ~0u : 0u);
    }
  // Aligned SSE loads need an address that is a multiple of 16.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(kKeepFirstLanes) % 16, 0u);
}

#if defined(__x86_64__)
// The curve is (sqrt(x + 1/256) - 1/16) * 1.0644512. At 0 the root is exactly 1/16, which gives 0;
// at 1 the bracket is about 0.93945 and the factor brings it back to 1.
TEST(KernelSuite, SqrtEncodeKeepsTheEnds) {
  // _mm_load_ps and _mm_store_ps need 16-byte alignment, which a plain float array does not
  // promise.
  alignas(16) float in[4] = {0.0f, 1.0f, 0.25f, 0.5f};
  alignas(16) float out[4];
  _mm_store_ps(out, SqrtEncode4(_mm_load_ps(in)));
  EXPECT_NEAR(out[0], 0.0f, 1e-6f);
  EXPECT_NEAR(out[1], 1.0f, 1e-6f);
  for (int i = 2; i < 4; ++i)
    EXPECT_NEAR(out[i], (std::sqrt(in[i] + 1.0 / 256) - 1.0 / 16) * 1.0644512,
                1e-6);
}
#endif

}  // namespace kernel_suite_test
