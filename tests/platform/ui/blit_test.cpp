/*
 * Draws on small in-memory surfaces and compares the resulting pixels with values worked out by
 * hand. A typical test fills source and destination with known colours, sets the state held by the
 * DC (origin, clip, brush, colours, stretch mode), makes one call and reads the pixels back. The
 * destination's start value matters as much as the source, because it shows which pixels a call
 * left alone. Since DC state lasts from one call to the next, the steps inside a test depend on
 * their order. The larger cases check against an independent model: a snapshot with a simple clip
 * rule, or pixman's own compositing.
 */
#include "platform/ui/blit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ios>
#include <random>

#include "platform/syserror.h"
#include "tests/outside_data.h"
#include "ui_test_support.h"

#ifdef TW_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace blit_test {

using namespace platform;
using twtest::DibDC;
using twtest::ScopedBrush;

class Blits : public twtest::UiTest {};

TEST_F(Blits, WindowOriginMapsLogicalToDevice) {
  DibDC target(6, 4);
  // Device position is logical position minus window origin, so the rectangle 10..12 by 20..22
  // lands on device 0..2 by 0..2. Right and bottom edges are exclusive.
  SetWindowOrgEx(target.dc(), 10, 20, nullptr);
  ScopedBrush brush(CreateSolidBrush(Rgb(255, 255, 255)));
  ASSERT_TRUE(FillRect(target.dc(), Rect{10, 20, 12, 22}, brush.get()));
  EXPECT_EQ(target.Mask(0x00FFFFFF),
            (std::vector<std::string>{"##....", "##....", "......", "......"}));
}

TEST_F(Blits, NothingLandsOutsideTheClip) {
  DibDC target(6, 4);
  // The mask marks pixels equal to the given colour, so a start value of 0x11 shows as '.' until
  // the blue fill reaches it.
  target.Fill(0x11);
  // Device coordinates: the window origin does not move the clip.
  SetWindowOrgEx(target.dc(), -1, 0, nullptr);
  const RegionHandle clip = CreateRectRgn(0, 0, 2, 2);
  const RegionHandle more = CreateRectRgn(4, 2, 6, 4);
  CombineRgn(clip, clip, more, CombineMode::kOr);
  SelectClipRgn(target.dc(), clip);
  ScopedBrush brush(CreateSolidBrush(Rgb(0, 0, 255)));
  // The rectangle is far larger than the surface whatever the origin, which leaves the clip as the
  // one thing that can shape the result.
  ASSERT_TRUE(FillRect(target.dc(), Rect{-50, -50, 50, 50}, brush.get()));
  const std::vector<std::string> inside{"##....", "##....", "....##", "....##"};
  EXPECT_EQ(target.Mask(0x000000FF), inside);
  // The DC keeps a copy: changing the region afterwards changes nothing.
  SetRectRgn(clip, 0, 0, 6, 4);
  // With the origin at -1, logical x -1 is device 0, so this covers the full 6 x 4 surface. The
  // pixels outside the two original squares stay unwhitened although the region now spans
  // everything.
  ASSERT_TRUE(PatBlt(target.dc(), -1, 0, 6, 4, RasterOp::kWhiteness));
  EXPECT_EQ(target.Mask(0xFFFFFFFF), inside);
  DeleteObject(clip);
  DeleteObject(more);
}

