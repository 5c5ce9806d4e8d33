// Colours, inks and pens: colour values and conversions, shared records
// and copy-on-write, the objects each description makes (thin and
// geometric pens, pattern brushes), the line mixes of the transfer modes as
// painted pixels, and that no object outlives its last reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ormund/core/CContainer.h"
#include "ormund/drawing/images/CBitmap.h"
#include "ormund/drawing/tools/CColor.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/drawing/tools/CPen.h"
#include "ormund/drawing/tools/CToolRecord.h"
#include "platform/ui/brushes_pens.h"
#include "platform/ui/shapes.h"
#include "platform/ui/ui_test_support.h"

namespace tools_test {

using namespace Ormund;

// For tests that make drawing objects. The colour tests do without it, since colour values need
// none.
class ToolsTest : public twtest::UiTest {};

// Set bits take the fore colour and clear bits the back colour. The bytes alternate between
// 10101010 and 01010101, which gives a one-pixel chequerboard starting with a set bit at the top
// left.
constexpr CPattern kChecker{0xAA55AA55u, 0xAA55AA55u};

// The number means something only against one taken earlier, since objects from elsewhere may be
// alive too.
uint32_t LiveOf(platform::HandleKind kind) {
  return platform::GetUiDiagnostics().LiveObjects(kind);
}

TEST(ColorTest, ComponentsConversionsAndTheHighByte) {
  const CColor red = CColor::ConstructFromRGB(255, 0, 0);
  EXPECT_EQ(red.GetValue(), 0xFFFF0000u);
  // The two forms hold red and blue in opposite places, and the GDI form has 02 as its high byte:
  // 0xFFFF0000 becomes 0x020000FF. Coming back, FromGdi drops that byte and puts in FF.
  EXPECT_EQ(red.ToGdi(), 0x020000FFu);
  EXPECT_EQ(CColor::FromGdi(0x00332211).GetValue(), 0xFF112233u);
  EXPECT_EQ(CColor::FromGdi(0x02332211).GetValue(), 0xFF112233u) << "flags of the value drop";
  EXPECT_EQ(MakePaletteRGB(0x11, 0x22, 0x33), 0x02332211u);

  // A plain value keeps its high byte: the tools' default black and white.
  EXPECT_EQ(CColor(0x00FFFFFFu, true).GetValue(), 0x00FFFFFFu);
  EXPECT_EQ(kWhiteColor.ToGdi(), 0x02FFFFFFu);
  // The two differ in the high byte alone, 00 against FF, and would draw the same red.
  EXPECT_NE(CColor(0x00FF0000u), red) << "equality compares all 32 bits";

  CColor c(0x12345678u);
  // A component is cut to eight bits, so 0x1AB counts as AB and does not spill into the high byte.
  // The value goes from 0x12345678 through 0x12AB5678 and 0x12ABCD78 to 0x12ABCDEF.
  c.SetRed(0x1AB);
  c.SetGreen(0xCD);
  c.SetBlue(0xEF);
  EXPECT_EQ(c.GetValue(), 0x12ABCDEFu);
  EXPECT_EQ(c.GetRed(), 0xABu);
  EXPECT_EQ(c.ToGdi(), 0x02EFCDABu);
}

TEST(ColorTest, StreamsAsFourBytesInTheStreamsOrder) {
  for (bool swap : {false, true}) {
    CMemoryContainer stream;
    stream.SetSwapBytes(swap);
    CColor(0x11223344u).Write(stream);
    const auto* bytes = static_cast<const uint8_t*>(stream.GetData());
    // Without swapping the lowest byte, 44, comes first; with swapping it is the highest, 11.
    // Reading back under the same setting restores the value either way.
    EXPECT_EQ(bytes[0], swap ? 0x11 : 0x44);
    stream.SetReadPosition(0);
    CColor back;
    back.Read(stream);
    EXPECT_EQ(back.GetValue(), 0x11223344u);
  }
}

TEST_F(ToolsTest, InkDefaultsAndTheObjectsItMakes) {
  CInk ink;
  EXPECT_EQ(ink.GetForeColor(), kBlackColor);
  EXPECT_EQ(ink.GetBackColor(), kWhiteColor);
  EXPECT_EQ(ink.GetPattern(), kSolidPattern);
  EXPECT_FALSE(ink.GetPatternBitmapHandle());
  EXPECT_EQ(ink.GetMode(), 0);
  EXPECT_TRUE(ink.GetBrush());
  EXPECT_TRUE(ink.GetPen());
  EXPECT_FALSE(ink.HasPatternFlag());
  // Without a bitmap the tile is the 8 by 8 pixels of the 64-bit pattern.
  EXPECT_EQ(ink.GetTileWidth(), 8);
  EXPECT_EQ(ink.GetBackgroundMode(), platform::BackgroundMode::kOpaque);
  EXPECT_EQ(ink.GetBackGdiColor(), 0x02FFFFFFu);

  platform::PenInfo info;
  ASSERT_TRUE(platform::GetPenInfo(ink.GetPen(), info));
  EXPECT_FALSE(info.cosmetic) << "an ink's pen is a one-pixel geometric pen";
  EXPECT_EQ(info.width, 1);
  EXPECT_TRUE(info.insideFrame);

  const CInk patterned(kChecker, CColor::ConstructFromRGB(255, 0, 0), kWhiteColor, 2);
  // The flag follows from a pattern that is not solid, and such an ink needs a pattern brush
  // instead of a plain one.
  EXPECT_TRUE(patterned.HasPatternFlag());
  EXPECT_EQ(patterned.GetRop2(), platform::kR2NotXorPen);
  platform::BrushDesc desc;
  ASSERT_TRUE(platform::GetObject(patterned.GetBrush(), desc));
  EXPECT_EQ(desc.style, platform::BrushStyle::kPattern);
}

TEST_F(ToolsTest, TransferModesPickTheirLineMixes) {
  // The two arrays go together by index. Modes 8 and -1 lie outside the known range and fall back
  // to the copy mix 13, the same as mode 0. Modes 1 and 7 share a mix, as do 3 and 5.
  const int32_t expected[] = {13, 15, 10, 12, 4, 12, 7, 15, 13, 13};
  const int32_t modes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1};
  for (size_t i = 0; i < std::size(modes); ++i) {
    EXPECT_EQ(CInk(modes[i]).GetRop2(), expected[i]) << "mode " << modes[i];
    EXPECT_EQ(CPen(1, 1, modes[i]).GetRop2(), expected[i]) << "mode " << modes[i];
  }
}

