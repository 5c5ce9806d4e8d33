// The scratch system: buffer and slot sizes, tile states, constant tiles,
// paging to the scratch file under a budget, and start-up and shut-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "fk/runtime/fk_component_slot.h"
#include "fk/runtime/fk_scratch.h"
#include "fk/runtime/fk_scratch_file.h"
#include "fk_test_support.h"

namespace scratch_test {

dng_memory_allocator& Allocator() { return DefaultMemoryAllocator(); }

// A tile of 16-bit samples, `rows` x `cols`, rows padded to `step` bytes.
struct Geometry {
  uint32_t rows;
  uint32_t cols;
  uint32_t step;
  // The last row carries no padding: 16 rows of 32 samples at step 72 take 15 * 72 + 64 = 1144
  // bytes. It needs at least one row, since rows - 1 is unsigned.
  uint32_t DataSize() const { return (rows - 1) * step + cols * 2; }
};

// The new tile comes with one reference, which the test must give back through
// ReleaseScratchTileRef. The lock has to be held here, and the 2 is the bytes per sample.
fk_scratch_tile* NewTile(fk_scratch_lock& lock, const Geometry& g) {
  return new fk_scratch_tile(lock, Allocator(), g.DataSize(), g.rows, g.cols, 2,
                             g.step);
}

// Plain indexing ignores row padding, so r * cols + c is right only where the step equals the
// bytes of a row's samples. Use it while the tile is acquired.
uint16_t* Samples(fk_scratch_tile* tile) {
  return static_cast<uint16_t*>(tile->Data());
}

// Goes through the byte step, so it also finds the right sample in padded rows.
uint16_t SampleAt(fk_scratch_tile* tile, const Geometry& g, uint32_t row,
                  uint32_t col) {
  uint16_t v;
  std::memcpy(&v, static_cast<uint8_t*>(tile->Data()) + row * g.step + col * 2,
              2);
  return v;
}

// A linear congruential generator, so the bytes depend on the seed alone and can be computed again
// for comparison. Each byte comes from bits 16 to 23, because the lowest bits of such a generator
// repeat after few steps. Padding inside `size` is overwritten too.
void FillPattern(fk_scratch_tile* tile, uint32_t size, uint32_t seed) {
  auto* p = static_cast<uint8_t*>(tile->Data());
  uint32_t x = seed * 2654435761u + 1;
  for (uint32_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    p[i] = uint8_t(x >> 16);
  }
}

// Repeats the arithmetic of FillPattern; the two must change together or every content check
// fails.
bool HasPattern(fk_scratch_tile* tile, uint32_t size, uint32_t seed) {
  std::vector<uint8_t> expected(size);
  uint32_t x = seed * 2654435761u + 1;
  for (uint32_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    expected[i] = uint8_t(x >> 16);
  }
  return std::memcmp(tile->Data(), expected.data(), size) == 0;
}

// The scratch system for one test, with or without a file system.
class ScratchSystem {
 public:
  // Tests that need a scratch folder declare EngineFolders before this object, so the file system
  // exists at start-up and outlives shut-down.
  ScratchSystem() { InitializeScratchSystem(); }
  // Locks are declared after this object in the tests, so they are gone by the time shut-down
  // runs.
  ~ScratchSystem() { TerminateScratchSystem(); }
};

TEST(ScratchSizes, BuffersHalveAndSlotsRoundToPages) {
  EXPECT_EQ(ScratchBlockSize(), 266112u);
  // The buffer is the block size halved as long as the data still fits: 266112 / 8 = 33264 holds
  // 20000 bytes, while the next half, 16632, would not. A request above the block size gets
  // exactly its own size.
  EXPECT_EQ(ScratchBufferSize(20000), 33264u);
  EXPECT_EQ(ScratchBufferSize(266112), 266112u);
  EXPECT_EQ(ScratchBufferSize(2079), 2079u);  // 266112 / 128
  EXPECT_EQ(ScratchBufferSize(2080), 4158u);
  EXPECT_EQ(ScratchBufferSize(1), 1u);
  EXPECT_EQ(ScratchBufferSize(300000), 300000u);
  // Each class is one of the halved sizes rounded up to a 4096-byte page, for example 133056 to 33
  // pages = 135168 and 2079 to one page.
  const uint32_t classes[] = {266240, 135168, 69632, 36864,
                              20480,  12288,  8192,  4096};
  ASSERT_EQ(ScratchSlotClassCount(), 8u);
  for (uint32_t i = 0; i < 8; ++i)
    EXPECT_EQ(ScratchSlotClassSize(i), classes[i]) << i;
  // The slot is picked by data size, not by buffer size: 20000 bytes fit the class of 20480
  // although their buffer has 33264.
  EXPECT_EQ(ScratchSlotClassSize(ScratchSlotClassFor(20000)), 20480u);
  EXPECT_EQ(ScratchSlotClassSize(ScratchSlotClassFor(4096)), 4096u);
  EXPECT_EQ(ScratchSlotClassSize(ScratchSlotClassFor(4097)), 8192u);
  EXPECT_THROW(ScratchSlotClassFor(266241), dng_exception);
}

TEST(ScratchTile, AnUnwrittenTileShowsItsCornerMarks) {
  ScratchSystem system;
  // 32 samples take 64 bytes, so the step of 72 leaves 8 bytes of padding and the lower corners
  // are found only by using the step.
  const Geometry g{16, 32, 72};
  fk_scratch_lock lock;
  fk_scratch_tile* tile = NewTile(lock, g);
  EXPECT_FALSE(tile->HasContent());
  tile->Acquire(lock, Allocator(), false);
  EXPECT_EQ(SampleAt(tile, g, 0, 0), 1);
  EXPECT_EQ(SampleAt(tile, g, 0, 31), 2);
  EXPECT_EQ(SampleAt(tile, g, 15, 0), 3);
  EXPECT_EQ(SampleAt(tile, g, 15, 31), 4);
  // The budget is charged with the whole buffer, not just the bytes the samples need.
  EXPECT_EQ(ScratchManager()->BytesInUse(), int64_t(tile->BufferSize()));
  tile->Release(lock);
  ReleaseScratchTileRef(lock, tile);
  EXPECT_EQ(ScratchManager()->BytesInUse(), 0);
}

TEST(ScratchTile, OneValueBecomesConstantOnTheLastRelease) {
  ScratchSystem system;
  const Geometry g{8, 8, 16};
  fk_scratch_lock lock;
  fk_scratch_tile* tile = NewTile(lock, g);
  tile->Acquire(lock, Allocator(), true);
  // The second user only reads. Its presence alone must put off the examination.
  tile->Acquire(lock, Allocator(), false);  // a second user
  for (uint32_t r = 0; r < g.rows; ++r)
    for (uint32_t c = 0; c < g.cols; ++c) Samples(tile)[r * 8 + c] = 777;
  // One user is left and may still be using the buffer, so the tile stays modified and is not
  // reduced to a constant yet.
  tile->Release(lock);
  EXPECT_EQ(tile->State(), uint32_t(fk_tile_state_modified));
  EXPECT_TRUE(tile->HasBuffer());
  tile->Release(lock);
  // The last release has compared the samples, kept the single value and given the buffer back, so
  // the value is now read from the tile itself.
  uint32_t value = 0;
  EXPECT_TRUE(tile->GetConstant(lock, value));
  EXPECT_EQ(value, 777u);
  EXPECT_FALSE(tile->HasBuffer());
  EXPECT_EQ(ScratchManager()->BytesInUse(), 0);
  ReleaseScratchTileRef(lock, tile);
}

// The odd sample sits in row 5, column 7, so the corners and the outer rows are all alike and only
// a look at the inner samples can find it.
TEST(ScratchTile, OneDifferentInnerSampleMakesATileVaried) {
  ScratchSystem system;
  struct Case {
    uint32_t bytesPerSample;
    uint32_t cols;
  } cases[] = {{1, 13}, {2, 13}, {4, 13}, {2, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytesPerSample);
    // Four bytes of padding follow the samples of a row. With one byte per sample and 13 columns
    // the step is 17 and the size 9 * 17 + 13 = 166, with no padding after the last row.
    const uint32_t step = c.cols * c.bytesPerSample + 4;
    const uint32_t size = 9 * step + c.cols * c.bytesPerSample;
    fk_scratch_lock lock;
    auto* tile = new fk_scratch_tile(lock, Allocator(), size, 10, c.cols,
                                     c.bytesPerSample, step);
    tile->Acquire(lock, Allocator(), true);
    auto* p = static_cast<uint8_t*>(tile->Data());
    std::memset(p, 0x22, size);
    // Only the first byte of the sample changes, at offset 5 * 17 + 7 = 92 in the first case. For
    // wider samples the rest of the sample keeps its old bytes.
    p[5 * step + 7 * c.bytesPerSample] = 0x23;
    tile->Release(lock);
    EXPECT_EQ(tile->State(), uint32_t(fk_tile_state_varied));
    EXPECT_TRUE(tile->HasBuffer());
    // Padding between rows does not count.
    tile->Acquire(lock, Allocator(), true);
    // Restores the sample and dirties the first padding byte of the same row, offset 98 in the
    // first case. Acquiring for writing makes the last release examine the tile afresh.
    p[5 * step + 7 * c.bytesPerSample] = 0x22;
    p[5 * step + c.cols * c.bytesPerSample] = 0x99;
    tile->Release(lock);
    EXPECT_TRUE(tile->IsConstant());
    ReleaseScratchTileRef(lock, tile);
  }
}

TEST(ScratchTile, SetConstantOnABufferlessTileNeedsNoMemory) {
  ScratchSystem system;
  const Geometry g{4, 4, 8};
  fk_scratch_lock lock;
  fk_scratch_tile* tile = NewTile(lock, g);
  // Without a buffer only the value is recorded, so nothing is charged to the budget. The samples
  // come into being at the next Acquire.
  tile->SetConstant(lock, 0xBEEF);
  EXPECT_TRUE(tile->IsConstant());
  EXPECT_FALSE(tile->HasBuffer());
  EXPECT_EQ(ScratchManager()->BytesInUse(), 0);
  tile->Acquire(lock, Allocator(), false);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(SampleAt(tile, g, i, 3), 0xBEEF);
  // With a buffer the new value fills it and waits for examination.
  tile->SetConstant(lock, 5);
  EXPECT_EQ(SampleAt(tile, g, 2, 2), 5);
  // The examination finds the 5 throughout and drops the buffer again.
  tile->Release(lock);
  EXPECT_FALSE(tile->HasBuffer());
  ReleaseScratchTileRef(lock, tile);
}

TEST(ScratchTile, ClonesCopyConstantsAndContent) {
  ScratchSystem system;
  const Geometry g{8, 16, 32};
  fk_scratch_lock lock;
  fk_scratch_tile* constant = NewTile(lock, g);
  constant->SetConstant(lock, 9);
  // Cloning a constant copies just its value. The copy has no buffer and is not released here,
  // unlike the clone of a varied tile below, which arrives acquired and must be released once.
  fk_scratch_tile* copy = constant->Clone(lock, Allocator());
  uint32_t value = 0;
  EXPECT_TRUE(copy->GetConstant(lock, value));
  EXPECT_EQ(value, 9u);
  EXPECT_FALSE(copy->HasBuffer());

  fk_scratch_tile* varied = NewTile(lock, g);
  varied->Acquire(lock, Allocator(), true);
  FillPattern(varied, g.DataSize(), 3);
  varied->Release(lock);
  fk_scratch_tile* copy2 = varied->Clone(lock, Allocator());
  EXPECT_TRUE(HasPattern(copy2, g.DataSize(), 3));
  copy2->Release(lock);  // the clone comes acquired
  EXPECT_EQ(copy2->State(), uint32_t(fk_tile_state_varied));

  // The extra reference makes the tile shared. The first release of a reference takes only that
  // one away, and the tile lives on until the loop below drops the last.
  copy2->AddSharedReference();
  EXPECT_TRUE(copy2->IsShared());
  ReleaseScratchTileRef(lock, copy2);
  EXPECT_FALSE(copy2->IsShared());
  for (fk_scratch_tile* t : {constant, copy, varied, copy2})
    ReleaseScratchTileRef(lock, t);
  EXPECT_EQ(ScratchManager()->BytesInUse(), 0);
}

std::vector<std::string> ScratchNamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    if (name.rfind("fk_sdk_", 0) == 0) names.push_back(name);
  }
  return names;
}

