#include "platform/cpu.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(ProcessorHasSSE2, TestsCanForceEitherAnswer) {
  platform::SetProcessorHasSSE2ForTesting(0);
  EXPECT_FALSE(platform::ProcessorHasSSE2());
  platform::SetProcessorHasSSE2ForTesting(1);
  EXPECT_TRUE(platform::ProcessorHasSSE2());
  platform::SetProcessorHasSSE2ForTesting(-1);
#if defined(__x86_64__)
  EXPECT_TRUE(platform::ProcessorHasSSE2());
#endif
}

#if defined(__x86_64__) || defined(__i386__)
TEST(FloatModeGuard, SetsAndRestoresTheControlWordsItChanged) {
  const uint16_t x87 = platform::CurrentX87ControlWord();
  const uint32_t sse = platform::CurrentSseControlWord();
  {
    platform::FloatModeGuard guard(4, false, false);
    EXPECT_EQ(platform::CurrentX87ControlWord() & 0x0F00, 0x0000);
    EXPECT_EQ(platform::CurrentSseControlWord(), sse) << "SSE left alone";
    {
      platform::FloatModeGuard inner(8, true, true);
      EXPECT_EQ(platform::CurrentX87ControlWord() & 0x0F00, 0x0600);
      EXPECT_EQ(platform::CurrentSseControlWord() & 0xE000, 0xA000u);
    }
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
  EXPECT_FALSE(f.sse3);
#if defined(__x86_64__)
  EXPECT_TRUE(f.mmx);
  EXPECT_TRUE(f.sse);
  EXPECT_TRUE(f.sse2);
  EXPECT_EQ(f.architecture, 9);
#endif
}

TEST(MXCSRMask, AZeroFieldMeansTheFixedOldMask) {
  EXPECT_EQ(platform::MXCSRMaskFromSaveArea(0), 0xFFBFu);
  EXPECT_EQ(platform::MXCSRMaskFromSaveArea(0xFFFF), 0xFFFFu);
}

TEST(MXCSRMask, EveryThreadSeesTheSameValue) {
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

}  // namespace
