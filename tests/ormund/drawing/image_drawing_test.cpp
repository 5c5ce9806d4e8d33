// Icons, pictures, bitmaps and pixmaps drawn through a port, graphics,
// scrolling and copying between ports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "ormund/core/CNumeric.h"
#include "ormund/drawing/graphics/CGraphic.h"
#include "ormund/drawing/images/CBitmap.h"
#include "ormund/drawing/images/CIcon.h"
#include "ormund/drawing/ports/CImagePort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/pixmaps/kernels/CBlendTable.h"
#include "ormund/pixmaps/kernels/DibConversions.h"
#include "ormund/pixmaps/kernels/PixelDrivers.h"
#include "ormund/pixmaps/pictures/CPicture.h"
#include "ormund/pixmaps/raster/CMemoryPixmap.h"
#include "ormund/pixmaps/virtual/CVirtualHeap.h"
#include "ormund/pixmaps/virtual/CVirtualPixmap.h"
#include "resource_module.h"
#include "resources/ProgramResources.h"
#include "test_port.h"
#include "theme_fixture.h"

namespace image_drawing_test {

using namespace Ormund;
using twtest::ScopedResourceModule;

// Pixmap drawing borrows the theme service's scratch images.
class ImageDrawingTest : public twtest::FreshThemeTest {};

// A sample's address is its plane's start, plus whole rows, plus x; x needs no scaling because
// samples are one byte wide. The row offset is computed in 64 bits so that a large y cannot
// overflow. Callers keep plane, x and y inside the pixmap.
uint8_t* Sample(CMemoryPixmap& p, int32_t plane, int32_t x, int32_t y) {
  return p.GetBaseAddress() + plane * p.GetPlaneStrideBytes() + int64_t{y} * p.GetRowBytes() + x;
}

// A pixmap of random samples.
CMemoryPixmap RandomPixmap(int32_t width, int32_t height, int32_t planes, uint32_t seed) {
  CMemoryPixmap p(8, width, height, planes, 4, 0);
  // A fixed seed makes the generator repeat the same sequence, so a failing comparison can be run
  // again on identical samples.
  std::mt19937 rng(seed);
  for (int32_t plane = 0; plane < planes; ++plane)
    for (int32_t y = 0; y < height; ++y) {
      // Each row is looked up anew because rows may be longer than width; only the first width
      // bytes are filled.
      uint8_t* row = Sample(p, plane, 0, y);
      for (int32_t x = 0; x < width; ++x) row[x] = uint8_t(rng());
    }
  return p;
}

// Shifts of 16, 8 and 0 pick red, green and blue from 0xRRGGBB, so Channel(0x123456, 8) is 0x34.
// The result is signed so that callers can subtract two channels and take the absolute value.
int32_t Channel(uint32_t pixel, int shift) { return int32_t((pixel >> shift) & 0xFF); }

// The largest difference of any channel between two areas.
int32_t WorstDifference(const twtest::TestPort& a, const twtest::TestPort& b, int32_t width,
                        int32_t height) {
  // Zero at the end means that red, green and blue agree over the whole area; the top byte of a
  // pixel is not compared.
  int32_t worst = 0;
  for (int32_t y = 0; y < height; ++y) {
    // Rows with the same bytes differ nowhere.
    const size_t at = size_t(y) * a.Dib().rowBytes();
    // One offset serves both bitmaps, so the shortcut holds only when their row lengths match.
    // Rows that differ just in the top byte fail the memcmp but still add nothing in the loop
    // below.
    if (a.Dib().rowBytes() == b.Dib().rowBytes() &&
        std::memcmp(a.Dib().bits() + at, b.Dib().bits() + at, size_t(width) * 4) == 0)
      continue;
    for (int32_t x = 0; x < width; ++x)
      for (int shift : {0, 8, 16})
        worst = std::max(worst,
                         std::abs(Channel(a.Pixel(x, y), shift) - Channel(b.Pixel(x, y), shift)));
  }
  return worst;
}

TEST_F(ImageDrawingTest, TwoPlanePixmapsBlendPerPixel) {
  // With two planes, plane 0 holds the grey and plane 1 its alpha. The port is one pixel wider
  // than the drawing, so its last column shows any spill.
  CMemoryPixmap p(8, 3, 1, 2, 4, 0);
  const uint8_t grey[3] = {0, 0, 200};
  const uint8_t alpha[3] = {255, 128, 0};
  for (int32_t x = 0; x < 3; ++x) {
    *Sample(p, 0, x, 0) = grey[x];
    *Sample(p, 1, x, 0) = alpha[x];
  }
  twtest::TestPort port(4, 2);
  port.DrawPixmap(p, p.GetBounds(), CRect(0, 0, 3, 1));
  EXPECT_EQ(port.Pixel(0, 0), 0x000000u);
  // Black at alpha 128 over white leaves 255 * (255 - 128) / 255 = 127, give or take one for
  // rounding.
  EXPECT_NEAR(Channel(port.Pixel(1, 0), 0), 127, 1);
  // The sample here is 200, so a drawing that ignored alpha would leave a visible grey.
  EXPECT_EQ(port.Pixel(2, 0), 0xFFFFFFu) << "transparent leaves the port";
  EXPECT_EQ(port.Pixel(3, 0), 0xFFFFFFu);
}

TEST_F(ImageDrawingTest, OnlyOneToFourPlanesAndRectanglesWithAreaDraw) {
  CMemoryPixmap five(8, 4, 4, 5, 4, 0);
  five.Clear();
  twtest::TestPort port(8, 8);
  port.DrawPixmap(five, five.GetBounds(), CRect(0, 0, 4, 4));
  // An empty ink rectangle means that the five-plane pixmap was turned down without painting
  // anything.
  EXPECT_EQ(port.Ink(), CRect());
  CMemoryPixmap black(8, 4, 4, 3, 4, 0);
  black.Clear();
  // First the source has no width, then the destination runs from 2 to 2; either alone is enough
  // to stop the drawing.
  port.DrawPixmap(black, CRect(0, 0, 0, 4), CRect(0, 0, 4, 4));
  port.DrawPixmap(black, black.GetBounds(), CRect(2, 2, 2, 6));
  EXPECT_EQ(port.Ink(), CRect());
  // The same pixmap does draw once both rectangles have area, which shows that the blanks above
  // came from the rectangles and not from the pixmap.
  port.DrawPixmap(black, black.GetBounds(), CRect(2, 2, 6, 6));
  EXPECT_EQ(port.Ink(), CRect(2, 2, 6, 6));
}

TEST_F(ImageDrawingTest, GreyAndColourPixmapsCopyTheirSamples) {
  CMemoryPixmap grey(8, 2, 1, 1, 4, 0);
  *Sample(grey, 0, 0, 0) = 0x20;
  *Sample(grey, 0, 1, 0) = 0xE0;
  // Three planes are taken as red, green and blue in that order, so 0x12, 0x34 and 0x56 must come
  // out as 0x123456.
  CMemoryPixmap colour(8, 1, 1, 3, 4, 0);
  *Sample(colour, 0, 0, 0) = 0x12;
  *Sample(colour, 1, 0, 0) = 0x34;
  *Sample(colour, 2, 0, 0) = 0x56;
  twtest::TestPort port(4, 1);
  port.DrawPixmap(grey, grey.GetBounds(), CRect(0, 0, 2, 1));
  port.DrawPixmap(colour, colour.GetBounds(), CRect(3, 0, 4, 1));
  // A single plane is repeated in all three channels: 0x20 becomes 0x202020.
  EXPECT_EQ(port.Pixel(0, 0), 0x202020u);
  EXPECT_EQ(port.Pixel(1, 0), 0xE0E0E0u);
  // This column lies between the two destinations and must stay white.
  EXPECT_EQ(port.Pixel(2, 0), 0xFFFFFFu);
  EXPECT_EQ(port.Pixel(3, 0), 0x123456u);
}

TEST_F(ImageDrawingTest, AFourPlanePictureAtItsSizeIsPremultipliedOver) {
  const int32_t n = 24;
  CMemoryPixmap p = RandomPixmap(n, n, 4, 5);
  const uint32_t background = 0x3060A0;
  twtest::TestPort port(n + 4, n + 4);
  port.Dib().Fill(background);
  // An origin of (-2, -2) puts local (0, 0) at device (2, 2) and leaves a two-pixel border around
  // the picture. Pixel() reads device coordinates, hence the x + 2 and y + 2 below.
  port.SetOrigin(CPoint(-2, -2));
  port.DrawPixmap(p, p.GetBounds(), p.GetBounds());
  const CBlendTable& t = *GetBlendTable();
  int32_t worst = 0;
  for (int32_t y = 0; y < n; ++y)
    for (int32_t x = 0; x < n; ++x) {
      const uint8_t a = *Sample(p, 3, x, y);
      for (int c = 0; c < 3; ++c) {
        // Planes 0, 1 and 2 map to shifts 16, 8 and 0, that is red, green and blue; plane 3 is the
        // alpha.
        const int shift = 16 - 8 * c;
        const int32_t d = Channel(background, shift);
        // Source over background: the table gives the sample scaled by alpha, and the background
        // keeps the share 255 - a. Adding 127 before the division rounds to the nearest value: for
        // d = 160 and a = 55, (32000 + 127) / 255 = 125.
        const int32_t expected = t(a, *Sample(p, c, x, y)) + (d * (255 - a) + 127) / 255;
        worst = std::max(worst, std::abs(Channel(port.Pixel(x + 2, y + 2), shift) - expected));
      }
    }
  // One step is allowed because the drawing may round its two terms differently from this formula.
  EXPECT_LE(worst, 1);
  EXPECT_EQ(port.Pixel(0, 0), background) << "outside the destination";
}

TEST_F(ImageDrawingTest, ASmallerPictureIsItsHalftone) {
  const int32_t n = 32;
  CMemoryPixmap p = RandomPixmap(n, n, 4, 9);
  // The target is 16 x 19, so the picture shrinks by 2 across and by about 1.7 down, and the two
  // axes cannot be mixed up unnoticed.
  const CRect half(0, 0, n / 2, n / 2 + 3);
  const uint32_t background = 0x80C040;
  twtest::TestPort port(n, n);
  port.Dib().Fill(background);
  port.DrawPixmap(p, p.GetBounds(), half);

  // The reference: the premultiplied pixels area-averaged by the drawing
  // layer, and the same with the nearest pixel, which must differ.
  twtest::DibDC source(n, n);
  for (int32_t y = 0; y < n; ++y)
    for (int32_t x = 0; x < n; ++x) {
      const CBlendTable& t = *GetBlendTable();
      const uint8_t a = *Sample(p, 3, x, y);
      // AlphaBlend with source alpha expects colours already multiplied by their alpha, so each
      // channel goes through the table first and the alpha itself goes in the top byte.
      source.SetPixel(x, y,
                      uint32_t(a) << 24 | uint32_t(t(a, *Sample(p, 0, x, y))) << 16 |
                          uint32_t(t(a, *Sample(p, 1, x, y))) << 8 | t(a, *Sample(p, 2, x, y)));
    }
  // Both references start from the same background as the port under test and differ only in the
  // stretch mode.
  const auto blend = [&](platform::StretchMode mode) {
    auto out = std::make_unique<twtest::TestPort>(n, n);
    out->Dib().Fill(background);
    (void)platform::SetStretchBltMode(out->GetDC(), mode);
    platform::BlendFunction f;
    f.alphaFormat = platform::kBlendSourceAlpha;
    // The rectangle starts at (0, 0), so its right and bottom serve as width and height.
    EXPECT_TRUE(platform::AlphaBlend(out->GetDC(), 0, 0, half.right, half.bottom, source.dc(), 0, 0,
                                     n, n, f));
    return out;
  };
  // The comparison spans the full 32 x 32 port, so pixels painted outside the 16 x 19 target would
  // count as well.
  EXPECT_EQ(WorstDifference(port, *blend(platform::StretchMode::kHalftone), n, n), 0);
  // Random samples make averaging and pixel dropping give different results. Without this check, a
  // comparison blind to the stretch mode would pass too.
  EXPECT_GT(WorstDifference(port, *blend(platform::StretchMode::kBlackOnWhite), n, n), 0);
}

TEST_F(ImageDrawingTest, DrawingWithAnInkPaintsItThroughTheLastPlane) {
  CMemoryPixmap p(8, 4, 1, 2, 4, 0);
  const uint8_t coverage[4] = {0, 64, 191, 255};
  for (int32_t x = 0; x < 4; ++x) {
    *Sample(p, 0, x, 0) = 0x55;  // ignored: only the last plane counts
    *Sample(p, 1, x, 0) = coverage[x];
  }
  const CInk red(CColor::ConstructFromRGB(255, 0, 0), 0);
  for (bool invert : {false, true}) {
    SCOPED_TRACE(invert);
    twtest::TestPort port(6, 3);
    port.SetOrigin(CPoint(10, 20));
    // With the origin at (10, 20), local (11, 21) is device (1, 1); the strip covers device
    // columns 1 to 4 of row 1.
    port.DrawPixmapWithInk(p, p.GetBounds(), CRect(11, 21, 15, 22), red, invert);
    for (int32_t x = 0; x < 4; ++x) {
      // Inverting swaps covered and uncovered: a coverage of 64 paints as 191.
      const int32_t c = invert ? 255 - coverage[x] : coverage[x];
      const uint32_t pixel = port.Pixel(1 + x, 1);
      // Red is 255 in both the ink and the white port, so it cannot change. Green and blue fall by
      // the coverage: 64 leaves 191, and 255 leaves 0.
      EXPECT_NEAR(Channel(pixel, 16), 255, 1) << x;
      EXPECT_NEAR(Channel(pixel, 8), 255 - c, 1) << x;
      EXPECT_NEAR(Channel(pixel, 0), 255 - c, 1) << x;
    }
    // Columns 0 and 5 flank the strip and must keep their white, also when the coverage is
    // inverted.
    EXPECT_EQ(port.Pixel(0, 1), 0xFFFFFFu);
    EXPECT_EQ(port.Pixel(5, 1), 0xFFFFFFu);
  }
}

TEST_F(ImageDrawingTest, InkDrawingScalesTheCoverageAndIgnoresAreasPastThePixmap) {
  CMemoryPixmap p(8, 2, 2, 1, 4, 0);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 2; ++x) *Sample(p, 0, x, y) = 255;
  twtest::TestPort port(8, 8);
  // Full coverage of 2 x 2 grows threefold to 6 x 6. With one plane, the last plane is also the
  // first.
  port.DrawPixmapWithInk(p, p.GetBounds(), CRect(0, 0, 6, 6), CInk(kBlackColor, 0), false);
  EXPECT_EQ(port.Ink(), CRect(0, 0, 6, 6));
  twtest::TestPort past(8, 8);
  // The source area reaches past the 2 x 2 pixmap. The whole call is dropped; the part that does
  // overlap is not drawn either.
  past.DrawPixmapWithInk(p, CRect(0, 0, 5, 5), CRect(0, 0, 5, 5), CInk(kBlackColor, 0), false);
  EXPECT_EQ(past.Ink(), CRect());
}