// Letters for the eight corner colours of the RGB cube.
char Letter(uint32_t pixel) {
  // The high byte is ignored. A colour that is no corner of the cube gives '?', so a failed
  // comparison still shows which column went wrong.
  switch (pixel & 0xFFFFFF) {
    case 0x000000:
      return 'K';
    case 0xFFFFFF:
      return 'W';
    case 0xFF0000:
      return 'R';
    case 0x00FF00:
      return 'G';
    case 0x0000FF:
      return 'B';
    case 0x00FFFF:
      return 'C';
    case 0xFF00FF:
      return 'M';
    case 0xFFFF00:
      return 'Y';
    default:
      return '?';
  }
}

TEST_F(ToolsTest, InksOfEveryTransferModePaintTheirMixOverFourColours) {
  // Columns black, white, red, blue; the top row is painted with a red ink.
  const char* const kExpected[8] = {
      "RRRR",  // 0 copy
      "RWRM",  // 1 merge
      "CRWG",  // 2 not xor
      "CWWC",  // 3 merge not pen
      "CCCC",  // 4 not copy
      "CWWC",  // 5 merge not pen
      "RCKM",  // 6 xor
      "RWRM",  // 7 merge
  };
  // Each column follows from bitwise arithmetic on red, 0xFF0000. In mode 2 over blue, FF0000 XOR
  // 0000FF is FF00FF, and its inverse is 00FF00, green. In mode 3 over black, the inverse of red
  // is 00FFFF, cyan, and OR with 0 leaves it so.
  for (int32_t mode = 0; mode < 8; ++mode) {
    // Both rows get the same four colours, and the lower one is never painted, so it shows whether
    // the drawing stayed inside its region.
    twtest::DibDC dib(4, 2);
    const uint32_t background[4] = {0x000000, 0xFFFFFF, 0xFF0000, 0x0000FF};
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 4; ++x) dib.SetPixel(x, y, background[x]);
    {
      // The ink lives in an inner block, and null objects take its place in the device context
      // before the block ends. A brush or pen should not be deleted while it is still selected.
      const CInk ink(CColor::ConstructFromRGB(255, 0, 0), mode);
      ink.Select(dib.dc());
      // One row high, so the paint reaches y = 0 and not y = 1.
      platform::RegionHandle row = platform::CreateRectRgn(0, 0, 4, 1);
      EXPECT_TRUE(platform::PaintRgn(dib.dc(), row));
      platform::DeleteObject(row);
      (void)platform::SelectObject(dib.dc(),
                                   platform::GetStockObject(platform::StockObject::kNullBrush));
      (void)platform::SelectObject(dib.dc(),
                                   platform::GetStockObject(platform::StockObject::kNullPen));
    }
    std::string painted, untouched;
    for (int32_t x = 0; x < 4; ++x) {
      painted += Letter(dib.Pixel(x, 0));
      untouched += Letter(dib.Pixel(x, 1));
    }
    EXPECT_EQ(painted, kExpected[mode]) << "mode " << mode;
    EXPECT_EQ(untouched, "KWRB");
  }
}

