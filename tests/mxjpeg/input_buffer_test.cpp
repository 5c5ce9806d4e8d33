// The decoder's input buffer over the caller's reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include "jpeg_test_util.h"
#include "mxjpeg/decoder/input_buffer.h"
#include "mxjpeg/memory_reader.h"

namespace mxtest {
namespace input_buffer_test {

struct Counted {
  MXJPEG::MemoryReaderState state;
  int reads = 0, skips = 0;
};

bool CountedRead(void* u, void* b, uint32_t n, int32_t* got) {
  auto* c = static_cast<Counted*>(u);
  ++c->reads;
  return MXJPEG::MakeMemoryReader(&c->state).read(&c->state, b, n, got);
}

bool CountedSkip(void* u, uint32_t n) {
  auto* c = static_cast<Counted*>(u);
  ++c->skips;
  return MXJPEG::MakeMemoryReader(&c->state).skip(&c->state, n);
}

Bytes Numbers(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 13 + 1);
  return b;
}

TEST(DecoderInputBuffer, OneEnsureFillsTheBlockFrom1024ByteReads) {
  const Bytes data = Numbers(10000);
  Counted c{{data.data(), uint32_t(data.size()), 0}};
  MXJPEG::DecoderInputBuffer in({&c, CountedSkip, CountedRead, nullptr});
  ASSERT_TRUE(in.Allocate(4096));
  ASSERT_TRUE(in.Ensure(10));
  EXPECT_EQ(c.reads, 4);
  EXPECT_EQ(in.Remaining(), 4096);
  EXPECT_EQ(in.Position()[5], data[5]);
}

TEST(DecoderInputBuffer, ReadPastTheBlockGoesStraightToTheDestination) {
  const Bytes data = Numbers(10000);
  Counted c{{data.data(), uint32_t(data.size()), 0}};
  MXJPEG::DecoderInputBuffer in({&c, CountedSkip, CountedRead, nullptr});
  ASSERT_TRUE(in.Allocate(4096));
  ASSERT_TRUE(in.Ensure(100));
  in.Advance(4000);
  // 96 buffered, the rest in pieces of at most 1024 from the reader.
  Bytes out(3000);
  EXPECT_TRUE(in.Read(out.data(), 3000));
  EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + 4000));
  EXPECT_EQ(in.Remaining(), 0);
  ASSERT_TRUE(in.Ensure(1));
  EXPECT_EQ(in.Position()[0], data[7000]);
}

TEST(DecoderInputBuffer, ReadOfTheLastBytesIsComplete) {
  const Bytes data = Numbers(5000);
  Counted c{{data.data(), uint32_t(data.size()), 0}};
  MXJPEG::DecoderInputBuffer in({&c, CountedSkip, CountedRead, nullptr});
  ASSERT_TRUE(in.Allocate(4096));
  ASSERT_TRUE(in.Ensure(1));
  in.Advance(4096);
  Bytes out(904);
  EXPECT_TRUE(in.Read(out.data(), 904));
  Bytes more(1);
  EXPECT_FALSE(in.Read(more.data(), 1));
}

TEST(DecoderInputBuffer, SkipPastTheBlockNeverReads) {
  const Bytes data = Numbers(20000);
  Counted c{{data.data(), uint32_t(data.size()), 0}};
  MXJPEG::DecoderInputBuffer in({&c, CountedSkip, CountedRead, nullptr});
  ASSERT_TRUE(in.Allocate(4096));
  ASSERT_TRUE(in.Ensure(1));
  const int reads = c.reads;
  EXPECT_TRUE(in.Skip(10000));
  EXPECT_EQ(c.reads, reads);
  EXPECT_EQ(c.skips, 1);
  ASSERT_TRUE(in.Ensure(1));
  EXPECT_EQ(in.Position()[0], data[10000]);
  EXPECT_FALSE(in.Skip(100000));
  EXPECT_FALSE(in.Ensure(1));
}

TEST(DecoderInputBuffer, EnsureBeyondTheInputFailsAndStopsRefills) {
  const Bytes data = Numbers(100);
  Counted c{{data.data(), uint32_t(data.size()), 0}};
  MXJPEG::DecoderInputBuffer in({&c, CountedSkip, CountedRead, nullptr});
  ASSERT_TRUE(in.Allocate(4096));
  EXPECT_FALSE(in.Ensure(101));
  const int reads = c.reads;
  EXPECT_TRUE(in.Ensure(100));
  EXPECT_FALSE(in.Ensure(200));
  EXPECT_EQ(c.reads, reads);
}

// A reader claiming more while handing out nothing must not spin.
bool StuckRead(void*, void*, uint32_t, int32_t* got) {
  *got = 0;
  return true;
}

TEST(DecoderInputBuffer, AReaderThatGivesNothingEndsTheRefill) {
  MXJPEG::DecoderInputBuffer in({nullptr, nullptr, StuckRead, nullptr});
  ASSERT_TRUE(in.Allocate(64));
  EXPECT_FALSE(in.Ensure(1));
  Bytes out(10);
  EXPECT_FALSE(in.Read(out.data(), 10));
}

}  // namespace input_buffer_test
}  // namespace mxtest
