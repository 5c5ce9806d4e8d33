// Plane kernels, the area drivers over one-block and tiled pixmaps, and the
// conversions into the bitmaps of the port's alpha blend.
#include "ormund/pixmaps/kernels/PlaneKernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "ormund/pixmaps/kernels/CBlendTable.h"
#include "ormund/pixmaps/kernels/DibConversions.h"
#include "ormund/pixmaps/kernels/PixelDrivers.h"
#include "ormund/pixmaps/raster/CMemoryPixmap.h"
#include "tiled_test_pixmap.h"

namespace plane_kernels_test {

using namespace Ormund;
using namespace Ormund::kernels;
using twtest::TiledTestPixmap;

// Runs the plane kernels and area drivers on small pixmaps and compares the resulting samples one
// by one. At turns bounds coordinates into a raw sample address, and Number writes plane * 70 +
// row * 9 + column, so expected values can be worked out instead of stored. Some tests hand whole
// pixmaps to a driver; others first call GetPlane and pass the CPixelBuffer, whose writes show up
// in the pixmap's own memory. The last tests convert planes into 32-bit bitmaps and read these
// back through Pixel.
template <class T = uint8_t>
T& At(CMemoryPixmap& p, int32_t plane, int32_t x, int32_t y) {
  return *reinterpret_cast<T*>(p.GetBaseAddress() + p.GetPlaneStrideBytes() * plane +
                               int64_t{y - p.GetBounds().top} * p.GetRowBytes() +
                               int64_t{x - p.GetBounds().left} * int64_t(sizeof(T)));
}

// Sample values that differ by plane, row and column.
void Number(CMemoryPixmap& p) {
  // Values count from the top left corner of the bounds, wherever that lies, and are cut to 8
  // bits: row 49, column 89 of plane 0 gives 530, stored as 18.
  for (int32_t plane = 0; plane < p.GetPlaneCount(); ++plane)
    for (int32_t y = 0; y < p.GetHeight(); ++y)
      for (int32_t x = 0; x < p.GetWidth(); ++x)
        At(p, plane, p.GetBounds().left + x, p.GetBounds().top + y) =
            uint8_t(plane * 70 + y * 9 + x);
}

TEST(PixelDrivers, CopyIntoATiledPixmapMarksEveryTouchedTile) {
  CMemoryPixmap source(8, 90, 50, 3, 4, 0);
  Number(source);
  TiledTestPixmap destination(8, CRect(0, 0, 256, 256), 3, 32, 32);
  // The last four arguments are first plane and count for the destination, then for the source; a
  // count of -1 takes in all three planes here.
  CopyPlanes(destination, source, CRect(20, 10, 110, 60), source.GetBounds(), 0, -1, 0, -1);
  for (int32_t plane = 0; plane < 3; ++plane)
    for (int32_t y = 0; y < 50; ++y)
      for (int32_t x = 0; x < 90; ++x)
        ASSERT_EQ(*destination.At(20 + x, 10 + y, plane), At(source, plane, x, y))
            << plane << " " << x << " " << y;
  // Columns 0 to 3 and rows 0 to 1 of the grid were touched, every plane.
  int dirty = 0;
  for (const auto& [key, tile] : destination.tiles()) {
    const auto [column, row, plane] = key;
    // Tiles are 32 pixels wide and high, so columns 20 to 109 fall in tile columns 0 to 3 and rows
    // 10 to 59 in tile rows 0 and 1.
    const bool touched = column <= 3 && row <= 1;
    EXPECT_EQ(tile.dirty, touched) << column << " " << row << " " << plane;
    dirty += tile.dirty;
  }
  // The loop judges only the tiles it meets in the map, so the count of 24 is needed to show that
  // none of the touched ones is absent.
  EXPECT_EQ(dirty, 4 * 2 * 3);
  // The copy has to release every tile it locked.
  EXPECT_EQ(destination.TotalLocks(), 0);
}

TEST(PixelDrivers, CopyBetweenRangesAndDepths) {
  CMemoryPixmap source(16, 6, 4, 3, 4, 0);
  for (int32_t i = 0; i < 6 * 4; ++i) At<uint16_t>(source, 2, i % 6, i / 6) = uint16_t(1000 + i);
  CMemoryPixmap destination(16, 6, 4, 1, 1, 0);
  // Plane 2 of the source goes to plane 0 of the destination, one plane each. The last sample has
  // i = 23 and so holds 1023.
  CopyPixmap(destination, source, 0, 1, 2, 1);
  EXPECT_EQ(At<uint16_t>(destination, 0, 5, 3), 1023);
  CMemoryPixmap wide(32, 3, 2, 1, 1, 0);
  CMemoryPixmap wideCopy(32, 3, 2, 1, 1, 0);
  At<uint32_t>(wide, 0, 2, 1) = 0xDEADBEEF;
  CopyPixmap(wideCopy, wide, 0, -1, 0, -1);
  EXPECT_EQ(At<uint32_t>(wideCopy, 0, 2, 1), 0xDEADBEEFu);
}

// A copy that cannot be done as asked must write nothing at all, not even the part that fits. In
// the second call the source area is clipped to 2 by 2 pixels while the destination area stays 5
// by 5.
TEST(PixelDrivers, RefusedOperandsRunNothing) {
  CMemoryPixmap source(8, 10, 10, 1, 4, 0);
  Number(source);
  CMemoryPixmap destination(8, 10, 10, 1, 4, 0);
  // Sevens mark the whole destination. The source holds 80 to 90 in the corner the second copy
  // names, so a partial copy would show.
  std::memset(destination.GetBaseAddress(), 7, destination.GetStorage().GetSize());
  // The source area lies outside the source: nothing is copied.
  CopyPlanes(destination, source, CRect(0, 0, 5, 5), CRect(20, 20, 25, 25), 0, -1, 0, -1);
  // Sizes that differ after clipping: nothing either.
  CopyPlanes(destination, source, CRect(0, 0, 5, 5), CRect(8, 8, 13, 13), 0, -1, 0, -1);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(At(destination, 0, x, y), 7);
}

TEST(PixelDrivers, FillLeavesPlanesOutsideTheRange) {
  CMemoryPixmap p(8, 5, 4, 4, 4, 0);
  std::memset(p.GetBaseAddress(), 3, p.GetStorage().GetSize());
  // One value for each plane of the range, not of the pixmap: first plane 1 and count 2 give 10 to
  // plane 1 and 20 to plane 2.
  const uint8_t values[2] = {10, 20};
  FillPlanes(p, CRect(1, 1, 4, 3), values, 1, 2);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      // The right and bottom edges of a rectangle are exclusive, so CRect(1, 1, 4, 3) covers
      // columns 1 to 3 and rows 1 to 2.
      const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
      EXPECT_EQ(At(p, 0, x, y), 3);
      EXPECT_EQ(At(p, 1, x, y), inside ? 10 : 3);
      EXPECT_EQ(At(p, 2, x, y), inside ? 20 : 3);
      EXPECT_EQ(At(p, 3, x, y), 3);
    }
  }
  const uint16_t words[1] = {0xABCD};
  CMemoryPixmap p16(16, 3, 3, 1, 1, 0);
  FillPixmap(p16, words, 0, -1);
  EXPECT_EQ(At<uint16_t>(p16, 0, 2, 2), 0xABCD);
  const uint32_t dwords[1] = {0x12345678};
  CMemoryPixmap p32(32, 3, 3, 1, 1, 0);
  FillPixmap(p32, dwords, 0, -1);
  EXPECT_EQ(At<uint32_t>(p32, 0, 1, 2), 0x12345678u);
}