TEST_F(ToolsTest, CheckerPatternPaintsForeColourTopLeft) {
  twtest::DibDC dib(8, 8);
  // Green is neither the fore nor the back colour, so a pixel the ink missed would show up as G.
  dib.Fill(0x00FF00);
  {
    const CInk ink(kChecker, CColor::ConstructFromRGB(255, 0, 0),
                   CColor::ConstructFromRGB(0, 0, 255));
    ink.Select(dib.dc());
    platform::RegionHandle all = platform::CreateRectRgn(0, 0, 8, 8);
    EXPECT_TRUE(platform::PaintRgn(dib.dc(), all));
    platform::DeleteObject(all);
    (void)platform::SelectObject(dib.dc(),
                                 platform::GetStockObject(platform::StockObject::kNullBrush));
    (void)platform::SelectObject(dib.dc(),
                                 platform::GetStockObject(platform::StockObject::kNullPen));
  }
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x)
      EXPECT_EQ(Letter(dib.Pixel(x, y)), (x + y) % 2 == 0 ? 'R' : 'B') << x << "," << y;
}

TEST_F(ToolsTest, CopiesShareTheRecordUntilOneChanges) {
  CInk source(CColor::ConstructFromRGB(1, 2, 3), 1);
  CInk copy(source);
  EXPECT_TRUE(copy.SharesRecordWith(source));
  // A shared record means shared objects too: copying makes no new brush.
  EXPECT_EQ(copy.GetBrush(), source.GetBrush());
  EXPECT_TRUE(copy == source);

  // The setter first gives the copy a record of its own, then changes that one. Writing straight
  // into the shared record would recolour the source as well.
  copy.SetForeColor(CColor::ConstructFromRGB(9, 9, 9));
  EXPECT_FALSE(copy.SharesRecordWith(source));
  EXPECT_EQ(source.GetForeColor(), CColor::ConstructFromRGB(1, 2, 3));
  EXPECT_EQ(source.GetMode(), 1);
  EXPECT_EQ(copy.GetMode(), 1) << "the private copy keeps the rest of the description";
  EXPECT_FALSE(copy == source);
  EXPECT_NE(copy.GetBrush(), source.GetBrush());

  // Equal descriptions in separate records are equal inks.
  EXPECT_TRUE(CInk(kChecker, 3) == CInk(kChecker, 3));
  EXPECT_FALSE(CInk(kChecker, 3) == CInk(kChecker, 4));

  CInk assigned;
  assigned = source;
  EXPECT_TRUE(assigned.SharesRecordWith(source));
  // Makes the next line assign the ink to itself. An assignment that let go of its record before
  // taking the new one could lose it here.
  CInk& alias = assigned;
  assigned = alias;
  EXPECT_TRUE(assigned.SharesRecordWith(source));
}