TEST_F(Blits, RasterOperationsOnKnownPixels) {
  // The operations work on all 32 bits, the top byte included: S | D is 0x00F0FF3F, S ^ D is
  // 0x00F0F03C and ~S is 0xFF0FF0CC. In a surface pixel red sits in bits 16 to 23, which makes the
  // brush colour P = 0x00336699.
  const uint32_t D = 0x0000FF0F, S = 0x00F00F33;
  const ColorRef brushColor = Rgb(0x33, 0x66, 0x99);
  const uint32_t P = 0x00336699;
  struct Case {
    RasterOp rop;
    uint32_t want;
  };
  const Case cases[] = {
      {RasterOp::kSrcCopy, S},     {RasterOp::kSrcPaint, S | D},
      {RasterOp::kSrcAnd, S & D},  {RasterOp::kSrcInvert, S ^ D},
      {RasterOp::kNotSrcCopy, ~S}, {RasterOp::kDstInvert, ~D},
      {RasterOp::kPatCopy, P},     {RasterOp::kPatInvert, P ^ D},
      {RasterOp::kBlackness, 0},   {RasterOp::kWhiteness, 0xFFFFFFFF},
  };
  DibDC source(2, 1), dest(2, 1);
  source.Fill(S);
  ScopedBrush brush(CreateSolidBrush(brushColor));
  const BrushHandle old = SelectObject(dest.dc(), brush.get());
  for (const Case& c : cases) {
    // Each case needs a fresh D, since several operations combine with what is already there and
    // would otherwise build on the previous result. The second pixel stays D to show that a 1 x 1
    // blit touches one pixel.
    dest.Fill(D);
    ASSERT_TRUE(BitBlt(dest.dc(), 0, 0, 1, 1, source.dc(), 0, 0, c.rop))
        << std::hex << uint32_t(c.rop);
    EXPECT_EQ(dest.Pixel(0, 0), c.want) << std::hex << uint32_t(c.rop);
    EXPECT_EQ(dest.Pixel(1, 0), D);
  }
  // PatBlt takes the operations without a source and refuses the others.
  dest.Fill(D);
  // Starting at 1 with width -1 spans x from 0 up to 1, so pixel 0 is the one that changes.
  EXPECT_TRUE(PatBlt(dest.dc(), 1, 0, -1, 1, RasterOp::kPatInvert));  // leftward
  EXPECT_EQ(dest.Pixel(0, 0), P ^ D);
  // Cleared first, so that the code read below can come from the refused call and not from
  // something earlier.
  SetLastError(0);
  EXPECT_FALSE(PatBlt(dest.dc(), 0, 0, 1, 1, RasterOp::kSrcCopy));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  // The brush object is declared after the DCs and so is destroyed before them; putting the old
  // brush back first means it is no longer selected at that moment.
  SelectObject(dest.dc(), old);
}

TEST_F(Blits, OverlappingCopiesWithinOneSurface) {
  DibDC row(10, 3);
  // Each pixel holds y * 10 + x, so a value read later tells where it came from.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x) row.SetPixel(x, y, uint32_t(y * 10 + x));
  // Right by 2.
  ASSERT_TRUE(BitBlt(row.dc(), 2, 0, 8, 1, row.dc(), 0, 0, RasterOp::kSrcCopy));
  // A plain left-to-right copy would read pixels it had just written and repeat 0, 1, 0, 1. The
  // expected run 0, 1, 2 and so on needs the source read ahead of the writes.
  for (int x = 2; x < 10; ++x) EXPECT_EQ(row.Pixel(x, 0), uint32_t(x - 2)) << x;
  // Left by 2.
  ASSERT_TRUE(BitBlt(row.dc(), 0, 1, 8, 1, row.dc(), 2, 1, RasterOp::kSrcCopy));
  for (int x = 0; x < 8; ++x) EXPECT_EQ(row.Pixel(x, 1), uint32_t(10 + x + 2)) << x;
  // Down by one row, and through a non-copy operation.
  ASSERT_TRUE(BitBlt(row.dc(), 0, 2, 10, 1, row.dc(), 0, 1, RasterOp::kSrcInvert));
  // Row 1 was shifted by the copy above, so its first pixel is now 12 and not 10. Row 2 began at
  // 20, and 20 ^ 12 is 24.
  EXPECT_EQ(row.Pixel(0, 2), uint32_t(20 ^ 12));
  // Across two clip pieces of one band, shifted past each other.
  for (int x = 0; x < 10; ++x) row.SetPixel(x, 0, uint32_t(x));
  const RegionHandle clip = CreateRectRgn(0, 0, 3, 1);
  const RegionHandle second = CreateRectRgn(5, 0, 10, 1);
  CombineRgn(clip, clip, second, CombineMode::kOr);
  SelectClipRgn(row.dc(), clip);
  ASSERT_TRUE(BitBlt(row.dc(), 1, 0, 9, 1, row.dc(), 0, 0, RasterOp::kSrcCopy));
  // Pixel 0 lies left of the destination rectangle, and 3 and 4 fall in the gap of the clip, so
  // these keep their values. The others take their left neighbour. Pixel 5 reads 4 from inside the
  // gap, because the clip limits writing and not reading.
  const uint32_t want[] = {0, 0, 1, 3, 4, 4, 5, 6, 7, 8};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(row.Pixel(x, 0), want[x]) << x;
  DeleteObject(clip);
  DeleteObject(second);
}

