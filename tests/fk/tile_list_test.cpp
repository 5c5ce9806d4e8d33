// The engine image's tile store: geometry, copy on write, constants.
#include "fk/pipe/fk_tile_list.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/runtime/fk_scratch.h"

namespace tile_list_test {

// Holds one reference to a list and gives it back at the end of the test, even when FAIL returns
// early. The constructor takes over the reference that new or Clone handed out and adds none of
// its own.
struct ListRef {
  explicit ListRef(fk_tile_list* l) : list(l) {}
  ~ListRef() {
    if (list) list->Release();
  }
  fk_tile_list* operator->() const { return list; }
  fk_tile_list* list;
};

TEST(TileList, WideImagesGetRowsOfNearlySquareTiles) {
  ListRef list(new fk_tile_list({2000, 3000}, 3, 2, DefaultMemoryAllocator()));
  // 2000 / 223 rounds up to 9 tile rows and 3000 / 192 to 16 tile columns, so the last row and
  // column of tiles are cut short.
  EXPECT_EQ(list->TileSize(), dng_point_int32(223, 192));
  EXPECT_EQ(list->TilesDown(), 9u);
  EXPECT_EQ(list->TilesAcross(), 16u);
  fk_scratch_lock lock;
  dng_pixel_buffer b;
  // Last tile row: 2000 - 8 * 223 = 216 rows; last column 3000 - 15 * 192.
  fk_scratch_tile* t = list->AcquireTile(lock, b, {1784, 2880, 2000, 3000},
                                         false, DefaultMemoryAllocator());
  // Steps count samples, not bytes, and follow the clipped tile: 3000 - 2880 = 120 columns for a
  // plane, times 3 planes for a row. A full-width tile gives 192 below.
  EXPECT_EQ(b.fPlaneStep, 120);
  EXPECT_EQ(b.fRowStep, 360);
  fk_tile_list::ReleaseTile(lock, t);
  t = list->AcquireTile(lock, b, {0, 0, 10, 10}, false,
                        DefaultMemoryAllocator());
  EXPECT_EQ(b.fPlaneStep, 192);
  fk_tile_list::ReleaseTile(lock, t);
  // The size is in bytes: 120 two-byte samples make 240 for one row of a plane, times 216 rows and
  // 3 planes.
  EXPECT_EQ(list->TileAt(8, 15)->DataSize(), 240u * 216 * 3);
}

TEST(TileList, UprightImagesGetColumnsOfNearlySquareTiles) {
  ListRef list(new fk_tile_list({3000, 2000}, 3, 2, DefaultMemoryAllocator()));
  // The tiles are now wider than tall, and 2000 / 224 and 3000 / 198 round up to the wide image's
  // counts, swapped.
  EXPECT_EQ(list->TileSize(), dng_point_int32(198, 224));
  EXPECT_EQ(list->TilesAcross(), 9u);
  EXPECT_EQ(list->TilesDown(), 16u);
}

TEST(TileList, SmallImagesAreOneTile) {
  ListRef list(new fk_tile_list({5, 7}, 1, 1, DefaultMemoryAllocator()));
  EXPECT_EQ(list->TileSize(), dng_point_int32(5, 7));
  EXPECT_EQ(list->TilesAcross(), 1u);
}

// Stores v + row + column, so a sample reveals both its base value and its position. The area must
// lie inside one tile, and the sum is cut to 16 bits.
void WriteTile(fk_tile_list* list, const dng_rect_int32& area, uint16_t v) {
  fk_scratch_lock lock;
  dng_pixel_buffer b;
  fk_scratch_tile* t =
      list->AcquireTile(lock, b, area, true, DefaultMemoryAllocator());
  for (int32_t r = area.t; r < area.b; ++r)
    for (int32_t c = area.l; c < area.r; ++c)
      *static_cast<uint16_t*>(b.DirtyPixel(r, c)) = uint16_t(v + r + c);
  fk_tile_list::ReleaseTile(lock, t);
}

// The sample is copied out before the release, because the buffer points into memory that is only
// held while the tile is acquired.
uint16_t ReadSample(fk_tile_list* list, int32_t r, int32_t c) {
  fk_scratch_lock lock;
  dng_pixel_buffer b;
  fk_scratch_tile* t = list->AcquireTile(lock, b, {r, c, r + 1, c + 1}, false,
                                         DefaultMemoryAllocator());
  const uint16_t v = *static_cast<const uint16_t*>(b.ConstPixel(r, c));
  fk_tile_list::ReleaseTile(lock, t);
  return v;
}

TEST(TileList, WritingATileOfACloneCopiesThatTileOnly) {
  ListRef a(new fk_tile_list({600, 600}, 1, 2, DefaultMemoryAllocator()));
  const dng_rect_int32 first(0, 0, 4, 4);
  WriteTile(a.list, first, 100);
  ListRef b(a->Clone(DefaultMemoryAllocator()));
  EXPECT_TRUE(a->TileAt(0, 0)->IsShared());
  // The source list keeps this tile alive, so its address cannot be reused for the copy and
  // comparing the pointers is meaningful.
  fk_scratch_tile* before = b->TileAt(0, 0);
  WriteTile(b.list, first, 500);
  EXPECT_NE(b->TileAt(0, 0), before) << "written tile copied";
  // Making the copy gave up the clone's reference to the old tile, which leaves the source as its
  // only holder.
  EXPECT_FALSE(a->TileAt(0, 0)->IsShared());
  EXPECT_EQ(a->TileAt(1, 1), b->TileAt(1, 1)) << "others still shared";
  EXPECT_EQ(ReadSample(a.list, 2, 3), 105) << "the source keeps its pixels";
  EXPECT_EQ(ReadSample(b.list, 2, 3), 505);
  fk_scratch_tile* copy = b->TileAt(0, 0);
  // The tile now belongs to the clone alone, so this write happens in place; sample (2, 3) becomes
  // 900 + 2 + 3 = 905.
  WriteTile(b.list, first, 900);
  EXPECT_EQ(b->TileAt(0, 0), copy) << "a second write copies nothing";
  EXPECT_EQ(ReadSample(b.list, 2, 3), 905);
  EXPECT_EQ(ReadSample(a.list, 2, 3), 105);
  // The copy ends with no acquisition left, like any tile.
  EXPECT_EQ(copy->ReferenceCount(), 1u);
}

TEST(TileList, ConstantsWithoutPixelMemory) {
  ListRef list(new fk_tile_list({600, 900}, 3, 2, DefaultMemoryAllocator()));
  const dng_rect_int32 all(0, 0, 600, 900);
  fk_scratch_lock lock;
  uint32_t value = 7;
  // A tile that was neither written nor filled has no content, so there is no constant to report
  // either.
  EXPECT_FALSE(list->GetConstant(lock, {0, 0, 10, 10}, value));
  EXPECT_FALSE(list->AllHaveContent(all));
  list->FillConstant(lock, 1234, all);
  EXPECT_TRUE(list->AllConstant(all));
  EXPECT_TRUE(list->AllHaveContent(all));
  EXPECT_TRUE(list->GetConstant(lock, all, value));
  EXPECT_EQ(value, 1234u);
  for (uint32_t i = 0; i < list->TilesDown(); ++i)
    for (uint32_t j = 0; j < list->TilesAcross(); ++j)
      EXPECT_FALSE(list->TileAt(i, j)->HasBuffer());
  list->FillConstant(lock, 99, {0, 0, 1, 1});
  EXPECT_FALSE(list->GetConstant(lock, all, value)) << "two constants";
  EXPECT_TRUE(list->GetConstant(lock, {0, 0, 1, 1}, value));
  EXPECT_EQ(value, 99u);
  // The outer lock is given up first because ReadSample takes one of its own. Its acquisition must
  // then turn the constant into real samples.
  lock.Release();
  EXPECT_EQ(ReadSample(list.list, 599, 899), 1234);
}

TEST(TileList, AreasCrossingATileEdgeAreRefused) {
  ListRef list(new fk_tile_list({600, 900}, 1, 2, DefaultMemoryAllocator()));
  fk_scratch_lock lock;
  dng_pixel_buffer b;
  const int32_t h = list->TileSize().v;
  try {
    // Rows h - 1 and h are the last of one tile and the first of the next, so two rows are enough
    // to cross the edge.
    list->AcquireTile(lock, b, {h - 1, 0, h + 1, 1}, false,
                      DefaultMemoryAllocator());
    FAIL();
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), 100000);
  }
}

}  // namespace tile_list_test