TEST(PixelDrivers, SixtyFourBitPixmapsAreNotFilled) {
  CMemoryPixmap p(64, 3, 3, 1, 1, 0);
  // The background differs from the zero fill values in every byte, so even a partial write would
  // be seen.
  std::memset(p.GetBaseAddress(), 0x55, p.GetStorage().GetSize());
  const uint32_t values[2] = {0, 0};
  FillPixmap(p, values, 0, -1);
  for (uint32_t i = 0; i < p.GetStorage().GetSize(); ++i) ASSERT_EQ(p.GetBaseAddress()[i], 0x55);
}

TEST(PixelDrivers, InvertInPlaceAndFromASource) {
  CMemoryPixmap p(8, 4, 2, 2, 4, 0);
  Number(p);
  const uint8_t before = At(p, 1, 2, 1);
  // The area is the single pixel (2, 1) and the range is plane 1 alone. Its sample 70 + 9 + 2 = 81
  // becomes 174, while plane 0 keeps 11.
  InvertPlanes(p, CRect(2, 1, 3, 2), 1, 1);
  EXPECT_EQ(At(p, 1, 2, 1), uint8_t(~before));
  EXPECT_EQ(At(p, 0, 2, 1), 9 + 2);
  // Inverting everything a second time restores the pixel inverted above and turns the 0 at the
  // corner of plane 0 into 255.
  InvertPixmap(p);
  EXPECT_EQ(At(p, 1, 2, 1), before);
  EXPECT_EQ(At(p, 0, 0, 0), 255);

  CMemoryPixmap p16(16, 2, 1, 1, 1, 0);
  At<uint16_t>(p16, 0, 1, 0) = 0x00FF;
  InvertPixmap(p16);
  EXPECT_EQ(At<uint16_t>(p16, 0, 1, 0), 0xFF00);

  CMemoryPixmap from(8, 3, 1, 1, 1, 0);
  CMemoryPixmap to(8, 3, 1, 1, 1, 0);
  At(from, 0, 1, 0) = 0x0F;
  CPixelBuffer d, s;
  to.GetPlane(d);
  from.GetPlane(s);
  InvertPlanesFrom8(d, s);
  EXPECT_EQ(At(to, 0, 1, 0), 0xF0);
}