TEST_F(ToolsTest, InkSettersStartFromBlackOnWhite) {
  CInk ink(kChecker, CColor::ConstructFromRGB(1, 1, 1), CColor::ConstructFromRGB(2, 2, 2), 3);
  // Set describes the ink afresh: whatever the call does not name goes back to black, white or
  // solid. The single setters used further down change their own part and keep the rest.
  ink.Set(5);
  EXPECT_EQ(ink.GetForeColor(), kBlackColor);
  EXPECT_EQ(ink.GetBackColor(), kWhiteColor);
  EXPECT_EQ(ink.GetPattern(), kSolidPattern);
  EXPECT_EQ(ink.GetMode(), 5);
  ink.Set(CColor::ConstructFromRGB(7, 7, 7), 0);
  EXPECT_EQ(ink.GetForeColor(), CColor::ConstructFromRGB(7, 7, 7));
  ink.Set(kChecker, 1);
  EXPECT_EQ(ink.GetForeColor(), kBlackColor);
  EXPECT_TRUE(ink.HasPatternFlag());
  ink.SetColors(CColor(1u), CColor(2u));
  // Replaces the back colour just set, 2 becoming 3, while the fore colour stays 1.
  ink.SetBackColor(CColor(3u));
  ink.SetPattern(kSolidPattern);
  ink.SetMode(6);
  EXPECT_EQ(ink.GetForeColor(), CColor(1u));
  EXPECT_EQ(ink.GetBackColor(), CColor(3u));
  EXPECT_FALSE(ink.HasPatternFlag());
  EXPECT_EQ(ink.GetRop2(), platform::kR2XorPen);
}

TEST_F(ToolsTest, PatternBitmapsAreOwnedAndDuplicated) {
  const uint32_t bitmapsBefore = LiveOf(platform::HandleKind::kBitmap);
  {
    // One 16-bit value per row of a monochrome bitmap 16 pixels wide and 4 high.
    const uint16_t rows[4] = {0x00FF, 0xFFFF, 0x00FF, 0xFFFF};
    CBitmap bitmap(platform::CreateBitmap(16, 4, 1, 1, rows));
    ASSERT_TRUE(bitmap.GetHandle());
    EXPECT_EQ(bitmap.GetWidth(), 16);
    EXPECT_EQ(bitmap.GetHeight(), 4);

    // The ink duplicates the bitmap, so each can be destroyed without the other. The tile then
    // takes the bitmap's size, 16 by 4, and the pattern flag stays off because the 64-bit pattern
    // is still solid.
    CInk ink(bitmap, 0);
    EXPECT_TRUE(ink.GetPatternBitmapHandle());
    EXPECT_NE(ink.GetPatternBitmapHandle(), bitmap.GetHandle()) << "the ink keeps its own";
    EXPECT_EQ(ink.GetTileWidth(), 16);
    EXPECT_EQ(ink.GetTileHeight(), 4);
    EXPECT_FALSE(ink.HasPatternFlag());

    CInk copy(ink);
    // Until this call the copy shares the ink's record and bitmap. Changing the mode splits the
    // record, and the private one needs a duplicate of its own, or two records would own one
    // bitmap.
    copy.SetMode(1);
    EXPECT_NE(copy.GetPatternBitmapHandle(), ink.GetPatternBitmapHandle());
    EXPECT_FALSE(copy == ink);

    CPen pen(ink, 3, -1);
    EXPECT_EQ(pen.GetTileWidth(), 16);
    EXPECT_FALSE(pen.IsThin());
    // Four bitmaps: the original and one each for the ink, its changed copy and the pen. The
    // brushes made from them add none to this count.
    EXPECT_EQ(LiveOf(platform::HandleKind::kBitmap), bitmapsBefore + 4);

    CBitmap same(bitmap);
    // Assigning a bitmap to itself must not free the handle before copying it.
    same = same;
    EXPECT_TRUE(same.GetHandle());
    EXPECT_EQ(same.GetWidth(), 16);
    same.Clear();
    EXPECT_FALSE(same.GetHandle());
    EXPECT_EQ(same.GetWidth(), 0);
  }
  EXPECT_EQ(LiveOf(platform::HandleKind::kBitmap), bitmapsBefore);
}

