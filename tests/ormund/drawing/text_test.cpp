// Fonts and the port's text operations: records, equality
// and descriptions, measuring with and without prefixes, truncation with
// the ellipsis in every mode, placement of drawn strings, clipping, and
// which colour the flags choose.
#include <gtest/gtest.h>

#include <string>

#include "ormund/core/CException.h"
#include "ormund/core/CStringTable.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/text/CFont.h"
#include "ormund/drawing/text/CFontMetrics.h"
#include "platform/ui/font_test_support.h"
#include "platform/ui/system_metrics.h"
#include "test_port.h"

namespace text_test {

using namespace Ormund;
using twtest::TestPort;

// These tests check font records by making, copying and changing them and reading back the values
// and the handles behind them. They then draw and measure text through a TestPort, whose bitmap
// can be read pixel by pixel. Expected positions and widths are computed from the metrics and
// measurements of the same font, so they do not depend on fixed glyph sizes. Measuring or drawing
// with a font leaves it selected in the port, and several tests use that by calling the overloads
// without a font next.
class FontTest : public twtest::UiTest {};
// Each test of this suite starts with TW_REQUIRE_DEJAVU, as its results rest on real glyphs, and
// ends with PrepareDC while port and font both exist.
class TextTest : public twtest::UiTest {};

const CString kTahoma("Tahoma");

TEST_F(FontTest, ANewRecordIsTheSystemFontBlackOnWhite) {
  const CFontSpec font(1);
  // The stock object comes back as a general handle, so the font handle is wrapped to make the two
  // comparable.
  EXPECT_EQ(platform::AnyHandle(font.GetFontHandle()),
            platform::GetStockObject(platform::StockObject::kSystemFont));
  EXPECT_EQ(font.GetTextColor(), kBlackColor);
  EXPECT_EQ(font.GetBackColor(), kWhiteColor);
  EXPECT_EQ(font.GetMode(), 1);
  EXPECT_EQ(font.GetGdiBackgroundMode(), platform::BackgroundMode::kOpaque);
  // The low three bytes are white; the high byte 2 marks a palette-relative colour in a GDI colour
  // value.
  EXPECT_EQ(font.GetBackGdiColor(), 0x02FFFFFFu);
  // Of the three modes tried, only 1 is opaque; 0 and 2 both leave the background alone.
  EXPECT_EQ(CFontSpec(0).GetGdiBackgroundMode(), platform::BackgroundMode::kTransparent);
  EXPECT_EQ(CFontSpec(2).GetGdiBackgroundMode(), platform::BackgroundMode::kTransparent);
}

TEST_F(FontTest, QueriesReadBackWhatWasMade) {
  const CFontSpec bold(kTahoma, 11, kFontBold, 0);
  EXPECT_EQ(bold.GetFaceName(), kTahoma);
  EXPECT_EQ(bold.GetStoredFaceName(), kTahoma);
  EXPECT_EQ(bold.GetSize(), 11);
  EXPECT_EQ(bold.GetStyle(), kFontBold);
  // The style is written as eight places, a letter for a set bit and a dot for a clear one. Bold
  // alone gives "B.......", and 15, with all four low bits set, gives "BIUK....".
  EXPECT_EQ(bold.GetDescription(), CString("Tahoma (11, B.......)"));

  const CFontSpec all(CString("Verdana"), 9, 15, CColor::ConstructFromRGB(1, 2, 3), 0);
  EXPECT_EQ(all.GetStyle(), 15u);
  EXPECT_EQ(all.GetDescription(), CString("Verdana (9, BIUK....)"));
  EXPECT_EQ(all.GetTextColor(), CColor::ConstructFromRGB(1, 2, 3));

  platform::LogFont lf;
  ASSERT_TRUE(platform::GetObject(bold.GetFontHandle(), lf));
  // A negative height in a logical font means the character height without internal leading, so
  // size 11 is stored as -11. Weight 700 is the usual value for bold.
  EXPECT_EQ(lf.height, -11);
  EXPECT_EQ(lf.weight, 700);
  EXPECT_EQ(lf.outPrecision, platform::kOutTtPrecis);
  EXPECT_EQ(lf.quality, platform::kDraftQuality);
  EXPECT_EQ(lf.charSet, GetDefaultCharSet());

  // A face given as a localisation key is resolved first.
  const CFontSpec keyed(CString("$$$/Test/Font/Face=Georgia"), 10, 0, 0);
  // The part after the equals sign is the key's default text, and it becomes the face.
  EXPECT_EQ(keyed.GetFaceName(), CString("Georgia"));

  // Faces are cut to 31 characters.
  const CFontSpec longFace(CString("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij"), 10, 0, 0);
  // The name given has 36 characters. A logical font has room for 32 including the terminator, so
  // the last five are dropped.
  EXPECT_EQ(longFace.GetFaceName().GetCharacterCount(), 31);
}

TEST_F(FontTest, FontsAreEqualOnlyByRecordOrHandle) {
  const CFontSpec a(kTahoma, 11, 0, 0);
  const CFontSpec b(kTahoma, 11, 0, 0);
  // Equal arguments are not enough: equality looks at the record or the handle, and each
  // construction makes its own.
  EXPECT_FALSE(a == b) << "fonts made apart have their own handles";
  const CFontSpec copy(a);
  EXPECT_TRUE(copy == a);
  EXPECT_TRUE(copy.SharesRecordWith(a));
  CFontSpec assigned(0);
  // The target gives up the record it was made with and shares the source's from here on.
  assigned = a;
  EXPECT_TRUE(assigned == a);
  CFontSpec& alias = assigned;
  // Self-assignment must not let go of the record before taking it again, or the font would be
  // lost.
  assigned = alias;
  EXPECT_TRUE(assigned.SharesRecordWith(a));
}

TEST_F(FontTest, ChangesCopyASharedRecordFirst) {
  const CFontSpec source(kTahoma, 11, 0, CColor::ConstructFromRGB(5, 5, 5), 0);
  CFontSpec copy(source);
  // The first change to a shared record splits it, so the source keeps its colour, 5, 5, 5, while
  // the copy gets 9, 9, 9.
  copy.SetTextColor(CColor::ConstructFromRGB(9, 9, 9));
  EXPECT_FALSE(copy.SharesRecordWith(source));
  EXPECT_NE(copy.GetFontHandle(), source.GetFontHandle()) << "the copy duplicates the font";
  EXPECT_EQ(source.GetTextColor(), CColor::ConstructFromRGB(5, 5, 5));
  EXPECT_EQ(copy.GetFaceName(), kTahoma);
  // The stored name is not carried over to the duplicate, yet GetFaceName still answers Tahoma, so
  // the two getters can disagree.
  EXPECT_TRUE(copy.GetStoredFaceName().IsEmpty());
  EXPECT_FALSE(copy == source);

  copy.SetSize(20);
  EXPECT_EQ(copy.GetSize(), 20);
  EXPECT_EQ(copy.GetFaceName(), kTahoma) << "SetSize keeps the face";
  // Size and style are properties of the font object, so changing one must carry the other and the
  // face along. The checks after each setter look for values that were set earlier.
  copy.SetStyle(kFontItalic | kFontUnderline);
  EXPECT_EQ(copy.GetStyle(), kFontItalic | kFontUnderline);
  EXPECT_EQ(copy.GetSize(), 20);
  copy.SetFace(CString("Courier New"));
  EXPECT_EQ(copy.GetFaceName(), CString("Courier New"));
  EXPECT_EQ(copy.GetStyle(), kFontItalic | kFontUnderline);
  // Sets three values in one call; the checks show that the earlier italic and underline are
  // replaced, not added to.
  copy.SetSizeStyleMode(8, kFontStrikeOut, 1);
  EXPECT_EQ(copy.GetSize(), 8);
  EXPECT_EQ(copy.GetStyle(), kFontStrikeOut);
  EXPECT_EQ(copy.GetMode(), 1);
  copy.SetFaceSizeStyle(kTahoma, 12, kFontBold);
  EXPECT_EQ(copy.GetDescription(), CString("Tahoma (12, B.......)"));
  copy.SetColors(CColor(1u), CColor(2u));
  copy.SetBackColor(CColor(3u));
  copy.SetMode(0);
  // The later SetBackColor wins over the 2 given to SetColors, and changing the mode leaves the
  // colour as it is.
  EXPECT_EQ(copy.GetBackColor(), CColor(3u));
  EXPECT_EQ(copy.GetMode(), 0);

  // Takes face and text colour from the source and the rest from the arguments. The source keeps
  // its size of 11.
  const CFontSpec derived(source, 14, kFontBold, 1);
  EXPECT_EQ(derived.GetSize(), 14);
  EXPECT_EQ(derived.GetFaceName(), kTahoma);
  EXPECT_EQ(derived.GetTextColor(), CColor::ConstructFromRGB(5, 5, 5));
  EXPECT_EQ(source.GetSize(), 11);
}

TEST_F(FontTest, FontsFromHandlesAndLogicalFonts) {
  platform::LogFont lf;
  lf.faceName = u"Georgia";
  lf.height = -13;
  lf.italic = true;
  const CFontSpec fromLog(lf, 0);
  // The way back from the height: -13 reads as size 13.
  EXPECT_EQ(fromLog.GetSize(), 13);
  EXPECT_EQ(fromLog.GetStyle(), kFontItalic);

  const CFontSpec duplicate(fromLog.GetFontHandle(), 1);
  // A font made from a handle duplicates it instead of taking it over, so the caller's font stays
  // with its owner.
  EXPECT_NE(duplicate.GetFontHandle(), fromLog.GetFontHandle());
  EXPECT_EQ(duplicate.GetFaceName(), CString("Georgia"));
  // A null handle is not an error here but stands for the stock system font.
  EXPECT_EQ(platform::AnyHandle(CFontSpec(platform::FontHandle{}, 0).GetFontHandle()),
            platform::GetStockObject(platform::StockObject::kSystemFont));

  // A font that cannot be read back cannot be duplicated.
  platform::FontHandle gone = platform::CreateFontIndirect(lf);
  ASSERT_TRUE(platform::DeleteObject(gone));
  // The handle still has a value but names no object, which is treated differently from null: it
  // throws.
  EXPECT_THROW(CFontSpec(gone, 0), CSystemError);
  platform::ResetUiDiagnosticCounters();  // that stale use was the point
}

// ---- Text on a port ----

TEST_F(TextTest, MetricsComeFromTheGivenOrThePortsFont) {
  TW_REQUIRE_DEJAVU();
  TestPort port(40, 40);
  const CFontSpec font(kTahoma, 20, 0, 0);
  CFontMetrics metrics(port, font);
  EXPECT_GT(metrics.fAscent, 10);
  EXPECT_GT(metrics.fDescent, 0);
  EXPECT_GT(metrics.fMaxCharWidth, 0);
  EXPECT_TRUE(port.GetFont().SharesRecordWith(font)) << "measuring selects the font";
  CFontMetrics again(port);
  // The second object is given no font and measures the one the first left selected, hence equal
  // values.
  EXPECT_EQ(again, metrics);
  again.Clear();
  EXPECT_EQ(again.fAscent, 0);
  port.PrepareDC();
}

TEST_F(TextTest, AmpersandsArePrefixesOnlyWithFlag32) {
  TW_REQUIRE_DEJAVU();
  TestPort port(10, 10);
  const CFontSpec font(kTahoma, 12, 0, 0);
  const int32_t plain = port.MeasureText(CString("a&b"), font, 0);
  const int32_t prefixed = port.MeasureText(CString("a&b"), font, kTextPrefixes);
  // With the prefix flag the ampersand marks the next letter and takes no width, so "a&b" is as
  // wide as "ab".
  EXPECT_EQ(prefixed, port.MeasureText(CString("ab"), font, 0));
  EXPECT_LT(prefixed, plain);
  // Hiding the prefix mark changes what is drawn, not the width.
  EXPECT_EQ(port.MeasureText(CString("a&b"), font, kTextPrefixes | kTextHidePrefixes), prefixed);
  EXPECT_EQ(port.MeasureText(CString("a&b"), 0), plain) << "the port's font";

  const CPoint line = port.MeasureTextBox(CString("one two three"), font, 30, 0);
  const CPoint wrapped = port.MeasureTextBox(CString("one two three"), font, 30, kTextWordBreak);
  // Without word breaking the given width of 30 is no limit, and the text stays on one line. With
  // it the height grows to at least two lines; the width is compared loosely, since a single word
  // may be wider than 30.
  EXPECT_GT(line.x, 30);
  EXPECT_LE(wrapped.x, line.x);
  EXPECT_GE(wrapped.y, 2 * line.y) << "wrapped at words";
  port.PrepareDC();
}

// The candidate that keeps k of the text's characters in a mode.
CString Candidate(const CString& text, int32_t k, int32_t mode) {
  // For "ABCDEFGH" and k = 3, cutting at the start gives "...FGH" and at the end "ABC...". The
  // middle form splits k in halves, rounding the first one up.
  const int32_t n = text.GetCharacterCount();
  const CString dots("...");
  if (mode == kTruncateStart) return dots + text.Mid(n - k, k);
  if (mode == kTruncateEnd) return text.Mid(0, k) + dots;
  return text.Mid(0, (k + 1) / 2) + dots + text.Mid(n - k / 2, k / 2);
}

TEST_F(TextTest, TruncationKeepsTheMostCharactersThatFit) {
  TW_REQUIRE_DEJAVU();
  TestPort port(10, 10);
  const CFontSpec font(kTahoma, 12, 0, 0);
  const CString text("ABCDEFGH");
  const int32_t full = port.MeasureText(text, font, 0);

  // Two pixels of the width are held back, so full + 2 is the smallest width at which the text
  // stays whole.
  for (int32_t mode : {0, 1, 2, 3}) {
    CString fits(text);
    port.TruncateText(fits, font, full + 2, mode, 0);
    EXPECT_EQ(fits, text) << "a text that fits stays, mode " << mode;
  }
  CString untouched(text);
  port.TruncateText(untouched, font, 5, kTruncateNone, 0);
  EXPECT_EQ(untouched, text);

  for (int32_t mode : {kTruncateStart, kTruncateMiddle, kTruncateEnd}) {
    // The first width, full + 1, is one pixel short and must already cut. The others leave room
    // for fewer and fewer characters, down to a limit of 10 pixels for width 12.
    for (int32_t width : {full + 1, full * 3 / 4, full / 2, full / 3, 12}) {
      CString cut(text);
      port.TruncateText(cut, font, width, mode, 0);
      // The same allowance as in the code under test: two pixels less, but at least 1.
      const int32_t limit = std::max(width - 2, 1);
      int32_t best = 0;
      // Tries every count from 1 to 7 and keeps the largest that fits. It does not stop at the
      // first miss, because in the middle mode a longer candidate drops other letters and need not
      // be judged by the shorter ones.
      for (int32_t k = 1; k < 8; ++k)
        if (port.MeasureText(Candidate(text, k, mode), font, 0) <= limit) best = k;
      SCOPED_TRACE(testing::Message() << "mode " << mode << " width " << width);
      // When not even one character fits beside the dots, the result is empty and not the dots
      // alone.
      if (best == 0) {
        EXPECT_TRUE(cut.IsEmpty()) << "no candidate fits";
        continue;
      }
      EXPECT_EQ(cut, Candidate(text, best, mode));
      EXPECT_LE(port.MeasureText(cut, font, 0), limit);
      // At 7 there is no longer candidate to compare with, as 8 would be the whole text.
      if (best < 7) {
        EXPECT_GT(port.MeasureText(Candidate(text, best + 1, mode), font, 0), limit);
      }
    }
  }
  // Mode 2 with an odd count keeps one more at the beginning.
  EXPECT_EQ(Candidate(text, 5, kTruncateMiddle), CString("ABC...GH"));

  // Width 10 allows 8 pixels: a text of exactly 8 fits, 9 does not.
  CString one("W");
  const int32_t w = port.MeasureText(one, font, 0);
  // Leaves exactly w pixels, and an exact fit counts as fitting. One pixel less in the next call
  // empties the text, since a single character has no shorter form.
  port.TruncateText(one, font, w + 2, kTruncateEnd, 0);
  EXPECT_EQ(one, CString("W"));
  port.TruncateText(one, font, w + 1, kTruncateEnd, 0);
  EXPECT_TRUE(one.IsEmpty()) << "one character too wide becomes empty";
  CString tiny("ii");
  // Two minus the two held back is 0, which is raised to 1, still too little for any letter here.
  port.TruncateText(tiny, font, 2, kTruncateEnd, 0);
  EXPECT_TRUE(tiny.IsEmpty()) << "widths of 2 or less allow 1 pixel";
  port.PrepareDC();
}

TEST_F(TextTest, TheEllipsisComesFromItsKey) {
  TW_REQUIRE_DEJAVU();
  TestPort port(10, 10);
  const CFontSpec font(kTahoma, 12, 0, 0);
  CStringTable* table = GetStringTable(true);
  ASSERT_NE(table, nullptr);
  table->Insert("/Ormund/Ellipsis", CString(u8"\u2026"), true);
  CString text("ABCDEFGH");
  // The room is 6 pixels less than the text needs, so it must be cut and the ellipsis appears.
  port.TruncateText(text, font, port.MeasureText(text, font, 0) - 4, kTruncateEnd, 0);
  // The entry is put back before the first check that can end the test early, because the table is
  // shared and later tests expect three dots.
  table->Insert("/Ormund/Ellipsis", CString("..."), true);
  ASSERT_TRUE(text.IsNotEmpty());
  CTextCursor last(text);
  last.ToLast();
  // Looks at the last character as a code point: one U+2026, not a dot from the usual string.
  EXPECT_EQ(last.Current(), 0x2026u);
  EXPECT_TRUE(text.StartsWith(CString("ABC")));
  port.PrepareDC();
}

// The rows painted in a colour, as [first, last].
std::pair<int32_t, int32_t> RowsOf(TestPort& port, uint32_t color, int32_t width, int32_t height) {
  // Both stay -1 when the colour is nowhere. Rows are visited from the top, so the first hit fixes
  // the start and each later one moves the end.
  int32_t first = -1, last = -1;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (port.Pixel(x, y) == color) {
        if (first < 0) first = y;
        last = y;
      }
  return {first, last};
}

TEST_F(TextTest, DrawStringPlacesTheLineByItsPlacement) {
  TW_REQUIRE_DEJAVU();
  // An opaque font paints its cell in its background colour.
  const CFontSpec font(kTahoma, 16, 0, CColor::ConstructFromRGB(0, 0, 0),
                       CColor::ConstructFromRGB(255, 0, 0), 1);
  TestPort port(80, 80);
  const CFontMetrics m(port, font);
  // The height of the painted background: external leading lies outside the cell and enters only
  // the two line placements.
  const int32_t cell = m.fAscent + m.fDescent;
  struct Case {
    int32_t placement;
    int32_t cellTop;  // for a point at y = 40
  };
  // For the middle, ascent 15 and descent 4 give a cell of 19, and 40 + 10 - 4 - 15 = 31, so 9
  // rows lie above the point. The unknown placement 99 is expected to act as the baseline.
  for (const Case& c :
       {Case{kPlaceBaseline, 40 - m.fAscent}, Case{kPlaceCellTop, 40},
        Case{kPlaceCellBottom, 40 - cell},
        Case{kPlaceCellMiddle, 40 + (cell + 1) / 2 - m.fDescent - m.fAscent},
        Case{kPlaceLineTop, 40 + m.fExternalLeading},
        Case{kPlaceLineBottom, 40 - cell - m.fExternalLeading}, Case{99, 40 - m.fAscent}}) {
    port.Clear();
    port.DrawString(CString("Hx"), CPoint(10, 40), font, 0, c.placement, 0);
    const auto [first, last] = RowsOf(port, 0xFF0000, 80, 80);
    EXPECT_EQ(first, c.cellTop) << "placement " << c.placement;
    // The last row is inclusive, hence the 1 taken off.
    EXPECT_EQ(last, c.cellTop + cell - 1) << "placement " << c.placement;
  }

  // Alignment: left starts at x, right ends at x, centre straddles it.
  const int32_t w = port.MeasureText(CString("Hx"), font, 0);
  // Both with and without prefixes the text must land in the same place, though it contains no
  // ampersand.
  for (uint32_t flags : {0u, uint32_t(kTextPrefixes)}) {
    for (auto [align, left] : {std::pair{0, 40}, {kAlignFar, 40 - w}, {kAlignCenter, 40 - w / 2}}) {
      port.Clear();
      port.DrawString(CString("Hx"), CPoint(40, 40), font, align, kPlaceBaseline, flags);
      const CRect ink = port.Ink();
      // The opaque background counts as ink, so the box measured is the whole cell and not the
      // letters' outline. One pixel of play covers rounding at the sides; the top must be exact.
      EXPECT_NEAR(ink.left, left, 1) << "align " << align << " flags " << flags;
      EXPECT_NEAR(ink.right, left + w, 1) << "align " << align << " flags " << flags;
      EXPECT_EQ(ink.top, 40 - m.fAscent) << "align " << align << " flags " << flags;
    }
  }
  // Zero is the device context's default alignment, left and top, so drawing must not leave its
  // own setting behind.
  EXPECT_EQ(platform::GetTextAlign(port.GetDC()), 0u) << "the text alignment is put back";
  port.PrepareDC();
}

TEST_F(TextTest, ClippedTextInksNothingOutsideAndRestoresOriginAndClip) {
  TW_REQUIRE_DEJAVU();
  const CFontSpec font(kTahoma, 20, 0, 0);
  TestPort port(100, 60);
  // Local coordinates are device coordinates plus the origin, so the box below covers 15 to 45
  // across and 7 to 27 down in the bitmap.
  port.SetOrigin(CPoint(-5, 3));
  const CRegion before(0, 0, 90, 50);
  port.SetClip(before);
  const CRect box(10, 10, 40, 30);  // local
  for (int32_t vertical : {0, kAlignCenter, kAlignFar})
    for (int32_t horizontal : {0, kAlignCenter, kAlignFar}) {
      port.Clear();
      // The text is far wider than the 30 pixels of the box, so each alignment has something to
      // cut off.
      port.DrawTextClipped(CString("WWWWWWWW"), box, font, horizontal, vertical, 0);
      // Ink is found in device pixels and must be moved to local coordinates before it is compared
      // with the box.
      const CRect ink = port.DeviceToLocal(port.Ink());
      // An empty ink box would make the four edge checks meaningless, so the test ends here if
      // nothing was drawn.
      ASSERT_TRUE(ink.HasArea()) << horizontal << "," << vertical;
      EXPECT_GE(ink.left, box.left);
      EXPECT_GE(ink.top, box.top);
      EXPECT_LE(ink.right, box.right);
      EXPECT_LE(ink.bottom, box.bottom);
      EXPECT_EQ(port.GetOriginPoint(), CPoint(-5, 3));
      CRegion clip;
      port.GetClip(clip);
      // The caller's clip must come back unchanged, not narrowed to the text box.
      EXPECT_TRUE(clip.Equals(before));
    }
  port.Clear();
  port.DrawTextClipped(CString("W"), CRect(10, 10, 10, 30), font, 0, 0, 0);
  EXPECT_FALSE(port.Ink().HasArea()) << "a rect without area draws nothing";
  port.PrepareDC();
}

TEST_F(TextTest, ColourFlagsWinGrayThenFillInkThenPen) {
  TW_REQUIRE_DEJAVU();
  const CFontSpec font(kTahoma, 20, 0, CColor::ConstructFromRGB(0, 0, 0), 0);
  TestPort port(60, 40);
  port.SetFillInk(CInk(CColor::ConstructFromRGB(255, 0, 0)));
  port.SetPen(CPen(CColor::ConstructFromRGB(0, 0, 255), 1, 1));
  const uint32_t gray = platform::GetSysColor(platform::kColorGrayText);
  // A system colour has red in its low byte while the bitmap has blue there, so the outer bytes
  // change places: 0x112233 becomes 0x332211.
  const uint32_t grayPixel = (gray & 0xFF) << 16 | (gray & 0xFF00) | (gray >> 16 & 0xFF);
  struct Case {
    uint32_t flags;
    uint32_t pixel;
  };
  // Each case after the first drops the strongest flag of the one before, so the next colour in
  // rank shows. With no flags the font's own black is used.
  for (const Case& c :
       {Case{0, 0x000000}, Case{kTextGray | kTextFillInkColor | kTextPenColor, grayPixel},
        Case{kTextFillInkColor | kTextPenColor, 0xFF0000}, Case{kTextPenColor, 0x0000FF}}) {
    port.Clear();
    port.DrawString(CString("I"), CPoint(10, 30), font, 0, kPlaceBaseline, c.flags);
    bool found = false;
    for (int32_t y = 0; y < 40 && !found; ++y)
      for (int32_t x = 0; x < 60 && !found; ++x) found = port.Pixel(x, y) == c.pixel;
    EXPECT_TRUE(found) << "flags " << c.flags;
  }
  port.PrepareDC();
}

TEST_F(TextTest, TextBoxesWrapInTheBackInkAndAlign) {
  TW_REQUIRE_DEJAVU();
  const CFontSpec font(kTahoma, 12, 0, 0);
  TestPort port(80, 80);
  const CRect box(5, 5, 75, 75);
  // The back ink is white, which Ink does not count, so the box found is that of the letters
  // alone. Wrapping happens with flags 0, unlike in MeasureTextBox.
  port.DrawTextBox(CString("one two three four five six"), box, font, CInk(kWhiteColor), 0, 0);
  const CRect left = port.Ink();
  ASSERT_TRUE(left.HasArea());
  EXPECT_GE(left.left, 5);
  EXPECT_LE(left.right, 75);
  EXPECT_GT(left.Height(), 20) << "more than one line";
  port.Clear();
  port.DrawTextBox(CString("one"), box, font, kAlignFar, 0);
  EXPECT_NEAR(port.Ink().right, 75, 2);
  port.Clear();
  // Given no font, this draws with the one the call before left selected. The box runs from 5 to
  // 75, so its middle is 40.
  port.DrawTextBox(CString("one"), box, kAlignCenter, 0);
  const CRect centred = port.Ink();
  EXPECT_NEAR((centred.left + centred.right) / 2, 40, 2);
  port.PrepareDC();
}

}  // namespace text_test
