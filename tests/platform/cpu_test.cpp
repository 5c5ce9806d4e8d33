/*
 * Checks the processor queries and the guard that sets the floating-point control words for a
 * scope. Forced answers hold until they are withdrawn, with -1 for SSE2 and hyper-threading and 0
 * for the processor count, so the tests withdraw them before finishing. The control words belong
 * to the running thread, and each guard must put back what it found.
 */
#include "platform/cpu.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstddef>
#include <thread>
#include <vector>

namespace cpu_test {

TEST(ProcessorHasSSE2, TestsCanForceEitherAnswer) {
  platform::SetProcessorHasSSE2ForTesting(0);
  EXPECT_FALSE(platform::ProcessorHasSSE2());
  platform::SetProcessorHasSSE2ForTesting(1);
  EXPECT_TRUE(platform::ProcessorHasSSE2());
  platform::SetProcessorHasSSE2ForTesting(-1);
#if defined(__x86_64__)
  // SSE2 is part of the x86-64 baseline, so the real answer is known there without asking the
  // machine.
  EXPECT_TRUE(platform::ProcessorHasSSE2());
#endif
}

#if defined(__x86_64__) || defined(__i386__)
TEST(FloatModeGuard, SetsAndRestoresTheControlWordsItChanged) {
  const uint16_t x87 = platform::CurrentX87ControlWord();
  const uint32_t sse = platform::CurrentSseControlWord();
  {
    platform::FloatModeGuard guard(4, false, false);
    // The mask covers the x87 precision bits (8-9) and rounding bits (10-11); zero in both is
    // 24-bit precision, rounding to nearest.
    EXPECT_EQ(platform::CurrentX87ControlWord() & 0x0F00, 0x0000);
    EXPECT_EQ(platform::CurrentSseControlWord(), sse) << "SSE left alone";
    {
      platform::FloatModeGuard inner(8, true, true);
      // 0x0600 is 53-bit precision (0x0200) with rounding down (0x0400). In the SSE word 0xA000 is
      // flush-to-zero (0x8000) with rounding down (0x2000).
      EXPECT_EQ(platform::CurrentX87ControlWord() & 0x0F00, 0x0600);
      EXPECT_EQ(platform::CurrentSseControlWord() & 0xE000, 0xA000u);
    }
    // Leaving the inner scope brings back the outer guard's mode, not the one the test began with.
    EXPECT_EQ(platform::CurrentX87ControlWord() & 0x0F00, 0x0000);
    EXPECT_EQ(platform::CurrentSseControlWord(), sse);
  }
  EXPECT_EQ(platform::CurrentX87ControlWord(), x87);
  EXPECT_EQ(platform::CurrentSseControlWord(), sse);
}
#endif

TEST(ProcessorFeatures, ReportTheBaselineOfThisBuild) {
  const platform::ProcessorFeatureSet& f = platform::ProcessorFeatures();
  for (bool r : f.reserved) EXPECT_FALSE(r);
  // The set describes what the build assumes, so this holds even on a processor that has SSE3.
  EXPECT_FALSE(f.sse3);
#if defined(__x86_64__)
  EXPECT_TRUE(f.mmx);
  EXPECT_TRUE(f.sse);
  EXPECT_TRUE(f.sse2);
  EXPECT_EQ(f.architecture, 9);
#endif
}

TEST(MXCSRMask, AZeroFieldMeansTheFixedOldMask) {
  // 0xFFBF is 0xFFFF without bit 6, denormals-are-zero, which old processors lack.
  EXPECT_EQ(platform::MXCSRMaskFromSaveArea(0), 0xFFBFu);
  EXPECT_EQ(platform::MXCSRMaskFromSaveArea(0xFFFF), 0xFFFFu);
}

TEST(MXCSRMask, EveryThreadSeesTheSameValue) {
  // The vector is sized up front and each thread writes its own element, so no lock is needed; the
  // values are read after the joins.
  std::vector<uint32_t> seen(8, 0);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = platform::GetMXCSRMask(); });
  for (std::thread& t : threads) t.join();
  for (uint32_t m : seen) EXPECT_EQ(m, seen[0]);
  // Flush-to-zero is always allowed where there is SSE2.
  if (platform::ProcessorFeatures().sse2) {
    EXPECT_NE(seen[0] & 0x8000u, 0u);
  }
}