TEST_F(ToolsTest, ThinPensAreSolidPensUnderTwoPixels) {
  struct Case {
    int32_t width;
    bool patterned;
    bool thin;
  };
  // Thin takes both a width below 2 and a solid pattern. Width 1 is thin when solid but not when
  // patterned, and width 2 is not thin even when solid. Thin pens are the ones made as cosmetic
  // pens.
  for (const Case& c : {Case{0, false, true}, Case{1, false, true}, Case{2, false, false},
                        Case{5, false, false}, Case{1, true, false}, Case{0, true, false}}) {
    const CPen pen = c.patterned ? CPen(kChecker, c.width, 1) : CPen(c.width, 1);
    EXPECT_EQ(pen.IsThin(), c.thin) << "width " << c.width << " patterned " << c.patterned;
    EXPECT_EQ(pen.HasPatternFlag(), c.patterned);
    EXPECT_TRUE(pen.GetPen());
    EXPECT_TRUE(pen.GetBrush());
    platform::PenInfo info;
    ASSERT_TRUE(platform::GetPenInfo(pen.GetPen(), info));
    EXPECT_EQ(info.cosmetic, c.thin);
  }
  platform::PenInfo wide;
  // The temporary pen lives until the call has returned. The answer is copied into the struct, so
  // reading it afterwards is fine.
  ASSERT_TRUE(platform::GetPenInfo(CPen(4, 4).GetPen(), wide));
  EXPECT_EQ(wide.width, 4);
}

TEST_F(ToolsTest, PenSizesAndSetters) {
  // A negative height stands for the width: (3, -1) becomes 3 by 3, and further down (4, -5)
  // becomes 4 by 4.
  EXPECT_EQ(CPen(3, -1).GetHeight(), 3);
  EXPECT_EQ(CPen(3, 2).GetHeight(), 2);
  CPen pen(CColor::ConstructFromRGB(1, 2, 3), 1, 1, 2);
  CPen copy(pen);
  // Resizing the copy must leave the original at 1 by 1, and so still thin, while the copy keeps
  // its colour.
  copy.SetSize(4, -5);
  EXPECT_EQ(copy.GetWidth(), 4);
  EXPECT_EQ(copy.GetHeight(), 4);
  EXPECT_EQ(copy.GetForeColor(), CColor::ConstructFromRGB(1, 2, 3));
  EXPECT_EQ(pen.GetWidth(), 1);
  EXPECT_TRUE(pen.IsThin());
  EXPECT_FALSE(copy.IsThin());
  EXPECT_FALSE(copy == pen);
  EXPECT_TRUE(CPen(pen, 1, 1) == pen) << "equal descriptions and sizes";

  copy.Set(pen, 2, 2);
  EXPECT_EQ(copy.GetMode(), 2);
  EXPECT_EQ(copy.GetWidth(), 2);
  // Source and target are the same pen, so the description has to be held on to before the old
  // record is released.
  copy.Set(copy, 1, -1);
  EXPECT_EQ(copy.GetForeColor(), CColor::ConstructFromRGB(1, 2, 3)) << "a pen set from itself";
  // The ink's whole description comes across, including its default black, so the pen's earlier
  // colour is gone.
  copy.Set(CInk(kChecker, 6), 2, 3);
  EXPECT_TRUE(copy.HasPatternFlag());
  EXPECT_EQ(copy.GetMode(), 6);
  EXPECT_EQ(copy.GetForeColor(), kBlackColor);
  copy.Set(7, -1, 0);
  EXPECT_EQ(copy.GetHeight(), 7);
  EXPECT_EQ(copy.GetPattern(), kSolidPattern);
}