TEST_F(ImageDrawingTest, PicturesDrawTheirPixmapOrNothing) {
  // The picture is loaded from the program's resources, so the module has to be in place before
  // Load runs.
  ScopedResourceModule module(&ProgramResources());
  const CPicture empty;
  twtest::TestPort port(24, 24);
  port.DrawPicture(empty, CRect(0, 0, 10, 10));
  port.DrawPictureAt(empty, CPoint(5, 5), 0.5, 0.5, RoundHalfAwayFromZero);
  port.DrawPictureWithInk(empty, CRect(0, 0, 10, 10), CInk(kBlackColor, 0), false);
  EXPECT_EQ(port.Ink(), CRect());
  CPicture picture;
  // The remaining checks need a loaded picture, so a failed load ends the test here.
  ASSERT_TRUE(picture.Load("PICn", "Plus.png"));
  port.DrawPictureAt(picture, CPoint(12, 12), 0.5, 0.5, RoundHalfAwayFromZero);
  // 9 x 9, its middle on the anchor: left = 12 - round(4.5).
  EXPECT_EQ(port.Ink(), CRect(7, 7, 16, 16));
  // Ink() covers everything drawn so far, so the port is wiped before the next placement is
  // measured.
  port.Clear();
  // Fractions 0.0 and 1.0 put the picture's left and bottom edges on the anchor. At (0, 0) it
  // spans y from -9 to 0, wholly above the port.
  port.DrawPictureWithInkAt(picture, CPoint(0, 0), 0.0, 1.0, RoundHalfAwayFromZero,
                            CInk(kBlackColor, 0), false);
  EXPECT_EQ(port.Ink(), CRect());
  port.DrawPictureWithInkAt(picture, CPoint(3, 20), 0.0, 1.0, RoundHalfAwayFromZero,
                            CInk(kBlackColor, 0), false);
  // From the anchor (3, 20), the 9 x 9 picture reaches right to 3 + 9 = 12 and up to 20 - 9 = 11.
  EXPECT_EQ(port.Ink(), CRect(3, 11, 12, 20));
}

