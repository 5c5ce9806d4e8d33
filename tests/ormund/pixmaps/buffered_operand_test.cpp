// The buffered operand: direct views into one-block pixmaps, private
// copies with their edge rules, and writing changes back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ormund/pixmaps/process/CPixBufferedOperand.h"
#include "ormund/pixmaps/raster/CMemoryPixmap.h"
#include "tests/ormund/pixmaps/tiled_test_pixmap.h"

using Ormund::CMemoryPixmap;
using Ormund::CPixBufferedOperand;
using Ormund::CPixelBuffer;
using Ormund::CRect;

namespace buffered_operand_test {

// Takes x and y in the pixmap's own coordinates and subtracts the origin of its bounds. Plane 1 at
// (12, 22) in the source below is one plane stride, two rows and two bytes past the base. Nothing
// checks the range, and a sample must be one byte.
uint8_t* Sample8(const CMemoryPixmap& p, int32_t plane, int32_t x, int32_t y) {
  const CRect b = p.GetBounds();
  return p.GetBaseAddress() + plane * p.GetPlaneStrideBytes() +
         int64_t{y - b.top} * p.GetRowBytes() + (x - b.left);
}

// Takes the same coordinates as Sample8, but plane counts from the operand's first plane, not the
// pixmap's.
uint8_t& View8(const CPixelBuffer& v, int32_t plane, int32_t x, int32_t y) {
  return v.PlaneAddress(plane)[int64_t{y - v.GetTop()} * v.GetRowBytes() + (x - v.GetLeft())];
}

// 4 x 3 at (10, 20), two planes; sample = plane * 100 + y * 10 + x (local).
CMemoryPixmap MakeSource() {
  CMemoryPixmap p(8, 10, 20, 4, 3, 2, 4, 0);
  for (int32_t plane = 0; plane < 2; ++plane)
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 4; ++x)
        *Sample8(p, plane, 10 + x, 20 + y) = uint8_t(plane * 100 + y * 10 + x);
  return p;
}

TEST(PixBufferedOperand, InsideOneTileTheViewAddressesThePixmap) {
  CMemoryPixmap p = MakeSource();
  // A plane count of -1 takes in both planes, and the final false leaves the operand free to
  // address the pixmap directly.
  CPixBufferedOperand op(p, CRect(11, 21, 13, 23), 0, -1, 0, false);
  EXPECT_FALSE(op.WorksInCopy());
  const CPixelBuffer& v = op.GetView();
  EXPECT_EQ(v.GetBounds(), CRect(11, 21, 13, 23));
  EXPECT_EQ(v.PlaneAddress(1), Sample8(p, 1, 11, 21));
  View8(v, 0, 12, 22) = 77;
  EXPECT_EQ(*Sample8(p, 0, 12, 22), 77);  // at once
}

TEST(PixBufferedOperand, ForcedCopyReachesThePixmapOnlyAfterMarkDirtyAndFlush) {
  CMemoryPixmap p = MakeSource();
  // Only the pixmap's second plane is taken, so it appears as plane 0 of the view. The final true
  // forces a copy even though the area would fit a direct view.
  CPixBufferedOperand op(p, 1, 1, 0, true);
  op.SetArea(CRect(11, 21, 13, 23), false);
  ASSERT_TRUE(op.WorksInCopy());
  const CPixelBuffer& v = op.GetView();
  EXPECT_NE(v.PlaneAddress(0), Sample8(p, 1, 11, 21));
  EXPECT_EQ(View8(v, 0, 12, 22), 122);  // plane 1 of the pixmap
  View8(v, 0, 12, 22) = 9;
  // Flushing before marking shows that the operand does not notice writes through the view by
  // itself; the caller has to report them.
  op.Flush();
  EXPECT_EQ(*Sample8(p, 1, 12, 22), 122);  // not marked: nothing written
  op.MarkDirty();
  EXPECT_EQ(*Sample8(p, 1, 12, 22), 122);
  op.Flush();
  EXPECT_EQ(*Sample8(p, 1, 12, 22), 9);
  EXPECT_EQ(*Sample8(p, 0, 12, 22), 22);  // outside the plane range
}

