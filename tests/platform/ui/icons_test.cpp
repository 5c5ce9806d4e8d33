/*
 * Checks loading, reading back, copying and drawing icons and bitmaps, from the program's
 * resources, the stock set and bytes built by hand. Icons are loaded through LoadIconOf and read
 * back with IconSize and IconColors, which take an icon apart with GetIconInfo. Expected pixels
 * for the program icon come from FileEntry, which decodes the resource without the loader. For
 * damaged or made-up data, LoadFrom wraps a byte vector in a table of one entry and sends it
 * through the same LoadImage. Each test frees the handles it makes.
 */
#include "platform/ui/icons.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/syserror.h"
#include "platform/ui/system_metrics.h"
#include "resources/ProgramResources.h"
#include "ui_test_support.h"

namespace icons_test {

using namespace platform;
using twtest::DibDC;

constexpr uint32_t kProgramIcon = 16200;

class Icons : public twtest::UiTest {};

IconHandle LoadIconOf(const CResourceTable* module, uint32_t id, int32_t cx, int32_t cy,
                      uint32_t flags = kLrDefaultColor) {
  // LoadImage returns a handle of any kind; the cast gives the typed one that the icon calls take.
  return HandleCast<HandleKind::kIcon>(
      LoadImage(module, NumericResourceKey(id), ImageType::kIcon, cx, cy, flags));
}

struct Size {
  int32_t w = 0, h = 0;
};

// The icon's size as the framework reads it: the colour bitmap's, or the
// mask's with half the height.
Size IconSize(IconHandle icon) {
  // GetIconInfo hands out bitmaps that the caller must delete, so both go before the return. A
  // monochrome icon has no colour bitmap, and deleting that null handle merely fails.
  IconInfo info;
  Size s;
  if (!GetIconInfo(icon, info)) return s;
  BitmapDesc desc;
  if (info.color && GetObject(info.color, desc)) {
    s = {desc.width, desc.height};
  } else if (GetObject(info.mask, desc)) {
    // Without a colour bitmap the mask holds two halves, AND above XOR: a 32 x 64 mask is a 32 x
    // 32 icon.
    s = {desc.width, desc.height / 2};
  }
  DeleteObject(info.color);
  DeleteObject(info.mask);
  return s;
}

// The colour bitmap's pixels (0xAARRGGBB), top row first.
std::vector<uint32_t> IconColors(IconHandle icon) {
  // The result is empty when the icon or its colour surface cannot be read, so callers that
  // compare two results should know that at least one has pixels.
  IconInfo info;
  std::vector<uint32_t> out;
  if (!GetIconInfo(icon, info)) return out;
  if (auto s = GetBitmapSurface(info.color))
    for (int32_t y = 0; y < s->Height(); ++y)
      for (int32_t x = 0; x < s->Width(); ++x) out.push_back(s->Get(x, y));
  DeleteObject(info.color);
  DeleteObject(info.mask);
  return out;
}

// The pixels of entry i of the program icon file, read straight from it.
std::vector<uint32_t> FileEntry(int index, int32_t& size) {
  const CResourceEntry* e =
      FindResource(&ProgramResources(), ParseResourceKey("ICON"), NumericResourceKey(kProgramIcon));
  std::vector<uint32_t> out;
  if (!e) return out;
  // An icon file starts with a 6-byte header followed by 16-byte directory entries: entry 1 begins
  // at byte 22.
  const uint8_t* d = e->data + 6 + 16 * index;
  // The entry's first byte is its width. The height is taken to be the same.
  size = d[0];
  uint32_t offset;
  // The entry's last four bytes are the image's offset from the start of the file. It is copied
  // because it need not be aligned.
  std::memcpy(&offset, d + 12, 4);
  // Skips the 40-byte bitmap header; 32-bit pixels without a palette are assumed to follow.
  const uint8_t* bits = e->data + offset + 40;
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      uint32_t v;
      // Rows are stored bottom first. For size 16, y = 0 reads stored row 15, which puts the top
      // row first in the result, as in IconColors.
      std::memcpy(&v, bits + (size_t(size - 1 - y) * size + x) * 4, 4);
      out.push_back(v);
    }
  return out;
}