TEST_F(Blits, SourceClipsToItsSurface) {
  DibDC source(2, 2), dest(4, 4);
  source.Fill(0x00ABCDEF);
  dest.Fill(1);
  // Destination (x, y) reads source (x - 1, y - 1), which exists for x and y of 1 and 2. The
  // border has no source pixel and is not painted with the copied colour.
  ASSERT_TRUE(BitBlt(dest.dc(), 0, 0, 4, 4, source.dc(), -1, -1, RasterOp::kSrcCopy));
  EXPECT_EQ(dest.Mask(0x00ABCDEF), (std::vector<std::string>{"....", ".##.", ".##.", "...."}));
}

TEST_F(Blits, MonochromeToColourUsesTextAndBackgroundColours) {
  // 0xA0 is 1010 0000 with the leftmost pixel in the highest bit. The second byte pads the row to
  // 16 bits, which CreateBitmap expects of its rows.
  const uint8_t bits[] = {0xA0, 0x00};  // 1 0 1 0
  const BitmapHandle mono = CreateBitmap(4, 1, 1, 1, bits);
  const DcHandle monoDC = CreateCompatibleDC({});
  const BitmapHandle old = SelectObject(monoDC, mono);
  DibDC dest(4, 1);
  SetTextColor(dest.dc(), Rgb(255, 0, 0));
  SetBkColor(dest.dc(), Rgb(0, 0, 255));
  ASSERT_TRUE(BitBlt(dest.dc(), 0, 0, 4, 1, monoDC, 0, 0, RasterOp::kSrcCopy));
  // Set bits in the background colour, clear bits in the text colour.
  EXPECT_EQ(dest.Pixel(0, 0), 0x000000FFu);
  EXPECT_EQ(dest.Pixel(1, 0), 0x00FF0000u);
  EXPECT_EQ(dest.Pixel(2, 0), 0x000000FFu);
  EXPECT_EQ(dest.Pixel(3, 0), 0x00FF0000u);

  // Colour to monochrome: 1 where the source equals its DC's background.
  dest.SetPixel(0, 0, 0x00123456);
  dest.SetPixel(1, 0, 0x00000000);
  // The colour source is now the DC whose background decides the result: 0x00123456 equals it and
  // becomes 1, while black differs and becomes 0.
  SetBkColor(dest.dc(), Rgb(0x12, 0x34, 0x56));
  ASSERT_TRUE(BitBlt(monoDC, 0, 0, 4, 1, dest.dc(), 0, 0, RasterOp::kSrcCopy));
  const auto surface = GetBitmapSurface(mono);
  EXPECT_EQ(surface->Get(0, 0), 1u);
  EXPECT_EQ(surface->Get(1, 0), 0u);
  // The bitmap has to leave the DC before it is deleted, and its pixels are read through the
  // surface before that.
  SelectObject(monoDC, old);
  DeleteObject(mono);
  DeleteDC(monoDC);
}

TEST_F(Blits, MonochromePatternBrushFollowsTheBrushOrigin) {
  // 0xAA is 10101010 and 0x55 is 01010101, one pair of bytes per row, giving a checkerboard. Set
  // bits take the white background colour, so they appear as '#'.
  const uint8_t rows[] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
  const BitmapHandle pattern = CreateBitmap(8, 8, 1, 1, rows);
  ScopedBrush brush(CreatePatternBrush(pattern));
  DeleteObject(pattern);  // the brush keeps its own copy
  DibDC target(4, 2);
  SetTextColor(target.dc(), Rgb(0, 0, 0));
  SetBkColor(target.dc(), Rgb(255, 255, 255));
  FillRect(target.dc(), Rect{0, 0, 4, 2}, brush.get());
  EXPECT_EQ(target.Mask(0x00FFFFFF), (std::vector<std::string>{"#.#.", ".#.#"}));
  // Moving the brush origin right by one makes pixel x read pattern column x - 1, wrapping at 8:
  // pixel 0 of the first row reads column 7, a clear bit, so both rows flip.
  SetBrushOrgEx(target.dc(), 1, 0, nullptr);
  FillRect(target.dc(), Rect{0, 0, 4, 2}, brush.get());
  EXPECT_EQ(target.Mask(0x00FFFFFF), (std::vector<std::string>{".#.#", "#.#."}));
}

