// Memory pixmaps (their block, growth unit and sizes) and buffered pixmaps.
#include "ormund/pixmaps/raster/CMemoryPixmap.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ormund/core/CException.h"

namespace memory_pixmap_test {

using namespace Ormund;

// Checks how much memory a pixmap's block takes and when that block is replaced, then how a
// buffered pixmap keeps its buffer in step with the pixmap it holds. The expected sizes follow
// from row bytes, rounded up to the row alignment, times height times planes, and then from the
// growth unit. This helper reads the block size that the memory tests compare before and after a
// change.
uint32_t StorageOf(const CMemoryPixmap& p) { return p.GetStorage().GetSize(); }

TEST(MemoryPixmap, ConstructorsReserveTheRaster) {
  // 10 pixels of 8 bits round up to 12 bytes a row at alignment 4, and 12 x 5 rows x 3 planes is
  // 180.
  EXPECT_EQ(StorageOf(CMemoryPixmap(8, 10, 5, 3, 4, 0)), 180u);

  CMemoryPixmap empty(8, 3, 4, 0);
  EXPECT_EQ(StorageOf(empty), 0u);
  EXPECT_EQ(empty.GetBaseAddress(), nullptr);
  EXPECT_EQ(empty.GetBounds(), CRect());

  CMemoryPixmap placed(16, -2, 3, 5, 4, 2, 1, 0);
  EXPECT_EQ(placed.GetBounds(), CRect(-2, 3, 3, 7));
  EXPECT_EQ(StorageOf(placed), 10u * 4 * 2);

  CMemoryPixmap byRect(CRect(1, 2, 8, 5), 8, 3, 1, 0);
  EXPECT_EQ(byRect.GetBounds(), CRect(1, 2, 8, 5));
  EXPECT_EQ(StorageOf(byRect), 7u * 3 * 3);

  // The raster needs 4 x 3 = 12 bytes, which the growth unit lifts to one full 4096.
  CMemoryPixmap unit(8, 3, 3, 1, 4, 4096);
  EXPECT_EQ(StorageOf(unit), 4096u);
}

TEST(MemoryPixmap, GrowthUnitOnlyGrows) {
  CMemoryPixmap p(8, 1, 4, 4096);
  p.Reserve(100);
  EXPECT_EQ(StorageOf(p), 4096u);
  // With a non-zero unit a smaller request keeps the block. Only MakeEmpty below gives it back.
  p.Reserve(50);
  EXPECT_EQ(StorageOf(p), 4096u);
  p.Reserve(5000);
  EXPECT_EQ(StorageOf(p), 8192u);
  // 12 x 10 = 120 bytes fit in the 8192 already held, so resizing the raster does not shrink the
  // block.
  p.SetSize(10, 10);
  EXPECT_EQ(StorageOf(p), 8192u);
  p.MakeEmpty();
  EXPECT_EQ(StorageOf(p), 0u);
  EXPECT_EQ(p.GetBaseAddress(), nullptr);
}

TEST(MemoryPixmap, UnitZeroFollowsTheSizeExactly) {
  CMemoryPixmap p(8, 10, 5, 1, 4, 0);
  EXPECT_EQ(StorageOf(p), 60u);
  // Unit 0 lets the block shrink as well: 5 pixels take 8 bytes a row, and 8 x 5 is 40. The 20 x 2
  // raster below also comes to 40.
  p.SetSize(5, 5);
  EXPECT_EQ(p.GetRowBytes(), 8);
  EXPECT_EQ(StorageOf(p), 40u);
  p.SetSize(CPoint(20, 2));
  EXPECT_EQ(StorageOf(p), 40u);
  p.MakeEmpty();
  EXPECT_EQ(StorageOf(p), 0u);
}

TEST(MemoryPixmap, UnitOneRoundsNothing) {
  CMemoryPixmap p(8, 1, 1, 1);
  p.Reserve(10);
  EXPECT_EQ(StorageOf(p), 10u);
  p.Reserve(3);
  EXPECT_EQ(StorageOf(p), 10u);
}

TEST(MemoryPixmap, SameSizeLeavesTheStorageAlone) {
  CMemoryPixmap p(8, 10, 5, 1, 4, 0);
  uint8_t* base = p.GetBaseAddress();
  std::memset(base, 7, StorageOf(p));
  p.SetSize(10, 5);
  EXPECT_EQ(p.GetBaseAddress(), base);
  // Byte 59 is the last of the 12 x 5 block, so the fill survived to its end.
  EXPECT_EQ(base[59], 7);
  // The rectangle is still 10 x 5. Just the origin moves, so pointers into the block stay valid.
  p.SetBounds(CRect(3, 3, 13, 8));
  EXPECT_EQ(p.GetBaseAddress(), base);
  EXPECT_EQ(p.GetOrigin(), CPoint(3, 3));
}

TEST(MemoryPixmap, CopiesOwnTheirBytes) {
  CMemoryPixmap a(8, 2, 3, 4, 2, 1, 1, 0);
  std::memset(a.GetBaseAddress(), 9, StorageOf(a));
  CMemoryPixmap b(a);
  EXPECT_NE(b.GetBaseAddress(), a.GetBaseAddress());
  EXPECT_EQ(b.GetBounds(), a.GetBounds());
  EXPECT_EQ(std::memcmp(b.GetBaseAddress(), a.GetBaseAddress(), StorageOf(a)), 0);

  CMemoryPixmap c(16, 1, 1, 0);
  c = a;
  // Assignment takes over the depth too: c began with 16 bits and no raster.
  EXPECT_EQ(c.GetDepth(), 8);
  EXPECT_EQ(StorageOf(c), StorageOf(a));
  EXPECT_EQ(c.GetBaseAddress()[0], 9);
  uint8_t* before = c.GetBaseAddress();
  // Self-assignment must not free the block before copying from it, so the address has to stay the
  // same.
  c = c;
  EXPECT_EQ(c.GetBaseAddress(), before);
}

TEST(MemoryPixmap, ClearZeroesThePlanes) {
  CMemoryPixmap p(32, 3, 3, 2, 4, 0);
  std::memset(p.GetBaseAddress(), 0xFF, StorageOf(p));
  p.Clear();
  for (uint32_t i = 0; i < StorageOf(p); ++i) ASSERT_EQ(p.GetBaseAddress()[i], 0);
}

TEST(MemoryPixmap, SizesBeyondABlockAreOutOfMemory) {
  // 64 Ki x 64 Ki x 4 planes is 16 GiB; 64 Ki x (64 Ki + 1) x 1 plane wraps
  // to 64 KiB in 32 bits. Neither may reach the allocator.
  struct Case {
    int32_t width, height, planes;
  };
  for (const Case& c : {Case{65536, 65536, 4}, Case{65536, 65537, 1}}) {
    try {
      CMemoryPixmap p(8, c.width, c.height, c.planes, 1, 0);
      FAIL() << "no throw";
    } catch (const CSystemError& e) {
      EXPECT_EQ(e.GetCode(), kErrorOutOfMemory);
    }
  }
  // From SetSize the new geometry stays while the block keeps its size.
  CMemoryPixmap p(8, 4, 4, 1, 1, 0);
  // The throw comes after the geometry is set, so a caller that catches it holds a pixmap whose
  // size no longer matches its 16-byte block.
  EXPECT_THROW(p.SetSize(65536, 65537), CSystemError);
  EXPECT_EQ(p.GetWidth(), 65536);
  EXPECT_EQ(StorageOf(p), 16u);
  // Rounding to the growth unit cannot wrap either.
  CMemoryPixmap q(8, 1, 1, 4096);
  // The next multiple of 4096 above this request is 2^32, which would be 0 in 32 bits.
  EXPECT_THROW(q.Reserve(UINT32_MAX - 10), CSystemError);
  EXPECT_EQ(StorageOf(q), 0u);
}

TEST(BufferedPixmap, DescribesAllPlanesAfterEveryChange) {
  CBufferedPixmap b(8, 10, 5, 3, 4, 0);
  EXPECT_EQ(b.GetBuffer().GetPlaneCount(), 3);
  EXPECT_EQ(b.GetBuffer().GetBounds(), CRect(0, 0, 10, 5));
  EXPECT_EQ(b.GetBuffer().PlaneAddress(0), b.GetPixmap().GetBaseAddress());

  b.SetBounds(CRect(4, 5, 24, 25));
  EXPECT_EQ(b.GetBuffer().GetBounds(), CRect(4, 5, 24, 25));
  EXPECT_EQ(b.GetBuffer().GetRowBytes(), 20);
  EXPECT_EQ(b.GetBuffer().PlaneAddress(0), b.GetPixmap().GetBaseAddress());
  // Planes follow one another in the block, so plane 2 starts after two planes of 20 bytes x 20
  // rows, 800 bytes in.
  EXPECT_EQ(b.GetBuffer().PlaneAddress(2) - b.GetPixmap().GetBaseAddress(), 2 * 20 * 20);

  b.SetOrigin(-1, -1);
  EXPECT_EQ(b.GetBuffer().GetBounds(), CRect(-1, -1, 19, 19));
  b.SetOrigin(CPoint(2, 2));
  EXPECT_EQ(b.GetBuffer().GetLeft(), 2);
  // The origin stays at (2, 2) when the size changes, which puts the far corner at (5, 5).
  b.SetSize(3, 3);
  EXPECT_EQ(b.GetBuffer().GetBounds(), CRect(2, 2, 5, 5));
  b.SetSize(CPoint(8, 1));
  EXPECT_EQ(b.GetBuffer().GetWidth(), 8);

  CPixelBuffer mine;
  EXPECT_EQ(b.GetPlaneForRect(mine, CRect(0, 0, 4, 4), 1, 1), 1);
  // The pixmap now covers (2, 2) to (10, 3), and the requested rectangle is clipped to that.
  EXPECT_EQ(mine.GetBounds(), CRect(2, 2, 4, 3));
  EXPECT_EQ(b.GetPlanes(mine, 1, 0, 2, 1, 0, -1), 3);

  b.MakeEmpty();
  EXPECT_EQ(b.GetBuffer().GetPlaneCount(), 0);
  EXPECT_EQ(b.GetPixmap().GetWidth(), 0);
}

TEST(BufferedPixmap, EveryConstructorDescribes) {
  CBufferedPixmap empty(16, 2, 1, 0);
  // A pixmap built without a raster still describes its planes, unlike one after MakeEmpty, whose
  // buffer reports 0.
  EXPECT_EQ(empty.GetBuffer().GetPlaneCount(), 2);
  EXPECT_EQ(empty.GetBuffer().GetPixelBits(), 16);
  CBufferedPixmap placed(8, 3, 4, 5, 6, 1, 1, 0);
  EXPECT_EQ(placed.GetBuffer().GetBounds(), CRect(3, 4, 8, 10));
  CBufferedPixmap byRect(CRect(0, 0, 2, 2), 32, 4, 4, 0);
  EXPECT_EQ(byRect.GetBuffer().GetPlaneCount(), 4);
  EXPECT_EQ(byRect.GetBuffer().GetRowBytes(), 8);
}

}  // namespace memory_pixmap_test