TEST_F(ToolsTest, SelectionsSetTheBrushPenColoursAndMix) {
  twtest::DibDC dib(4, 4);
  const platform::DcHandle dc = dib.dc();
  // Used both to recognise an empty selection and, at the end of the block, to take the tools out
  // of the device context before they are destroyed.
  const platform::AnyHandle nullBrush = platform::GetStockObject(platform::StockObject::kNullBrush);
  const platform::AnyHandle nullPen = platform::GetStockObject(platform::StockObject::kNullPen);
  {
    const CInk solid(CColor::ConstructFromRGB(10, 20, 30), 6);
    const CPen thin(CColor::ConstructFromRGB(40, 50, 60), 1, 1, 1);
    const CPen patterned(kChecker, CColor::ConstructFromRGB(70, 80, 90), kWhiteColor, 2, 2, 0);

    solid.Select(dc);
    EXPECT_EQ(platform::GetCurrentObject(dc, platform::HandleKind::kBrush),
              platform::AnyHandle(solid.GetBrush()));
    EXPECT_EQ(platform::GetCurrentObject(dc, platform::HandleKind::kPen),
              platform::AnyHandle(solid.GetPen()));
    // The tool's GDI colour has 02 in its high byte, so just the low 24 bits are compared.
    EXPECT_EQ(platform::GetTextColor(dc), solid.GetForeGdiColor() & 0xFFFFFF);
    EXPECT_EQ(platform::GetROP2(dc), platform::kR2XorPen);
    EXPECT_EQ(platform::GetBkMode(dc), platform::BackgroundMode::kOpaque);

    // A thin pen brings the null brush with it, replacing the ink's brush, so shapes drawn with it
    // are framed and not filled.
    thin.Select(dc);
    EXPECT_EQ(platform::GetCurrentObject(dc, platform::HandleKind::kBrush), nullBrush);
    EXPECT_EQ(platform::GetCurrentObject(dc, platform::HandleKind::kPen),
              platform::AnyHandle(thin.GetPen()));
    EXPECT_EQ(platform::GetROP2(dc), platform::kR2MergePen);

    // A patterned pen lends its colours to a solid ink; the mix stays the ink's.
    solid.SelectWithPen(dc, patterned);
    EXPECT_EQ(platform::GetCurrentObject(dc, platform::HandleKind::kBrush),
              platform::AnyHandle(solid.GetBrush()));
    EXPECT_EQ(platform::GetCurrentObject(dc, platform::HandleKind::kPen),
              platform::AnyHandle(patterned.GetPen()));
    EXPECT_EQ(platform::GetTextColor(dc), patterned.GetForeGdiColor() & 0xFFFFFF);
    EXPECT_EQ(platform::GetROP2(dc), platform::kR2XorPen);
    // A solid pen has no pattern to colour, so the text colour goes back to the ink's own.
    solid.SelectWithPen(dc, thin);
    EXPECT_EQ(platform::GetTextColor(dc), solid.GetForeGdiColor() & 0xFFFFFF);

    (void)platform::SelectObject(dc, nullBrush);
    (void)platform::SelectObject(dc, nullPen);
  }
}

TEST_F(ToolsTest, RebuiltAndReleasedToolsLeaveNoObjects) {
  const uint32_t before = platform::GetUiDiagnostics().TotalLiveObjects();
  {
    CInk ink(kChecker, 2);
    CPen pen(kChecker, 1, 1);
    // The sizes run through 0 to 3 and the pattern alternates, so the pen is rebuilt in many
    // forms, and any object left behind would add up over the 20 rounds.
    for (int i = 0; i < 20; ++i) {
      CInk copy(ink);
      copy.SetForeColor(CColor(uint32_t(i)));
      // The ink takes over the copy's record and lets go of its old one. When the copy then ends
      // its scope, the ink is the sole owner.
      ink = copy;
      pen.SetSize(i % 4, -1);
      pen.SetPattern(i % 2 ? kSolidPattern : kChecker);
    }
    // Four objects fit a brush and a pen for each of the two tools that are left, however often
    // they were rebuilt.
    EXPECT_EQ(platform::GetUiDiagnostics().TotalLiveObjects(), before + 4);
  }
  EXPECT_EQ(platform::GetUiDiagnostics().TotalLiveObjects(), before);
  // Checked beside the total, since a refused deletion need not show in a count that comes out
  // right.
  EXPECT_EQ(platform::GetUiDiagnostics().refusedDeletes, 0u);
}

}  // namespace tools_test
