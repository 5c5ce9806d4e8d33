/*
 * Pins down the working storage used for pixel work. The chunk tests call Setup first and then
 * check the layout of a pass and the conversions between reals and integer samples. The stack
 * tests set up a ChrelEvalContext by hand and check when the stack check and the stack buffer
 * refuse.
 */
#include "chrel/core/chrel_work_buffers.h"

#include <gtest/gtest.h>

#include <memory>

#include "chrel/core/chrel_status.h"

namespace work_buffers_test {

using namespace chrel;

// The stride is the channel count rounded up to a multiple of 4. At 9 channels a pass holds 12 *
// 320 = 3840 reals, at 15 it holds 16 * 256 = 4096. An image smaller than a pass, such as 10
// pixels, is taken whole.
TEST(ChrelPixelChunk, StrideAndPixelsPerPassFollowTheChannels) {
  struct Case {
    uint32_t channels, pixels, stride, perPass;
  };
  const Case cases[] = {
      {3, 1000, 4, 256},   {5, 1000, 8, 512}, {3, 10, 4, 10},
      {1, 1000, 4, 256},   {4, 256, 4, 256},  {9, 1000, 12, 320},
      {15, 1000, 16, 256},
  };
  auto chunk = std::make_unique<ChrelPixelChunk>();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(chunk->Data()) % 32, 0u);
  for (const Case& c : cases) {
    // The same chunk is set up again for each case, so nothing may remain from the one before.
    chunk->Setup(c.channels, c.pixels);
    EXPECT_EQ(chunk->Stride(), c.stride) << c.channels;
    EXPECT_EQ(chunk->PixelsPerPass(), c.perPass) << c.channels;
  }
}

TEST(ChrelPixelChunk, AccessorsRoundToNearestByTruncatingAfterOneHalf) {
  auto chunk = std::make_unique<ChrelPixelChunk>();
  chunk->Setup(3, 10);
  chunk->SetReal(2, 1, 1.0f);
  EXPECT_EQ(chunk->Get16(2, 1), 65535);
  chunk->SetReal(2, 1, 0.49999f / 65535.0f);
  EXPECT_EQ(chunk->Get16(2, 1), 0);
  // Pixel 2, channel 1 at stride 4 is element 9.
  EXPECT_EQ(&chunk->At(2, 1), chunk->Data() + 2 * 4 + 1);

  chunk->Set8(0, 0, 0x1FF);  // only the low byte counts
  EXPECT_FLOAT_EQ(chunk->GetReal(0, 0), 1.0f);
  EXPECT_EQ(chunk->Get8(0, 0), 255);
  chunk->Set15(0, 1, 0x8000);
  EXPECT_FLOAT_EQ(chunk->GetReal(0, 1), 1.0f);
  EXPECT_EQ(chunk->Get15(0, 1), 32768);
  chunk->Set16(0, 2, 32768);
  EXPECT_EQ(chunk->Get16(0, 2), 32768);
  chunk->SetFixed(1, 0, -1048576);
  EXPECT_FLOAT_EQ(chunk->GetReal(1, 0), -1.0f);
  // -1048576 + 0.5 = -1048575.5, and dropping the fraction gives -1048575.
  EXPECT_EQ(chunk->GetFixed(1, 0), -1048575) << "truncated toward zero";
  chunk->SetFixed(1, 0, -1);
  EXPECT_EQ(chunk->GetFixed(1, 0), 0) << "-0.5 truncates to 0";
  chunk->SetReal(1, 1, 1.5f);
  // 1.5 * 255 + 0.5 = 383, which is beyond 8 bits.
  EXPECT_EQ(chunk->Get8(1, 1), 383) << "nothing is clamped";
}

TEST(ChrelStackCheck, RefusesWhenLessThanTheNeedRemains) {
  ChrelEvalContext context;
  ChrelCheckStack(context, 1u << 30);  // off: never refuses

  context.stackCheck = true;
  // Places the base 1000 bytes above the current position, so that much counts as used already.
  context.stackBase = ChrelStackPosition() + 1000;
  context.stackSize = 1000 + kChrelDefaultStackNeed + 4096;
  ChrelCheckStack(context);
  EXPECT_NO_THROW(ChrelStackBuffer buffer(context));
  try {
    ChrelCheckStack(context, 1u << 20);
    FAIL();
  } catch (const ChrelException& e) {
    EXPECT_EQ(e.Code(), kChrelStackExhausted);
  }
  // The 1000 bytes in use now equal the whole size, so nothing is left for the buffer.
  context.stackSize = 1000;
  try {
    ChrelStackBuffer buffer(context);
    FAIL();
  } catch (const ChrelException& e) {
    EXPECT_EQ(e.Code(), kChrelStackExhausted);
  }
}

TEST(ChrelStackBuffer, IsSixteenByteAlignedAndEightKilobytes) {
  ChrelEvalContext context;
  ChrelStackBuffer buffer(context);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.Data()) % 16, 0u);
  EXPECT_EQ(buffer.Size(), 8192u);
}

}  // namespace work_buffers_test
