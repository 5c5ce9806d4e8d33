/*
 * Exercises scratch storage that comes from the client's callbacks, from engine memory or from
 * memory the caller already has. The callbacks below play the client: they serve blocks from a
 * ClientStore and count locks, unlocks and disposals for the tests to compare. Each test calls
 * MakeContext first, then makes its scratch in that context. The store's switches are set before
 * the call they are meant to influence.
 */
#include "chrel/core/chrel_scratch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "chrel/api/chrel_api.h"
#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_pooled.h"
#include "chrel/transforms/chrel_special_transforms.h"
#include "chrel_fixture.h"

namespace scratch_test {

using namespace chrel;
using chreltest::CodeOf;

// The client's side of scratch storage: one block, handed out in units.
struct ClientStore {
  std::vector<uint8_t> bytes;
  // Makes Lock succeed but hand out a null address.
  bool nullAddress = false;
  uint32_t unit = 16;
  // A nonzero value is returned by Create as its failure status; `offer` false instead returns
  // success with a null handle.
  uint32_t createStatus = 0;
  bool offer = true;
  uint32_t lockStatus = 0;
  int locks = 0;
  int unlocks = 0;
  int disposed = 0;
  uint32_t lastHint = 0;
};

// Create receives no client pointer, so it finds the current test's store here; the other
// callbacks get it as their handle.
ClientStore* gStore = nullptr;

// `granted` works both ways: it arrives holding the requested size and leaves holding the largest
// piece that one lock may cover.
uint32_t Create(void** handle, uint32_t size, uint32_t hint,
                uint32_t* granted) {
  gStore->lastHint = hint;
  if (gStore->createStatus) return gStore->createStatus;
  if (!gStore->offer) {
    *handle = nullptr;
    return 0;
  }
  EXPECT_EQ(*granted, size) << "the size is offered as the grant";
  gStore->bytes.assign(size, 0);
  *granted = gStore->unit;
  *handle = gStore;
  return 0;
}

void Dispose(void* handle) { ++static_cast<ClientStore*>(handle)->disposed; }

uint32_t Lock(void* handle, uint32_t offset, uint32_t length, uint8_t,
              void** data) {
  auto* store = static_cast<ClientStore*>(handle);
  if (store->lockStatus) return store->lockStatus;
  // An offset of 10 with length 6 just fits a 16-byte unit (10 + 6 = 16); length 7 would fail.
  EXPECT_LE(offset % store->unit + length, store->unit) << "one unit a lock";
  // Counted even when the address will be null, because the lock was still granted and has to be
  // paired with an unlock.
  ++store->locks;
  *data = store->nullAddress ? nullptr : store->bytes.data() + offset;
  return 0;
}

void Unlock(void* handle, uint32_t, uint32_t, uint8_t, void*) {
  ++static_cast<ClientStore*>(handle)->unlocks;
}

class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override { gStore = &store_; }
  // The scratch goes first, as it was made in the context, and the context goes before the count,
  // so that its own memory is included in the comparison of allocations and frees.
  void TearDown() override {
    scratch_.reset();
    if (context_) {
      EXPECT_EQ(ChrelDisposeGlobals(context_), 0u);
    }
    gStore = nullptr;
    EXPECT_EQ(counter_.allocations, counter_.frees);
  }
  // Without the callbacks the client has no scratch to give, and the engine has to use its own
  // memory.
  void MakeContext(bool callbacks) {
    ChrelClientInfo info = chreltest::CountingInfo(counter_);
    if (callbacks) {
      info.scratchCreate = Create;
      info.scratchDispose = Dispose;
      info.scratchLock = Lock;
      info.scratchUnlock = Unlock;
    }
    ASSERT_EQ(ChrelCreateGlobals(&context_, &info), 0u);
  }
  struct Deleter {
    void operator()(ChrelScratch* s) const { delete s; }
  };

  ClientStore store_;
  chreltest::CountingAllocator counter_;
  ChrelGlobals* context_ = nullptr;
  std::unique_ptr<ChrelScratch, Deleter> scratch_;
};

TEST_F(ScratchTest, ClientScratchReadsAndWritesUnitByUnit) {
  MakeContext(true);
  scratch_.reset(ChrelMakeScratch(context_, 64, 7, false));
  ASSERT_NE(scratch_, nullptr);
  EXPECT_EQ(store_.lastHint, 7u);
  EXPECT_EQ(scratch_->Size(), 64u);
  EXPECT_EQ(scratch_->Unit(), 16u);

  const uint8_t text[20] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                            11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  // Bytes 10 to 29 straddle the edge at 16, so the copy splits into 6 bytes in the first unit and
  // 14 in the second.
  scratch_->Write(10, 20, text);
  EXPECT_EQ(store_.locks, 2) << "10..16 and 16..30";
  EXPECT_EQ(store_.bytes[10], 1);
  EXPECT_EQ(store_.bytes[29], 20);

  store_.locks = store_.unlocks = 0;
  uint8_t back[20] = {};
  scratch_->Read(10, 20, back);
  EXPECT_EQ(store_.locks, 2) << "a read across two units locks twice";
  EXPECT_EQ(store_.unlocks, 2);
  EXPECT_EQ(std::memcmp(back, text, 20), 0);

  uint32_t within = 0;
  // 18 lies 2 bytes into its unit, and 2 + 14 = 16 ends exactly on the edge; one more byte would
  // cross it.
  EXPECT_TRUE(scratch_->InOneUnit(18, 14, &within));
  EXPECT_EQ(within, 2u);
  EXPECT_FALSE(scratch_->InOneUnit(18, 15, &within));

  {
    // The range holds its lock for as long as it lives, which is why the unlock count must not
    // move inside this block.
    ChrelScratchRange range(*scratch_, 32, 16, true);
    static_cast<uint8_t*>(range.Data())[0] = 99;
    EXPECT_EQ(store_.unlocks, 2);
  }
  EXPECT_EQ(store_.unlocks, 3) << "the range unlocks as it ends";
  EXPECT_EQ(store_.bytes[32], 99);

  EXPECT_EQ(CodeOf([&] { (void)scratch_->Lock(8, 16, false); }),
            kChrelScratchFailure)
      << "across a unit";
  store_.lockStatus = ChrelFourCC("gone");
  EXPECT_EQ(CodeOf([&] { scratch_->Read(0, 4, back); }), ChrelFourCC("gone"));
  EXPECT_EQ(store_.unlocks, 3) << "a failed lock leaves nothing locked";

  scratch_.reset();
  EXPECT_EQ(store_.disposed, 1);
}

