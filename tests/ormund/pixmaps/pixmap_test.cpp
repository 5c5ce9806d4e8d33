// The pixmap interface and the basic pixmap's geometry and descriptors.
#include "ormund/pixmaps/raster/CPixmap.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "ormund/core/CException.h"

namespace pixmap_test {

using namespace Ormund;

// A basic pixmap over a caller's bytes, so that addresses can be checked
// against a known base.
class BytesPixmap : public CBasicPixmap {
 public:
  // The base class is built first, so its byte count can size the storage. The 64 extra bytes and
  // the 0xAB fill expose writes past the raster or into row padding. The storage keeps this size
  // when the geometry changes later, so pixels must not be touched after growing the pixmap.
  BytesPixmap(int32_t depth, int32_t width, int32_t height, int32_t planes, int32_t align)
      : CBasicPixmap(depth, width, height, planes, align),
        bytes_(size_t(GetByteCount()) + 64, 0xAB) {}
  // The interface hands out a writable address from a const method, hence the cast. Writing
  // through it is valid only if the pixmap object itself is not const.
  uint8_t* GetBaseAddress() const override { return const_cast<uint8_t*>(bytes_.data()); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Ten bytes round up to 12 with alignment 4, and five such rows make a plane stride of 60. A
// pixmap with one plane reports a stride of 0, so the stride cannot stand in for the size of a
// plane.
TEST(BasicPixmap, RowBytesAndPlaneStrides) {
  BytesPixmap three(8, 10, 5, 3, 4);
  EXPECT_EQ(three.GetRowBytes(), 12);
  EXPECT_EQ(three.GetRowBits(), 96);
  EXPECT_EQ(three.GetPlaneStrideBytes(), 60);
  EXPECT_EQ(three.GetPlaneStrideBits(), 480);
  CPixelBuffer buffer;
  three.GetPlane(buffer);
  EXPECT_EQ(buffer.PlaneAddress(2) - three.GetBaseAddress(), 120);

  BytesPixmap one(8, 10, 5, 1, 4);
  EXPECT_EQ(one.GetPlaneStrideBytes(), 0);
  EXPECT_EQ(one.GetPlaneStrideBits(), 0);

  BytesPixmap wide(32, 3, 2, 1, 1);
  EXPECT_EQ(wide.GetRowBytes(), 12);
  // Row 1 starts at byte 12 and two 4-byte pixels add 8, which gives 20 bytes or 160 bits.
  EXPECT_EQ(wide.ByteOffset(2, 1), 20);
  EXPECT_EQ(wide.BitOffset(2, 1), 160);
  EXPECT_EQ(wide.GetBytesPerPixel(), 4);
}

// The bits of a row are rounded up to whole bytes and then to the alignment. Nine 1-bit pixels
// need 2 bytes, or 4 when aligned to 4. Five 24-bit pixels need 15 bytes and take 16.
TEST(BasicPixmap, RowBytesFollowDepthWidthAndAlignment) {
  struct Case {
    int32_t depth, width, align, rowBytes;
  };
  const Case cases[] = {
      {1, 9, 1, 2},  {1, 9, 4, 4},  {8, 3, 4, 4},   {8, 4, 4, 4}, {8, 5, 4, 8},
      {16, 3, 1, 6}, {16, 3, 4, 8}, {64, 3, 4, 24}, {8, 0, 4, 0}, {24, 5, 4, 16},
  };
  for (const Case& c : cases) {
    BytesPixmap p(c.depth, c.width, 1, 1, c.align);
    EXPECT_EQ(p.GetRowBytes(), c.rowBytes) << c.depth << " " << c.width << " " << c.align;
  }
}

// An untiled pixmap counts as one tile of its own size. Column and row queries therefore give 0
// for coordinates far outside it, and the tile's left and top are the origin whatever index is
// passed.
TEST(BasicPixmap, TileQueriesOfOneBlock) {
  BytesPixmap p(8, 10, 5, 1, 4);
  p.SetOrigin(-3, 7);
  EXPECT_EQ(p.GetTileWidth(), 10);
  EXPECT_EQ(p.GetTileHeight(), 5);
  EXPECT_EQ(p.GetLeft(5), -3);
  EXPECT_EQ(p.GetTop(9), 7);
  EXPECT_EQ(p.GetTileColumn(100), 0);
  EXPECT_EQ(p.GetTileRow(-100), 0);
  EXPECT_EQ(p.ToLocalX(0), 3);
  EXPECT_EQ(p.ToLocalY(9), 2);
  EXPECT_EQ(p.GetPixelCount(), 50);
  EXPECT_EQ(p.GetBounds(), CRect(-3, 7, 7, 12));
  EXPECT_EQ(p.GetOrigin(), CPoint(-3, 7));
  EXPECT_EQ(p.GetSize(), CPoint(10, 5));
}

// Both calls recompute the row bytes from the new width: 7 pixels take 8 bytes, 1 pixel takes 4.
// Only SetBounds moves the origin.
TEST(BasicPixmap, SetBoundsSizesThenMoves) {
  BytesPixmap p(8, 10, 5, 1, 4);
  p.SetBounds(CRect(2, 3, 9, 4));
  EXPECT_EQ(p.GetBounds(), CRect(2, 3, 9, 4));
  EXPECT_EQ(p.GetRowBytes(), 8);
  p.SetSize(CPoint(1, 1));
  EXPECT_EQ(p.GetRowBytes(), 4);
  EXPECT_EQ(p.GetOrigin(), CPoint(2, 3));
}

TEST(BasicPixmap, MakeEmptyZeroesSizeOriginAndRowBytes) {
  BytesPixmap p(8, 10, 5, 3, 4);
  p.SetOrigin(4, 4);
  p.MakeEmpty();
  EXPECT_EQ(p.GetWidth(), 0);
  EXPECT_EQ(p.GetHeight(), 0);
  EXPECT_EQ(p.GetOrigin(), CPoint(0, 0));
  EXPECT_EQ(p.GetRowBytes(), 0);
}

TEST(BasicPixmap, CopyAndAssignmentTakeTheGeometry) {
  BytesPixmap a(16, 7, 3, 2, 4);
  a.SetOrigin(5, 6);
  BytesPixmap b(8, 1, 1, 1, 1);
  // The cast selects the assignment of the base class, so depth, bounds, planes and alignment are
  // copied while the byte storage of b stays as it was.
  static_cast<CBasicPixmap&>(b) = a;
  EXPECT_EQ(b.GetDepth(), 16);
  EXPECT_EQ(b.GetBounds(), a.GetBounds());
  EXPECT_EQ(b.GetRowBytes(), a.GetRowBytes());
  EXPECT_EQ(b.GetPlaneCount(), 2);
  EXPECT_EQ(b.GetRowAlignment(), 4);
  static_cast<CBasicPixmap&>(b) = static_cast<CBasicPixmap&>(b);
  EXPECT_EQ(b.GetBounds(), a.GetBounds());
}

// The first plane is clamped to 0..3 before the count is applied, and -1 means all planes from
// there on. A first plane of -4 with a count of 2 therefore gives planes 0 and 1, with nothing
// deducted for the part below 0.
TEST(BasicPixmap, GetPlanesClampsThePlaneRange) {
  BytesPixmap p(8, 10, 5, 4, 4);
  CPixelBuffer buffer;
  struct Case {
    int32_t first, count, wantFirst, wantCount;
  };
  const Case cases[] = {
      {7, 1, 3, 1}, {7, -1, 3, 1}, {0, -1, 0, 4}, {1, -1, 1, 3},
      {2, 5, 2, 2}, {-4, 2, 0, 2}, {3, 1, 3, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(p.GetPlanes(buffer, 0, 0, 0, 0, c.first, c.count), c.wantCount) << c.first;
    EXPECT_EQ(buffer.GetFirstPlane(), c.wantFirst);
    EXPECT_EQ(buffer.GetPlaneCount(), c.wantCount);
    for (int32_t i = 0; i < c.wantCount; ++i)
      EXPECT_EQ(buffer.PlaneAddress(i) - p.GetBaseAddress(), (c.wantFirst + i) * 60);
  }
  // A count of 0 describes nothing and leaves the descriptor reset.
  EXPECT_EQ(p.GetPlanes(buffer, 1, 1, 2, 2, 1, 0), 0);
  EXPECT_EQ(buffer.GetPlaneCount(), 0);
  EXPECT_EQ(buffer.GetWidth(), 0);
  EXPECT_EQ(buffer.GetRowBytes(), 0);
}

TEST(BasicPixmap, GetPlanesReachesTheEdgesForZeroSizes) {
  BytesPixmap p(8, 10, 5, 2, 4);
  p.SetOrigin(100, 200);
  CPixelBuffer buffer;
  // The position is relative to the pixmap's corner, not in its coordinates, while the bounds
  // reported include the origin. Sizes of 0 leave 10 - 3 = 7 columns and 5 - 2 = 3 rows.
  EXPECT_EQ(p.GetPlanes(buffer, 3, 2, 0, 0, 0, -1), 2);
  EXPECT_EQ(buffer.GetBounds(), CRect(103, 202, 110, 205));
  EXPECT_EQ(buffer.GetWidth(), 7);
  EXPECT_EQ(buffer.GetHeight(), 3);
  EXPECT_EQ(buffer.GetRowBytes(), 12);
  EXPECT_EQ(buffer.GetRowBits(), 96);
  EXPECT_EQ(buffer.GetPixelBits(), 8);
  EXPECT_EQ(buffer.GetPixelBytes(), 1);
  EXPECT_EQ(buffer.GetBitOffset(), 0);
  EXPECT_EQ(buffer.PlaneAddress(0) - p.GetBaseAddress(), 2 * 12 + 3);
  EXPECT_EQ(buffer.PlaneAddress(1) - p.GetBaseAddress(), 60 + 2 * 12 + 3);
}

// Plane addresses point at whole bytes, so for pixels smaller than a byte the rest goes into the
// bit offset. Pixel 11 of a 1-bit row is byte 1, bit 3, and the row above it takes 3 bytes. Pixel
// 5 at 4 bits starts at bit 20, which is byte 2, bit 4.
TEST(BasicPixmap, BitOffsetOnlyBelowEightBits) {
  CPixelBuffer buffer;
  BytesPixmap bits(1, 20, 2, 1, 1);
  bits.GetPlanes(buffer, 11, 1, 3, 1, 0, 1);
  EXPECT_EQ(buffer.GetBitOffset(), 3);
  EXPECT_EQ(buffer.PlaneAddress(0) - bits.GetBaseAddress(), 3 + 1);

  BytesPixmap nibbles(4, 20, 2, 1, 1);
  nibbles.GetPlanes(buffer, 5, 0, 1, 1, 0, 1);
  EXPECT_EQ(buffer.GetBitOffset(), 4);
  EXPECT_EQ(buffer.PlaneAddress(0) - nibbles.GetBaseAddress(), 2);

  BytesPixmap words(16, 20, 2, 1, 1);
  words.GetPlanes(buffer, 5, 1, 1, 1, 0, 1);
  EXPECT_EQ(buffer.GetBitOffset(), 0);
  EXPECT_EQ(buffer.PlaneAddress(0) - words.GetBaseAddress(), 40 + 10);
}

// Unlike GetPlanes, this call takes a rectangle in the pixmap's own coordinates. The first one is
// cut back to the origin (10, 20), so the address is the very start of plane 1, 60 bytes in.
TEST(BasicPixmap, GetPlaneForRectClipsToTheBounds) {
  BytesPixmap p(8, 10, 5, 3, 4);
  p.SetOrigin(10, 20);
  CPixelBuffer buffer;
  EXPECT_EQ(p.GetPlaneForRect(buffer, CRect(5, 18, 13, 22), 1, 1), 1);
  EXPECT_EQ(buffer.GetBounds(), CRect(10, 20, 13, 22));
  EXPECT_EQ(buffer.PlaneAddress(0) - p.GetBaseAddress(), 60);

  EXPECT_EQ(p.GetPlaneForRect(buffer, CRect(18, 23, 30, 40), 0, -1), 3);
  EXPECT_EQ(buffer.GetBounds(), CRect(18, 23, 20, 25));
  EXPECT_EQ(buffer.PlaneAddress(0) - p.GetBaseAddress(), 3 * 12 + 8);

  // Wholly outside: the descriptor is reset, every member zero.
  EXPECT_EQ(p.GetPlaneForRect(buffer, CRect(0, 0, 10, 20), 0, -1), 0);
  EXPECT_EQ(buffer.GetPlaneCount(), 0);
  EXPECT_EQ(buffer.GetPlaneCapacity(), 0);
  EXPECT_EQ(buffer.PlaneAddress(0), nullptr);
  EXPECT_EQ(buffer.GetBounds(), CRect());
  EXPECT_EQ(buffer.GetRowBytes(), 0);
  EXPECT_EQ(buffer.GetPixelBits(), 0);
}

TEST(BasicPixmap, NoPlanesResetTheDescriptor) {
  BytesPixmap p(8, 10, 5, 0, 4);
  CPixelBuffer buffer;
  // Fills the descriptor first, so that the reset below can be seen. Its addresses belong to a
  // temporary that is gone after this statement and must not be followed.
  BytesPixmap(8, 4, 4, 2, 4).GetPlane(buffer);
  EXPECT_EQ(p.GetPlanes(buffer, 0, 0, 0, 0, 0, -1), 0);
  EXPECT_EQ(buffer.GetPlaneCount(), 0);
  EXPECT_EQ(buffer.GetWidth(), 0);
}

TEST(BasicPixmap, GetPlaneDescribesEverything) {
  BytesPixmap p(16, 6, 4, 3, 4);
  p.SetOrigin(-1, -2);
  CPixelBuffer buffer;
  p.GetPlane(buffer);
  EXPECT_EQ(buffer.GetBounds(), CRect(-1, -2, 5, 2));
  EXPECT_EQ(buffer.GetFirstPlane(), 0);
  EXPECT_EQ(buffer.GetPlaneCount(), 3);
  EXPECT_EQ(buffer.GetPixelBytes(), 2);
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(buffer.PlaneAddress(i) - p.GetBaseAddress(), i * 12 * 4);
}

// Only the samples are zeroed, not the padding. At 8 bits a row holds 3 sample bytes and 1 of
// padding, which must still read 0xAB. At 32 and 64 bits the rows have no padding.
TEST(BasicPixmap, ClearZeroesSamplesOfWholeBytesDepths) {
  for (int32_t depth : {8, 16, 32, 64}) {
    BytesPixmap p(depth, 3, 2, 2, 4);
    p.Clear();
    const int32_t sampleBytes = 3 * depth / 8;
    for (int32_t plane = 0; plane < 2; ++plane) {
      for (int32_t y = 0; y < 2; ++y) {
        const size_t row = size_t(plane) * p.GetPlaneStrideBytes() + size_t(y) * p.GetRowBytes();
        for (int32_t i = 0; i < p.GetRowBytes(); ++i)
          EXPECT_EQ(p.bytes()[row + i], i < sampleBytes ? 0 : 0xAB) << depth;
      }
    }
    // Nothing past the raster is touched.
    EXPECT_EQ(p.bytes()[size_t(p.GetByteCount())], 0xAB);
  }
}

// Clear does nothing at these depths. That includes 24 bits, although its pixels fill whole bytes,
// so callers cannot rely on a zeroed raster there.
TEST(BasicPixmap, ClearLeavesOtherDepthsAlone) {
  for (int32_t depth : {1, 4, 24}) {
    BytesPixmap p(depth, 9, 2, 1, 4);
    p.Clear();
    for (uint8_t b : p.bytes()) ASSERT_EQ(b, 0xAB) << depth;
  }
}

TEST(BasicPixmap, ByteCountIsSixtyFourBit) {
  BytesPixmap small(8, 10, 5, 3, 4);
  EXPECT_EQ(small.GetByteCount(), 180);
}

TEST(BasicPixmap, RowsTooLongForAnyBlockAreOutOfMemory) {
  // 64-bit samples of 2^31 - 1 pixels: 16 GiB in one row.
  try {
    // The height of 0 makes the total byte count 0, so the row length alone has to trigger the
    // error. It is thrown while the base class is built, before the byte storage exists.
    BytesPixmap p(64, INT32_MAX, 0, 1, 1);
    FAIL() << "no throw";
  } catch (const CSystemError& e) {
    EXPECT_EQ(e.GetCode(), kErrorOutOfMemory);
  }
}

}  // namespace pixmap_test