#if defined(__x86_64__) || defined(__i386__)
TEST(FloatModeGuard, SinglePrecisionNearestWithFlushToZero) {
  const uint16_t x87 = platform::CurrentX87ControlWord();
  const uint32_t sse = platform::CurrentSseControlWord();
  {
    // Unlike the guard (4, false, false) above, the third argument makes this one set the SSE word
    // as well.
    platform::FloatModeGuard guard(4, false, true);
    EXPECT_EQ(platform::CurrentX87ControlWord() & 0x0300, 0x0000) << "24-bit";
    EXPECT_EQ(platform::CurrentX87ControlWord() & 0x0C00, 0x0000) << "nearest";
    EXPECT_EQ(platform::CurrentSseControlWord() & 0x6000u, 0u) << "nearest";
    EXPECT_NE(platform::CurrentSseControlWord() & 0x8000u, 0u) << "FTZ";
  }
  EXPECT_EQ(platform::CurrentX87ControlWord(), x87);
  EXPECT_EQ(platform::CurrentSseControlWord(), sse);
}
#endif

}  // namespace cpu_test

namespace cpu_test {

TEST(ProcessorCount, RealOrForced) {
  EXPECT_GE(platform::ProcessorCount(), 1u);
  platform::SetProcessorCountForTesting(32);
  EXPECT_EQ(platform::ProcessorCount(), 32u);
  platform::SetProcessorCountForTesting(0);
  EXPECT_GE(platform::ProcessorCount(), 1u);
}

// The logical processor count is in bits 16-23 of the fifth value. It is rounded up to a power of
// two n, and the mask is the low byte of -n: 2 gives 0xFE, 3 becomes 4 and gives 0xFC, 8 gives
// 0xF8. The last case differs from the first in its vendor text alone, and that makes the mask 0.
TEST(HyperThreading, CpuidRule) {
  // The vendor text comes four characters to a register, lowest byte first.
  const uint32_t genu = 0x756E6547u, inei = 0x49656E69u, ntel = 0x6C65746Eu;
  // The base family is in bits 8-11 and the extended family starts at bit 20, so 0x100000 is an
  // extended family of 1. Bit 28 of the feature word reports hyper-threading.
  const uint32_t family15 = 0xF00, extended = 0x100000, ht = 1u << 28;
  struct Case {
    platform::CpuidLeaves leaves;
    uint32_t mask;
  } cases[] = {
      {{genu, inei, ntel, family15, 2u << 16, ht}, 0xFE},
      {{genu, inei, ntel, extended | 0x600, 8u << 16, ht}, 0xF8},
      {{genu, inei, ntel, family15, 3u << 16, ht}, 0xFC},  // rounded up to 4
      {{genu, inei, ntel, family15, 1u << 16, ht}, 0},     // one per package
      {{genu, inei, ntel, family15, 2u << 16, 0}, 0},      // no feature bit
      {{genu, inei, ntel, 0x600, 2u << 16, ht}, 0},        // family 6 alone
      {{0x68747541u, 0x69746E65u, 0x444D4163u, family15, 2u << 16, ht}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::HyperThreadingPackageMask(c.leaves), c.mask);
}

TEST(HyperThreading, ForcedAnswerAndAffinityKept) {
  platform::SetHyperThreadingForTesting(1);
  EXPECT_TRUE(platform::HyperThreadingActive());
  platform::SetHyperThreadingForTesting(0);
  EXPECT_FALSE(platform::HyperThreadingActive());
  platform::SetHyperThreadingForTesting(-1);

  cpu_set_t before, after;
  // CPU_EQUAL compares the whole sets, so both start cleared. The pid 0 below means the calling
  // thread.
  CPU_ZERO(&before);
  CPU_ZERO(&after);
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  (void)platform::HyperThreadingActive();  // either answer; the machine decides
  ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
  EXPECT_TRUE(CPU_EQUAL(&before, &after)) << "the thread's affinity is restored";
}

}  // namespace cpu_test
