// The scratch raster pool: new rasters carry the pool's alignment and
// growth unit and no memory; pooled shapes come back last in, first out,
// one list per depth and plane count; other shapes are never kept.
#include "ormund/pixmaps/raster/CPixmapPool.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace pixmap_pool_test {

using namespace Ormund;

TEST(PixmapPool, NewRastersHaveTheShapeAndNoMemoryYet) {
  CPixmapPool pool(4, 4096);
  std::unique_ptr<CBufferedPixmap> p = pool.TakePixmap(16, 3);
  ASSERT_NE(p, nullptr);
  const CMemoryPixmap& raster = p->GetPixmap();
  EXPECT_EQ(raster.GetDepth(), 16);
  EXPECT_EQ(raster.GetPlaneCount(), 3);
  EXPECT_EQ(raster.GetRowAlignment(), 4);
  EXPECT_EQ(raster.GetGrowthUnit(), 4096u);
  EXPECT_EQ(raster.GetStorage().GetSize(), 0u);
  EXPECT_EQ(raster.GetBaseAddress(), nullptr);
  // Sized by the taker, it gets memory in whole growth units.
  p->SetSize(10, 3);
  EXPECT_EQ(raster.GetStorage().GetSize(), 4096u);
  EXPECT_EQ(p->GetBuffer().GetPlaneCount(), 3);
}

TEST(PixmapPool, ShapesOutsideTheTableAreAlwaysNewAndNeverKept) {
  struct Case {
    int32_t depth;
    int32_t planes;
  };
  const Case cases[] = {{24, 1}, {8, 9}, {8, 0}, {16, -1}, {1, 1}, {128, 4}};
  CPixmapPool pool(4, 4096);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.depth << " bits, " << c.planes << " planes");
    std::unique_ptr<CBufferedPixmap> a = pool.TakePixmap(c.depth, c.planes);
    std::unique_ptr<CBufferedPixmap> b = pool.TakePixmap(c.depth, c.planes);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->GetPixmap().GetDepth(), c.depth);
    pool.GiveBackPixmap(std::move(a));
    pool.GiveBackPixmap(std::move(b));
    EXPECT_EQ(pool.IdleCount(c.depth, c.planes), 0u);
  }
}

TEST(PixmapPool, TheRasterGivenBackIsTheNextTaken) {
  CPixmapPool pool(4, 4096);
  std::unique_ptr<CBufferedPixmap> first = pool.TakePixmap(8, 4);
  std::unique_ptr<CBufferedPixmap> second = pool.TakePixmap(8, 4);
  CBufferedPixmap* const firstRaw = first.get();
  CBufferedPixmap* const secondRaw = second.get();
  second->SetSize(20, 5);
  pool.GiveBackPixmap(std::move(first));
  pool.GiveBackPixmap(std::move(second));
  EXPECT_EQ(pool.IdleCount(8, 4), 2u);

  std::unique_ptr<CBufferedPixmap> again = pool.TakePixmap(8, 4);
  EXPECT_EQ(again.get(), secondRaw);
  // It comes back as it went, memory and all.
  EXPECT_EQ(again->GetPixmap().GetWidth(), 20);
  std::unique_ptr<CBufferedPixmap> older = pool.TakePixmap(8, 4);
  EXPECT_EQ(older.get(), firstRaw);
  EXPECT_EQ(pool.IdleCount(8, 4), 0u);
}

TEST(PixmapPool, EachDepthAndPlaneCountHasItsOwnList) {
  CPixmapPool pool(4, 4096);
  std::unique_ptr<CBufferedPixmap> grey = pool.TakePixmap(8, 1);
  CBufferedPixmap* const greyRaw = grey.get();
  pool.GiveBackPixmap(std::move(grey));

  for (auto [depth, planes] : {std::pair{16, 1}, std::pair{8, 2}, std::pair{64, 8}}) {
    std::unique_ptr<CBufferedPixmap> other = pool.TakePixmap(depth, planes);
    EXPECT_EQ(other->GetPixmap().GetDepth(), depth);
    EXPECT_EQ(other->GetPixmap().GetPlaneCount(), planes);
    pool.GiveBackPixmap(std::move(other));
    EXPECT_EQ(pool.IdleCount(depth, planes), 1u);
  }
  EXPECT_EQ(pool.IdleCount(8, 1), 1u);
  EXPECT_EQ(pool.TakePixmap(8, 1).get(), greyRaw);
}

TEST(PixmapPool, ClearingDestroysEveryIdleRaster) {
  CPixmapPool pool(4, 4096);
  pool.GiveBackPixmap(nullptr);  // nothing for none
  for (int32_t depth : {8, 16, 32, 64})
    for (int32_t planes = 1; planes <= 8; ++planes) {
      std::unique_ptr<CBufferedPixmap> p = pool.TakePixmap(depth, planes);
      p->SetSize(3, 3);
      pool.GiveBackPixmap(std::move(p));
    }
  EXPECT_EQ(pool.IdleCount(32, 5), 1u);
  pool.ClearPool();
  for (int32_t depth : {8, 16, 32, 64})
    for (int32_t planes = 1; planes <= 8; ++planes) EXPECT_EQ(pool.IdleCount(depth, planes), 0u);
  // The pool still serves after clearing; what it holds at its end goes
  // with it (the sanitizer would report a leak).
  pool.GiveBackPixmap(pool.TakePixmap(32, 2));
  EXPECT_EQ(pool.IdleCount(32, 2), 1u);
}

}  // namespace pixmap_pool_test