TEST_F(Blits, HalftoneTakesTheExactAreaMean) {
  DibDC source(3, 2), dest(2, 1);
  SetStretchBltMode(dest.dc(), StretchMode::kHalftone);
  // 2 x 2 -> 1 x 1: the mean of four, per channel.
  source.SetPixel(0, 0, 0x00000000);
  source.SetPixel(1, 0, 0x00010203);
  source.SetPixel(0, 1, 0x00FF0405);
  source.SetPixel(1, 1, 0x00000001);
  ASSERT_TRUE(StretchBlt(dest.dc(), 0, 0, 1, 1, source.dc(), 0, 0, 2, 2, RasterOp::kSrcCopy));
  // (0+1+255+0)/4 = 64, (0+2+4+0)/4 = 1.5 -> 2, (0+3+5+1)/4 = 2.25 -> 2
  EXPECT_EQ(dest.Pixel(0, 0), 0x00400202u);
  // Three grey pixels 10, 20, 30 onto two: 13.33 and 26.67.
  for (int x = 0; x < 3; ++x) source.SetPixel(x, 0, uint32_t(10 * (x + 1)));
  // Each destination pixel covers 1.5 source pixels, so the middle one is shared by halves: (10 +
  // 10) / 1.5 = 13.33 rounds to 13, and (10 + 30) / 1.5 = 26.67 rounds to 27.
  ASSERT_TRUE(StretchBlt(dest.dc(), 0, 0, 2, 1, source.dc(), 0, 0, 3, 1, RasterOp::kSrcCopy));
  EXPECT_EQ(dest.Pixel(0, 0), 13u);
  EXPECT_EQ(dest.Pixel(1, 0), 27u);
}

TEST_F(Blits, HalftoneWithLargeWeightsStaysExact) {
  // 2903 x 2903 onto 2 x 2: each mean weighs over 8.4 million parts.
  constexpr int32_t kSide = 2903;
  // The grey table maps index i to the colour i, i, i, so the bytes written below are also the
  // grey levels that get averaged.
  std::vector<uint32_t> grey(256);
  for (uint32_t i = 0; i < 256; ++i) grey[i] = (i << 16) | (i << 8) | i;
  DibDC source(kSide, kSide, 8, grey);
  // Rows are stepped by rowBytes, which may exceed the width because of padding, while kSide bytes
  // are filled in each. Rows 0 to 1451 get 100 and the rest 200.
  for (int32_t y = 0; y < kSide; ++y)
    std::memset(source.bits() + size_t(y) * size_t(source.rowBytes()), y < 1452 ? 100 : 200,
                size_t(kSide));
  DibDC dest(2, 2);
  SetStretchBltMode(dest.dc(), StretchMode::kHalftone);
  ASSERT_TRUE(
      StretchBlt(dest.dc(), 0, 0, 2, 2, source.dc(), 0, 0, kSide, kSide, RasterOp::kSrcCopy));
  // Row 1451 belongs half to each destination row: 100 and (50 + 290200) / 1451.5.
  EXPECT_EQ(dest.Pixel(0, 0), 0x00646464u);
  EXPECT_EQ(dest.Pixel(1, 0), 0x00646464u);
  // 290250 / 1451.5 is 199.97, which rounds to 200, or 0xC8. Truncating would give 0xC7.
  EXPECT_EQ(dest.Pixel(0, 1), 0x00C8C8C8u);
}