TEST(PixBufferedOperand, EdgeModesFillTheMarginOutsideThePixmap) {
  CMemoryPixmap p = MakeSource();
  // One sample larger than the pixmap on each side: the pixmap covers x 10 to 13 and y 20 to 22.
  const CRect larger(9, 19, 15, 24);
  // Edge mode 2 takes the nearest sample inside. The corner (14, 23) clamps to (13, 22), which
  // holds 2 * 10 + 3 = 23.
  CPixBufferedOperand repeat(p, larger, 0, -1, 2, false);
  ASSERT_TRUE(repeat.WorksInCopy());
  const CPixelBuffer& v = repeat.GetView();
  struct Case {
    int32_t x, y;
    uint8_t expected;
  } cases[] = {
      {9, 19, 0},   {14, 19, 3},  {9, 23, 20}, {14, 23, 23},  // corners
      {9, 21, 10},  {14, 21, 13}, {12, 19, 2}, {12, 23, 22},  // sides
      {11, 21, 11},                                           // inside
  };
  for (const Case& c : cases) {
    EXPECT_EQ(View8(v, 0, c.x, c.y), c.expected) << c.x << "," << c.y;
    EXPECT_EQ(View8(v, 1, c.x, c.y), c.expected + 100) << c.x << "," << c.y;
  }
  // Edge mode 1 fills the same margin with zeros and leaves the samples inside as they are.
  CPixBufferedOperand zeros(p, larger, 0, -1, 1, false);
  const CPixelBuffer& z = zeros.GetView();
  for (int32_t x = 9; x < 15; ++x) {
    EXPECT_EQ(View8(z, 0, x, 19), 0);
    EXPECT_EQ(View8(z, 1, x, 23), 0);
  }
  EXPECT_EQ(View8(z, 0, 9, 21), 0);
  EXPECT_EQ(View8(z, 0, 10, 21), 10);
}

TEST(PixBufferedOperand, WhollyOutsideHoldsTheEdgeValuesAndWritesNothingBack) {
  CMemoryPixmap p = MakeSource();
  const CMemoryPixmap before = p;
  // Each plane's edge value has a slot of eight bytes, so plane 0 reads from byte 0 and plane 1
  // from byte 8.
  std::vector<uint8_t> values(16, 0);
  values[0] = 40;
  values[8] = 50;
  {
    CPixBufferedOperand op(p, CRect(100, 100, 103, 102), values, 0, -1, false);
    ASSERT_TRUE(op.WorksInCopy());
    EXPECT_EQ(View8(op.GetView(), 0, 101, 101), 40);
    EXPECT_EQ(View8(op.GetView(), 1, 102, 100), 50);
    View8(op.GetView(), 0, 100, 100) = 1;
    // The copy is changed and marked, but none of its area lies in the pixmap, so neither the
    // flush nor the destructor has anywhere to write.
    op.MarkDirty();
    op.Flush();
  }
  EXPECT_TRUE(p.GetStorage().Equals(before.GetStorage()));
  // Mode 0 shows zeros rather than whatever the memory held.
  CPixBufferedOperand none(p, CRect(-50, -50, -40, -45), 0, -1, 0, false);
  for (int32_t y = -50; y < -45; ++y)
    for (int32_t x = -50; x < -40; ++x) ASSERT_EQ(View8(none.GetView(), 1, x, y), 0);
}

TEST(PixBufferedOperand, TheSameAreaAgainDoesNothingUnlessForced) {
  CMemoryPixmap p = MakeSource();
  CPixBufferedOperand op(p, CRect(10, 20, 12, 22), 0, 1, 0, true);
  View8(op.GetView(), 0, 10, 20) = 200;
  op.MarkDirty();
  *Sample8(p, 0, 11, 21) = 201;
  // The pixmap has just been changed behind the copy's back, so a flush or a fresh read here would
  // show up in the checks below.
  op.SetArea(CRect(10, 20, 12, 22), false);
  EXPECT_TRUE(op.IsCopyChanged());                // no flush
  EXPECT_EQ(*Sample8(p, 0, 10, 20), 0);           // nothing written
  EXPECT_EQ(View8(op.GetView(), 0, 11, 21), 11);  // no fresh copy
  // Forced: the whole copy goes back (over the 201), then a fresh copy.
  op.SetArea(CRect(10, 20, 12, 22), true);
  EXPECT_FALSE(op.IsCopyChanged());
  EXPECT_EQ(*Sample8(p, 0, 10, 20), 200);
  EXPECT_EQ(*Sample8(p, 0, 11, 21), 11);
  *Sample8(p, 0, 11, 20) = 202;
  // Nothing was marked since the last flush, so this forced call only reads again and the 202 in
  // the pixmap survives.
  op.SetArea(CRect(10, 20, 12, 22), true);
  EXPECT_EQ(View8(op.GetView(), 0, 11, 20), 202);
}