TEST_F(Icons, TheProgramIconLoadsExactlyAtSixteenAndThirtyTwo) {
  for (int index : {0, 1}) {
    int32_t size = 0;
    // The size is filled in from the file, so the load below asks for exactly what the entry holds
    // and no scaling can alter the pixels.
    const std::vector<uint32_t> expected = FileEntry(index, size);
    // Stops here if nothing was read, since two empty vectors would compare equal.
    ASSERT_FALSE(expected.empty());
    const IconHandle icon = LoadIconOf(&ProgramResources(), kProgramIcon, size, size);
    ASSERT_TRUE(icon);
    EXPECT_EQ(IconSize(icon).w, size);
    EXPECT_EQ(IconColors(icon), expected) << size;
    EXPECT_TRUE(DestroyIcon(icon));
  }
}

TEST_F(Icons, TwentyFourIsAveragedFromThirtyTwo) {
  const IconHandle i24 = LoadIconOf(&ProgramResources(), kProgramIcon, 24, 24);
  const IconHandle i32 = LoadIconOf(&ProgramResources(), kProgramIcon, 32, 32);
  const IconHandle i16 = LoadIconOf(&ProgramResources(), kProgramIcon, 16, 16);
  ASSERT_TRUE(i24 && i32 && i16);
  EXPECT_EQ(IconSize(i24).w, 24);
  EXPECT_EQ(IconSize(i24).h, 24);
  // Two references for the loader's choice: scaling the 32 entry must give the same pixels as
  // loading at 24, and scaling the 16 entry must not.
  const IconHandle from32 = CopyImage(i32, 24, 24), from16 = CopyImage(i16, 24, 24);
  EXPECT_EQ(IconColors(i24), IconColors(from32));
  EXPECT_NE(IconColors(i24), IconColors(from16));
  // A 2 x 2 area average of a flat area keeps its colour.
  const std::vector<uint32_t> c32 = IconColors(i32), c24 = IconColors(i24);
  // The pixel at (12, 12), the middle of the icon, must be fully opaque after averaging.
  EXPECT_EQ(c24[12 * 24 + 12] & 0xFF000000u, 0xFF000000u);
  // The whole value is zero, so the colour bytes are clear as well as the alpha.
  EXPECT_EQ(c24[0], 0u);  // the rounded corner stays clear
  for (IconHandle h : {i24, i32, i16, from32, from16}) DestroyIcon(h);
}

TEST_F(Icons, ZeroSizeMeansTheFirstEntryOrTheSystemSize) {
  const IconHandle own = LoadIconOf(&ProgramResources(), kProgramIcon, 0, 0);
  const IconHandle system = LoadIconOf(&ProgramResources(), kProgramIcon, 0, 0, kLrDefaultSize);
  // Without a flag, size zero takes the first entry as it is, 16 pixels wide; kLrDefaultSize takes
  // the system metric instead.
  EXPECT_EQ(IconSize(own).w, 16);
  EXPECT_EQ(IconSize(system).w, GetSystemMetrics(kSmCxIcon));
  DestroyIcon(own);
  DestroyIcon(system);
}

TEST_F(Icons, StockIconsLoadFromANullModule) {
  for (uint32_t id : {kIdiError, kIdiQuestion, kIdiWarning, kIdiInformation}) {
    for (int32_t size : {16, 32, 48}) {
      // A null module means the system's own icons.
      const IconHandle icon = LoadIconOf(nullptr, id, size, size);
      ASSERT_TRUE(icon) << id;
      EXPECT_EQ(IconSize(icon).w, size);
      DestroyIcon(icon);
    }
  }
  // The four differ.
  std::vector<std::vector<uint32_t>> seen;
  for (uint32_t id : {kIdiError, kIdiQuestion, kIdiWarning, kIdiInformation}) {
    const IconHandle icon = LoadIconOf(nullptr, id, 32, 32);
    const auto colors = IconColors(icon);
    // Each icon is compared with all earlier ones, which covers all six pairs.
    for (const auto& s : seen) EXPECT_NE(s, colors);
    seen.push_back(colors);
    DestroyIcon(icon);
  }
}