TEST_F(Blits, StretchModesWhenShrinkingAndGrowing) {
  DibDC source(4, 1), dest(2, 1);
  const uint32_t px[] = {0x00F0F0F0, 0x000F0FFF, 0x00FFFFFF, 0x00000001};
  for (int x = 0; x < 4; ++x) source.SetPixel(x, 0, px[x]);
  struct Case {
    StretchMode mode;
    uint32_t a, b;
  };
  // Two source pixels fall on each destination pixel. The first mode ANDs them (0x00F0F0F0 &
  // 0x000F0FFF = 0x000000F0), the second ORs them (0x00FFFFFF), and the third keeps the second of
  // the pair and drops the first.
  const Case cases[] = {
      {StretchMode::kBlackOnWhite, px[0] & px[1], px[2] & px[3]},
      {StretchMode::kWhiteOnBlack, px[0] | px[1], px[2] | px[3]},
      {StretchMode::kColorOnColor, px[1], px[3]},
  };
  for (const Case& c : cases) {
    SetStretchBltMode(dest.dc(), c.mode);
    ASSERT_TRUE(StretchBlt(dest.dc(), 0, 0, 2, 1, source.dc(), 0, 0, 4, 1, RasterOp::kSrcCopy));
    EXPECT_EQ(dest.Pixel(0, 0), c.a) << int(c.mode);
    EXPECT_EQ(dest.Pixel(1, 0), c.b) << int(c.mode);
  }
  // Growing repeats pixels; a negative width mirrors.
  DibDC wide(8, 1);
  SetStretchBltMode(wide.dc(), StretchMode::kColorOnColor);
  ASSERT_TRUE(StretchBlt(wide.dc(), 0, 0, 8, 1, source.dc(), 0, 0, 4, 1, RasterOp::kSrcCopy));
  for (int x = 0; x < 8; ++x) EXPECT_EQ(wide.Pixel(x, 0), px[x / 2]) << x;
  // Starting at 8 with width -8 covers the same eight pixels in reverse, so pixels 0 and 1 take
  // px[3] and pixels 6 and 7 take px[0].
  ASSERT_TRUE(StretchBlt(wide.dc(), 8, 0, -8, 1, source.dc(), 0, 0, 4, 1, RasterOp::kSrcCopy));
  for (int x = 0; x < 8; ++x) EXPECT_EQ(wide.Pixel(x, 0), px[3 - x / 2]) << x;
}

TEST_F(Blits, StretchLeavesPixelsWhoseSourceIsOutside) {
  DibDC source(2, 1), dest(4, 1);
  source.Fill(0x00ABCDEF);
  dest.Fill(1);
  SetStretchBltMode(dest.dc(), StretchMode::kHalftone);
  // Source (-1 .. 3) onto 4 pixels: only the middle two read inside.
  ASSERT_TRUE(StretchBlt(dest.dc(), 0, 0, 4, 1, source.dc(), -1, 0, 4, 1, RasterOp::kSrcCopy));
  EXPECT_EQ(dest.Mask(0x00ABCDEF), (std::vector<std::string>{".##."}));
  // Extents beyond the coordinate space are refused.
  EXPECT_FALSE(
      StretchBlt(dest.dc(), 0, 0, 1 << 30, 1, source.dc(), 0, 0, 1, 1, RasterOp::kSrcCopy));
}

TEST_F(Blits, AlphaBlendOfPremultipliedOverWhite) {
  DibDC source(1, 1), dest(1, 1);
  source.SetPixel(0, 0, 0x80800000);  // B 0, G 0, R 128, A 128
  dest.Fill(0xFFFFFFFF);
  BlendFunction blend;
  // The source is already multiplied by its alpha, so it is added as it stands to the destination
  // scaled by 255 - 128 = 127. Red and alpha reach 128 + 127 = 255, while green and blue end at
  // 127.
  blend.alphaFormat = kBlendSourceAlpha;
  ASSERT_TRUE(AlphaBlend(dest.dc(), 0, 0, 1, 1, source.dc(), 0, 0, 1, 1, blend));
  EXPECT_EQ(dest.Pixel(0, 0), 0xFFFF7F7Fu);  // (127, 127, 255, 255)
}

