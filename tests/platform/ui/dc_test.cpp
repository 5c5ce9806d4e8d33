/*
 * Exercises device contexts and the objects selected into them, mostly by drawing into memory
 * bitmaps and reading the pixels or the object records back. Each test creates its own objects,
 * and the usual order is to select, draw, put the old object back or delete the DC, and only then
 * delete the object. Colours given to drawing calls keep red in the low byte while 32-bit pixels
 * keep blue there, so expected pixel values can look reversed. Several tests start their output
 * variables at values that a correct call must overwrite.
 */
#include "platform/ui/gdi.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/syserror.h"
#include "platform/ui/blit.h"
#include "ui_test_support.h"

namespace dc_test {

using namespace platform;
using twtest::DibDC;

class DeviceContexts : public twtest::UiTest {};

TEST_F(DeviceContexts, NewDCHasTheDefaults) {
  const DcHandle dc = CreateCompatibleDC({});
  EXPECT_EQ(GetTextColor(dc), 0x000000u);
  EXPECT_EQ(GetBkColor(dc), 0xFFFFFFu);
  EXPECT_EQ(GetBkMode(dc), BackgroundMode::kOpaque);
  EXPECT_EQ(GetROP2(dc), kR2CopyPen);
  EXPECT_EQ(GetStretchBltMode(dc), StretchMode::kBlackOnWhite);
  EXPECT_EQ(GetTextAlign(dc), 0u);
  const RegionHandle clip = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(dc, clip), 0);  // no clip
  // Starts away from zero, so that reading (0, 0) proves the call wrote it.
  Point p{1, 1};
  EXPECT_TRUE(GetWindowOrgEx(dc, &p));
  EXPECT_EQ(p, (Point{0, 0}));
  EXPECT_TRUE(GetBrushOrgEx(dc, &p));
  EXPECT_EQ(p, (Point{0, 0}));
  EXPECT_EQ(GetCurrentObject(dc, HandleKind::kBrush), GetStockObject(StockObject::kWhiteBrush));
  EXPECT_EQ(GetCurrentObject(dc, HandleKind::kPen), GetStockObject(StockObject::kBlackPen));
  EXPECT_EQ(GetCurrentObject(dc, HandleKind::kFont), GetStockObject(StockObject::kSystemFont));
  EXPECT_EQ(GetCurrentObject(dc, HandleKind::kPalette),
            GetStockObject(StockObject::kDefaultPalette));
  // The 1 x 1 monochrome bitmap a new memory DC starts with.
  const AnyHandle bitmap = GetCurrentObject(dc, HandleKind::kBitmap);
  EXPECT_EQ(bitmap, GetStockObject(StockObject::kDefaultBitmap));
  BitmapDesc desc;
  ASSERT_TRUE(GetObject(HandleCast<HandleKind::kBitmap>(bitmap), desc));
  EXPECT_EQ(desc.width, 1);
  EXPECT_EQ(desc.height, 1);
  EXPECT_EQ(desc.bitsPixel, 1);
  EXPECT_EQ(GetDeviceCaps(dc, DeviceCap::kBitsPixel), 32);
  EXPECT_EQ(GetDeviceCaps(dc, DeviceCap::kLogPixelsX), 96);
  EXPECT_EQ(GetDeviceCaps(dc, DeviceCap::kLogPixelsY), 96);
  EXPECT_EQ(GetDeviceCaps(dc, DeviceCap::kPlanes), 1);
  DeleteObject(clip);
  DeleteDC(dc);
}

TEST_F(DeviceContexts, ColoursAcceptThePaletteRelativeFlag) {
  const DcHandle dc = CreateCompatibleDC({});
  // The high byte 02 is the flag; only the low three bytes are kept. The answer is the previous
  // colour, black.
  EXPECT_EQ(SetTextColor(dc, 0x02112233), 0u);
  EXPECT_EQ(GetTextColor(dc), 0x112233u);
  EXPECT_EQ(SetBkColor(dc, 0x02FFFFFF), 0xFFFFFFu);
  EXPECT_EQ(GetBkColor(dc), 0xFFFFFFu);
  DeleteDC(dc);
}