TEST_F(Icons, AMissingResourceGivesErrorEighteenFourteen) {
  SetLastError(0);
  EXPECT_FALSE(
      LoadImage(&ProgramResources(), NumericResourceKey(9999), ImageType::kIcon, 32, 32, 0));
  EXPECT_EQ(GetLastError(), kErrorResourceNameNotFound);
  std::u16string text;
  ASSERT_TRUE(FormatSystemMessage(kErrorResourceNameNotFound, text));
  EXPECT_EQ(text, u"The specified resource name cannot be found in the image file.\r\n");
  // The id exists in the program's table, but a null module must not fall back to it.
  EXPECT_FALSE(LoadImage(nullptr, NumericResourceKey(kProgramIcon), ImageType::kIcon, 32, 32, 0));
  EXPECT_EQ(GetLastError(), kErrorResourceNameNotFound);
  // The type is part of the lookup: an icon's id is not found as a bitmap.
  EXPECT_FALSE(LoadImage(&ProgramResources(), NumericResourceKey(kProgramIcon), ImageType::kBitmap,
                         0, 0, 0));
  EXPECT_EQ(GetLastError(), kErrorResourceNameNotFound);
}

TEST_F(Icons, AMonochromeIconIsHalfItsMaskHigh) {
  // AND half: left columns clear (1), right opaque; XOR half: white on the
  // right, and on the left it inverts.
  std::vector<uint8_t> bits(size_t(64) * 4, 0);
  for (int y = 0; y < 64; ++y) {
    // A row of 32 one-bit pixels takes 4 bytes. Bytes 0 and 1 set columns 0 to 15 in both halves;
    // byte 2 adds columns 16 to 23 in the XOR half only, from row 32 on. That gives the three
    // cases drawn below: column 0 inverts, 17 is white and 30 is black.
    bits[size_t(y) * 4] = 0xFF;
    bits[size_t(y) * 4 + 1] = 0xFF;
    if (y >= 32) bits[size_t(y) * 4 + 2] = 0xFF;
  }
  const BitmapHandle mask = CreateBitmap(32, 64, 1, 1, bits.data());
  IconInfo info;
  // The colour bitmap stays null, which is what makes the icon monochrome.
  info.mask = mask;
  const IconHandle icon = CreateIconIndirect(info);
  // Deleted before the icon is used, so the icon must have its own copy of the mask.
  DeleteObject(mask);
  ASSERT_TRUE(icon);
  IconInfo back;
  ASSERT_TRUE(GetIconInfo(icon, back));
  EXPECT_FALSE(back.color);
  BitmapDesc desc;
  ASSERT_TRUE(GetObject(back.mask, desc));
  EXPECT_EQ(desc.width, 32);
  EXPECT_EQ(desc.height, 64);
  DeleteObject(back.mask);
  EXPECT_EQ(IconSize(icon).w, 32);
  EXPECT_EQ(IconSize(icon).h, 32);

  DibDC d(32, 32);
  d.Fill(0x00123456);
  ASSERT_TRUE(DrawIconEx(d.dc(), 0, 0, icon, 0, 0, 0, {}, kDiNormal));
  // 0x123456 inverted is 0xEDCBA9. The top byte is masked off because it is not part of the
  // colour.
  EXPECT_EQ(d.Pixel(0, 0) & 0xFFFFFF, 0x00123456u ^ 0xFFFFFF);  // clear AND, XOR set: inverted
  EXPECT_EQ(d.Pixel(17, 0) & 0xFFFFFF, 0xFFFFFFu);              // opaque, XOR set: white
  EXPECT_EQ(d.Pixel(30, 0) & 0xFFFFFF, 0u);                     // opaque, XOR clear: black
  DestroyIcon(icon);
}

