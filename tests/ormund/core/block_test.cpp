/*
 * Checks byte blocks and the memory functions beneath them. The block tests build small blocks,
 * apply an edit and compare the bytes, and a recording subclass shows when storage is really
 * reallocated or released. Pointer and typed blocks are then tested as element views over the same
 * bytes, where sizes count bytes but indexes count elements. The retry tests share a global
 * releaser lookup, which has to be reset after each of them. The last test follows heap and
 * movable memory through allocation, resizing and freeing.
 */
#include "ormund/core/CBlock.h"
#include "ormund/core/CException.h"
#include "ormund/core/Memory.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace block_test {

using namespace Ormund;

std::vector<uint8_t> BytesOf(const CBlock& b) {
  return std::vector<uint8_t>(b.Bytes(), b.Bytes() + b.GetSize());
}

// The vector is a by-value parameter that dies on return, so this relies on the block copying the
// bytes.
CMemoryBlock Make(std::vector<uint8_t> bytes, uint32_t unit = 1) {
  return CMemoryBlock(bytes.data(), 0, uint32_t(bytes.size()), unit);
}

// Records every storage change of the block.
class RecordingBlock : public CMemoryBlock {
 public:
  using CMemoryBlock::CMemoryBlock;
  std::vector<std::pair<uint32_t, uint32_t>> reallocations;
  int releases = 0;

 protected:
  // The call is noted and then passed on to the base class, so the block behaves as usual while it
  // is recorded.
  void Reallocate(uint32_t newCapacity, uint32_t oldCapacity, bool keep) override {
    reallocations.emplace_back(newCapacity, oldCapacity);
    CMemoryBlock::Reallocate(newCapacity, oldCapacity, keep);
  }
  void Release(uint32_t capacity) override {
    ++releases;
    CMemoryBlock::Release(capacity);
  }
};

TEST(Block, StorageFollowsGrowthUnit) {
  // The block starts empty because virtual calls made inside a base class constructor do not reach
  // the overrides of RecordingBlock, and storage allocated there would go unrecorded.
  RecordingBlock b(0, 16);
  b.SetSize(10);
  ASSERT_EQ(b.reallocations.size(), 1u);
  // Ten bytes round up to one unit of 16, and the old capacity was 0.
  EXPECT_EQ(b.reallocations[0], std::make_pair(16u, 0u));

  b.ResizeKeepingContents(12);  // still inside 16 bytes
  EXPECT_EQ(b.reallocations.size(), 1u);
  EXPECT_EQ(b.GetCapacity(), 16u);
  EXPECT_EQ(b.GetSize(), 12u);

  // One byte past 16 needs a second unit, so the capacity goes from 16 to 32 while the size is
  // only 17.
  b.ResizeKeepingContents(17);
  ASSERT_EQ(b.reallocations.size(), 2u);
  EXPECT_EQ(b.reallocations[1], std::make_pair(32u, 16u));
  EXPECT_EQ(b.GetCapacity(), 32u);

  b.ResizeKeepingContents(17);  // same size: nothing
  EXPECT_EQ(b.reallocations.size(), 2u);

  // Size 0 gives the storage back instead of keeping the capacity, so the next SetSize has to
  // allocate again and counts as the third reallocation.
  b.SetSize(0);
  EXPECT_EQ(b.releases, 1);
  EXPECT_EQ(b.GetData(), nullptr);
  b.SetSize(3);
  EXPECT_NE(b.GetData(), nullptr);
  EXPECT_EQ(b.reallocations.size(), 3u);
}

