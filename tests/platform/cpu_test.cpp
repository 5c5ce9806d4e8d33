#include "platform/cpu.h"

#include <gtest/gtest.h>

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

}  // namespace