TEST(ScratchPaging, VariedTilesPageOutAndReadBackBitExact) {
  fktest::Watchdog watchdog;
  fktest::EngineFolders folders;
  ScratchSystem system;
  constexpr int64_t kLimit = 4 << 20;
  {
    fk_scratch_lock lock;
    ScratchManager()->SetLimit(kLimit);
  }
  // 256 tiles of 64 KiB: four times the budget.
  const Geometry g{128, 256, 512};
  const uint32_t size = g.DataSize();
  std::vector<fk_scratch_tile*> tiles;
  int64_t peak = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    fk_scratch_lock lock;
    fk_scratch_tile* tile = NewTile(lock, g);
    tile->Acquire(lock, Allocator(), true);
    FillPattern(tile, size, i);
    tile->Release(lock);
    peak = std::max(peak, ScratchManager()->BytesInUse());
    tiles.push_back(tile);
  }
  // One buffer above the limit is allowed, for the tile being acquired at that moment.
  EXPECT_LE(peak, kLimit + int64_t(ScratchBufferSize(size)));
  uint32_t stored = 0;
  {
    fk_scratch_lock lock;
    // A tile counts only if its content is in the file and its memory is gone; being stored alone
    // does not prove that the buffer was dropped.
    for (fk_scratch_tile* tile : tiles)
      stored += tile->State() == fk_tile_state_stored && !tile->HasBuffer();
  }
  // At most 63 or 64 of the 256 buffers can remain, so about 192 tiles must be out; 180 leaves
  // some room.
  EXPECT_GE(stored, 180u);
  // Tiles have been written out by now, yet no name with the scratch prefix shows in the folder.
  EXPECT_TRUE(ScratchNamesIn(folders.dir() / "tmp").empty());

  // Reading everything pushes earlier tiles out again, so the second pass checks that content
  // survives repeated paging.
  for (uint32_t pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 0; i < tiles.size(); ++i) {
      fk_scratch_lock lock;
      tiles[i]->Acquire(lock, Allocator(), false);
      EXPECT_TRUE(HasPattern(tiles[i], size, i)) << i;
      tiles[i]->Release(lock);
      EXPECT_LE(ScratchManager()->BytesInUse(),
                kLimit + int64_t(ScratchBufferSize(size)));
    }
  }
  // Rewritten tiles give their slots back; the file does not grow.
  uint64_t end = 0;
  {
    fk_scratch_lock lock;
    end = ScratchFileSlot().Get<fk_scratch_file>()->End();
    // Acquiring for writing gives up the slot at once, because its stored copy is about to become
    // out of date.
    tiles[0]->Acquire(lock, Allocator(), true);
    EXPECT_FALSE(tiles[0]->HasSlot());
    FillPattern(tiles[0], size, 1000);
    tiles[0]->Release(lock);
  }
  // Reading the 255 other tiles needs far more than the budget, which drives the rewritten tile 0
  // back out. It must find room without moving the end of the file.
  for (uint32_t i = 1; i < tiles.size(); ++i) {
    fk_scratch_lock lock;
    tiles[i]->Acquire(lock, Allocator(), false);
    tiles[i]->Release(lock);
  }
  {
    fk_scratch_lock lock;
    EXPECT_EQ(ScratchFileSlot().Get<fk_scratch_file>()->End(), end);
    tiles[0]->Acquire(lock, Allocator(), false);
    EXPECT_TRUE(HasPattern(tiles[0], size, 1000));
    tiles[0]->Release(lock);
    for (fk_scratch_tile* tile : tiles) ReleaseScratchTileRef(lock, tile);
    EXPECT_EQ(ScratchManager()->BytesInUse(), 0);
  }
  EXPECT_TRUE(ScratchNamesIn(folders.dir() / "tmp").empty());
}