TEST(PixelDrivers, ClearOfATiledPixmapZeroesEveryTile) {
  // The size is no multiple of 32, so the last tile column covers only 4 pixel columns and the
  // last tile row only 6 pixel rows.
  TiledTestPixmap p(8, CRect(0, 0, 100, 70), 2, 32, 32);
  for (int32_t y = 0; y < 70; ++y)
    for (int32_t x = 0; x < 100; ++x) *p.At(x, y, 1) = 9;
  p.Clear();
  for (int32_t y = 0; y < 70; ++y)
    for (int32_t x = 0; x < 100; ++x) ASSERT_EQ(*p.At(x, y, 1), 0);
  // Plane 0 was not written by the loop above, yet Clear has to mark its tiles as well.
  for (const auto& [key, tile] : p.tiles()) EXPECT_TRUE(tile.dirty);
}

// An 8-bit plane described whole, with the given outer bounds.
struct EdgeCase {
  // The buffer describes this pixmap's memory, so the two are kept together and a kernel run on
  // the buffer is checked through the pixmap.
  CMemoryPixmap pixmap;
  CPixelBuffer buffer;
  explicit EdgeCase(const CRect& outer) : pixmap(outer, 8, 1, 4, 0) {
    Number(pixmap);
    pixmap.GetPlane(buffer);
  }
};

TEST(EdgeFills, ReplicateFromOnePixelFillsEverything) {
  EdgeCase e(CRect(10, 20, 17, 25));
  // Two rows down and two columns in from the corner, so the sample is 2 * 9 + 2 = 20. As the only
  // inner pixel it is the nearest one to every margin pixel.
  const uint8_t centre = At(e.pixmap, 0, 12, 22);
  FillEdgesReplicate8(e.buffer, CRect(10, 20, 17, 25), CRect(12, 22, 13, 23));
  for (int32_t y = 20; y < 25; ++y)
    for (int32_t x = 10; x < 17; ++x) ASSERT_EQ(At(e.pixmap, 0, x, y), centre) << x << " " << y;
}