TEST(Block, ConstructorsAndUnits) {
  EXPECT_EQ(CObjectBlock(5, 0u).GetGrowthUnit(), 1u);  // a unit of 0 becomes 1
  EXPECT_EQ(CObjectBlock(5).GetGrowthUnit(), 1u);
  EXPECT_EQ(CBlock::RoundUpToUnit(17, 16), 32u);
  EXPECT_EQ(CBlock::RoundUpToUnit(17, 1), 17u);

  CMemoryBlock filled(3, uint8_t(0xAB), 8);
  EXPECT_EQ(BytesOf(filled), (std::vector<uint8_t>{0xAB, 0xAB, 0xAB}));
  EXPECT_EQ(filled.GetGrowthUnit(), 8u);

  CMemoryBlock source = Make({1, 2, 3, 4, 5}, 4);
  CObjectBlock whole(source);
  EXPECT_EQ(BytesOf(whole), BytesOf(source));
  EXPECT_EQ(whole.GetGrowthUnit(), 4u);
  // The arguments are offset, count and growth unit: three bytes from offset 1 are 2, 3, 4. A copy
  // of a range takes the unit it is given, while the copy of the whole block above took over the
  // source's 4.
  CPointerBlock range(source, 1, 3, 2);
  EXPECT_EQ(BytesOf(range), (std::vector<uint8_t>{2, 3, 4}));
  EXPECT_EQ(range.GetGrowthUnit(), 2u);

  CObjectBlock assigned(0, 64);
  assigned = source;
  EXPECT_EQ(BytesOf(assigned), BytesOf(source));
  EXPECT_EQ(assigned.GetGrowthUnit(), 64u);  // the unit stays
  assigned = CObjectBlock();
  EXPECT_TRUE(assigned.IsEmpty());

  auto eight = CTypedBlock8::ConstructFilled(4, 7, 2);
  EXPECT_EQ(BytesOf(eight), (std::vector<uint8_t>{7, 7, 7, 7}));
}

using Edit = void (*)(CMemoryBlock&);
// The edit is a plain function pointer, so the lambdas in the table cannot capture; those that
// need source bytes declare them inside.
struct EditCase {
  const char* name;
  std::vector<uint8_t> before;
  Edit edit;
  std::vector<uint8_t> after;
};

TEST(Block, EditingTable) {
  // Offsets come before counts, and the number given to GrowFilled is the new total size and not
  // an increase: {1} grown to 3 gains two bytes, and a smaller number cuts the block. Where a
  // block is its own source, the bytes from before the edit count: {1, 2, 3} inserted into itself
  // at 1 gives {1, 1, 2, 3, 2, 3}.
  const EditCase cases[] = {
      {"InsertFilled",
       {1, 2, 3, 4},
       [](CMemoryBlock& b) { b.InsertFilled(2, 3, 0xFF); },
       {1, 2, 0xFF, 0xFF, 0xFF, 3, 4}},
      {"InsertFilled at end", {1, 2}, [](CMemoryBlock& b) { b.InsertFilled(2, 1, 9); }, {1, 2, 9}},
      {"Delete", {1, 2, 3, 4}, [](CMemoryBlock& b) { b.Delete(1, 2); }, {1, 4}},
      {"Delete tail", {1, 2, 3, 4}, [](CMemoryBlock& b) { b.Delete(2, 2); }, {1, 2}},
      {"RemoveFromEnd past size", {1, 2, 3, 4}, [](CMemoryBlock& b) { b.RemoveFromEnd(10); }, {}},
      {"GrowFilled", {1}, [](CMemoryBlock& b) { b.GrowFilled(3, 5); }, {1, 5, 5}},
      {"GrowFilled shrinking", {1, 2, 3}, [](CMemoryBlock& b) { b.GrowFilled(1, 5); }, {1}},
      {"FillRange", {1, 2, 3, 4}, [](CMemoryBlock& b) { b.FillRange(1, 2, 0); }, {1, 0, 0, 4}},
      {"InsertBytes",
       {1, 4},
       [](CMemoryBlock& b) {
         // The 9 is there to be skipped: the source offset is 1 and the count 2, so only 2 and 3
         // go in.
         const uint8_t src[] = {9, 2, 3};
         b.InsertBytes(1, src, 1, 2);
       },
       {1, 2, 3, 4}},
      {"InsertFromBlock of itself",
       {1, 2, 3},
       [](CMemoryBlock& b) { b.InsertFromBlock(1, b, 0, 3); },
       {1, 1, 2, 3, 2, 3}},
      {"CopyFromBlock of its own tail",
       {1, 2, 3, 4, 5},
       [](CMemoryBlock& b) { b.CopyFromBlock(b, 3, 2); },
       {4, 5}},
      {"OverwriteFromBytes",
       {1, 2, 3},
       [](CMemoryBlock& b) {
         // Here the count comes before the source and the source offset last, unlike InsertBytes,
         // which ends with the count. Swapping them would still compile.
         const uint8_t src[] = {7, 8};
         b.OverwriteFromBytes(1, 2, src, 0);
       },
       {1, 7, 8}},
      {"zero count does nothing", {1, 2}, [](CMemoryBlock& b) { b.Delete(5, 0); }, {1, 2}},
  };
  for (const EditCase& c : cases) {
    CMemoryBlock b = Make(c.before);
    c.edit(b);
    EXPECT_EQ(BytesOf(b), c.after) << c.name;
  }
}

