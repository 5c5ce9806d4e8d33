/*
 * Checks three low-level pieces: rounding and 16.16 fixed-point arithmetic, the plane and bit
 * bookkeeping of CPixelBuffer, and the conversion of an 8 by 8 pattern to bitmap rows. The pixel
 * buffer holds addresses into pixels owned elsewhere, here arrays on the stack, but owns the array
 * those addresses are kept in. Its tests go from the growth of that array, through bounds and
 * steps, to the constructor that moves the addresses to a new rectangle, and end with assignment.
 */
#include "ormund/core/CNumeric.h"
#include "ormund/core/CPattern.h"
#include "ormund/core/CPixelBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace numeric_test {

using namespace Ormund;

TEST(Numeric, Rounding) {
  struct Case {
    double x;
    double away;
    double whole;
  };
  const Case cases[] = {
      {2.5, 3.0, 2.0}, {-2.5, -3.0, -2.0}, {2.4999, 2.0, 2.0},
      {2.7, 3.0, 2.0}, {-2.7, -3.0, -2.0}, {0.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundHalfAwayFromZero(c.x), c.away) << c.x;
    EXPECT_EQ(TruncateToWhole(c.x), c.whole) << c.x;
  }
  // Small negative values keep their sign.
  const double negZero = RoundHalfAwayFromZero(-0.4);
  // -0.0 compares equal to 0.0, so this line cannot see the sign; signbit can.
  EXPECT_EQ(negZero, 0.0);
  EXPECT_TRUE(std::signbit(negZero));
  EXPECT_TRUE(std::signbit(TruncateToWhole(-0.4)));
  EXPECT_EQ(Floor(-1.5), -2.0);
  EXPECT_EQ(Ceil(-1.5), -1.0);
}

TEST(Numeric, PiAndAngles) {
  EXPECT_EQ(Pi(), std::acos(-1.0));
  // Exact equality is wanted here and in the next line; the 90 degree case allows a few units in
  // the last place.
  EXPECT_EQ(RadiansToDegrees(Pi()), 180.0);
  EXPECT_EQ(DegreesToRadians(180.0), Pi());
  EXPECT_DOUBLE_EQ(DegreesToRadians(90.0), Pi() / 2);
}