TEST(PixBufferedOperand, ClearAreaAndDestructionWriteBack) {
  CMemoryPixmap p = MakeSource();
  {
    CPixBufferedOperand op(p, CRect(10, 20, 14, 23), 0, -1, 0, true);
    View8(op.GetView(), 1, 13, 22) = 5;
    // Marking a single plane is enough for ClearArea to write that plane back before it drops the
    // view and the copy.
    op.MarkPlaneDirty(1);
    op.ClearArea();
    EXPECT_EQ(*Sample8(p, 1, 13, 22), 5);
    EXPECT_EQ(op.GetView().GetPlaneCount(), 0);
    EXPECT_EQ(op.GetCopy().GetWidth(), 0);
    // The operand can be used again after ClearArea. This change is left unflushed for the
    // destructor to write.
    op.SetArea(CRect(10, 20, 11, 21), false);
    View8(op.GetView(), 0, 10, 20) = 6;
    op.MarkDirty();
  }
  EXPECT_EQ(*Sample8(p, 0, 10, 20), 6);
  // An empty rectangle clears too; MarkDirty without an area does nothing.
  CPixBufferedOperand op(p, CRect(10, 20, 11, 21), 0, -1, 0, true);
  // Zero width makes the rectangle empty although its height is 4.
  op.SetArea(CRect(5, 5, 5, 9), false);
  EXPECT_FALSE(op.GetRequestedArea().HasArea());
  op.MarkDirty();
  EXPECT_FALSE(op.IsCopyChanged());
}

TEST(PixBufferedOperand, AreasAcrossTilesWorkInACopy) {
  twtest::TiledTestPixmap tiled(16, CRect(0, 0, 64, 64), 1, 16, 16);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      // Each sample holds its own position, so a value read from the wrong tile or row would be
      // noticed.
      const uint16_t v = uint16_t(y * 64 + x);
      std::memcpy(tiled.At(x, y, 0), &v, 2);
    }
  {
    // With tiles of 16 by 16, this area touches three columns and two rows of tiles, which no
    // single address range can cover.
    CPixBufferedOperand op(tiled, CRect(10, 10, 40, 20), 0, -1, 0, false);
    ASSERT_TRUE(op.WorksInCopy());
    const CPixelBuffer& v = op.GetView();
    // Row 5 of the view is y = 15 and index 20 is x = 30, so the sample there holds 15 * 64 + 30 =
    // 990.
    uint16_t* row = reinterpret_cast<uint16_t*>(v.PlaneAddress(0) + 5 * v.GetRowBytes());
    EXPECT_EQ(row[20], 15 * 64 + 30);
    row[20] = 7;
    op.MarkDirty();
  }
  uint16_t back;
  // Read after the block has ended, since the operand's destructor is what writes the copy back.
  std::memcpy(&back, tiled.At(30, 15, 0), 2);
  EXPECT_EQ(back, 7);
  // Every tile locked for reading or writing the copy has been released again.
  EXPECT_EQ(tiled.TotalLocks(), 0);
  // Inside one tile the view addresses the tile, and MarkDirty tells it.
  CPixBufferedOperand direct(tiled, CRect(17, 17, 20, 20), 0, -1, 0, false);
  EXPECT_FALSE(direct.WorksInCopy());
  EXPECT_EQ(direct.GetView().PlaneAddress(0), tiled.At(17, 17, 0));
  direct.MarkDirty();
  // A direct view has no copy to flush, so the mark goes to the tile itself, here the second
  // across and the second down.
  EXPECT_TRUE(tiled.tiles().at({1, 1, 0}).dirty);
  // Checked while the operand still exists: ClearArea itself must give up the tile, not only the
  // destructor.
  direct.ClearArea();
  EXPECT_EQ(tiled.TotalLocks(), 0);
}

TEST(PixBufferedOperand, ConstantEdgesAtWiderSamples) {
  CMemoryPixmap p(32, 2, 2, 1, 4, 0);
  std::memset(p.GetBaseAddress(), 0, size_t(p.GetByteCount()));
  // One plane needs one slot of eight bytes; a 32-bit sample uses just the first four.
  std::vector<uint8_t> values(8, 0);
  const float edge = 0.5f;
  std::memcpy(values.data(), &edge, 4);
  // The area starts one sample left of the pixmap. Byte 0 of the view is therefore the edge at x =
  // -1, and byte 4 is the pixmap's first sample.
  CPixBufferedOperand op(p, CRect(-1, 0, 2, 2), values, 0, -1, false);
  const CPixelBuffer& v = op.GetView();
  float left, inside;
  std::memcpy(&left, v.PlaneAddress(0), 4);
  std::memcpy(&inside, v.PlaneAddress(0) + 4, 4);
  EXPECT_EQ(left, 0.5f);
  EXPECT_EQ(inside, 0.0f);
}

}  // namespace buffered_operand_test