TEST(Block, ExtractMovesBytesOut) {
  CMemoryBlock b = Make({1, 2, 3, 4, 5});
  CObjectBlock out;
  // The target starts empty and is sized to the two bytes that are moved.
  b.ExtractToBlock(1, 2, out);
  EXPECT_EQ(BytesOf(out), (std::vector<uint8_t>{2, 3}));
  EXPECT_EQ(BytesOf(b), (std::vector<uint8_t>{1, 4, 5}));

  // This form keeps the target's size and writes at the given offset, so the two zeros in front
  // stay.
  CObjectBlock into(4, uint8_t(0), 1);
  b.ExtractIntoBlock(0, 2, into, 2);
  EXPECT_EQ(BytesOf(into), (std::vector<uint8_t>{0, 0, 1, 4}));
  EXPECT_EQ(BytesOf(b), (std::vector<uint8_t>{5}));

  uint8_t plain[3] = {0, 0, 0};
  b.ExtractBytes(0, 1, plain, 1);
  EXPECT_EQ(plain[1], 5);
  EXPECT_TRUE(b.IsEmpty());
}

TEST(Block, Equals) {
  EXPECT_TRUE(CObjectBlock().Equals(CMemoryBlock()));
  // The growth unit is not part of the comparison; size and bytes are.
  EXPECT_TRUE(Make({1, 2}).Equals(Make({1, 2}, 16)));
  EXPECT_FALSE(Make({1, 2}).Equals(Make({1, 2, 3})));
  EXPECT_FALSE(Make({1, 2}).Equals(Make({1, 3})));
}

TEST(Block, RangesOutsideTheBlockThrowAndChangeNothing) {
  CMemoryBlock b = Make({1, 2, 3, 4});
  CObjectBlock other(2);
  uint8_t plain[8] = {};
  // Each operation must throw the system error with this code and leave the shared block as it
  // was, which also gives the next operation its known start.
  auto expectInvalid = [&](auto&& op) {
    try {
      op();
      ADD_FAILURE() << "no throw";
    } catch (const CSystemError& e) {
      EXPECT_EQ(e.GetCode(), kErrorInvalidParameter);
    }
    EXPECT_EQ(BytesOf(b), (std::vector<uint8_t>{1, 2, 3, 4}));
  };
  expectInvalid([&] { b.Delete(3, 2); });
  expectInvalid([&] { b.FillRange(0xFFFFFFFF, 2, 0); });  // offset + count wraps in 32 bits
  // Offset 4, the end, would still be a valid place to insert; 5 lies beyond it.
  expectInvalid([&] { b.InsertFilled(5, 1, 0); });
  // The target has two bytes and copying does not enlarge it, so three cannot fit.
  expectInvalid([&] { b.CopyToBlock(0, 3, other, 0); });
  expectInvalid([&] { b.CopyToBytes(2, 3, plain, 0); });
  expectInvalid([&] { b.OverwriteFromBlock(0, 3, other, 0); });
  expectInvalid([&] { b.ExtractToBlock(2, 3, other); });
}