TEST(EdgeFills, ReplicateTakesTheNearestEdgeSample) {
  const CRect outer(0, 0, 6, 5);
  const CRect inner(2, 1, 4, 3);
  EdgeCase e(outer);
  auto original = [](int32_t x, int32_t y) { return uint8_t(y * 9 + x); };
  FillEdgesReplicate8(e.buffer, outer, inner);
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 6; ++x) {
      // The nearest inner sample is found by clamping to columns 2 to 3 and rows 1 to 2. Pixel (5,
      // 0) clamps to (3, 1) and must hold 9 + 3 = 12.
      const int32_t cx = x < 2 ? 2 : x > 3 ? 3 : x;
      const int32_t cy = y < 1 ? 1 : y > 2 ? 2 : y;
      EXPECT_EQ(At(e.pixmap, 0, x, y), original(cx, cy)) << x << " " << y;
    }
  }
}

TEST(EdgeFills, ConstantFillsOnlyTheMargin) {
  const CRect outer(0, 0, 6, 5);
  const CRect inner(1, 2, 5, 4);
  EdgeCase e(outer);
  // The numbered samples only reach 4 * 9 + 5 = 41, so 200 cannot be mistaken for one of them.
  const uint8_t value = 200;
  FillEdgesConstant8(e.buffer, outer, inner, &value);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 6; ++x)
      EXPECT_EQ(At(e.pixmap, 0, x, y), inner.ContainsPoint({x, y}) ? uint8_t(y * 9 + x) : 200)
          << x << " " << y;

  // With inner equal to outer there is no margin, and no sample may change.
  EdgeCase same(outer);
  FillEdgesConstant8(same.buffer, outer, outer, &value);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(At(same.pixmap, 0, x, y), uint8_t(y * 9 + x));
}

TEST(EdgeFills, WiderSamples) {
  CMemoryPixmap p(CRect(0, 0, 3, 3), 16, 1, 1, 0);
  CPixelBuffer b;
  p.GetPlane(b);
  At<uint16_t>(p, 0, 1, 1) = 4321;
  FillEdgesReplicate16(b, CRect(0, 0, 3, 3), CRect(1, 1, 2, 2));
  EXPECT_EQ(At<uint16_t>(p, 0, 0, 2), 4321);
  const uint16_t v16 = 9;
  // Runs over the replicated margin: the corner turns from 4321 to 9 while the inner sample stays.
  FillEdgesConstant16(b, CRect(0, 0, 3, 3), CRect(1, 1, 2, 2), &v16);
  EXPECT_EQ(At<uint16_t>(p, 0, 2, 0), 9);
  EXPECT_EQ(At<uint16_t>(p, 0, 1, 1), 4321);

  CMemoryPixmap q(CRect(0, 0, 2, 2), 32, 1, 1, 0);
  CPixelBuffer c;
  q.GetPlane(c);
  At<uint32_t>(q, 0, 0, 0) = 77777;
  // The inner area touches the top and left edges, so the margin lies only to the right and below,
  // and (1, 1) is reached diagonally.
  FillEdgesReplicate32(c, CRect(0, 0, 2, 2), CRect(0, 0, 1, 1));
  EXPECT_EQ(At<uint32_t>(q, 0, 1, 1), 77777u);
  const uint32_t v32 = 5;
  FillEdgesConstant32(c, CRect(0, 0, 2, 2), CRect(0, 0, 1, 1), &v32);
  EXPECT_EQ(At<uint32_t>(q, 0, 1, 0), 5u);
}