TEST_F(DeviceContexts, RestoreDCPutsBackObjectsOriginsAndClip) {
  DibDC target(8, 8);
  const DcHandle dc = target.dc();
  const BrushHandle red = CreateSolidBrush(Rgb(255, 0, 0));
  const RegionHandle clip = CreateRectRgn(1, 1, 3, 3);
  // SaveDC answers the new depth of the stack. Level 1 holds the untouched state, level 2 the one
  // with the red brush, the moved origins and the clip.
  ASSERT_EQ(SaveDC(dc), 1);
  const BrushHandle old = SelectObject(dc, red);
  EXPECT_TRUE(old);
  SetWindowOrgEx(dc, 5, 6, nullptr);
  SetBrushOrgEx(dc, 3, 4, nullptr);
  SetTextColor(dc, Rgb(1, 2, 3));
  SetStretchBltMode(dc, StretchMode::kHalftone);
  SelectClipRgn(dc, clip);
  ASSERT_EQ(SaveDC(dc), 2);
  // Changes made after the second save, which the first restore has to undo.
  SetWindowOrgEx(dc, 50, 60, nullptr);
  SelectClipRgn(dc, {});

  ASSERT_TRUE(RestoreDC(dc, -1));  // back to level 2's state
  Point p;
  GetWindowOrgEx(dc, &p);
  EXPECT_EQ(p, (Point{5, 6}));
  const RegionHandle got = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(dc, got), 1);
  EXPECT_TRUE(EqualRgn(got, clip));

  // A positive number names a level directly. Going to 1 brings back the very first state and
  // empties the stack.
  ASSERT_TRUE(RestoreDC(dc, 1));
  GetWindowOrgEx(dc, &p);
  EXPECT_EQ(p, (Point{0, 0}));
  GetBrushOrgEx(dc, &p);
  EXPECT_EQ(p, (Point{0, 0}));
  EXPECT_EQ(GetCurrentObject(dc, HandleKind::kBrush), AnyHandle(old));
  EXPECT_EQ(GetTextColor(dc), 0u);
  EXPECT_EQ(GetStretchBltMode(dc), StretchMode::kBlackOnWhite);
  EXPECT_EQ(GetClipRgn(dc, got), 0);
  // Nothing is left saved, and the red brush is free again.
  EXPECT_FALSE(RestoreDC(dc, -1));
  EXPECT_TRUE(DeleteObject(red));
  DeleteObject(clip);
  DeleteObject(got);
}

TEST_F(DeviceContexts, OffsetClipRgnMovesTheClipWithinTheCoordinateRange) {
  const DcHandle dc = CreateCompatibleDC({});
  const RegionHandle got = CreateRectRgn(0, 0, 0, 0);
  // Without a clip there is nothing to move, and none appears.
  EXPECT_EQ(OffsetClipRgn(dc, 3, 4), RegionKind::kSimple);
  EXPECT_EQ(GetClipRgn(dc, got), 0);

  const RegionHandle clip = CreateRectRgn(0, 0, 4, 4);
  const RegionHandle notch = CreateRectRgn(2, 2, 4, 4);
  // Cutting one corner out of the square leaves an L shape, which cannot be a single rectangle and
  // so must be reported as complex.
  CombineRgn(clip, clip, notch, CombineMode::kDiff);
  SelectClipRgn(dc, clip);
  EXPECT_EQ(OffsetClipRgn(dc, -10, 5), RegionKind::kComplex);
  ASSERT_EQ(GetClipRgn(dc, got), 1);
  // The test's own region gets the same move, to compare with the clip. That the clip moved
  // separately shows that the DC does not share this region.
  OffsetRgn(clip, -10, 5);
  EXPECT_TRUE(EqualRgn(got, clip));

  SetLastError(0);
  EXPECT_EQ(OffsetClipRgn(dc, INT32_MIN, 0), RegionKind::kError);  // left would pass the limit
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  // A refused move must leave the clip where it was, not half moved.
  ASSERT_EQ(GetClipRgn(dc, got), 1);
  EXPECT_TRUE(EqualRgn(got, clip));
  EXPECT_EQ(OffsetClipRgn(DcHandle{}, 1, 1), RegionKind::kError);
  for (RegionHandle h : {got, clip, notch}) DeleteObject(h);
  DeleteDC(dc);
}