TEST(Block, PointerSlots) {
  int x = 0, y = 0, z = 0;
  CPointerBlock p;
  p.AppendPointer(&x);
  p.AppendPointer(&z);
  p.InsertPointerAt(1, &y);
  ASSERT_EQ(p.PointerCount(), 3u);
  EXPECT_EQ(p.PointerAt(0), &x);
  EXPECT_EQ(p.PointerAt(1), &y);
  EXPECT_EQ(p.PointerAt(2), &z);

  uint32_t index = 99;
  EXPECT_TRUE(p.FindPointer(&z, 0, &index));
  EXPECT_EQ(index, 2u);
  // The search starts at slot 1 and so misses &x in slot 0. The index is written on failure as
  // well: it becomes the count, 3, and does not keep its old value.
  EXPECT_FALSE(p.FindPointer(&x, 1, &index));
  EXPECT_EQ(index, 3u);

  p.RemovePointer(&y);
  EXPECT_EQ(p.PointerCount(), 2u);
  EXPECT_EQ(p.PointerAt(1), &z);
  // The argument is the new total, so two slots are added behind &y's former neighbour and both
  // hold &x.
  p.ResizePointerCountFilled(4, &x);
  EXPECT_EQ(p.PointerAt(2), &x);
  EXPECT_EQ(p.PointerAt(3), &x);
  p.RemovePointerAt(0);
  EXPECT_EQ(p.PointerAt(0), &z);
  // After the removal three slots are left, numbered 0 to 2, so 3 is the first one out of range.
  EXPECT_THROW(p.PointerAt(3), CSystemError);
}

TEST(Block, TypedViewsCountElements) {
  CTypedBlock16 units(0, 8);
  // The growth unit is given in elements but kept in bytes: 8 elements of 2 bytes make 16.
  EXPECT_EQ(units.GetGrowthUnit(), 16u);
  units.AppendUnit(u'a');
  units.AppendUnit(u'c');
  units.InsertUnitAt(1, u'b');
  EXPECT_EQ(units.UnitCount(), 3u);
  EXPECT_EQ(units.GetSize(), 6u);
  EXPECT_EQ(units.UnitAt(1), u'b');
  EXPECT_EQ(units.LastUnit(), u'c');
  units.RemoveUnitsFromEnd(2);
  EXPECT_EQ(units.UnitCount(), 1u);

  CTypedBlock32 values(2);
  EXPECT_EQ(values.GetSize(), 8u);
  // Two values already exist, unset, so the appended one has index 2.
  values.AppendValue(0x10FFFF);
  EXPECT_EQ(values.ValueAt(2), 0x10FFFFu);

  CTypedBlock8 bytes;
  bytes.AppendByte(1);
  bytes.InsertByteAt(0, 2);
  EXPECT_EQ(BytesOf(bytes), (std::vector<uint8_t>{2, 1}));
}

class FakeReleaser : public CMemoryReleaser {
 public:
  void MakeRoom(uint32_t bytes) override { requests.push_back(bytes); }
  std::vector<uint32_t> requests;
};

// The lookup is installed as a lambda without captures, so the fake has to be reachable through a
// global.
FakeReleaser* gFake = nullptr;

class RetryTest : public ::testing::Test {
 protected:
  // The fake is a member of the fixture and dies with it. A lookup left in place would hand later
  // allocations a dangling pointer.
  void TearDown() override {
    SetMemoryReleaserLookup(nullptr);
    gFake = nullptr;
  }
  void Install() {
    gFake = &fake;
    SetMemoryReleaserLookup([]() -> CMemoryReleaser* { return gFake; });
  }
  FakeReleaser fake;
};