TEST(ScratchPaging, ThreadsShareTilesUnderASmallBudget) {
  fktest::Watchdog watchdog;
  fktest::EngineFolders folders;
  ScratchSystem system;
  {
    fk_scratch_lock lock;
    ScratchManager()->SetLimit(1 << 20);
  }
  const Geometry g{64, 128, 256};
  const uint32_t size = g.DataSize();
  std::vector<fk_scratch_tile*> tiles;
  {
    fk_scratch_lock lock;
    for (uint32_t i = 0; i < 48; ++i) {
      fk_scratch_tile* tile = NewTile(lock, g);
      tile->Acquire(lock, Allocator(), true);
      FillPattern(tile, size, i);
      tile->Release(lock);
      tiles.push_back(tile);
    }
  }
  std::atomic<uint32_t> bad{0};
  std::vector<std::thread> workers;
  for (uint32_t w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      for (uint32_t n = 0; n < 200; ++n) {
        // 7 and 48 have no common factor, so each worker reaches every tile within 48 steps and
        // goes round more than four times in 200. The offset of 13 starts the workers on different
        // tiles.
        const uint32_t i = (n * 7 + w * 13) % tiles.size();
        fk_scratch_lock lock;
        tiles[i]->Acquire(lock, Allocator(), false);
        // The tile stays acquired while the lock is free, which keeps its buffer in place for
        // reading. The lock is taken again because Release needs it.
        lock.Release();  // read outside the lock, as image code does
        // Mismatches go into an atomic counter and are checked once, after the threads have
        // joined.
        if (!HasPattern(tiles[i], size, i)) ++bad;
        lock.Acquire();
        tiles[i]->Release(lock);
      }
    });
  }
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(bad.load(), 0u);
  fk_scratch_lock lock;
  for (fk_scratch_tile* tile : tiles) ReleaseScratchTileRef(lock, tile);
}

