// Transfers between surfaces of different depths and DCs of both kinds.
#include <gtest/gtest.h>

#include "platform/ui/blit.h"
#include "platform/ui/gdi.h"
#include "ui_test_support.h"

namespace formats_test {

using namespace platform;
using twtest::DibDC;
using twtest::ScopedBrush;

class Formats : public twtest::UiTest {};

TEST_F(Formats, OneBitDIBSectionsPadRowsToFourBytesAndCopyBits) {
  DibDC a(20, 2, 1, {0x000000, 0xFFFFFF}), b(20, 2, 1, {0x000000, 0xFFFFFF});
  // Twenty one-bit pixels fill 3 bytes, padded to 4. The second row therefore starts at byte 4,
  // which is where the next lines write.
  EXPECT_EQ(a.rowBytes(), 4);
  // The highest bit is the leftmost pixel: this sets pixels 0, 2 and 3 of the first row, and the
  // next line sets pixel 7 of the second.
  a.bits()[0] = 0b10110000;
  a.bits()[4] = 0b00000001;
  // Not byte-aligned on either side.
  ASSERT_TRUE(BitBlt(b.dc(), 3, 0, 9, 2, a.dc(), 0, 0, RasterOp::kSrcCopy));
  // Everything moves right by 3: pixels 0, 2 and 3 land on 3, 5 and 6, and pixel 7 of the second
  // row lands on 10.
  EXPECT_TRUE(b.Bit(3, 0));
  EXPECT_FALSE(b.Bit(4, 0));
  EXPECT_TRUE(b.Bit(5, 0));
  EXPECT_TRUE(b.Bit(6, 0));
  EXPECT_TRUE(b.Bit(10, 1));
  EXPECT_FALSE(b.Bit(2, 0));
  // Masks combine bit by bit.
  ASSERT_TRUE(BitBlt(b.dc(), 0, 0, 20, 2, a.dc(), 0, 0, RasterOp::kSrcInvert));
  EXPECT_TRUE(b.Bit(0, 0));   // 0 ^ 1
  EXPECT_FALSE(b.Bit(1, 0));  // 0 ^ 0
  EXPECT_FALSE(b.Bit(3, 0));  // 1 ^ 1
  EXPECT_TRUE(b.Bit(5, 0));   // 1 ^ 0
}

TEST_F(Formats, EightBitSurfacesWithDifferentTablesMeetThroughColours) {
  DibDC a(3, 1, 8, {0x000000, 0xFF0000, 0x00FF00});
  DibDC b(3, 1, 8, {0x00FF00, 0xFF0000, 0x000000});
  a.bits()[0] = 0;
  a.bits()[1] = 1;
  a.bits()[2] = 2;
  ASSERT_TRUE(BitBlt(b.dc(), 0, 0, 3, 1, a.dc(), 0, 0, RasterOp::kSrcCopy));
  // Each index is translated by its colour: black is entry 0 in the first table and entry 2 in the
  // second, so 0 becomes 2. Entry 1 is the same in both and stays.
  EXPECT_EQ(b.Byte(0, 0), 2);
  EXPECT_EQ(b.Byte(1, 0), 1);
  EXPECT_EQ(b.Byte(2, 0), 0);
  // Equal tables copy indices as they are.
  DibDC c(3, 1, 8, {0x000000, 0xFF0000, 0x00FF00});
  ASSERT_TRUE(BitBlt(c.dc(), 0, 0, 3, 1, a.dc(), 0, 0, RasterOp::kSrcCopy));
  EXPECT_EQ(c.Byte(2, 0), 2);
}

TEST_F(Formats, SolidBrushesOnIndexedAndMonochromeSurfaces) {
  DibDC eight(2, 1, 8, {0x000000, 0x808080, 0xFFFFFF});
  // The table has no 0x70 grey, so the nearest entry is taken: 0x808080 is 16 away per channel,
  // black 112 and white 143.
  ScopedBrush grey(CreateSolidBrush(Rgb(0x70, 0x70, 0x70)));
  ASSERT_TRUE(FillRect(eight.dc(), Rect{0, 0, 2, 1}, grey.get()));
  EXPECT_EQ(eight.Byte(0, 0), 1);
  const BitmapHandle mono = CreateBitmap(8, 1, 1, 1, nullptr);
  const DcHandle dc = CreateCompatibleDC({});
  const BitmapHandle old = SelectObject(dc, mono);
  ScopedBrush light(CreateSolidBrush(Rgb(0xE0, 0xE0, 0xE0)));
  ASSERT_TRUE(FillRect(dc, Rect{0, 0, 4, 1}, light.get()));
  const auto surface = GetBitmapSurface(mono);
  // 0xE0 is nearer to white than to black, so the fill writes ones. Pixel 4 lies on the right edge
  // of the rectangle, which is exclusive, and keeps its 0.
  EXPECT_EQ(surface->Get(3, 0), 1u);
  EXPECT_EQ(surface->Get(4, 0), 0u);
  // The bitmap leaves the DC before it is deleted. The same order is kept wherever these tests
  // select an object of their own.
  SelectObject(dc, old);
  DeleteObject(mono);
  DeleteDC(dc);
}

TEST_F(Formats, HalftoneOfMonochromeUsesTheDestinationColours) {
  const uint8_t bits[] = {0x80, 0};  // 1 0
  const BitmapHandle mono = CreateBitmap(2, 1, 1, 1, bits);
  const DcHandle dc = CreateCompatibleDC({});
  const BitmapHandle old = SelectObject(dc, mono);
  DibDC dest(1, 1);
  SetStretchBltMode(dest.dc(), StretchMode::kHalftone);
  // When a monochrome source is copied to a colour surface, 0 bits take the destination's text
  // colour and 1 bits its background colour. Here that makes one white and one black pixel to
  // average.
  SetTextColor(dest.dc(), Rgb(0, 0, 0));
  SetBkColor(dest.dc(), Rgb(255, 255, 255));
  ASSERT_TRUE(StretchBlt(dest.dc(), 0, 0, 1, 1, dc, 0, 0, 2, 1, RasterOp::kSrcCopy));
  EXPECT_EQ(dest.Pixel(0, 0), 0x00808080u);  // 127.5 rounds up
  SelectObject(dc, old);
  DeleteObject(mono);
  DeleteDC(dc);
}

TEST_F(Formats, AlphaBlendIntoAnIndexedSurface) {
  DibDC grey(1, 1, 8, {0x000000, 0x7F7F7F, 0xFFFFFF});
  grey.bits()[0] = 2;  // white
  DibDC source(1, 1);
  source.SetPixel(0, 0, 0x80000000);  // half-covering black
  BlendFunction blend;
  blend.alphaFormat = kBlendSourceAlpha;
  ASSERT_TRUE(AlphaBlend(grey.dc(), 0, 0, 1, 1, source.dc(), 0, 0, 1, 1, blend));
  // Alpha 0x80 leaves 127 of 255 of the white, since the source colour adds nothing. The result
  // 0x7F7F7F is exactly entry 1.
  EXPECT_EQ(grey.Byte(0, 0), 1);
}

TEST_F(Formats, TargetDCClipsToVisibleAreaAndClipRegionTogether) {
  auto surface = Surface::Create(8, 8, 32, 4, false, {});
  DcTarget target;
  target.surface = surface;
  target.visible = Region::FromRects({{0, 0, 4, 8}});
  const DcHandle dc = CreateTargetDC(target);
  const RegionHandle clip = CreateRectRgn(2, 0, 8, 2);
  SelectClipRgn(dc, clip);
  ASSERT_TRUE(PatBlt(dc, 0, 0, 8, 8, RasterOp::kWhiteness));
  // Visible columns 0 to 3 meet clip columns 2 to 7 in rows 0 and 1, leaving columns 2 and 3.
  // Below, pixel 4 is inside the clip but not visible, and pixel 1 is visible but outside the
  // clip.
  EXPECT_EQ(surface->Damage(), (Rect{2, 0, 4, 2}));
  EXPECT_EQ(surface->Get(2, 1), 0xFFFFFFFFu);
  EXPECT_EQ(surface->Get(4, 1), 0u);
  EXPECT_EQ(surface->Get(1, 1), 0u);
  // Aimed elsewhere: the whole new surface is visible.
  auto other = Surface::Create(2, 2, 32, 4, false, {});
  target.surface = other;
  target.visible = Region(Rect{0, 0, 2, 2});
  ASSERT_TRUE(SetDCTarget(dc, target));
  // Drops the clip region, which starts at column 2 and would hide all of the new surface, only 2
  // pixels wide.
  SelectClipRgn(dc, {});
  ASSERT_TRUE(PatBlt(dc, 0, 0, 8, 8, RasterOp::kWhiteness));
  EXPECT_EQ(other->Get(1, 1), 0xFFFFFFFFu);
  // A memory DC has no target to change.
  const DcHandle memory = CreateCompatibleDC({});
  EXPECT_FALSE(SetDCTarget(memory, target));
  DeleteDC(memory);
  DeleteObject(clip);
  DeleteDC(dc);
}

TEST_F(Formats, ScrollDCCountsObscuredSourceAsUncovered) {
  auto surface = Surface::Create(10, 1, 32, 4, false, {});
  // Each pixel holds its own position plus one, so a value found after the scroll tells where it
  // came from.
  for (int x = 0; x < 10; ++x) surface->Set(x, 0, uint32_t(x + 1));
  DcTarget target;
  target.surface = surface;
  // Pixels 3 and 4 are covered by another window.
  target.visible = Region::FromRects({{0, 0, 3, 1}, {5, 0, 10, 1}});
  const DcHandle dc = CreateTargetDC(target);
  const RegionHandle update = CreateRectRgn(0, 0, 0, 0);
  ASSERT_TRUE(ScrollDC(dc, 2, 0, nullptr, nullptr, update, nullptr));
  RegionData data;
  GetRegionData(update, data);
  // Uncovered: 0-1 (nothing moved in), 5-6 (their sources 3-4 were hidden).
  EXPECT_EQ(data.rects, (std::vector<Rect>{{0, 0, 2, 1}, {5, 0, 7, 1}}));
  // Pixel 2 received pixel 0 (value 1) and pixel 7 received pixel 5 (value 6), both from visible
  // sources.
  EXPECT_EQ(surface->Get(2, 0), 1u);
  EXPECT_EQ(surface->Get(7, 0), 6u);
  EXPECT_EQ(surface->Get(3, 0), 4u);  // hidden pixels are left alone
  DeleteObject(update);
  DeleteDC(dc);
}

}  // namespace formats_test