TEST_F(RetryTest, WithoutReleaserFailsAtOnce) {
  int attempts = 0;
  EXPECT_THROW(AttemptWithRetry(100,
                                [&]() -> int {
                                  ++attempts;
                                  throw CSystemError(kErrorOutOfMemory);
                                }),
               CSystemError);
  EXPECT_EQ(attempts, 1);
}

TEST_F(RetryTest, RetriesExactlyOnceAfterMakingRoom) {
  Install();
  int attempts = 0;
  int result = AttemptWithRetry(5000, [&] {
    if (++attempts == 1) throw CSystemError(kErrorOutOfMemory);
    return 42;
  });
  EXPECT_EQ(result, 42);
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(fake.requests, (std::vector<uint32_t>{5000}));

  // The retry does not depend on the kind of error: a runtime_error also gets room made and a
  // second attempt, and when that fails too, its own exception reaches the caller. The fake then
  // holds one request from each of the two calls.
  attempts = 0;
  EXPECT_THROW(AttemptWithRetry(7,
                                [&]() -> int {
                                  ++attempts;
                                  throw std::runtime_error("whatever it throws");
                                }),
               std::runtime_error);
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(fake.requests.size(), 2u);
}

// A lookup is installed here but has nothing to offer, which must end like having none: one
// attempt and the original error.
TEST_F(RetryTest, LookupAnsweringNullMeansNoRetry) {
  SetMemoryReleaserLookup([]() -> CMemoryReleaser* { return nullptr; });
  int attempts = 0;
  EXPECT_THROW(AttemptWithRetry(1,
                                [&]() -> int {
                                  ++attempts;
                                  throw CSystemError(kErrorOutOfMemory);
                                }),
               CSystemError);
  EXPECT_EQ(attempts, 1);
}

TEST(Memory, HeapsAndMovableMemory) {
  void* p = AllocateMemory(0, false);  // never throws
  FreeMemory(p);
  void* z = AllocateMemory(16, true);
  EXPECT_EQ(static_cast<uint8_t*>(z)[15], 0);
  // The block may move when it is resized, so the result replaces the old pointer.
  z = ReallocateMemory(z, 64);
  FreeMemory(z);

  void* h = AllocateHeapMemory(10, true);
  EXPECT_EQ(HeapMemorySize(h), 10u);
  EXPECT_EQ(ReallocateHeapMemory(h, 10), h);  // same size: same address
  h = ReallocateHeapMemory(h, 3);
  EXPECT_EQ(HeapMemorySize(h), 3u);
  FreeHeapMemory(h);
  EXPECT_EQ(HeapMemorySize(nullptr), 0u);

  GlobalMemoryHandle g = AllocateGlobalMemory(8);
  EXPECT_EQ(GlobalMemorySize(g), 8u);
  void* address = LockGlobalMemory(g);
  std::memset(address, 0x5A, 8);
  UnlockGlobalMemory(g);
  EXPECT_EQ(GlobalMemoryHandleOf(address), g);
  EXPECT_EQ(ReallocateGlobalMemory(g, 4096), g);
  EXPECT_EQ(GlobalMemorySize(g), 4096u);
  // Growing keeps the handle, but the memory behind it may have moved, so the address is fetched
  // again and the earlier one is no longer used. Byte 7 is the last of the eight filled before.
  void* moved = GlobalMemoryAddress(g);
  EXPECT_EQ(static_cast<uint8_t*>(moved)[7], 0x5A);
  EXPECT_EQ(GlobalMemoryHandleOf(moved), g);
  FreeGlobalMemory(g);
  EXPECT_EQ(GlobalMemoryHandleOf(nullptr), nullptr);
  EXPECT_EQ(GlobalMemoryAddress(nullptr), nullptr);

  EXPECT_GT(TotalPhysicalMemory(), 0u);
  EXPECT_GT(TotalVirtualMemory(), 0u);
}

}  // namespace block_test