TEST_F(Icons, DrawIconExKeepsTheBackgroundUnderTheMask) {
  const IconHandle icon = LoadIconOf(&ProgramResources(), kProgramIcon, 32, 32);
  const std::vector<uint32_t> colors = IconColors(icon);
  // Drawn at (4, 4), the 32 x 32 icon leaves a margin of four pixels all round. The later draw at
  // (30, 30) runs to 46 and so crosses the edge at 40.
  DibDC d(40, 40);
  d.Fill(0x00A0B0C0);
  ASSERT_TRUE(DrawIconEx(d.dc(), 4, 4, icon, 0, 0, 0, {}, kDiNormal));
  EXPECT_EQ(d.Pixel(4, 4), 0x00A0B0C0u);   // clear corner
  EXPECT_EQ(d.Pixel(2, 20), 0x00A0B0C0u);  // outside the icon
  // An opaque pixel shows the icon's colour.
  const uint32_t centre = colors[16 * 32 + 16];
  // Only a fully opaque pixel can be compared exactly, without any share of the background.
  ASSERT_EQ(centre >> 24, 0xFFu);
  EXPECT_EQ(d.Pixel(20, 20) & 0xFFFFFF, centre & 0xFFFFFF);
  // A partly clear pixel lies between icon and background.
  for (int i = 0; i < 32 * 32; ++i) {
    const uint32_t a = colors[size_t(i)] >> 24;
    if (a == 0 || a == 255) continue;
    // The index becomes a position, moved by the drawing offset: i = 33 is icon pixel (1, 1) and
    // target pixel (5, 5).
    const uint32_t got = d.Pixel(4 + i % 32, 4 + i / 32);
    // Only green is compared; 0xB0 is the green byte of the fill 0x00A0B0C0. The bounds hold
    // whichever of the two is larger.
    const uint32_t ig = (colors[size_t(i)] >> 8) & 0xFF, bg = 0xB0, g = (got >> 8) & 0xFF;
    EXPECT_GE(g, std::min(ig, bg));
    EXPECT_LE(g, std::max(ig, bg));
  }
  // Stretched to 16 x 16 and clipped at the edge, nothing is out of bounds.
  ASSERT_TRUE(DrawIconEx(d.dc(), 30, 30, icon, 16, 16, 0, {}, kDiNormal));
  EXPECT_FALSE(DrawIconEx(d.dc(), 0, 0, icon, 0, 0, 1, {}, kDiNormal));  // frame index 0 only
  DestroyIcon(icon);
}

TEST_F(Icons, AFlickerBrushFillsTheAreaFirst) {
  const IconHandle icon = LoadIconOf(&ProgramResources(), kProgramIcon, 16, 16);
  const BrushHandle brush = CreateSolidBrush(Rgb(0, 255, 0));
  DibDC d(20, 20);
  d.Fill(0);
  ASSERT_TRUE(DrawIconEx(d.dc(), 2, 2, icon, 16, 16, 0, brush, kDiNormal));
  // The icon's clear corner shows the brush and not the black fill, so the brush was painted under
  // the icon.
  EXPECT_EQ(d.Pixel(2, 2), 0x0000FF00u);
  // One pixel outside the icon's area: the brush must not spread beyond it.
  EXPECT_EQ(d.Pixel(1, 1), 0u);
  DeleteObject(brush);
  DestroyIcon(icon);
}

TEST_F(Icons, CopyImageIsIndependent) {
  const IconHandle icon = LoadIconOf(&ProgramResources(), kProgramIcon, 32, 32);
  const std::vector<uint32_t> before = IconColors(icon);
  // Zero for both sizes keeps the icon's own size, so the pixels can be compared one to one.
  const IconHandle copy = CopyImage(icon, 0, 0);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, icon);
  EXPECT_TRUE(DestroyIcon(icon));
  // Read after the original is destroyed; a copy that shared its bitmaps would fail here.
  EXPECT_EQ(IconColors(copy), before);
  DibDC d(32, 32);
  EXPECT_TRUE(DrawIconEx(d.dc(), 0, 0, copy, 0, 0, 0, {}, kDiNormal));
  DestroyIcon(copy);
  // A destroyed icon is a stale handle.
  EXPECT_FALSE(DrawIconEx(d.dc(), 0, 0, copy, 0, 0, 0, {}, kDiNormal));
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
  ResetUiDiagnosticCounters();

  // Bitmaps too.
  uint32_t pixels[4] = {1, 2, 3, 4};
  const BitmapHandle b = CreateBitmap(2, 2, 1, 32, pixels);
  const BitmapHandle bc = CopyImage(b, 0, 0);
  DeleteObject(b);
  ASSERT_TRUE(bc);
  // The fourth value, at the second row and column, read after the source bitmap is gone.
  EXPECT_EQ(GetBitmapSurface(bc)->Get(1, 1), 4u);
  DeleteObject(bc);
}