TEST(TableMaps, MapInPlaceFromASourceAndByRow) {
  std::vector<uint8_t> invert(256);
  for (int i = 0; i < 256; ++i) invert[size_t(i)] = uint8_t(255 - i);
  CMemoryPixmap p(8, 3, 2, 2, 4, 0);
  Number(p);
  CPixelBuffer b;
  p.GetPlane(b);
  MapPlanes8(b, invert.data());
  EXPECT_EQ(At(p, 1, 2, 1), 255 - (70 + 9 + 2));

  CMemoryPixmap q(8, 3, 2, 2, 4, 0);
  CPixelBuffer d;
  q.GetPlane(d);
  // The source buffer was already inverted in place, so mapping it once more into q brings back
  // the first value, 81.
  MapPlanesFrom8(d, b, invert.data());
  EXPECT_EQ(At(q, 1, 2, 1), 70 + 9 + 2);

  // Row 102 of the blend table scales by 102 / 255: 200 becomes 80.
  At(q, 0, 0, 0) = 200;
  // The kernel is given the whole table and a row number, and maps the samples in place through
  // that row.
  MapPlanesRow8(d, GetBlendTable()->GetData(), 102);
  EXPECT_EQ(At(q, 0, 0, 0), 80);
}

TEST(HsvToRgb, KnownColours) {
  struct Case {
    uint8_t h, s, v, r, g, b;
  };
  // The figures pin the integer rounding, so hue 0 has a green of 1 rather than 0. No saturation
  // gives grey at the value, and a value of 0 gives black.
  const Case cases[] = {
      {0, 255, 255, 255, 1, 0},    {85, 255, 255, 4, 255, 0}, {128, 128, 200, 99, 200, 198},
      {255, 255, 255, 255, 0, 16}, {17, 0, 90, 90, 90, 90},   {200, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    uint8_t h = c.h, s = c.s, v = c.v;
    // Converts in place: h, s and v come back holding red, green and blue.
    HsvToRgb8(&h, &s, &v);
    EXPECT_EQ(h, c.r) << int(c.h) << " " << int(c.s) << " " << int(c.v);
    EXPECT_EQ(s, c.g) << int(c.h);
    EXPECT_EQ(v, c.b) << int(c.h);
  }
}

// A 32-bit, one-plane bitmap as the port's bitmaps are.
CMemoryPixmap Bitmap(int32_t width, int32_t height, uint8_t fill) {
  // The fill byte is repeated in all four bytes of each pixel, so a test can tell converted pixels
  // from untouched ones.
  CMemoryPixmap bitmap(32, width, height, 1, 4, 0);
  std::memset(bitmap.GetBaseAddress(), fill, bitmap.GetStorage().GetSize());
  return bitmap;
}

// Unlike At, this does not subtract the bounds, so it suits only bitmaps that start at (0, 0). The
// conversions below leave the bytes as blue, green, red, alpha.
const uint8_t* Pixel(CMemoryPixmap& bitmap, int32_t x, int32_t y) {
  return bitmap.GetBaseAddress() + int64_t{y} * bitmap.GetRowBytes() + x * 4;
}

TEST(DibConversions, RgbaPremultipliesThroughTheBlendTable) {
  CMemoryPixmap source(8, 3, 1, 4, 4, 0);
  const uint8_t colour[3][4] = {{200, 100, 50, 0}, {200, 100, 50, 255}, {200, 100, 50, 102}};
  for (int32_t x = 0; x < 3; ++x)
    for (int32_t p = 0; p < 4; ++p) At(source, p, x, 0) = colour[x][p];
  // The 0xEE fill shows that a pixel with alpha 0 is written as zeros and not skipped.
  CMemoryPixmap bitmap = Bitmap(3, 1, 0xEE);
  PlanesToDibRgba8(source, bitmap, source.GetBounds(), bitmap.GetBounds());
  // Alpha 102 is 0.4 of 255, so 200, 100 and 50 become 80, 40 and 20, stored blue first.
  const uint8_t want[3][4] = {{0, 0, 0, 0}, {50, 100, 200, 255}, {20, 40, 80, 102}};
  for (int32_t x = 0; x < 3; ++x)
    for (int b = 0; b < 4; ++b) EXPECT_EQ(Pixel(bitmap, x, 0)[b], want[x][b]) << x << " " << b;
}

TEST(DibConversions, GreyRgbAndMasks) {
  CMemoryPixmap grey(8, 2, 1, 1, 4, 0);
  At(grey, 0, 0, 0) = 0;
  At(grey, 0, 1, 0) = 200;
  CMemoryPixmap greyBitmap(8, 2, 1, 1, 4, 0);
  PlanesToDibGray8(grey, greyBitmap, grey.GetBounds(), greyBitmap.GetBounds());
  EXPECT_EQ(At(greyBitmap, 0, 0, 0), 255);
  // Grey is stored inverted in the 8-bit bitmap: 255 - 200 = 55.
  EXPECT_EQ(At(greyBitmap, 0, 1, 0), 55);

  CMemoryPixmap greyAlpha(8, 1, 1, 2, 4, 0);
  At(greyAlpha, 0, 0, 0) = 200;
  At(greyAlpha, 1, 0, 0) = 102;
  CMemoryPixmap b1 = Bitmap(1, 1, 0);
  PlanesToDibGrayAlpha8(greyAlpha, b1, greyAlpha.GetBounds(), b1.GetBounds());
  EXPECT_EQ(Pixel(b1, 0, 0)[0], 80);
  EXPECT_EQ(Pixel(b1, 0, 0)[2], 80);
  EXPECT_EQ(Pixel(b1, 0, 0)[3], 102);

  CMemoryPixmap rgb(8, 1, 1, 3, 4, 0);
  At(rgb, 0, 0, 0) = 1;
  At(rgb, 1, 0, 0) = 2;
  At(rgb, 2, 0, 0) = 3;
  CMemoryPixmap b2 = Bitmap(1, 1, 0xAA);
  PlanesToDibRgb8(rgb, b2, rgb.GetBounds(), b2.GetBounds());
  EXPECT_EQ(Pixel(b2, 0, 0)[0], 3);
  EXPECT_EQ(Pixel(b2, 0, 0)[1], 2);
  EXPECT_EQ(Pixel(b2, 0, 0)[2], 1);
  EXPECT_EQ(Pixel(b2, 0, 0)[3], 0xAA);  // not written

  CMemoryPixmap mask(8, 1, 1, 1, 4, 0);
  At(mask, 0, 0, 0) = 102;
  // Works on the colours the previous conversion left in b2, so the order matters: the mask sample
  // becomes the alpha byte and blue 3 is scaled through table row 102.
  PremultiplyDib8(mask, b2, mask.GetBounds(), b2.GetBounds());
  EXPECT_EQ(Pixel(b2, 0, 0)[3], 102);
  EXPECT_EQ(Pixel(b2, 0, 0)[0], GetBlendTable()->operator()(102, 3));
}

TEST(DibConversions, ASourceCutAtItsEdgeConvertsOnlyTheOverlap) {
  // The source rectangle reaches 6 columns and 4 rows past the source; the
  // bitmap area is the full size. Only the 4 x 2 overlap is converted and
  // nothing is read past the source (AddressSanitizer watches).
  CMemoryPixmap source(8, 4, 2, 4, 1, 0);
  // All samples are 255, alpha included, so the alpha byte alone tells a converted pixel from the
  // 0x11 background.
  std::memset(source.GetBaseAddress(), 255, source.GetStorage().GetSize());
  CMemoryPixmap bitmap = Bitmap(10, 6, 0x11);
  PlanesToDibRgba8(source, bitmap, CRect(0, 0, 10, 6), bitmap.GetBounds());
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 10; ++x)
      EXPECT_EQ(Pixel(bitmap, x, y)[3], x < 4 && y < 2 ? 255 : 0x11) << x << " " << y;
  // The reverse case: the bitmap is smaller than the 4 by 2 source, and its bounds limit what is
  // written.
  CMemoryPixmap small = Bitmap(2, 1, 0x11);
  PlanesToDibRgba8(source, small, source.GetBounds(), small.GetBounds());
  EXPECT_EQ(Pixel(small, 1, 0)[3], 255);
}

}  // namespace plane_kernels_test