TEST_F(ImageDrawingTest, IconsAndBitmapsFillTheirRectangle) {
  ScopedResourceModule module(&ProgramResources());
  twtest::TestPort port(40, 40);
  const CIcon none;
  port.DrawIcon(none, CRect(0, 0, 16, 16));
  const CBitmap noBitmap;
  port.DrawBitmap(noBitmap, CRect(0, 0, 16, 16));
  EXPECT_EQ(port.Ink(), CRect());
  const CIcon icon(16200, 16, 16);
  port.DrawIconAt(icon, CPoint(20, 20), 0.5, 0.5, RoundHalfAwayFromZero);
  const CRect ink = port.Ink();
  // Centred on (20, 20), a 16 x 16 icon spans 12 to 28. The checks are limits and not equalities
  // because transparent edges would make the ink smaller.
  EXPECT_GE(ink.left, 12);
  EXPECT_GE(ink.top, 12);
  EXPECT_LE(ink.right, 28);
  EXPECT_LE(ink.bottom, 28);
  EXPECT_TRUE(ink.HasArea());

  // A 2 x 2 bitmap stretched to 4 x 4 keeps its quarters.
  const uint32_t bits[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  const CBitmap bitmap(platform::CreateBitmap(2, 2, 1, 32, bits));
  twtest::TestPort out(6, 6);
  out.DrawBitmapAt(bitmap, CPoint(1, 1), 0.0, 0.0, RoundHalfAwayFromZero);
  // This drawing overlaps the first one at (2, 2), where the unscaled bitmap had left its blue
  // corner; black there shows that the stretched bitmap replaced it.
  out.DrawBitmap(bitmap, CRect(2, 2, 6, 6));
  EXPECT_EQ(out.Pixel(1, 1), 0x000000u);
  EXPECT_EQ(out.Pixel(2, 2), 0x000000u);
  // Each source pixel becomes a 2 x 2 block, so red fills columns 4 and 5 of rows 2 and 3.
  EXPECT_EQ(out.Pixel(5, 2), 0xFF0000u);
  EXPECT_EQ(out.Pixel(3, 5), 0x00FF00u);
  EXPECT_EQ(out.Pixel(5, 5), 0x0000FFu);
}

// Records which port it was given and paints a known square, so a test can check both the argument
// and the result. The field is mutable because Draw is const.
class RecordingGraphic : public CGraphic {
 public:
  bool Draw(CSystemPort& port) const override {
    drawnOn = &port;
    port.PaintRect(CRect(0, 0, 2, 2), CInk(kBlackColor, 0));
    return true;
  }
  mutable CSystemPort* drawnOn = nullptr;
};

TEST_F(ImageDrawingTest, DrawObjectHandsThePortToTheGraphic) {
  twtest::TestPort port(4, 4);
  RecordingGraphic graphic;
  EXPECT_TRUE(port.DrawObject(graphic));
  EXPECT_EQ(graphic.drawnOn, &port);
  EXPECT_EQ(port.Ink(), CRect(0, 0, 2, 2));
}

TEST_F(ImageDrawingTest, ScrollAnswersTheUncoveredAreaInLocalCoordinates) {
  // With a zero origin, local and device coordinates coincide and a mix-up would go unseen; the
  // second origin separates them.
  for (const CPoint origin : {CPoint(0, 0), CPoint(-7, 13)}) {
    SCOPED_TRACE(testing::Message() << origin.x << "," << origin.y);
    twtest::TestPort port(30, 30);
    port.SetOrigin(origin);
    // Whichever origin is used, the area is device (2, 2) to (12, 12), so the pixel checks below
    // need no offset.
    const CRect area(origin.x + 2, origin.y + 2, origin.x + 12, origin.y + 12);
    port.PaintRect(CRect(origin.x + 2, origin.y + 2, origin.x + 3, origin.y + 12),
                   CInk(kBlackColor, 0));
    CRegion update;
    port.Scroll(area, 3, 0, update);
    // Moving the content right by 3 uncovers the three columns at the area's left edge, local x
    // from origin.x + 2 to origin.x + 5, over its full height.
    EXPECT_TRUE(update.Equals(CRegion(origin.x + 2, origin.y + 2, origin.x + 5, origin.y + 12)));
    // The black column moved three pixels right.
    EXPECT_EQ(port.Pixel(5, 2), 0u);
    EXPECT_EQ(port.Pixel(5, 11), 0u);
  }
}

TEST_F(ImageDrawingTest, TheBufferedCopyEqualsTheDirectOne) {
  twtest::TestPort source(32, 32);
  std::mt19937 rng(3);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) source.Dib().SetPixel(x, y, rng() & 0xFFFFFF);
  source.SetOrigin(CPoint(4, -4));
  const struct {
    CRect from, to;
  } cases[] = {
      {CRect(4, -4, 20, 12), CRect(2, 3, 18, 19)},   // same size
      {CRect(4, -4, 36, 28), CRect(-3, 1, 13, 17)},  // half size: averaged
      {CRect(8, 0, 16, 8), CRect(0, 0, 24, 16)},     // grown
  };
  for (const auto& c : cases) {
    twtest::TestPort direct(30, 30), buffered(30, 30);
    // Both targets get the same shifted origin. In the second case x = -3 lands on device -1, so
    // one column falls off the left edge and both ways of copying must cut it alike.
    direct.SetOrigin(CPoint(-2, -1));
    buffered.SetOrigin(CPoint(-2, -1));
    direct.CopyFromPort(source, c.from, c.to);
    buffered.CopyFromPortBuffered(source, c.from, c.to);
    EXPECT_EQ(WorstDifference(direct, buffered, 30, 30), 0);
    // Two blank ports would also be equal, so the copy must have painted something.
    EXPECT_NE(direct.Ink(), CRect());
  }
}