// ---- Damaged and hand-made resources ----

std::vector<uint8_t> ProgramIconBytes() {
  const CResourceEntry* e =
      FindResource(&ProgramResources(), ParseResourceKey("ICON"), NumericResourceKey(kProgramIcon));
  // A copy, so the tests can cut it and flip bytes without touching the program's resource.
  return std::vector<uint8_t>(e->data, e->data + e->size);
}

AnyHandle LoadFrom(const char* type, const std::vector<uint8_t>& bytes, ImageType kind, int32_t cx,
                   int32_t cy) {
  // The entry points at the caller's bytes, and both it and the table end with this function. The
  // image returned is used after that, so it must not depend on them. The id 7 only has to match
  // the lookup below.
  const CResourceEntry entry{
      type, 0, nullptr, 7, bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size())};
  const CResourceTable table{&entry, 1};
  return LoadImage(&table, NumericResourceKey(7), kind, cx, cy, 0);
}

void Release(AnyHandle h) {
  // Icons have their own destroy call; the other kinds go through DeleteObject.
  if (h.kind == HandleKind::kIcon)
    DestroyIcon(HandleCast<HandleKind::kIcon>(h));
  else
    DeleteObject(h);
}

TEST_F(Icons, DamagedIconResourcesFailCleanly) {
  const std::vector<uint8_t> good = ProgramIconBytes();
  // Every truncation and a flipped byte at many places: a result or error 13.
  for (size_t n = 0; n < good.size(); n += n < 200 ? 1 : 97) {
    // Lengths up to 200 are tried one by one, which covers the header and the first directory
    // entries closely; beyond that the step is 97 to keep the loop short.
    const std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
    SetLastError(0);
    const AnyHandle h = LoadFrom("ICON", cut, ImageType::kIcon, 32, 32);
    // A cut may still leave one entry whole, so a handle is a valid outcome. Only a failure has to
    // give the right error.
    if (h)
      Release(h);
    else
      EXPECT_EQ(GetLastError(), kErrorInvalidData) << n;
  }
  for (size_t i = 0; i < 120; ++i) {
    for (uint8_t flip : {uint8_t(0xFF), uint8_t(0x80), uint8_t(0x01)}) {
      // A fresh copy each time, so exactly one byte is damaged.
      std::vector<uint8_t> bad = good;
      bad[i] ^= flip;
      const AnyHandle h = LoadFrom("ICON", bad, ImageType::kIcon, 32, 32);
      // Nothing is expected of the result, since a flipped byte may be harmless. The point is that
      // the load returns, and that a handle is freed.
      if (h) Release(h);
    }
  }
  // A directory claiming 65535 entries over a few bytes.
  std::vector<uint8_t> lying = {0, 0, 1, 0, 0xFF, 0xFF, 0, 0};
  // Bytes 4 and 5 hold the count, 65535. Its directory alone would take 6 + 65535 * 16 = 1048566
  // bytes, but there are 8.
  EXPECT_FALSE(LoadFrom("ICON", lying, ImageType::kIcon, 32, 32));
  EXPECT_EQ(GetLastError(), kErrorInvalidData);
  EXPECT_FALSE(LoadFrom("ICON", {}, ImageType::kIcon, 32, 32));
}