namespace tile_list_test {

TEST(TileList, ThreadsWritingTilesOfACloneLeaveTheSourceAlone) {
  ListRef a(new fk_tile_list({800, 800}, 1, 2, DefaultMemoryAllocator()));
  const dng_point_int32 tile = a->TileSize();
  const uint32_t across = a->TilesAcross(), down = a->TilesDown();
  for (uint32_t i = 0; i < down; ++i)
    for (uint32_t j = 0; j < across; ++j)
      WriteTile(
          a.list,
          dng_rect_int32(int32_t(i) * tile.v, int32_t(j) * tile.h,
                         int32_t(i) * tile.v + 2, int32_t(j) * tile.h + 2),
          uint16_t(i * 10 + j));
  ListRef b(a->Clone(DefaultMemoryAllocator()));
  std::vector<std::thread> threads;
  // k is captured by value because the loop changes it while threads run. The other captures are
  // references, which stay valid because every thread is joined before the test ends.
  for (uint32_t k = 0; k < 8; ++k)
    threads.emplace_back([&, k] {
      // Striding by 8 gives each tile to exactly one thread: thread 3 takes tiles 3, 11, 19 and so
      // on. Writers of the clone therefore never meet on a tile, while the source is being read at
      // the same time.
      for (uint32_t n = k; n < across * down; n += 8) {
        const int32_t i = int32_t(n / across), j = int32_t(n % across);
        WriteTile(b.list,
                  dng_rect_int32(i * tile.v, j * tile.h, i * tile.v + 2,
                                 j * tile.h + 2),
                  uint16_t(1000 + n));
        (void)ReadSample(a.list, i * tile.v, j * tile.h);
      }
    });
  for (std::thread& t : threads) t.join();
  for (uint32_t i = 0; i < down; ++i)
    for (uint32_t j = 0; j < across; ++j) {
      const int32_t r = int32_t(i) * tile.v + 1, c = int32_t(j) * tile.h + 1;
      EXPECT_EQ(ReadSample(a.list, r, c), uint16_t(i * 10 + j + r + c));
      EXPECT_EQ(ReadSample(b.list, r, c),
                uint16_t(1000 + i * across + j + r + c));
      EXPECT_NE(a->TileAt(i, j), b->TileAt(i, j));
    }
}

}  // namespace tile_list_test
