/*
 * Exercises big-endian reads and writes over a caller's byte array, the bounds checks that leave
 * position and data as they were, and a temporary buffer that goes to the context's allocator only
 * for larger sizes. Failures are compared as status codes through CodeOf, which gives 0 when
 * nothing is thrown.
 */
#include "chrel/io/chrel_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chrel/core/chrel_status.h"
#include "chrel/io/chrel_temp_buffer.h"
#include "chrel_fixture.h"

namespace stream_test {

using namespace chrel;

using chreltest::CodeOf;

TEST(ChrelPtrStream, ReadsBigEndianValues) {
  const uint8_t bytes[] = {0x00, 0x00, 0x02, 0x10, 0x12, 0x34, 0x3F,
                           0x80, 0x00, 0x00, 0xAB, 0xCD, 0x00, 0x01};
  ChrelPtrStream stream(bytes, sizeof bytes);
  EXPECT_TRUE(stream.Swaps());
  EXPECT_EQ(stream.GetUInt32(), 528u);
  EXPECT_EQ(stream.GetUInt16(), 0x1234);
  // 0x3F800000 is 1.0 in IEEE single precision, so the four bytes are put in order before they are
  // taken as a float.
  EXPECT_EQ(stream.GetFloat(), 1.0f);
  uint16_t pair[2];
  stream.GetUInt16Array(2, pair);
  EXPECT_EQ(pair[0], 0xABCD);
  EXPECT_EQ(pair[1], 0x0001);
  EXPECT_EQ(stream.Position(), sizeof bytes);
  stream.SetPosition(1);
  stream.SetSwap(false);
  EXPECT_EQ(stream.GetUInt8(), 0x00);
  // Offsets 2 and 3 hold 0x02, 0x10, which a little-endian machine reads as 0x1002.
  EXPECT_EQ(stream.GetUInt16(), 0x1002) << "machine order without swapping";
}

TEST(ChrelPtrStream, ReadsPastTheEndFailWithoutMoving) {
  const uint8_t bytes[8] = {};
  ChrelPtrStream stream(bytes, sizeof bytes);
  stream.SetPosition(6);
  uint8_t out[4];
  EXPECT_EQ(CodeOf([&] { stream.Read(4, out); }), kChrelEndOfData);
  EXPECT_EQ(stream.Position(), 6u);
  // Counts that would wrap position + count in 32 bits.
  EXPECT_EQ(CodeOf([&] { stream.Read(0xFFFFFFFCu, out); }), kChrelEndOfData);
  // 0x7FFFFFFF elements are 0xFFFFFFFE bytes; added to position 6 in 32 bits that wraps to 4,
  // which would look in range. The null destination is never written, as the check comes first.
  EXPECT_EQ(CodeOf([&] { stream.GetUInt16Array(0x7FFFFFFFu, nullptr); }),
            kChrelEndOfData);
  // Seeking past the end is accepted; the failure comes with the next read.
  stream.SetPosition(20);  // beyond the end
  EXPECT_EQ(CodeOf([&] { stream.Read(1, out); }), kChrelEndOfData);
  stream.SetPosition(8);
  EXPECT_EQ(CodeOf([&] { stream.Read(0, out); }), 0u);
}

TEST(ChrelPtrStream, WritesBigEndianOnlyWhenWritable) {
  uint8_t bytes[300];
  std::memset(bytes, 0xEE, sizeof bytes);
  ChrelPtrStream readOnly(static_cast<const void*>(bytes), sizeof bytes);
  EXPECT_EQ(CodeOf([&] { readOnly.PutUInt8(1); }), kChrelGeneralFailure);
  EXPECT_EQ(bytes[0], 0xEE);

  ChrelPtrStream stream(bytes, sizeof bytes, kChrelWritable);
  stream.PutUInt32(528);
  stream.PutUInt16(0x51234);  // the low 16 bits
  stream.PutUInt8(7);
  stream.PutZeros(290);
  const uint8_t expected[] = {0, 0, 2, 0x10, 0x12, 0x34, 7, 0};
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof expected), 0);
  EXPECT_EQ(bytes[296], 0);
  EXPECT_EQ(bytes[297], 0xEE);
  // The 7 + 290 bytes written leave 3 of the 300, so a four-byte value is refused whole, with no
  // partial write.
  EXPECT_EQ(CodeOf([&] { stream.PutUInt32(1); }), kChrelEndOfData);
  EXPECT_EQ(stream.Position(), 297u);
  EXPECT_EQ(bytes[297], 0xEE);
}

TEST(ChrelStream, TheBaseIsReadOnly) {
  struct Zeros : ChrelStream {
    // Overriding Read alone is enough for the typed getters, while writing keeps the base's
    // refusal.
    void Read(uint32_t count, void* destination) override {
      std::memset(destination, 0, count);
    }
  } stream;
  EXPECT_EQ(stream.GetUInt32(), 0u);
  EXPECT_EQ(CodeOf([&] { stream.PutUInt32(0); }), kChrelGeneralFailure);
  EXPECT_EQ(ChrelSwap32(0x11223344), 0x44332211u);
}

class ChrelTempBufferTest : public chreltest::ChrelContextTest {};

TEST_F(ChrelTempBufferTest, AllocatesOnlyBeyond256Bytes) {
  // Counts are compared with this baseline, so whatever the fixture allocated earlier does not
  // matter.
  const int before = counter_.allocations;
  const int freedBefore = counter_.frees;
  {
    ChrelTempBuffer small(context_, 256);
    EXPECT_FALSE(small.IsAllocated());
    std::memset(small.Data(), 1, 256);
    EXPECT_EQ(counter_.allocations, before);
  }
  {
    ChrelTempBuffer large(context_, 257);
    EXPECT_TRUE(large.IsAllocated());
    std::memset(large.Data(), 1, 257);
    EXPECT_EQ(counter_.allocations, before + 1);
  }
  EXPECT_EQ(counter_.frees, freedBefore + 1);
  counter_.refuse = true;
  EXPECT_EQ(CodeOf([&] { ChrelTempBuffer failed(context_, 1000); }),
            kChrelOutOfMemory);
  counter_.refuse = false;
}

}  // namespace stream_test