TEST_F(ScratchTest, WithoutAClientOfferMemoryScratch) {
  MakeContext(false);
  EXPECT_EQ(ChrelMakeClientScratch(context_, 32, 0), nullptr);
  EXPECT_EQ(ChrelMakeScratch(context_, 32, 0, true), nullptr)
      << "client only: none";
  scratch_.reset(ChrelMakeScratch(context_, 100, 0, false));
  ASSERT_NE(scratch_, nullptr);
  // Memory scratch is a single unit of the full size, so one lock can cover everything.
  EXPECT_EQ(scratch_->Unit(), 100u);
  std::vector<uint8_t> data(100);
  // The values wrap at 256, so the last one is 297 - 256 = 41.
  for (int i = 0; i < 100; ++i) data[size_t(i)] = uint8_t(i * 3);
  scratch_->Write(0, 100, data.data());
  std::vector<uint8_t> back(100);
  scratch_->Read(0, 100, back.data());
  EXPECT_EQ(back, data);
  EXPECT_EQ(CodeOf([&] { (void)scratch_->Lock(90, 11, false); }),
            kChrelScratchFailure)
      << "past the end";
}

TEST_F(ScratchTest, ClientRefusalsAndStatuses) {
  MakeContext(true);
  // A null handle with status 0 means the client declines; that is no error, and only the
  // client-only maker answers null.
  store_.offer = false;
  EXPECT_EQ(ChrelMakeClientScratch(context_, 32, 0), nullptr);
  scratch_.reset(ChrelMakeScratch(context_, 32, 0, false));
  EXPECT_EQ(scratch_->Unit(), 32u) << "memory scratch instead";
  scratch_.reset();

  store_.offer = true;
  store_.createStatus = kChrelOutOfMemory;
  EXPECT_EQ(CodeOf([&] { (void)ChrelMakeScratch(context_, 32, 0, false); }),
            kChrelOutOfMemory)
      << "raised unchanged";

  store_.createStatus = 0;
  store_.unit = 0;
  EXPECT_EQ(CodeOf([&] { (void)ChrelMakeClientScratch(context_, 32, 0); }),
            kChrelScratchFailure)
      << "a unit of nothing could never be locked";
  // The two earlier attempts never received a handle, so this one disposal belongs to the unit of
  // 0.
  EXPECT_EQ(store_.disposed, 1) << "the handle goes back";
}

TEST_F(ScratchTest, ALockWithoutAnAddressIsGivenBack) {
  MakeContext(true);
  scratch_.reset(ChrelMakeScratch(context_, 64, 0, false));
  store_.nullAddress = true;
  uint8_t byte;
  EXPECT_EQ(CodeOf([&] { scratch_->Read(0, 1, &byte); }), kChrelScratchFailure);
  EXPECT_EQ(store_.locks, store_.unlocks) << "nothing left locked";
}

TEST_F(ScratchTest, TablesLargerThanTheClientsUnitLiveInEngineMemory) {
  MakeContext(true);
  // Four entries of four 16-bit values take 32 bytes, twice what the client lets one lock cover.
  const uint16_t entries[4 * 4] = {0, 1, 2, 3, 0, 4,  5,  6,
                                   0, 7, 8, 9, 0, 10, 11, 12};
  ChrelRef<ChrelTransform> table(
      ChrelTableTransform::Make(context_, int32_t(ChrelFourCC("RGB ")), 4,
                                ChrelFourCC("PRGB"), entries, false));
  EXPECT_EQ(store_.disposed, 1) << "the client's 16-byte units were given back";
  // Position 0x4000 x 4 / 0x8000 = 2 selects the third entry, {0, 7, 8, 9}.
  uint16_t gray = 0x4000, rgb[4] = {};
  table->ApplyToBuffers(&gray, rgb, 1, ChrelFourCC("G15K"), ChrelFourCC("PRGB"),
                        false);
  EXPECT_EQ(rgb[1], 7);
  EXPECT_EQ(rgb[3], 9);
}

TEST_F(ScratchTest, ROMScratchReadsCallerMemory) {
  MakeContext(false);
  std::vector<uint8_t> rom = {5, 6, 7, 8};
  // The scratch reads straight from `rom`, so the vector has to outlive it.
  scratch_.reset(ChrelMakeROMScratch(context_, 4, rom.data()));
  uint8_t back[2];
  scratch_->Read(1, 2, back);
  EXPECT_EQ(back[0], 6);
  EXPECT_EQ(back[1], 7);
  scratch_.reset();
  EXPECT_EQ(rom[3], 8) << "the memory is the caller's";
}

}  // namespace scratch_test
