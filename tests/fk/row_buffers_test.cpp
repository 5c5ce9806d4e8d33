/*
 * Checks how a row step is chosen so that rows of a window do not fall too near 65536 bytes apart,
 * and how one zeroed memory block is divided into slots of such rows. FindRowStep rounds the row
 * bytes up to the alignment and moves on while the step is refused by the rule that
 * RowStepAvoidsAliasing tests. After Allocate, the slot table points into the block, and Rotate
 * reorders those pointers without touching the rows. Reallocating replaces block and table
 * together, so earlier pointers must not be kept.
 */
#include "fk/pipe/fk_row_buffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dng/base/dng_exceptions.h"

namespace row_buffers_test {

// A step is refused when one of its multiples from 1 to rows - 1 comes closer than 128 bytes to
// 65536. With 0 or 1 rows there is no multiple to check, so even 65536 passes.
TEST(RowStep, AliasingTable) {
  struct Case {
    uint32_t step;
    uint32_t rows;
    bool ok;
  };
  const Case cases[] = {
      {32768, 2, true},   // only one multiple: 32768
      {32768, 3, false},  // 2 * 32768 == 65536
      {65536, 2, false}, {65536, 1, true},        {65536, 0, true},
      {65408, 2, true},  // exactly 65408 is not above the guard
      {65409, 2, false}, {65536 + 127, 2, false}, {65536 + 128, 2, true},
      {21888, 4, true},   // 3 * 21888 = 65664: 128 past, accepted
      {21845, 4, false},  // 3 * 21845 = 65535
  };
  for (const Case& c : cases)
    EXPECT_EQ(RowStepAvoidsAliasing(c.step, c.rows), c.ok)
        << c.step << " x " << c.rows;
}

// 32768 fails because its double is 65536. The next multiple of 64 is 32832, whose double 65664 is
// exactly 128 past and passes. 32705 first rounds up to 32768 and then takes the same path.
TEST(RowStep, SkipsAliasedStepToNextAlignment) {
  EXPECT_EQ(FindRowStep(32768, 3, 64), 32768u + 64u);
  EXPECT_EQ(FindRowStep(32705, 3, 64), 32768u + 64u);
  // 2 * 32704 = 65408 is just outside the guard band.
  EXPECT_EQ(FindRowStep(32700, 3, 64), 32704u);
  // A two-row window never reaches 65536.
  EXPECT_EQ(FindRowStep(32768, 2, 64), 32768u);
}

TEST(RowStep, SingleRowKeepsRoundedBytes) {
  EXPECT_EQ(FindRowStep(65536, 1, 16), 65536u);
  EXPECT_EQ(FindRowStep(100, 1, 16), 112u);
  EXPECT_EQ(FindRowStep(0, 1, 16), 0u);
}

// The search is bounded: when it finds nothing it returns the rounded size and does not throw, so
// a caller can still receive a step that the rule refuses.
TEST(RowStep, NoCandidateAcceptedGivesFirst) {
  // With alignment 1 every candidate 65536..65599 lies in the guard band.
  EXPECT_EQ(FindRowStep(65536, 2, 1), 65536u);
}

TEST(RowBuffers, LayoutAndZeroed) {
  fk_row_buffers rb;
  EXPECT_EQ(rb.SlotCount(), 0u);
  EXPECT_EQ(rb.Slots(), nullptr);
  // Five slots of three rows, 100 bytes rounded up to 112, with 32 bytes ahead of the slots and 48
  // after them. Slot 2 starts at 32 + 2 * 336 = 704, and its row 1 at 816.
  rb.Allocate(DefaultMemoryAllocator(), 5, 3, 100, 16, 32, 48);
  ASSERT_EQ(rb.SlotCount(), 5u);
  EXPECT_EQ(rb.RowStep(), 112u);
  const uint8_t* base = rb.Block()->Buffer_uint8();
  EXPECT_EQ(rb.Block()->ByteCount(), 5u * 3u * 112u + 32u + 48u);
  for (uint32_t i = 0; i < 5; ++i)
    EXPECT_EQ(rb.Slots()[i], base + 32 + i * 3 * 112);
  EXPECT_EQ(rb.Row(2, 1), rb.Slots()[2] + 112);
  for (uint32_t b = 0; b < rb.Block()->ByteCount(); ++b)
    ASSERT_EQ(base[b], 0) << b;
}

TEST(RowBuffers, ReallocateGivesFreshZeroedBlock) {
  fk_row_buffers rb;
  rb.Allocate(DefaultMemoryAllocator(), 2, 1, 64, 16, 0, 0);
  // Dirties the first block so that old bytes carried into the second would show up.
  std::fill(rb.Row(0, 0), rb.Row(0, 0) + 64, uint8_t{0xAB});
  rb.Allocate(DefaultMemoryAllocator(), 3, 2, 200, 32, 16, 16);
  EXPECT_EQ(rb.SlotCount(), 3u);
  EXPECT_EQ(rb.RowStep(), 224u);
  const uint8_t* base = rb.Block()->Buffer_uint8();
  for (uint32_t b = 0; b < rb.Block()->ByteCount(); ++b)
    ASSERT_EQ(base[b], 0) << b;
}

TEST(RowBuffers, RotateFullWindowRestoresAndTwoSwaps) {
  for (uint32_t n : {1u, 2u, 3u, 7u}) {
    fk_row_buffers rb;
    rb.Allocate(DefaultMemoryAllocator(), n, 1, 16, 16, 0, 0);
    const std::vector<uint8_t*> start(rb.Slots(), rb.Slots() + n);
    if (n >= 2) {
      uint8_t** s = rb.Rotate(n);
      // The oldest of the window comes to the front.
      EXPECT_EQ(s[0], start[n - 1]);
      for (uint32_t k = 1; k < n; ++k) EXPECT_EQ(s[k], start[k - 1]);
    }
    // A window of n returns to its start after n rotations. For n of 2 or more, one was already
    // made above, so the count starts at 1.
    for (uint32_t i = (n >= 2 ? 1 : 0); i < n; ++i) rb.Rotate(n);
    EXPECT_EQ(std::vector<uint8_t*>(rb.Slots(), rb.Slots() + n), start) << n;
  }
  fk_row_buffers rb;
  rb.Allocate(DefaultMemoryAllocator(), 4, 1, 16, 16, 0, 0);
  const std::vector<uint8_t*> start(rb.Slots(), rb.Slots() + 4);
  rb.Rotate(2);
  EXPECT_EQ(rb.Slots()[0], start[1]);
  EXPECT_EQ(rb.Slots()[1], start[0]);
  EXPECT_EQ(rb.Slots()[2], start[2]);
  EXPECT_EQ(rb.Slots()[3], start[3]);
}

TEST(RowBuffers, OversizeIsMemoryFull) {
  fk_row_buffers rb;
  try {
    // The product is 2^44 bytes, far past 32 bits, so a size that wrapped around would look small.
    // The failure must leave the object without slots.
    rb.Allocate(DefaultMemoryAllocator(), 65536, 65536, 4096, 16, 0, 0);
    FAIL() << "no exception";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_memory_full);
  }
  EXPECT_EQ(rb.SlotCount(), 0u);
}

}  // namespace row_buffers_test