TEST(ScratchPaging, WithoutAScratchFileTheBudgetIsDropped) {
  fktest::EngineFolders folders;
  // With its folder gone the scratch file cannot be created. This has to happen before the tiles
  // exceed the budget and paging is first tried.
  std::filesystem::remove_all(folders.dir() / "tmp");
  ScratchSystem system;
  {
    fk_scratch_lock lock;
    ScratchManager()->SetLimit(1 << 20);
  }
  const Geometry g{128, 256, 512};
  std::vector<fk_scratch_tile*> tiles;
  fk_scratch_lock lock;
  for (uint32_t i = 0; i < 32; ++i) {
    fk_scratch_tile* tile = NewTile(lock, g);
    // 32 buffers of 66528 bytes come to about 2 MiB, twice the limit, so paging is needed along
    // the way. Its failure must not reach the caller.
    EXPECT_NO_THROW(tile->Acquire(lock, Allocator(), true));
    FillPattern(tile, g.DataSize(), i);
    tile->Release(lock);
    tiles.push_back(tile);
  }
  // The limit is lifted for good instead, and the tiles stay in memory with their buffers.
  EXPECT_EQ(ScratchManager()->Limit(), fk_scratch_manager::kUnlimited);
  EXPECT_GT(ScratchManager()->BytesInUse(), 1 << 20);
  EXPECT_TRUE(ScratchFileSlot().IsEmpty());
  for (uint32_t i = 0; i < tiles.size(); ++i) {
    EXPECT_TRUE(tiles[i]->HasBuffer());
    ReleaseScratchTileRef(lock, tiles[i]);
  }
}