TEST_F(Blits, AlphaBlendConstantAlphaAndSaturation) {
  DibDC source(2, 1), dest(2, 1);
  source.SetPixel(0, 0, 0x00FF0000);
  source.SetPixel(1, 0, 0x10FFFFFF);  // not premultiplied: sums saturate
  dest.Fill(0x000000FF);
  BlendFunction blend;
  blend.constantAlpha = 128;  // no per-pixel alpha: a plain mix
  // The source's alpha byte of 0 is ignored and 128 is used instead: red is 255 * 128 / 255 =
  // 0x80, and the destination's blue keeps 255 * 127 / 255 = 0x7F.
  ASSERT_TRUE(AlphaBlend(dest.dc(), 0, 0, 1, 1, source.dc(), 0, 0, 1, 1, blend));
  EXPECT_EQ(dest.Pixel(0, 0), 0x0080007Fu);
  dest.Fill(0x808080FF);
  // Starting from a fresh BlendFunction drops the constant alpha of 128, which would otherwise
  // scale the next source as well.
  blend = BlendFunction{};
  blend.alphaFormat = kBlendSourceAlpha;
  ASSERT_TRUE(AlphaBlend(dest.dc(), 1, 0, 1, 1, source.dc(), 1, 0, 1, 1, blend));
  // The source alpha is 16, so the destination keeps 239 / 255 of itself. Alpha becomes 16 + 120 =
  // 136 = 0x88, and the colour channels pass 255 and stop there instead of wrapping.
  EXPECT_EQ(dest.Pixel(1, 0), 0x88FFFFFFu);
}

TEST_F(Blits, AlphaBlendRefusesBadRectangles) {
  DibDC source(2, 2), dest(2, 2);
  BlendFunction blend;
  SetLastError(0);
  // The source rectangle spans x 1 to 3 on a surface two wide. AlphaBlend refuses that, where
  // BitBlt would copy the part that exists, and it also refuses the negative width that StretchBlt
  // takes as a mirror.
  EXPECT_FALSE(AlphaBlend(dest.dc(), 0, 0, 2, 2, source.dc(), 1, 0, 2, 2, blend));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  EXPECT_FALSE(AlphaBlend(dest.dc(), 0, 0, -2, 2, source.dc(), 0, 0, 2, 2, blend));
  blend.op = 1;
  EXPECT_FALSE(AlphaBlend(dest.dc(), 0, 0, 2, 2, source.dc(), 0, 0, 2, 2, blend));
}

TEST_F(Blits, AlphaBlendStretchesByTheStretchMode) {
  DibDC source(2, 1), dest(1, 1);
  source.SetPixel(0, 0, 0xFF0000FF);
  source.SetPixel(1, 0, 0x00000000);
  dest.Fill(0x00000000);
  BlendFunction blend;
  blend.alphaFormat = kBlendSourceAlpha;
  SetStretchBltMode(dest.dc(), StretchMode::kHalftone);
  ASSERT_TRUE(AlphaBlend(dest.dc(), 0, 0, 1, 1, source.dc(), 0, 0, 2, 1, blend));
  EXPECT_EQ(dest.Pixel(0, 0), 0x80000080u);  // mean of the premultiplied pixels
  // An 8-bit source is opaque.
  DibDC grey(1, 1, 8, {0x404040});
  // The palette colour arrives with alpha 255 even though per-pixel alpha is still asked for, so
  // it fully replaces the 0x80000080 left by the first blend.
  ASSERT_TRUE(AlphaBlend(dest.dc(), 0, 0, 1, 1, grey.dc(), 0, 0, 1, 1, blend));
  EXPECT_EQ(dest.Pixel(0, 0), 0xFF404040u);
}

