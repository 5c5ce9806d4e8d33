// The decoder's input buffer over the caller's reader or memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <random>

#include "jpeg_test_util.h"
#include "mxjpeg/decoder/input_buffer.h"
#include "mxjpeg/memory_reader.h"

namespace mxtest {
namespace input_buffer_test {

// Wraps a memory reader and counts the calls that reach it, so tests can tell what the buffer
// served from its block and what it asked of the reader. It is the callbacks' user pointer and
// must outlive the buffer.
struct Counted {
  MXJPEG::MemoryReaderState state;
  int reads = 0, skips = 0;
};

// The count goes up before the read is passed on, so reads that fail or meet the end are counted
// too.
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

// The values repeat only after 256 bytes, since 13 is odd: two offsets hold equal bytes just when
// they differ by a multiple of 256. Offset 5 holds 66, and offset 20 holds 261 - 256 = 5.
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
  // Ten bytes were asked for, yet the whole block is filled: 4096 / 1024 = 4 reads.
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
  // The 2904 bytes that came from the reader left nothing in the block, so the next refill starts
  // at offset 4000 + 3000 = 7000.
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
  // This uses up the whole block, leaving 5000 - 4096 = 904 bytes in the reader. Reading exactly
  // those must succeed although it meets the end; one byte more must fail.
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
  // The block covers 4096 of the 10000 bytes, and a single skip call passes over the other 5904.
  EXPECT_EQ(c.skips, 1);
  ASSERT_TRUE(in.Ensure(1));
  EXPECT_EQ(in.Position()[0], data[10000]);
  // A skip beyond the end uses up what was left: the bytes buffered from offset 10000 on are gone
  // too, so even one byte can't be had afterwards.
  EXPECT_FALSE(in.Skip(100000));
  EXPECT_FALSE(in.Ensure(1));
}

TEST(DecoderInputBuffer, EnsureBeyondTheInputFailsAndStopsRefills) {
  const Bytes data = Numbers(100);
  Counted c{{data.data(), uint32_t(data.size()), 0}};
  MXJPEG::DecoderInputBuffer in({&c, CountedSkip, CountedRead, nullptr});
  ASSERT_TRUE(in.Allocate(4096));
  // The failed call keeps the 100 bytes it did get, so asking for 100 next succeeds from the
  // block. The end is remembered, and asking for 200 fails without another read.
  EXPECT_FALSE(in.Ensure(101));
  const int reads = c.reads;
  EXPECT_TRUE(in.Ensure(100));
  EXPECT_FALSE(in.Ensure(200));
  EXPECT_EQ(c.reads, reads);
}

// A reader claiming more while handing out nothing must not spin.
bool StuckRead(void*, void*, uint32_t, int32_t* got) {
  *got = 0;
  // Success with a count of zero: the refill has to stop on the count, as the result alone never
  // says the input has ended.
  return true;
}

TEST(DecoderInputBuffer, AReaderThatGivesNothingEndsTheRefill) {
  MXJPEG::DecoderInputBuffer in({nullptr, nullptr, StuckRead, nullptr});
  ASSERT_TRUE(in.Allocate(64));
  EXPECT_FALSE(in.Ensure(1));
  Bytes out(10);
  EXPECT_FALSE(in.Read(out.data(), 10));
}

// Over a caller's memory the buffer reads in place, yet every answer and
// byte must be the reader's: random runs of each call on both, side by
// side, over inputs shorter and longer than the block.
TEST(DecoderInputBuffer, InPlaceMemoryAnswersAsTheReaderDoes) {
  std::mt19937 rng(5);
  for (size_t length : {0, 1, 100, 4095, 4096, 5000, 20000}) {
    for (int32_t capacity : {64, 4096}) {
      for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE(testing::Message()
                     << length << ' ' << capacity << ' ' << run);
        const Bytes data = Numbers(length);
        MXJPEG::MemoryReaderState state{data.data(), uint32_t(length), 0};
        MXJPEG::DecoderInputBuffer reader(MXJPEG::MakeMemoryReader(&state));
        ASSERT_TRUE(reader.Allocate(capacity));
        MXJPEG::DecoderInputBuffer memory(MXJPEGReader{});
        // An empty input is passed as a null pointer. The capacity is given although nothing is
        // copied, because Remaining must match that of a reader with a block of this size.
        memory.UseMemory(length ? data.data() : nullptr, uint32_t(length),
                         capacity);
        for (int step = 0; step < 30; ++step) {
          // Sizes around the block, the fast refill's needs and the input.
          const uint32_t sizes[] = {0,    1,    2,    3,    10,   528,
                                    4000, 4096, 4097, 9000, 30000};
          const uint32_t n = sizes[rng() % std::size(sizes)];
          switch (rng() % 4) {
            case 0:
              ASSERT_EQ(memory.Ensure(int32_t(n)), reader.Ensure(int32_t(n)));
              break;
            case 1: {
              // Advance is held to what the block has. The same step suits both buffers because
              // their Remaining is compared after each call.
              const int32_t k = std::min(int32_t(n), reader.Remaining());
              reader.Advance(k);
              memory.Advance(k);
              break;
            }
            case 2: {
              Bytes a(n), b(n);
              ASSERT_EQ(memory.Read(a.data(), n), reader.Read(b.data(), n));
              // Compared after failed reads as well: both destinations start zeroed, so they match
              // only if the same bytes were delivered before the end.
              ASSERT_EQ(a, b);
              break;
            }
            default:
              ASSERT_EQ(memory.Skip(n), reader.Skip(n));
          }
          // Checking after every step stops the run at the first call where the two differ, before
          // later calls hide the cause.
          ASSERT_EQ(memory.Remaining(), reader.Remaining()) << step;
          ASSERT_EQ(memory.MoreData(), reader.MoreData()) << step;
          if (reader.Remaining() > 0) {
            ASSERT_TRUE(std::equal(reader.Position(),
                                   reader.Position() + reader.Remaining(),
                                   memory.Position()));
          }
        }
      }
    }
  }
}

}  // namespace input_buffer_test
}  // namespace mxtest