TEST_F(DeviceContexts, RestoreDCRefusesLevelsThatDoNotExist) {
  const DcHandle dc = CreateCompatibleDC({});
  SetLastError(0);
  EXPECT_FALSE(RestoreDC(dc, 0));
  EXPECT_FALSE(RestoreDC(dc, 1));
  EXPECT_FALSE(RestoreDC(dc, -1));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  EXPECT_EQ(SaveDC(dc), 1);
  // With one level saved, neither two back nor level 2 exists. The refusals must not use up the
  // saved level, as the restore to 1 still has to succeed.
  EXPECT_FALSE(RestoreDC(dc, -2));
  EXPECT_FALSE(RestoreDC(dc, 2));
  EXPECT_TRUE(RestoreDC(dc, 1));
  DeleteDC(dc);
}

TEST_F(DeviceContexts, EightBitDIBSectionRowsAndBitsPointer) {
  std::vector<uint32_t> grey(256);
  // Entry i is the grey with value i in all three channels, so a pixel's index can be read
  // straight from its colour.
  for (uint32_t i = 0; i < 256; ++i) grey[i] = (i << 16) | (i << 8) | i;
  DibDC eight(10, 3, 8, grey);
  BitmapDesc desc;
  ASSERT_TRUE(GetObject(eight.bitmap(), desc));
  // Rows are padded to a multiple of 4 bytes, so 10 pixels of one byte take 12.
  EXPECT_EQ(desc.widthBytes, 12);
  EXPECT_EQ(desc.bitsPixel, 8);
  EXPECT_TRUE(desc.dibSection);
  EXPECT_TRUE(desc.topDown);
  EXPECT_EQ(desc.bits, eight.bits());
  // Bytes written through the pointer are what a blit reads.
  eight.bits()[12 * 2 + 9] = 77;
  DibDC out(10, 3);
  ASSERT_TRUE(BitBlt(out.dc(), 0, 0, 10, 3, eight.dc(), 0, 0, RasterOp::kSrcCopy));
  EXPECT_EQ(out.Pixel(9, 2), 0x004D4D4Du);
  EXPECT_EQ(out.Pixel(0, 0), 0u);
}

TEST_F(DeviceContexts, PaletteIndicesUnderTheDescendingGreyPalette) {
  // The image port's grey palette: entry i is 255 - i.
  std::vector<PaletteEntry> entries(256);
  for (int i = 0; i < 256; ++i) {
    // The rounding adds nothing here, since (i * 255 + 127) / 255 is exactly i. Entry 128, for
    // example, gets 127.
    const uint8_t q = uint8_t(255 - (i * 255 + 127) / 255);
    entries[size_t(i)] = PaletteEntry{q, q, q, 0};
  }
  const PaletteHandle palette = CreatePalette(entries);
  const DcHandle port = CreateCompatibleDC({});
  const PaletteHandle oldPalette = SelectPalette(port, palette, false);
  EXPECT_EQ(RealizePalette(port), 256u);
  std::vector<uint32_t> indices(256);
  // In palette mode the colour table holds indices into the palette selected in the port, not
  // colours. Here each index names itself, so pixel i takes palette entry i.
  for (uint32_t i = 0; i < 256; ++i) indices[i] = i;
  {
    DibDC eight(256, 1, 8, indices, DibColors::kPalette, port);
    for (int i = 0; i < 256; ++i) eight.bits()[i] = uint8_t(i);
    DibDC out(256, 1);
    ASSERT_TRUE(BitBlt(out.dc(), 0, 0, 256, 1, eight.dc(), 0, 0, RasterOp::kSrcCopy));
    for (uint32_t i : {0u, 1u, 128u, 254u, 255u}) {
      // Pixel 1, for example, must come out as 254 in each channel.
      const uint32_t g = 255 - i;
      EXPECT_EQ(out.Pixel(int32_t(i), 0), (g << 16) | (g << 8) | g) << i;
    }
  }
  PaletteEntry e[2];
  EXPECT_EQ(GetPaletteEntries(palette, 127, 2, e), 2u);
  EXPECT_EQ(e[1], (PaletteEntry{127, 127, 127, 0}));
  // The port gets its old palette back before the new one is deleted, so no DC still holds it. The
  // bitmaps that used it are gone already, at the end of the block above.
  SelectPalette(port, oldPalette, false);
  DeleteDC(port);
  DeleteObject(palette);
}