// Tiled and virtual pixmaps reach the port band by band; what they draw is
// what the same samples draw from one block of memory.
TEST_F(ImageDrawingTest, AVirtualPixmapDrawsLikeTheSamePixmapInMemory) {
  const int32_t w = 4000, h = 3000;
  const CMemoryPixmap memory = RandomPixmap(w, h, 4, 21);
  {
    CVirtualPixmap paged(3, w, h, 4, CVirtualPixmap::kPreset | 2, false, false);
    // The paged pixmap takes its samples from the memory pixmap, so a difference later on comes
    // from the way they are drawn. The cast is there because CopyPixmap takes its source as
    // non-const.
    kernels::CopyPixmap(paged, const_cast<CMemoryPixmap&>(memory), 0, -1, 0, -1);
    struct Case {
      CRect source, destination;
    } cases[] = {
        {CRect(0, 0, w, h), CRect(0, 0, w, h)},
        // A part of the pixmap whose rows end inside bands and tiles.
        {CRect(7, 1001, 3993, 2999), CRect(3, 2, 3989, 2000)},
    };
    // Source and destination have equal sizes in both cases, 3986 x 1998 in the second, so no
    // scaling is involved.
    for (const Case& c : cases) {
      twtest::TestPort fromMemory(w, h), fromPages(w, h);
      fromMemory.Dib().Fill(0x3060A0);
      fromPages.Dib().Fill(0x3060A0);
      fromMemory.DrawPixmap(memory, c.source, c.destination);
      fromPages.DrawPixmap(paged, c.source, c.destination);
      EXPECT_EQ(WorstDifference(fromMemory, fromPages, w, h), 0) << c.source.top;
      // A changed corner rules out that the ports agree merely because neither was drawn on.
      EXPECT_NE(fromPages.Pixel(c.destination.left, c.destination.top), 0x3060A0u);
    }
  }
  // The inner block has ended, so the paged pixmap is gone before the heap behind it is released.
  // Keep this order.
  ReleaseVirtualHeap();
}

}  // namespace image_drawing_test