TEST_F(Blits, AlphaBlendEqualsPixmanOver) {
#ifndef TW_HAVE_PIXMAN
  TW_SKIP_OR_FAIL_IN_CI("pixman (libpixman-1-dev) is not installed");
#else
  constexpr int kWidth = 400, kHeight = 250;  // 100,000 pixels
  DibDC source(kWidth, kHeight), dest(kWidth, kHeight);
  // A fixed seed gives the same pixels on each run, so a reported mismatch can be reproduced.
  std::mt19937 rng(12345);
  std::vector<uint32_t> src(kWidth * kHeight), dst(kWidth * kHeight);
  // Keeps each colour channel between 0 and the alpha, as premultiplied pixels require; with an
  // alpha of 128, no channel exceeds 128.
  auto premultiplied = [&] {
    const uint32_t a = rng() & 0xFF;
    uint32_t v = a << 24;
    for (int k = 0; k < 3; ++k) v |= (a ? rng() % (a + 1) : 0) << (8 * k);
    return v;
  };
  for (int i = 0; i < kWidth * kHeight; ++i) {
    src[size_t(i)] = premultiplied();
    dst[size_t(i)] = premultiplied();
    source.SetPixel(i % kWidth, i / kWidth, src[size_t(i)]);
    dest.SetPixel(i % kWidth, i / kWidth, dst[size_t(i)]);
  }
  BlendFunction blend;
  blend.alphaFormat = kBlendSourceAlpha;
  ASSERT_TRUE(
      AlphaBlend(dest.dc(), 0, 0, kWidth, kHeight, source.dc(), 0, 0, kWidth, kHeight, blend));
  // Pixman works directly on the vectors' memory, so they must outlive the images. The composite
  // writes its result into dst, which from then on holds the expected pixels and not the original
  // ones.
  pixman_image_t* ps =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, src.data(), kWidth * 4);
  pixman_image_t* pd =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, dst.data(), kWidth * 4);
  pixman_image_composite32(PIXMAN_OP_OVER, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
  pixman_image_unref(ps);
  pixman_image_unref(pd);
  int mismatches = 0;
  for (int i = 0; i < kWidth * kHeight; ++i)
    if (dest.Pixel(i % kWidth, i / kWidth) != dst[size_t(i)] && ++mismatches < 5)
      ADD_FAILURE() << "pixel " << i << std::hex << ": " << dest.Pixel(i % kWidth, i / kWidth)
                    << " vs " << dst[size_t(i)];
  EXPECT_EQ(mismatches, 0);
#endif
}

TEST_F(Blits, ScrollDCReportsTheUncoveredStrip) {
  DibDC target(100, 100);
  for (int x = 0; x < 100; ++x) target.SetPixel(x, 5, uint32_t(x));
  const RegionHandle update = CreateRectRgn(0, 0, 0, 0);
  const Rect area{0, 0, 100, 100};
  Rect updateRect;
  ASSERT_TRUE(ScrollDC(target.dc(), 10, 0, &area, &area, update, &updateRect));
  RegionData data;
  GetRegionData(update, data);
  EXPECT_EQ(data.rects, (std::vector<Rect>{{0, 0, 10, 100}}));
  EXPECT_EQ(updateRect, (Rect{0, 0, 10, 100}));
  EXPECT_EQ(target.Pixel(10, 5), 0u);
  EXPECT_EQ(target.Pixel(99, 5), 89u);
  EXPECT_EQ(target.Pixel(9, 5), 9u);  // uncovered pixels keep what they had
  // Update in device coordinates whatever the origin; a partial clip.
  SetWindowOrgEx(target.dc(), 50, 50, nullptr);
  const Rect scroll{50, 50, 150, 150};
  const Rect clip{50, 50, 150, 100};
  // The origin of 50 puts the scroll area at device 0..100 and the clip at rows 0..50. Moving up
  // by 20, row y takes row y + 20, which lies within the clip for y below 30, so rows 30 to 50 are
  // uncovered.
  ASSERT_TRUE(ScrollDC(target.dc(), 0, -20, &scroll, &clip, update, nullptr));
  GetRegionData(update, data);
  EXPECT_EQ(data.rects, (std::vector<Rect>{{0, 30, 100, 50}}));
  DeleteObject(update);
}

