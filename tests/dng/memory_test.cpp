/*
 * Checks raw memory blocks, the byte count calculation, the owned buffer and the reference-counted
 * handle that shares one node between copies. The block tests look at alignment, size and which
 * allocator is used. The handle tests follow a node through copying, assignment, MakeUnique and
 * Release by comparing data pointers: equal pointers mean a shared node. A writer has to call
 * MakeUnique first, and the last test relies on this while several threads copy one handle.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng_test_util.h"

namespace memory_test {

using twtest::ErrorOf;

// An address is a multiple of 16 when its low four bits are zero.
bool Aligned16(const void* p) {
  return (reinterpret_cast<uintptr_t>(p) & 15u) == 0;
}

// Counts the blocks it hands out, to show callers go through the virtual
// allocation slot.
class CountingAllocator : public dng_memory_allocator {
 public:
  // Forwarding to the base class keeps the memory real. The counter is a plain int, so use this
  // allocator from one thread.
  std::unique_ptr<dng_memory_block> NewBlock(uint32_t size) override {
    ++blocks;
    return dng_memory_allocator::NewBlock(size);
  }
  int blocks = 0;
};

// ByteCount must report the size asked for, without alignment padding. A request for 0 bytes still
// yields a block with an aligned pointer.
TEST(DngMemory, MallocBlocksAreAlignedWithTheirLogicalSize) {
  for (uint32_t size : {0u, 1u, 15u, 17u, 4096u}) {
    std::unique_ptr<dng_memory_block> block =
        DefaultMemoryAllocator().NewBlock(size);
    ASSERT_TRUE(block);
    EXPECT_TRUE(Aligned16(block->Data())) << size;
    EXPECT_EQ(block->ByteCount(), size);
    if (size) std::memset(block->Data(), 0xAB, size);  // all usable
  }
}

TEST(DngMemory, DuplicateCopiesThroughTheGivenAllocator) {
  std::unique_ptr<dng_memory_block> block =
      DefaultMemoryAllocator().NewBlock(37);
  // The largest value is 36 * 7 = 252, so no byte wraps and all 37 differ; a shifted or partial
  // copy would show.
  for (uint32_t i = 0; i < 37; ++i) block->Buffer_uint8()[i] = uint8_t(i * 7);

  CountingAllocator counting;
  std::unique_ptr<dng_memory_block> copy = block->Duplicate(counting);
  EXPECT_EQ(counting.blocks, 1);
  ASSERT_EQ(copy->ByteCount(), 37u);
  EXPECT_NE(copy->Data(), block->Data());
  EXPECT_EQ(std::memcmp(copy->Data(), block->Data(), 37), 0);
}

TEST(DngMemory, BlockByteCountIsCheckedIn64Bits) {
  // The limit is what fits in 32 bits: 65536 * 65535 = 4294901760 passes, while 65536 * 32768 * 2
  // = 2^32 throws. A zero dimension gives 0 however large the others are. The last row would
  // overflow even 64 bits, so the check cannot wait for the final product.
  const struct {
    uint32_t w, h, planes, sampleSize;
    uint32_t bytes;  // 0 with `throws`
    bool throws;
  } cases[] = {
      {600, 400, 3, 2, 1440000, false},
      {0, 0xFFFFFFFFu, 4, 4, 0, false},
      {65536, 65535, 1, 1, 4294901760u, false},
      {65536, 65536, 1, 1, 0, true},  // 2^32 wraps to 0 in 32 bits
      {65536, 32768, 2, 1, 0, true},
      {40000, 40000, 3, 4, 0, true},  // wraps in 32 bits
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, true},
  };
  for (const auto& c : cases) {
    if (c.throws) {
      EXPECT_EQ(ErrorOf([&] {
                  ComputeBlockByteCount(c.w, c.h, c.planes, c.sampleSize);
                }),
                dng_error_memory_full)
          << c.w << "x" << c.h << "x" << c.planes << "x" << c.sampleSize;
    } else {
      EXPECT_EQ(ComputeBlockByteCount(c.w, c.h, c.planes, c.sampleSize),
                c.bytes);
    }
  }
}

TEST(DngMemory, OwnedBufferReallocateToZeroEmptiesIt) {
  dng_owned_buffer buffer(64);
  ASSERT_NE(buffer.Buffer(), nullptr);
  std::memset(buffer.Buffer(), 1, 64);
  // Size zero drops the allocation and leaves a null pointer, and the buffer can be filled again
  // afterwards.
  buffer.Reallocate(0);
  EXPECT_EQ(buffer.Buffer(), nullptr);

  buffer.Reallocate(8);
  EXPECT_NE(buffer.Buffer(), nullptr);
  dng_owned_buffer moved(std::move(buffer));
  // Reading the moved-from buffer is intended: it must have given up its pointer, or two owners
  // would free the same memory.
  EXPECT_EQ(buffer.Buffer(), nullptr);
  EXPECT_NE(moved.Buffer(), nullptr);
}

TEST(DngRefCountedBlock, MakeUniqueGivesAPrivateEqualCopy) {
  dng_ref_counted_block a(16);
  std::memcpy(a.Data(), "0123456789abcdef", 16);
  dng_ref_counted_block b(a);
  ASSERT_EQ(a.Data(), b.Data());

  const void* shared = a.Data();
  // b gets a new node with the same bytes, which leaves a as the only holder of the old one.
  b.MakeUnique();
  EXPECT_NE(b.Data(), shared);
  EXPECT_EQ(a.Data(), shared);  // the other handle keeps the old node
  EXPECT_EQ(b.ByteCount(), 16u);
  EXPECT_EQ(std::memcmp(a.Data(), b.Data(), 16), 0);

  // Both now hold their node alone: a second call changes nothing.
  const void* bData = b.Data();
  b.MakeUnique();
  a.MakeUnique();
  EXPECT_EQ(b.Data(), bData);
  EXPECT_EQ(a.Data(), shared);

  static_cast<char*>(b.Data())[0] = 'X';
  EXPECT_EQ(static_cast<const char*>(a.Data())[0], '0');
}

TEST(DngRefCountedBlock, EmptyHandlesCopyAsEmpty) {
  dng_ref_counted_block empty;
  dng_ref_counted_block copy(empty);
  EXPECT_EQ(copy.Data(), nullptr);
  EXPECT_EQ(copy.ByteCount(), 0u);

  dng_ref_counted_block full(4);
  // Assigning an empty handle lets go of the node that full held.
  full = empty;
  EXPECT_EQ(full.Data(), nullptr);

  empty.Release();  // clearing an empty handle does nothing
  empty.MakeUnique();
  EXPECT_EQ(empty.Data(), nullptr);

  // Size zero makes an empty handle with null data, unlike NewBlock(0), which returns a block.
  dng_ref_counted_block zero(0);
  EXPECT_EQ(zero.Data(), nullptr);
}

TEST(DngRefCountedBlock, AssignmentSharesAndSelfAssignmentKeeps) {
  dng_ref_counted_block a(8);
  dng_ref_counted_block b(3);
  b = a;
  EXPECT_EQ(b.Data(), a.Data());
  EXPECT_EQ(b.ByteCount(), 8u);
  const void* data = a.Data();
  // Self-assignment must leave the count balanced. One reference too few would free the node while
  // b still uses it after a.Release(); one too many would leak it after b.Release().
  a = a;
  EXPECT_EQ(a.Data(), data);
  a.Release();  // b still holds the node
  EXPECT_EQ(b.Data(), data);
  b.Release();  // last handle: the node is freed (the leak checker sees it)
  EXPECT_EQ(b.Data(), nullptr);
}

TEST(DngRefCountedBlock, HandlesSharedAcrossThreads) {
  dng_ref_counted_block original(64);
  std::memset(original.Data(), 0x5A, 64);

  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it. The reference to original stays valid
    // because all threads are joined before the test ends.
    threads.emplace_back([&original, t] {
      for (int i = 0; i < 200; ++i) {
        dng_ref_counted_block copy(original);
        dng_ref_counted_block other;
        other = copy;
        // The offset t staggers the threads, so some detach while others copy. MakeUnique must
        // precede the write, since other shares its node with copy and original.
        if ((i + t) % 3 == 0) {
          other.MakeUnique();
          static_cast<uint8_t*>(other.Data())[0] = uint8_t(t);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // The threads write only 0 to 3, so a write that reached the shared node would show as a first
  // byte other than 0x5A.
  for (int i = 0; i < 64; ++i)
    ASSERT_EQ(static_cast<const uint8_t*>(original.Data())[i], 0x5A);
}

}  // namespace memory_test