TEST(ScratchSystemLifecycle, NoFileSystemMeansNoBudget) {
  // A precondition: this test sets up no EngineFolders, and none may be left over from an earlier
  // test.
  ASSERT_EQ(fk_file_system::Get(), nullptr);
  ScratchSystem system;
  fk_scratch_lock lock;
  EXPECT_EQ(ScratchManager()->Limit(), fk_scratch_manager::kUnlimited);
  EXPECT_EQ(ScratchManager()->Margin(), 16 * 266112);
}

TEST(ScratchSystemLifecycle, ABudgetFollowsPhysicalMemoryWithinBounds) {
  fktest::EngineFolders folders;
  ScratchSystem system;
  fk_scratch_lock lock;
  // The bounds are 256 MiB and 1 GiB, so the test holds whatever memory the machine has.
  EXPECT_GE(ScratchManager()->Limit(), int64_t(1) << 28);
  EXPECT_LE(ScratchManager()->Limit(), int64_t(1) << 30);
}

// Calls start and stop directly, not through ScratchSystem, because the state after the stop is
// checked as well. Each lock is kept in its own block and is free again before the next start or
// stop.
TEST(ScratchSystemLifecycle, ASecondStartFailsAndKeepsTheFirst) {
  InitializeScratchSystem();
  fk_scratch_manager* first = nullptr;
  {
    fk_scratch_lock lock;
    first = ScratchManager();
  }
  try {
    InitializeScratchSystem();
    ADD_FAILURE() << "second start accepted";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_program);
  }
  {
    fk_scratch_lock lock;
    EXPECT_EQ(ScratchManager(), first);
    EXPECT_FALSE(ScratchThreadSlot().IsEmpty());
  }
  TerminateScratchSystem();
  EXPECT_TRUE(ScratchManagerSlot().IsEmpty());
  EXPECT_TRUE(ScratchThreadSlot().IsEmpty());
  TerminateScratchSystem();  // stopping a stopped system does nothing
}