TEST(Numeric, FixedPoint) {
  // One is 1 << 16. An integer that needs more than 16 signed bits loses its top: 0x8000 times
  // 65536 is 2147483648, which wraps to the smallest int32_t.
  EXPECT_EQ(IntToFixed(1), 65536);
  EXPECT_EQ(IntToFixed(-1), -65536);
  // Wraps like a 32-bit word.
  EXPECT_EQ(IntToFixed(0x8000), std::numeric_limits<int32_t>::min());
  // 1.5 * 65536 = 98304. Going back, -32768 / 65536 = -0.5.
  EXPECT_EQ(DoubleToFixed(1.5), 98304);
  EXPECT_EQ(DoubleToFixed(-1.5), -98304);
  // Half a step rounds away from zero.
  EXPECT_EQ(DoubleToFixed(0.5 / 65536), 1);
  EXPECT_EQ(DoubleToFixed(-0.5 / 65536), -1);
  EXPECT_EQ(FixedToDouble(98304), 1.5);
  EXPECT_EQ(FixedToDouble(-32768), -0.5);
  // Out of range and NaN do not trap.
  EXPECT_EQ(DoubleToFixed(1e12), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(DoubleToFixed(std::nan("")), std::numeric_limits<int32_t>::min());
}

// The capacity is the plane count rounded up to a multiple of four: 5 gives 8, 8 stays 8, 9 gives
// 12.
TEST(PixelBuffer, PlaneStorageGrowsInGroupsOfFour) {
  CPixelBuffer buffer;
  EXPECT_EQ(buffer.GetPlaneCapacity(), 0);
  EXPECT_EQ(buffer.PlaneAddress(0), nullptr);

  // Five planes take two groups of four entries (two 16-byte units where
  // an address has 32 bits).
  buffer.SetPlanes(2, 5);
  EXPECT_EQ(buffer.GetFirstPlane(), 2);
  EXPECT_EQ(buffer.GetPlaneCount(), 5);
  EXPECT_EQ(buffer.GetPlaneCapacity(), 8);
  uint8_t pixels[8] = {};
  for (int i = 0; i < 5; ++i) buffer.SetPlaneAddress(i, pixels + i);
  EXPECT_EQ(buffer.PlaneAddress(4), pixels + 4);

  // Eight planes keep the storage; every address starts out null again.
  buffer.SetPlanes(0, 8);
  EXPECT_EQ(buffer.GetPlaneCapacity(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(buffer.PlaneAddress(i), nullptr) << i;

  buffer.SetPlanes(0, 9);
  EXPECT_EQ(buffer.GetPlaneCapacity(), 12);

  // No planes means no storage, and reading an address then gives null instead of touching an
  // array.
  buffer.SetPlanes(0, 0);
  EXPECT_EQ(buffer.GetPlaneCapacity(), 0);
  EXPECT_EQ(buffer.PlaneAddress(0), nullptr);

  // A negative count is taken as zero.
  buffer.SetPlanes(0, -3);
  EXPECT_EQ(buffer.GetPlaneCount(), 0);
}

TEST(PixelBuffer, AddressesOutsideThePlanesAreNeitherReadNorWritten) {
  CPixelBuffer buffer;
  buffer.SetPlanes(0, 3);
  uint8_t byte = 0;
  // Three planes occupy a group of four, so slot 3 exists in the storage but lies outside the
  // count; the write must be dropped.
  buffer.SetPlaneAddress(3, &byte);  // a free slot of the group
  buffer.SetPlaneAddress(-1, &byte);
  EXPECT_EQ(buffer.PlaneAddress(3), nullptr);
  EXPECT_EQ(buffer.PlaneAddress(-1), nullptr);
  // The fourth plane now takes that slot, and it must read as null, not as the address offered
  // earlier.
  buffer.SetPlanes(0, 4);
  EXPECT_EQ(buffer.PlaneAddress(3), nullptr);
}

TEST(PixelBuffer, StepsAndBounds) {
  CPixelBuffer buffer;
  // Bits to bytes divides by 8 and drops the rest: 20 bits give 2 bytes, and 12 bits per pixel
  // give 1.
  buffer.SetRowBits(20);
  EXPECT_EQ(buffer.GetRowBytes(), 2);
  buffer.SetRowBytes(100);
  EXPECT_EQ(buffer.GetRowBits(), 800);
  buffer.SetPixelBits(12);
  EXPECT_EQ(buffer.GetPixelBytes(), 1);
  buffer.SetPixelBytes(3);
  EXPECT_EQ(buffer.GetPixelBits(), 24);

  // The rectangle is left, top, right, bottom, so the width is 50 - 10 and the height 25 - 20.
  buffer.SetBounds(CRect(10, 20, 50, 25));
  EXPECT_EQ(buffer.GetWidth(), 40);
  EXPECT_EQ(buffer.GetHeight(), 5);
  EXPECT_EQ(buffer.GetBounds(), CRect(10, 20, 50, 25));

  buffer.Reset();
  EXPECT_EQ(buffer.GetRowBytes(), 0);
  EXPECT_EQ(buffer.GetBounds(), CRect());
}

// The shift in bits is the old bit offset plus the columns moved times the pixel size. It splits
// into whole bytes, rounded down, and a remainder of 0 to 7; each row moved adds 100 bytes. One
// 1-bit pixel to the left of bit 0 is -1, which is byte -1 and bit 7. For the 24-bit case, -2 * 24
// = -48 bits is -6 bytes, and two rows make it 194. Dividing towards zero would break the first
// case.
TEST(PixelBuffer, Rebase) {
  struct Case {
    int32_t bitOffset;
    int32_t pixelBits;
    CRect to;
    int32_t newBitOffset;
    intptr_t moved;
  };
  // From the rectangle (10, 10, 20, 20) with rows of 100 bytes.
  const Case cases[] = {
      {0, 1, {9, 10, 19, 20}, 7, -1},    // one 1-bit pixel left: previous byte
      {3, 1, {12, 10, 22, 20}, 5, 0},    // two pixels right inside the byte
      {6, 1, {13, 10, 23, 20}, 1, 1},    // across a byte boundary
      {0, 24, {8, 12, 18, 22}, 0, 194},  // whole bytes: -6 plus two rows
      {4, 4, {7, 9, 17, 19}, 0, -101},   // three 4-bit pixels left of bit 4, a row up
  };
  uint8_t plane[1024];
  for (const Case& c : cases) {
    CPixelBuffer buffer;
    buffer.SetBounds(CRect(10, 10, 20, 20));
    buffer.SetRowBytes(100);
    buffer.SetPixelBits(c.pixelBits);
    buffer.SetBitOffset(c.bitOffset);
    buffer.SetPlanes(0, 2);
    // The planes start at different places but share rows and bit offset, so the new rectangle
    // must move both by the same amount.
    buffer.SetPlaneAddress(0, plane + 500);
    buffer.SetPlaneAddress(1, plane + 600);

    const CPixelBuffer moved(buffer, c.to);
    EXPECT_EQ(moved.GetBounds(), c.to);
    EXPECT_EQ(moved.GetBitOffset(), c.newBitOffset) << c.to.left << "," << c.to.top;
    EXPECT_EQ(moved.PlaneAddress(0), plane + 500 + c.moved);
    EXPECT_EQ(moved.PlaneAddress(1), plane + 600 + c.moved);
    // The source keeps its own array.
    EXPECT_EQ(buffer.PlaneAddress(0), plane + 500);
  }
}

TEST(PixelBuffer, CopiesOwnTheirArrays) {
  uint8_t plane[4];
  CPixelBuffer a;
  a.SetPlanes(1, 3);
  a.SetPlaneAddress(2, plane);
  a.SetPixelBytes(2);

  CPixelBuffer b;
  // Assigning to an existing object exercises operator= and not the copy constructor.
  b = a;
  EXPECT_EQ(b.GetFirstPlane(), 1);
  EXPECT_EQ(b.GetPlaneCount(), 3);
  EXPECT_EQ(b.PlaneAddress(2), plane);
  EXPECT_EQ(b.GetPixelBits(), 16);
  // Changing the source after the copy shows that the two do not share one array.
  a.SetPlaneAddress(2, plane + 1);
  EXPECT_EQ(b.PlaneAddress(2), plane);

  const CPixelBuffer& same = b;
  // An assignment that released its own array before reading the source would lose the address
  // here.
  b = same;  // self-assignment keeps everything
  EXPECT_EQ(b.PlaneAddress(2), plane);

  CPixelBuffer none;
  // Taking over an empty buffer must give up the old storage too, not only set the count to zero.
  b = none;
  EXPECT_EQ(b.GetPlaneCount(), 0);
  EXPECT_EQ(b.GetPlaneCapacity(), 0);
}

TEST(Pattern, BitmapRows) {
  const CPattern solid(0xFFFFFFFF, 0xFFFFFFFF);
  for (uint16_t row : solid.ToBitmapRows()) EXPECT_EQ(row, 0xFF00);
  for (uint16_t row : CPattern().ToBitmapRows()) EXPECT_EQ(row, 0xFFFF);

  const CPattern mixed(0x01234567, 0x89ABCDEF);
  const std::array<uint16_t, 8> rows = mixed.ToBitmapRows();
  // Each row holds one pattern byte, inverted, in its low half, and 0xFF in its high half. Rows
  // run from the most significant byte of the first word: 0x01 gives 0xFFFE, and the last byte
  // 0xEF gives 0xFF10.
  const uint16_t expected[8] = {0xFFFE, 0xFFDC, 0xFFBA, 0xFF98, 0xFF76, 0xFF54, 0xFF32, 0xFF10};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rows[i], expected[i]) << i;

  CPattern back;
  // Reading rows must invert the low byte again, or the round trip would give the complement.
  back.FromBitmapRows(rows.data());
  EXPECT_EQ(back, mixed);
}

}  // namespace numeric_test