// Builds a bitmap resource: an optional 14-byte file header, a 40-byte info header, the palette
// and the pixels. The sizes and the pixels are written as given, without checking that they agree,
// so tests can make contradictory files.
std::vector<uint8_t> Bmp(int32_t w, int32_t h, uint16_t bits, const std::vector<uint32_t>& palette,
                         const std::vector<uint8_t>& pixels, bool fileHeader) {
  std::vector<uint8_t> out;
  auto put = [&](uint32_t v, int n) {
    // Lowest byte first: put(40, 4) writes 40, 0, 0, 0.
    for (int i = 0; i < n; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  if (fileHeader) {
    out.push_back('B');
    out.push_back('M');
    // The file header's size and offset fields stay zero, so a load that succeeds with this header
    // does not depend on them.
    put(0, 4);
    put(0, 4);
    put(0, 4);
  }
  put(40, 4);
  put(uint32_t(w), 4);
  put(uint32_t(h), 4);
  put(1, 2);
  put(bits, 2);
  put(0, 4);
  put(0, 4);
  put(0, 4);
  put(0, 4);
  put(uint32_t(palette.size()), 4);
  put(0, 4);
  for (uint32_t c : palette) put(c, 4);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

TEST_F(Icons, BitmapResourcesLoadWithAndWithoutTheFileHeader) {
  // 24 bits, 2 x 2, bottom-up: the first stored row is the bottom one.
  const std::vector<uint8_t> rows = {0,   0, 255, 0,   255, 0,   0, 0,   // red, green (bottom)
                                     255, 0, 0,   255, 255, 255, 0, 0};  // blue, white (top)
  // Each stored row is 2 * 3 = 6 bytes padded to 8, which explains the zeros at the row ends. The
  // result must be the same with and without the file header.
  for (bool header : {false, true}) {
    const AnyHandle h =
        LoadFrom("BITMAP", Bmp(2, 2, 24, {}, rows, header), ImageType::kBitmap, 0, 0);
    ASSERT_EQ(h.kind, HandleKind::kBitmap);
    const auto s = GetBitmapSurface(HandleCast<HandleKind::kBitmap>(h));
    // Colour bytes are stored blue, green, red: 255, 0, 0 in the upper row is blue, read back as
    // 0x0000FF.
    EXPECT_EQ(s->Get(0, 0) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(s->Get(1, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(s->Get(0, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(s->Get(1, 1) & 0xFFFFFF, 0x00FF00u);
    DeleteObject(h);
  }
  // A 1-bit 8 x 2 bitmap stays one bit deep (pattern brushes need it).
  const AnyHandle mono =
      LoadFrom("BITMAP", Bmp(8, 2, 1, {0x000000, 0xFFFFFF}, {0xAA, 0, 0, 0, 0x55, 0, 0, 0}, false),
               ImageType::kBitmap, 0, 0);
  ASSERT_TRUE(mono);
  BitmapDesc desc;
  ASSERT_TRUE(GetObject(HandleCast<HandleKind::kBitmap>(mono), desc));
  EXPECT_EQ(desc.bitsPixel, 1);
  EXPECT_EQ(GetBitmapSurface(HandleCast<HandleKind::kBitmap>(mono))->Get(0, 0),
            0u);  // top row 0x55
  // 0x55 is 01010101 and the leftmost pixel is the highest bit, so pixel 0 is 0 and pixel 1 is 1.
  // Get gives the bit itself here, not the palette colour.
  EXPECT_EQ(GetBitmapSurface(HandleCast<HandleKind::kBitmap>(mono))->Get(1, 0), 1u);
  DeleteObject(mono);
  // Short pixel data and absurd sizes are refused.
  EXPECT_FALSE(LoadFrom("BITMAP", Bmp(2, 2, 24, {}, {1, 2, 3}, false), ImageType::kBitmap, 0, 0));
  EXPECT_EQ(GetLastError(), kErrorInvalidData);
  // 2^30 squared at 4 bytes a pixel is 2^62 bytes, far more than 32-bit arithmetic can hold.
  EXPECT_FALSE(
      LoadFrom("BITMAP", Bmp(1 << 30, 1 << 30, 32, {}, {}, false), ImageType::kBitmap, 0, 0));
  // A negative height normally means rows stored top first, but INT32_MIN has no positive
  // counterpart in 32 bits, so it must be refused.
  EXPECT_FALSE(LoadFrom("BITMAP", Bmp(4, INT32_MIN, 32, {}, {}, false), ImageType::kBitmap, 0, 0));
}

}  // namespace icons_test