TEST(ScratchTile, AChainJoinsTheRecencyListAtOnce) {
  ScratchSystem system;
  const Geometry g{4, 4, 8};
  fk_scratch_lock lock;
  fk_scratch_tile* first = NewTile(lock, g);  // listed on its own
  // Passing a previous tile, even a null one, builds a chain: a begins it and b follows a. These
  // tiles join the recency list only through AppendTileChain, which is given the first and the
  // last of them and is called here without the lock.
  fk_scratch_tile* a = new fk_scratch_tile(lock, Allocator(), g.DataSize(),
                                           g.rows, g.cols, 2, g.step, nullptr);
  fk_scratch_tile* b = new fk_scratch_tile(lock, Allocator(), g.DataSize(),
                                           g.rows, g.cols, 2, g.step, a);
  lock.Release();
  AppendTileChain(a, b);
  lock.Acquire();
  // Every tile of the chain counts its buffer against the budget.
  for (fk_scratch_tile* t : {first, a, b}) {
    t->Acquire(lock, Allocator(), false);
    EXPECT_EQ(ScratchManager()->BytesInUse(), int64_t(t->BufferSize()));
    t->Release(lock);
    // The tile still has its buffer, so SetConstant fills it and the charge remains. Only the next
    // Acquire and Release examine the samples and bring the count back to 0, which the next tile
    // in the loop relies on.
    t->SetConstant(lock, 0);
    EXPECT_EQ(ScratchManager()->BytesInUse(), int64_t(t->BufferSize()));
    t->Acquire(lock, Allocator(), false);
    t->Release(lock);
    EXPECT_EQ(ScratchManager()->BytesInUse(), 0);
  }
  for (fk_scratch_tile* t : {first, a, b}) ReleaseScratchTileRef(lock, t);
}

// No ScratchSystem is started, so there is no manager to charge; acquiring, examining and
// releasing must manage without one.
TEST(ScratchTile, WorksWithoutAScratchSystem) {
  const Geometry g{4, 4, 8};
  fk_scratch_lock lock;
  fk_scratch_tile* tile = NewTile(lock, g);
  tile->Acquire(lock, Allocator(), true);
  Samples(tile)[0] = 1;
  tile->Release(lock);
  EXPECT_EQ(tile->State(), uint32_t(fk_tile_state_varied));
  ReleaseScratchTileRef(lock, tile);
  // Four rows at step 8 need 3 * 8 + 8 = 32 bytes, so a size of 10 is refused. The constructor
  // throws, new frees the memory itself and no reference is left to release.
  EXPECT_THROW(new fk_scratch_tile(lock, Allocator(), 10, 4, 4, 2, 8),
               dng_exception);
}

}  // namespace scratch_test