TEST_F(Blits, ACopyOntoItselfReadsEveryPixelBeforeItIsOverwritten) {
  constexpr int32_t kW = 16, kH = 12;
  // A clip of several rectangles, two of them side by side in one band.
  const RegionHandle clip = CreateRectRgn(1, 1, 7, 5);
  const RegionHandle more = CreateRectRgn(9, 1, 15, 5);
  const RegionHandle lower = CreateRectRgn(3, 6, 13, 11);
  CombineRgn(clip, clip, more, CombineMode::kOr);
  CombineRgn(clip, clip, lower, CombineMode::kOr);
  // The same three rectangles as the clip, kept as plain data so that the expected result does not
  // depend on the region code.
  const Rect pieces[] = {{1, 1, 7, 5}, {9, 1, 15, 5}, {3, 6, 13, 11}};
  auto inClip = [&](int32_t x, int32_t y) {
    for (const Rect& r : pieces)
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
  };
  for (int32_t ox = -3; ox <= 3; ++ox)
    for (int32_t oy = -3; oy <= 3; ++oy) {
      SCOPED_TRACE(testing::Message() << ox << "," << oy);
      DibDC target(kW, kH);
      std::vector<uint32_t> old;
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
          target.SetPixel(x, y, uint32_t(y * 100 + x));
          old.push_back(uint32_t(y * 100 + x));
        }
      SelectClipRgn(target.dc(), clip);
      ASSERT_TRUE(BitBlt(target.dc(), 0, 0, kW, kH, target.dc(), ox, oy, RasterOp::kSrcCopy));
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
          const int32_t sx = x + ox, sy = y + oy;
          // A pixel changes when it is inside the clip and its source is on the surface; the
          // source itself may lie outside the clip. At offset (3, 0), pixel (1, 1) must become
          // 104, the old value at (4, 1).
          const bool moved = inClip(x, y) && sx >= 0 && sx < kW && sy >= 0 && sy < kH;
          ASSERT_EQ(target.Pixel(x, y), moved ? old[size_t(sy * kW + sx)] : old[size_t(y * kW + x)])
              << x << "," << y;
        }
    }
  DeleteObject(clip);
  DeleteObject(more);
  DeleteObject(lower);
}

TEST_F(Blits, ScrollDCWithAStaleUpdateRegionFails) {
  DibDC target(4, 4);
  const RegionHandle gone = CreateRectRgn(0, 0, 0, 0);
  DeleteObject(gone);
  target.SetPixel(0, 0, 7);
  EXPECT_FALSE(ScrollDC(target.dc(), 1, 0, nullptr, nullptr, gone, nullptr));
  // The failure must come before any pixel moves: had the scroll gone ahead, the 7 would now be
  // here.
  EXPECT_EQ(target.Pixel(1, 0), 0u);
  ResetUiDiagnosticCounters();
}

TEST_F(Blits, EightBitDestinationTakesNearestEntries) {
  DibDC eight(2, 1, 8, {0x000000, 0xFFFFFF, 0xFF0000});
  DibDC colour(2, 1);
  colour.SetPixel(0, 0, 0x00F01010);
  colour.SetPixel(1, 0, 0x00E0E0E0);
  ASSERT_TRUE(BitBlt(eight.dc(), 0, 0, 2, 1, colour.dc(), 0, 0, RasterOp::kSrcCopy));
  // 0xF01010 lies closest to entry 2, red, and 0xE0E0E0 to entry 1, white.
  EXPECT_EQ(eight.Byte(0, 0), 2);
  EXPECT_EQ(eight.Byte(1, 0), 1);
  // Operations on indices, as the surface stores them.
  ASSERT_TRUE(PatBlt(eight.dc(), 0, 0, 1, 1, RasterOp::kDstInvert));
  // The stored byte is inverted, 2 becoming 0xFD, with no look at the colour table, which has
  // three entries.
  EXPECT_EQ(eight.Byte(0, 0), 0xFD);
}

TEST_F(Blits, DamageCoversWhatWasDrawn) {
  DibDC target(10, 10);
  auto surface = GetBitmapSurface(target.bitmap());
  // Taking the damage also empties it, so what is read at the end stems from the two fills alone.
  surface->TakeDamage();
  ASSERT_TRUE(PatBlt(target.dc(), 2, 3, 4, 1, RasterOp::kWhiteness));
  ASSERT_TRUE(PatBlt(target.dc(), 8, 8, 5, 5, RasterOp::kWhiteness));
  // The second fill reaches to 13 but is cut at the surface edge. Damage is one bounding
  // rectangle: 2..6 by 3..4 joined with 8..10 by 8..10 gives 2..10 by 3..10.
  EXPECT_EQ(surface->TakeDamage(), (Rect{2, 3, 10, 10}));
}

}  // namespace blit_test