TEST_F(DeviceContexts, DIBSectionRefusesWhatItCannotHold) {
  const DcHandle dc = CreateCompatibleDC({});
  // Covers an empty width or height, depths and a compression that are not supported, a size of
  // 2^62 bytes, and a height whose sign cannot be turned round in 32 bits.
  struct Case {
    int32_t width, height, bits;
    uint32_t compression;
  };
  for (const Case& c :
       {Case{0, -1, 32, 0}, Case{1, 0, 32, 0}, Case{4, -4, 24, 0}, Case{4, -4, 4, 0},
        Case{4, -4, 32, 3}, Case{1 << 30, -(1 << 30), 32, 0}, Case{1, INT32_MIN, 8, 0}}) {
    DibInfo info;
    info.header.width = c.width;
    info.header.height = c.height;
    info.header.bitCount = uint16_t(c.bits);
    info.header.compression = c.compression;
    // Not null at the start, so the check shows that a refusal clears the caller's pointer.
    uint8_t* bits = reinterpret_cast<uint8_t*>(1);
    EXPECT_FALSE(CreateDIBSection(dc, info, DibColors::kRgb, &bits)) << c.width << "x" << c.height;
    EXPECT_EQ(bits, nullptr);
  }
  DeleteDC(dc);
}

TEST_F(DeviceContexts, BottomUpDIBSectionKeepsTheLastRowFirst) {
  const DcHandle dc = CreateCompatibleDC({});
  DibInfo info;
  info.header.width = 2;
  info.header.height = 3;  // positive: bottom-up
  uint8_t* bits = nullptr;
  const BitmapHandle bitmap = CreateDIBSection(dc, info, DibColors::kRgb, &bits);
  ASSERT_TRUE(bitmap);
  const BitmapHandle old = SelectObject(dc, bitmap);
  const BrushHandle brush = CreateSolidBrush(Rgb(0, 0, 255));
  FillRect(dc, Rect{0, 0, 2, 1}, brush);  // the top row
  uint32_t last;
  // A row is two pixels of 4 bytes. The top row is the third in memory, so it starts at 2 * 8 =
  // 16.
  std::memcpy(&last, bits + 2 * 8, 4);
  EXPECT_EQ(last, 0x000000FFu);
  // The start of the memory is the bottom row, which the fill did not touch.
  uint32_t first;
  std::memcpy(&first, bits, 4);
  EXPECT_EQ(first, 0u);
  SelectObject(dc, old);
  DeleteObject(brush);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

TEST_F(DeviceContexts, CreateBitmapPadsMonochromeRowsToTwoBytes) {
  const uint8_t rows[] = {0xF0, 0x00, 0x0F, 0x00};
  const BitmapHandle mono = CreateBitmap(8, 2, 1, 1, rows);
  BitmapDesc desc;
  ASSERT_TRUE(GetObject(mono, desc));
  EXPECT_EQ(desc.widthBytes, 2);
  EXPECT_EQ(desc.bits, nullptr);  // not a DIB section
  EXPECT_FALSE(desc.dibSection);
  // 17 pixels need 3 bytes, and rounding up to an even number gives 4.
  const BitmapHandle wide = CreateBitmap(17, 1, 1, 1, nullptr);
  ASSERT_TRUE(GetObject(wide, desc));
  EXPECT_EQ(desc.widthBytes, 4);
  // Zero size gives the stock bitmap.
  EXPECT_EQ(AnyHandle(CreateBitmap(0, 5, 1, 1, nullptr)),
            GetStockObject(StockObject::kDefaultBitmap));
  EXPECT_FALSE(CreateBitmap(4, 4, 1, 8, nullptr));
  DeleteObject(mono);
  DeleteObject(wide);
}

TEST_F(DeviceContexts, CompatibleBitmapFollowsTheSurfaceTheDCDrawsInto) {
  const DcHandle fresh = CreateCompatibleDC({});
  BitmapDesc desc;
  const BitmapHandle screen = CreateCompatibleBitmap({}, 3, 3);
  ASSERT_TRUE(GetObject(screen, desc));
  EXPECT_EQ(desc.bitsPixel, 32);
  // A new memory DC holds the monochrome bitmap, so its compatible bitmaps are monochrome.
  const BitmapHandle mono = CreateCompatibleBitmap(fresh, 3, 3);
  ASSERT_TRUE(GetObject(mono, desc));
  EXPECT_EQ(desc.bitsPixel, 1);
  // A colour table with a single entry is enough here, as only the depth is passed on to the
  // compatible bitmap.
  DibDC eight(4, 4, 8, {0x123456});
  const BitmapHandle indexed = CreateCompatibleBitmap(eight.dc(), 3, 3);
  ASSERT_TRUE(GetObject(indexed, desc));
  EXPECT_EQ(desc.bitsPixel, 8);
  for (BitmapHandle b : {screen, mono, indexed}) DeleteObject(b);
  DeleteDC(fresh);
}

TEST_F(DeviceContexts, CopyImageIsIndependentAndCanResize) {
  DibDC source(4, 2);
  source.Fill(0x00AABBCC);
  source.SetPixel(3, 1, 0x00010203);
  // A size of 0 by 0 keeps the source's own 4 by 2.
  const BitmapHandle copy = CopyImage(source.bitmap(), 0, 0);
  const BitmapHandle big = CopyImage(source.bitmap(), 8, 4);
  // Wiped after copying. A copy that still shared the source's pixels would now read as zero.
  source.Fill(0);
  BitmapDesc desc;
  ASSERT_TRUE(GetObject(copy, desc));
  EXPECT_EQ(desc.width, 4);
  EXPECT_TRUE(desc.dibSection);
  uint32_t v;
  // Pixel (3, 1): one whole row, then three pixels of 4 bytes.
  std::memcpy(&v, desc.bits + desc.widthBytes + 12, 4);
  EXPECT_EQ(v, 0x00010203u);
  ASSERT_TRUE(GetObject(big, desc));
  EXPECT_EQ(desc.width, 8);
  EXPECT_EQ(desc.height, 4);
  // The last pixel of the 8 by 4 copy. At twice the size it comes from (3, 1), the one pixel with
  // a different colour.
  std::memcpy(&v, desc.bits + 3 * desc.widthBytes + 7 * 4, 4);
  EXPECT_EQ(v, 0x00010203u);
  std::memcpy(&v, desc.bits, 4);
  EXPECT_EQ(v, 0x00AABBCCu);
  DeleteObject(copy);
  DeleteObject(big);
}

TEST_F(DeviceContexts, TargetDCDrawsIntoItsSurfaceWithinTheVisibleArea) {
  auto surface = Surface::Create(20, 10, 32, 4, false, {});
  DcTarget target;
  target.surface = surface;
  target.offset = Point{5, 2};  // device (0, 0) at (5, 2)
  // Visible in device coordinates. With the offset it covers x from 5 to 15 and y from 2 to 7 on
  // the surface, and the far larger fill below must be cut to that.
  target.visible = Region(Rect{0, 0, 10, 5});
  const DcHandle dc = CreateTargetDC(target);
  ASSERT_TRUE(dc);
  const BrushHandle brush = CreateSolidBrush(Rgb(0, 0, 255));
  EXPECT_TRUE(FillRect(dc, Rect{-100, -100, 100, 100}, brush));
  EXPECT_EQ(surface->Damage(), (Rect{5, 2, 15, 7}));
  EXPECT_EQ(surface->Get(5, 2), 0xFFu);
  EXPECT_EQ(surface->Get(14, 6), 0xFFu);
  // Pixels just left, right and below the visible area must stay untouched.
  EXPECT_EQ(surface->Get(4, 2), 0u);
  EXPECT_EQ(surface->Get(15, 6), 0u);
  EXPECT_EQ(surface->Get(5, 7), 0u);
  // Taking the damage also resets it, so the next reader sees only what is drawn afterwards.
  EXPECT_EQ(surface->TakeDamage(), (Rect{5, 2, 15, 7}));
  EXPECT_TRUE(surface->Damage().IsEmpty());
  // A bitmap goes only into memory DCs.
  const BitmapHandle bitmap = CreateCompatibleBitmap({}, 1, 1);
  EXPECT_FALSE(SelectObject(dc, bitmap));
  DeleteObject(bitmap);
  DeleteObject(brush);
  DeleteDC(dc);
}

TEST_F(DeviceContexts, DrawingIntoTheStockBitmapDoesNothing) {
  const DcHandle dc = CreateCompatibleDC({});
  const BrushHandle brush =
      HandleCast<HandleKind::kBrush>(GetStockObject(StockObject::kBlackBrush));
  // The call reports success although nothing is drawn. New memory DCs all start with this one
  // bitmap, so a mark left by one of them would show up in the others.
  EXPECT_TRUE(FillRect(dc, Rect{0, 0, 1, 1}, brush));
  const auto stock = GetBitmapSurface(
      HandleCast<HandleKind::kBitmap>(GetStockObject(StockObject::kDefaultBitmap)));
  ASSERT_TRUE(stock);
  EXPECT_EQ(stock->Get(0, 0), 0u);
  EXPECT_TRUE(stock->Damage().IsEmpty());
  DeleteDC(dc);
}

TEST_F(DeviceContexts, ObjectRecordsReadBack) {
  LogFont font;
  font.height = -11;
  font.weight = 700;
  font.faceName = u"Tahoma";
  const FontHandle f = CreateFontIndirect(font);
  LogFont back;
  ASSERT_TRUE(GetObject(f, back));
  EXPECT_EQ(back, font);
  const PenHandle p = CreatePen(0, 3, 0x02010203);
  LogPen pen;
  ASSERT_TRUE(GetObject(p, pen));
  EXPECT_EQ(pen.width, 3);
  // The flag in the high byte is dropped for pens as it is for text colours.
  EXPECT_EQ(pen.color, 0x010203u);
  const DcHandle dc = CreateCompatibleDC({});
  // Selecting answers the object that was there before, which in a new DC is the stock one.
  EXPECT_EQ(SelectObject(dc, f),
            HandleCast<HandleKind::kFont>(GetStockObject(StockObject::kSystemFont)));
  EXPECT_EQ(SelectObject(dc, p),
            HandleCast<HandleKind::kPen>(GetStockObject(StockObject::kBlackPen)));
  EXPECT_EQ(GetCurrentObject(dc, HandleKind::kFont), AnyHandle(f));
  DeleteDC(dc);  // releases both
  EXPECT_TRUE(DeleteObject(f));
  EXPECT_TRUE(DeleteObject(p));
}

}  // namespace dc_test
