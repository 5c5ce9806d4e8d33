// Image ports and off-screen images: palettes, the pixmap's origin as the
// port's, drawing into the pixmap's bits, display pixmaps moving between
// ports, and nothing left alive afterwards.
#include <gtest/gtest.h>

#include <cstring>

#include "ormund/drawing/images/CDisplayPixmap.h"
#include "ormund/drawing/ports/CImagePort.h"
#include "ormund/drawing/regions/CRegion.h"
#include "platform/ui/blit.h"
#include "platform/ui/gdi.h"
#include "platform/ui/ui_test_support.h"

namespace image_port_test {

using namespace Ormund;

// Exercises image ports by drawing through one side and reading from the other: Fill paints
// through the port's DC, while Pixel32 reads the attached pixmap's memory and ClipBox reads the
// DC's clip. A port draws into the display pixmap attached to it, and the two share one origin.
// Port and pixmap refer to each other, so attaching, moving, copying or destroying either must
// keep both links right. CImage is a port that brings its own pixmap.
class ImagePortTest : public twtest::UiTest {};

// Valid for 32-bit pixmaps only, since x advances by four bytes. The copy through memcpy needs no
// aligned address, and the mask drops the top byte, which carries no colour here.
uint32_t Pixel32(const CDisplayPixmap& p, int32_t x, int32_t y) {
  uint32_t v;
  std::memcpy(&v, p.GetBaseAddress() + int64_t{y} * p.GetRowBytes() + x * 4, 4);
  return v & 0x00FFFFFFu;
}

// A solid fill through the port's DC, in its local coordinates.
void Fill(CSystemPort& port, const CRect& r, uint8_t red, uint8_t green, uint8_t blue) {
  twtest::ScopedBrush brush(platform::CreateSolidBrush(platform::Rgb(red, green, blue)));
  (void)platform::FillRect(port.GetDC(), platform::Rect{r.left, r.top, r.right, r.bottom},
                           brush.get());
}

CRect ClipBox(CSystemPort& port) {
  CRegion clip;
  // A result of 1 means that the DC has a clip region. Its box is in device coordinates, so it
  // starts at (0, 0) whatever the port's origin is.
  EXPECT_EQ(platform::GetClipRgn(port.GetDC(), clip.GetHandle()), 1);
  platform::Rect box;
  (void)platform::GetRgnBox(clip.GetHandle(), &box);
  return CRect(box.left, box.top, box.right, box.bottom);
}

TEST_F(ImagePortTest, GreyPaletteDescendsFromWhite) {
  CImagePort port(CImagePort::kGreyPalette, 8);
  ASSERT_TRUE(port.GetPalette());
  platform::PaletteEntry entries[256];
  ASSERT_EQ(platform::GetPaletteEntries(port.GetPalette(), 0, 256, entries), 256u);
  // Entry i is the grey 255 - i, so index 127 gives 128 and index 255 gives black.
  const struct {
    int index;
    uint8_t grey;
  } cases[] = {{0, 255}, {1, 254}, {127, 128}, {128, 127}, {255, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(entries[c.index], (platform::PaletteEntry{c.grey, c.grey, c.grey, 0})) << c.index;
  }
  // A one-bit port: white and black.
  CImagePort bits(CImagePort::kGreyPalette, 1);
  // One bit allows two pixel values, hence two entries. The rest of the array still holds the
  // greys read before.
  ASSERT_EQ(platform::GetPaletteEntries(bits.GetPalette(), 0, 2, entries), 2u);
  EXPECT_EQ(entries[0].red, 255);
  EXPECT_EQ(entries[1].red, 0);
  CImagePort black(CImagePort::kBlackPalette, 8);
  ASSERT_EQ(platform::GetPaletteEntries(black.GetPalette(), 0, 256, entries), 256u);
  // Until the black palette was read, this slot held the grey 255 - 200 = 55, so a zero here was
  // really fetched.
  EXPECT_EQ(entries[200], platform::PaletteEntry{});
  EXPECT_FALSE(CImagePort(CImagePort::kNoPalette, 32).GetPalette());
  // Deeper ports have no palette: one entry per pixel value would not fit.
  EXPECT_FALSE(CImagePort(CImagePort::kGreyPalette, 32).GetPalette());
}

TEST_F(ImagePortTest, GreyImageShowsIndicesAsGreys) {
  CImage image(CImagePort::kGreyPalette, 8, 4, 2);
  const CDisplayPixmap& p = image.GetImagePixmap();
  EXPECT_EQ(p.GetDepth(), 8);
  // Four pixels of one byte each fill the four-byte row exactly.
  EXPECT_EQ(p.GetRowBytes(), 4);
  platform::BitmapDesc desc;
  ASSERT_TRUE(platform::GetObject(p.GetBitmap(), desc));
  EXPECT_EQ(desc.bitsPixel, 8);
  const auto surface = platform::GetBitmapSurface(p.GetBitmap());
  ASSERT_TRUE(surface);
  // Writing the index straight into memory and reading the colour through the surface shows that
  // both use the same bits. Index 128 maps to the grey 255 - 128 = 127, or 0x7F.
  p.GetBaseAddress()[1] = 128;
  EXPECT_EQ(surface->GetColor(1, 0) & 0xFFFFFF, 0x7F7F7Fu);
  p.GetBaseAddress()[2] = 0;
  EXPECT_EQ(surface->GetColor(2, 0) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(ImagePortTest, WithoutAPixmapBoundsAreEmptyAndNothingIsDrawn) {
  CImagePort port(CImagePort::kNoPalette, 32);
  // The rectangle starts non-empty, so an empty result shows that the port wrote to it.
  CRect bounds(1, 2, 3, 4);
  port.GetBounds(bounds);
  EXPECT_EQ(bounds, CRect());
  port.GetLocalBounds(bounds);
  EXPECT_EQ(bounds, CRect());
  EXPECT_EQ(port.GetPixmapBounds(), CRect());
  port.SetPixmapBounds(CRect(0, 0, 10, 10));  // nothing to resize
  EXPECT_EQ(port.GetPixmapBounds(), CRect());

  CDisplayPixmap pixmap(port, 8, 8);
  // The pixmap was attached by its constructor and is made white here, so a black fill that got
  // through would show.
  std::memset(pixmap.GetBaseAddress(), 0xFF, pixmap.GetByteSize());
  port.AttachPixmap(nullptr);
  // Without a pixmap the clip is empty, and that is what keeps the following fill from painting.
  EXPECT_FALSE(ClipBox(port).HasArea());
  Fill(port, CRect(0, 0, 8, 8), 0, 0, 0);
  EXPECT_EQ(Pixel32(pixmap, 3, 3), 0xFFFFFFu);
  // Attaching brings back a usable clip: the same fill now reaches the pixmap.
  port.AttachPixmap(&pixmap);
  Fill(port, CRect(0, 0, 8, 8), 0, 0, 0);
  EXPECT_EQ(Pixel32(pixmap, 3, 3), 0u);
}

TEST_F(ImagePortTest, ThePixmapsOriginIsThePorts) {
  CImagePort port(CImagePort::kNoPalette, 32);
  CDisplayPixmap pixmap(port, 10, 6);
  pixmap.SetOrigin(-3, 10);
  // The pixmap's new origin is passed on to the DC by this call, so it comes after SetOrigin and
  // before the queries.
  port.ApplyPixmapOrigin();
  platform::Point origin, brush;
  ASSERT_TRUE(platform::GetWindowOrgEx(port.GetDC(), &origin));
  ASSERT_TRUE(platform::GetBrushOrgEx(port.GetDC(), &brush));
  EXPECT_EQ(origin.x, -3);
  EXPECT_EQ(origin.y, 10);
  // The brush origin is the negated window origin, wrapped to the eight-pixel brush pattern: -(-3)
  // = 3, and -10 becomes 6. Patterns thus stay fixed to local coordinates.
  EXPECT_EQ(brush.x, 3);
  EXPECT_EQ(brush.y, 6);
  EXPECT_EQ(ClipBox(port), CRect(0, 0, 10, 6));
  CRect bounds;
  port.GetBounds(bounds);
  EXPECT_EQ(bounds, CRect(0, 0, 10, 6));
  port.GetLocalBounds(bounds);
  // Local bounds are the device bounds moved by the origin: -3 + 10 = 7 and 10 + 6 = 16.
  EXPECT_EQ(bounds, CRect(-3, 10, 7, 16));
  // Drawing in the pixmap's coordinates lands on its pixels.
  Fill(port, CRect(-3, 10, -2, 11), 0, 0, 255);
  EXPECT_EQ(Pixel32(pixmap, 0, 0), 0x0000FFu);
  // Moving the port's origin moves the pixmap's.
  port.SetOrigin(CPoint(5, 5));
  // Only the position changes; the size stays 10 x 6.
  EXPECT_EQ(pixmap.GetBounds(), CRect(5, 5, 15, 11));
  port.RestoreOriginAndClip(CPoint(1, 2), CRegion(CRect(1, 2, 11, 8)));
  EXPECT_EQ(pixmap.GetBounds(), CRect(1, 2, 11, 8));
  port.AttachPixmap(nullptr);
  ASSERT_TRUE(platform::GetWindowOrgEx(port.GetDC(), &origin));
  // Detaching also puts the DC's window origin back to zero.
  EXPECT_EQ(origin.x, 0);
}

TEST_F(ImagePortTest, SetPixmapBoundsMakesANewBitmap) {
  CImage image(CImagePort::kNoPalette, 32, 4, 4);
  const platform::BitmapHandle before = image.GetImagePixmap().GetBitmap();
  image.SetPixmapBounds(CRect(2, 3, 12, 8));
  CDisplayPixmap& p = image.GetImagePixmap();
  EXPECT_NE(p.GetBitmap(), before);
  EXPECT_EQ(p.GetBounds(), CRect(2, 3, 12, 8));
  platform::BitmapDesc desc;
  ASSERT_TRUE(platform::GetObject(p.GetBitmap(), desc));
  EXPECT_EQ(desc.width, 10);
  EXPECT_EQ(desc.height, 5);
  EXPECT_EQ(ClipBox(image), CRect(0, 0, 10, 5));
  // Local (11, 7) less the origin (2, 3) is pixel (9, 4), the last one of the new 10 x 5 bitmap.
  Fill(image, CRect(11, 7, 12, 8), 1, 2, 3);
  EXPECT_EQ(Pixel32(p, 9, 4), 0x010203u);
  // The same size keeps the bitmap.
  const platform::BitmapHandle kept = p.GetBitmap();
  // These bounds are again 10 x 5, so only the origin moves and the pixels need no new bitmap.
  image.SetPixmapBounds(CRect(0, 0, 10, 5));
  EXPECT_EQ(p.GetBitmap(), kept);
}

TEST_F(ImagePortTest, AFillThroughAnImageIsInItsBits) {
  CImage image(CImagePort::kNoPalette, 32, 16, 8);
  EXPECT_EQ(image.GetDepth(), 32);
  EXPECT_EQ(image.GetPixmap(), &image.GetImagePixmap());
  Fill(image, CRect(2, 1, 5, 3), 10, 20, 30);
  const CDisplayPixmap& p = image.GetImagePixmap();
  // The values 10, 20 and 30 are 0x0A, 0x14 and 0x1E.
  EXPECT_EQ(Pixel32(p, 2, 1), 0x0A141Eu);
  EXPECT_EQ(Pixel32(p, 4, 2), 0x0A141Eu);
  // Right and bottom edges are exclusive, so column 5 and row 3 keep the zeros of a new bitmap.
  EXPECT_EQ(Pixel32(p, 5, 2), 0u);
  EXPECT_EQ(Pixel32(p, 2, 3), 0u);
}

TEST_F(ImagePortTest, AnEmptyDisplayPixmapStillGetsABitmap) {
  CImage image(CImagePort::kNoPalette, 32, 0, 0);
  platform::BitmapDesc desc;
  ASSERT_TRUE(platform::GetObject(image.GetImagePixmap().GetBitmap(), desc));
  // A bitmap cannot be 0 x 0, so one pixel is allocated while the pixmap itself still reports a
  // width of 0.
  EXPECT_EQ(desc.width, 1);
  EXPECT_EQ(desc.height, 1);
  EXPECT_EQ(image.GetImagePixmap().GetWidth(), 0);
}

TEST_F(ImagePortTest, SetPortMovesThePixmapBetweenPorts) {
  CImagePort a(CImagePort::kNoPalette, 32);
  CImagePort b(CImagePort::kNoPalette, 32);
  CDisplayPixmap pixmap(32, 6, 6);
  // A display pixmap built without a port has a size but no bitmap; SetPort creates it.
  EXPECT_FALSE(pixmap.GetBitmap());
  pixmap.SetPort(&a);
  EXPECT_EQ(a.GetPixmap(), &pixmap);
  const platform::BitmapHandle first = pixmap.GetBitmap();
  ASSERT_TRUE(first);
  pixmap.SetPort(&a);  // the same port: nothing
  EXPECT_EQ(pixmap.GetBitmap(), first);
  // Moving to another port detaches the pixmap from the old one first, so a port never keeps a
  // pixmap that has gone elsewhere.
  pixmap.SetPort(&b);
  EXPECT_EQ(a.GetPixmap(), nullptr);
  EXPECT_EQ(b.GetPixmap(), &pixmap);
  EXPECT_TRUE(pixmap.GetBitmap());
  pixmap.SetPort(nullptr);
  EXPECT_EQ(b.GetPixmap(), nullptr);
  // Leaving the last port frees the bitmap and clears the base address, so pixel pointers must not
  // be kept across SetPort.
  EXPECT_FALSE(pixmap.GetBitmap());
  EXPECT_EQ(pixmap.GetBaseAddress(), nullptr);
}

TEST_F(ImagePortTest, ACopyLeavingItsPortLeavesTheOriginalDrawing) {
  CImage image(CImagePort::kNoPalette, 32, 4, 4);
  Fill(image, CRect(0, 0, 4, 4), 9, 9, 9);
  {
    CDisplayPixmap copy(image.GetImagePixmap());
    // The copy has its own bitmap with the same pixels and names the same port, yet the port goes
    // on drawing into the original.
    EXPECT_EQ(copy.GetPort(), &image);
    EXPECT_NE(copy.GetBitmap(), image.GetImagePixmap().GetBitmap());
    EXPECT_EQ(Pixel32(copy, 3, 3), 0x090909u);
    EXPECT_EQ(image.GetPixmap(), &image.GetImagePixmap());  // not attached
    // The copy names this port without being its attached pixmap, so its leaving must not detach
    // the original.
    copy.SetPort(nullptr);
    EXPECT_EQ(image.GetPixmap(), &image.GetImagePixmap());
  }
  {
    CDisplayPixmap copy(image.GetImagePixmap());
    CDisplayPixmap other(32, 1, 1);
    other = copy;
    EXPECT_EQ(other.GetWidth(), 4);
  }  // the copies' destruction leaves the original attached too
  // Drawing still reaches the original after two copies and an assigned pixmap have been
  // destroyed.
  Fill(image, CRect(1, 1, 2, 2), 0, 0, 200);
  EXPECT_EQ(Pixel32(image.GetImagePixmap(), 1, 1), 0x0000C8u);
}

TEST_F(ImagePortTest, DestroyedImagesAndPortsLeaveNothingAlive) {
  const uint32_t before = platform::GetUiDiagnostics().TotalLiveObjects();
  {
    CImage grey(CImagePort::kGreyPalette, 8, 20, 20);
    CImage colour(CImagePort::kNoPalette, 32, 20, 20);
    // The new size replaces the bitmap, so the count at the end also covers the one that was given
    // up.
    colour.SetPixmapBounds(CRect(0, 0, 30, 30));
    // The count must rise while the images live; otherwise the equality at the end would prove
    // nothing.
    EXPECT_GT(platform::GetUiDiagnostics().TotalLiveObjects(), before);
  }
  {
    // A pixmap going first is let go by its port, so its bitmap can go.
    CImagePort port(CImagePort::kNoPalette, 32);
    { CDisplayPixmap pixmap(port, 3, 3); }
    EXPECT_EQ(port.GetPixmap(), nullptr);
  }
  {
    // A port going first leaves its pixmap without a dangling port.
    auto port = std::make_unique<CImagePort>(CImagePort::kNoPalette, 32);
    CDisplayPixmap pixmap(*port, 3, 3);
    port.reset();
    EXPECT_EQ(pixmap.GetPort(), nullptr);
  }
  EXPECT_EQ(platform::GetUiDiagnostics().TotalLiveObjects(), before);
  // GDI refuses to delete a bitmap that is still selected into a DC, so zero refusals mean that
  // each was deselected before its deletion.
  EXPECT_EQ(platform::GetUiDiagnostics().refusedDeletes, 0u);
}

}  // namespace image_port_test
