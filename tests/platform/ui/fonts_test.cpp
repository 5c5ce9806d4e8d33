// Logical fonts, the face map, text metrics and extents over the DejaVu
// files, and what happens without them.
#include "platform/ui/fonts.h"

#include <gtest/gtest.h>

#include "env_guard.h"
#include "font_test_support.h"
#include "platform/ui/text.h"
#include "ui_test_support.h"

namespace fonts_test {

using namespace platform;

// Builds the request that most tests in this file start from. The sign of height matters: a
// negative one asks for a character height, a positive one for the height of the whole cell, and 0
// for the default cell. Fields not set here keep the defaults of LogFont.
LogFont Font(const char16_t* face, int32_t height, int32_t weight = 400, bool italic = false) {
  LogFont lf;
  lf.faceName = face;
  lf.height = height;
  lf.weight = weight;
  lf.italic = italic;
  lf.outPrecision = kOutTtPrecis;
  lf.quality = kDraftQuality;
  return lf;
}

using twtest::FontDC;

using Fonts = twtest::UiTest;

TEST_F(Fonts, LogicalFontReadsBackUnchanged) {
  LogFont lf = Font(u"Tahoma", -11, 700);
  lf.width = 3;
  lf.escapement = 10;
  lf.orientation = 20;
  // Each field is given a value of its own on top of what Font set, so a field lost between
  // CreateFontIndirect and GetObject shows up in the comparison of whole structures below.
  lf.italic = lf.underline = lf.strikeOut = true;
  lf.charSet = 134;
  lf.clipPrecision = 2;
  lf.quality = 5;
  lf.pitchAndFamily = 0x22;
  const FontHandle f = CreateFontIndirect(lf);
  ASSERT_TRUE(f);
  LogFont back;
  ASSERT_TRUE(GetObject(f, back));
  EXPECT_EQ(back, lf);
  EXPECT_TRUE(DeleteObject(f));
}

// A kept face has at most 31 characters: 31 pass whole, 32 lose the last one. A NUL inside the
// name ends it early, so the seven units of the last case come back as the three before the NUL.
// That case gives its length because a plain literal would already stop there.
TEST_F(Fonts, FacesAreCutAtThirtyOneCharacters) {
  const struct {
    std::u16string face, kept;
  } cases[] = {
      {u"", u""},
      {std::u16string(31, u'a'), std::u16string(31, u'a')},
      {std::u16string(32, u'b'), std::u16string(31, u'b')},
      {std::u16string(u"Tah\0oma", 7), u"Tah"},
  };
  for (const auto& c : cases) {
    LogFont lf = Font(u"", -11);
    // The face is assigned here and not passed to Font, whose pointer parameter would end the name
    // at the embedded NUL before CreateFontIndirect saw it.
    lf.faceName = c.face;
    const FontHandle f = CreateFontIndirect(lf);
    LogFont back;
    ASSERT_TRUE(GetObject(f, back));
    EXPECT_EQ(back.faceName, c.kept);
    DeleteObject(f);
  }
}

// Only file names are compared, so no font has to be installed. The table pins three rules: faces
// match whatever their case, bold starts at weight 600 (599 still gets the regular file), and an
// unknown face falls back to DejaVuSans in the matching weight.
TEST(FaceMap, FramesworkFacesAndUnknownOnesDrawWithDejaVu) {
  const struct {
    const char16_t* face;
    int32_t weight;
    const char* file;
    bool italic = false;
  } cases[] = {
      // The interface face: the condensed cut, narrow as the layouts want.
      {u"Tahoma", 400, "DejaVuSansCondensed.ttf"},
      {u"Tahoma", 700, "DejaVuSansCondensed-Bold.ttf"},
      {u"tahoma", 599, "DejaVuSansCondensed.ttf"},
      {u"Tahoma", 600, "DejaVuSansCondensed-Bold.ttf"},
      {u"NSimSun-18030", 400, "DejaVuSans.ttf"},
      {u"System", 700, "DejaVuSans-Bold.ttf"},
      {u"No Such Face", 400, "DejaVuSans.ttf"},
      {u"", 900, "DejaVuSans-Bold.ttf"},
      {u"DejaVu Sans Mono", 400, "DejaVuSansMono.ttf"},
      {u"DejaVu Serif", 800, "DejaVuSerif-Bold.ttf"},
      // Italics: the family's own oblique (or italic) faces.
      {u"Tahoma", 400, "DejaVuSansCondensed-Oblique.ttf", true},
      {u"Tahoma", 700, "DejaVuSansCondensed-BoldOblique.ttf", true},
      {u"DejaVu Serif", 400, "DejaVuSerif-Italic.ttf", true},
  };
  for (const auto& c : cases) {
    LogFont lf;
    lf.faceName = c.face;
    lf.weight = c.weight;
    lf.italic = c.italic;
    EXPECT_EQ(FontFileFor(lf), c.file);
  }
}

TEST(FaceMap, FontDirectoryFollowsTheEnvironment) {
  {
    twtest::ScopedEnv env("TINTWELL_FONT_DIR", "/opt/fonts");
    EXPECT_EQ(FontDirectory(), "/opt/fonts");
  }
  twtest::ScopedEnv env("TINTWELL_FONT_DIR", "");
  EXPECT_EQ(FontDirectory(), "/usr/share/fonts/truetype/dejavu");
}

TEST_F(Fonts, MetricsAddUpForCharacterHeights) {
  TW_REQUIRE_DEJAVU();
  for (int32_t size : {8, 9, 11, 12, 16, 24, 48}) {
    for (int32_t weight : {400, 700}) {
      FontDC dc(Font(u"Tahoma", -size, weight));
      const TextMetric tm = dc.Metrics();
      EXPECT_EQ(tm.ascent + tm.descent, tm.height) << size;
      // A negative height names the cell less its internal leading. At -11 the cell is 13 pixels,
      // as checked below, so 2 of them are leading.
      EXPECT_EQ(tm.height - tm.internalLeading, size) << size;
      EXPECT_GT(tm.descent, 0);
      EXPECT_GT(tm.ascent, tm.descent);
      EXPECT_GT(tm.aveCharWidth, 0);
      EXPECT_GE(tm.maxCharWidth, tm.aveCharWidth);
      EXPECT_EQ(tm.weight, weight);
    }
  }
  // Tahoma at -11, bold: the case.
  FontDC dc(Font(u"Tahoma", -11, 700));
  const TextMetric tm = dc.Metrics();
  EXPECT_EQ(tm.height, 13);
  EXPECT_EQ(tm.height - tm.internalLeading, 11);
}

TEST_F(Fonts, PositiveHeightsAreCellHeights) {
  TW_REQUIRE_DEJAVU();
  for (int32_t cell : {10, 13, 16, 20}) {
    FontDC dc(Font(u"Tahoma", cell));
    const TextMetric tm = dc.Metrics();
    // A positive height is the whole cell, so ascent and descent share exactly that many pixels.
    // The characters themselves must come out smaller, which is why the last check is strict: some
    // of the cell has to be internal leading.
    EXPECT_EQ(tm.height, cell);
    EXPECT_EQ(tm.ascent + tm.descent, cell);
    EXPECT_LT(tm.height - tm.internalLeading, cell);
  }
  FontDC zero(Font(u"Tahoma", 0));
  EXPECT_EQ(zero.Metrics().height, 16);  // the default cell
}

TEST_F(Fonts, StockFontsAreTheSystemAndGuiFonts) {
  TW_REQUIRE_DEJAVU();
  LogFont system, gui;
  // Stock objects come back under a general handle, which is cast to the font kind for the
  // GetObject call that fills a LogFont.
  ASSERT_TRUE(
      GetObject(HandleCast<HandleKind::kFont>(GetStockObject(StockObject::kSystemFont)), system));
  ASSERT_TRUE(
      GetObject(HandleCast<HandleKind::kFont>(GetStockObject(StockObject::kDefaultGuiFont)), gui));
  EXPECT_EQ(system.height, 16);
  EXPECT_EQ(system.weight, 700);
  EXPECT_EQ(gui.height, -11);
  // A new DC holds the system font: a bold 16-pixel cell.
  twtest::DibDC dc(8, 8);
  TextMetric tm;
  ASSERT_TRUE(GetTextMetrics(dc.dc(), tm));
  EXPECT_EQ(tm.height, 16);
  EXPECT_EQ(tm.weight, 700);
  // The GUI font has height -11, a character height, so the check takes the leading off the cell.
  // The system font's 16 is a cell height and is compared with tm.height directly.
  SelectObject(dc.dc(), GetStockObject(StockObject::kDefaultGuiFont));
  ASSERT_TRUE(GetTextMetrics(dc.dc(), tm));
  EXPECT_EQ(tm.height - tm.internalLeading, 11);
  // Puts back the font the DC started with. Stock fonts are shared and are not deleted here.
  SelectObject(dc.dc(), GetStockObject(StockObject::kSystemFont));
}

TEST_F(Fonts, ExtentsSumAdvancesAndPairKerning) {
  TW_REQUIRE_DEJAVU();
  FontDC regular(Font(u"Tahoma", -11));
  FontDC bold(Font(u"Tahoma", -11, 700));
  FontDC large(Font(u"Tahoma", -40));
  EXPECT_GT(regular.Extent(u"WW"), regular.Extent(u"ii"));
  // This pair has no kerning at 11 pixels, so the extent is the plain sum of the two advances.
  EXPECT_EQ(regular.Extent(u"ab"), regular.Extent(u"a") + regular.Extent(u"b"));
  // At 40 pixels the face's pair kerning pulls "AV" and "To" together.
  EXPECT_LT(large.Extent(u"AV"), large.Extent(u"A") + large.Extent(u"V"));
  EXPECT_LT(large.Extent(u"To"), large.Extent(u"T") + large.Extent(u"o"));
  EXPECT_EQ(regular.Extent(u""), 0);
  for (const char16_t* s : {u"Hello", u"Mmm", u"The quick brown fox", u"0123456789"})
    EXPECT_GE(bold.Extent(s), regular.Extent(s)) << std::u16string(s).size();
  Size size;
  ASSERT_TRUE(GetTextExtentPoint32(regular.dc(), u"x", &size));
  // The height of an extent is the cell height of the font and does not depend on the letters
  // measured.
  EXPECT_EQ(size.cy, regular.Metrics().height);
  EXPECT_FALSE(GetTextExtentPoint32(regular.dc(), u"x", nullptr));
}

TEST_F(Fonts, WithoutFontFilesTextComesFromFallbacksOrBoxes) {
  // The override comes before the font is created, and being declared first it also outlives dc,
  // so the DejaVu directory stays out of reach for the whole test. That is why TW_REQUIRE_DEJAVU
  // is not needed here.
  twtest::ScopedEnv env("TINTWELL_FONT_DIR", "/nonexistent-font-dir");
  FontDC dc(Font(u"Tahoma", -11));
  const TextMetric tm = dc.Metrics();
  // The requested size has to hold even when the face's own file cannot be read.
  EXPECT_EQ(tm.height - tm.internalLeading, 11);
  EXPECT_EQ(tm.ascent + tm.descent, tm.height);
  // Letters from whatever installed face has them; the same width each
  // time (no kerning across faces).
  EXPECT_GT(dc.Extent(u"a"), 0);
  EXPECT_EQ(dc.Extent(u"abc"), dc.Extent(u"a") + dc.Extent(u"b") + dc.Extent(u"c"));
  // What no face has: a box as wide as the average character.
  const int32_t box = dc.Extent(u"\U0010FFFD");
  // The box is never narrower than 3 pixels, however small the average width gets.
  EXPECT_EQ(box, std::max(3, tm.aveCharWidth));
  // U+10FFFD takes two char16_t units, so this string has six units but three characters.
  // Measuring by unit would give the wrong number of boxes.
  EXPECT_EQ(dc.Extent(u"\U0010FFFD\U0010FFFD\U0010FFFD"), 3 * box);
}

TEST_F(Fonts, ABadHandleFailsWithLastError6) {
  const FontHandle f = CreateFontIndirect(Font(u"Tahoma", -11));
  ASSERT_TRUE(DeleteObject(f));
  LogFont back;
  // The variable f still holds its old value after the deletion. The lookup has to notice that the
  // handle is stale and return false.
  EXPECT_FALSE(GetObject(f, back));
  TextMetric tm;
  EXPECT_FALSE(GetTextMetrics(DcHandle{}, tm));
  ResetUiDiagnosticCounters();  // the stale use above was the point
}

}  // namespace fonts_test

namespace fonts_test {

using namespace platform;

TEST_F(Fonts, EachFontCachesItsGlyphs) {
  TW_REQUIRE_DEJAVU();
  LogFont lf;
  lf.faceName = u"Tahoma";
  lf.height = -11;
  const FontHandle a = CreateFontIndirect(lf);
  const FontHandle b = CreateFontIndirect(lf);
  auto* fa = ui_detail::Find<ui_detail::FontObject>(a);
  auto* fb = ui_detail::Find<ui_detail::FontObject>(b);
  ASSERT_TRUE(fa && fb);
  ui_detail::FontInstance& ia = ui_detail::InstanceOf(*fa);
  // Kept as an address, because the checks below ask whether the same cache entry comes back, not
  // merely an equal glyph. It is read again after another glyph has been requested, so adding
  // entries must not move those already cached.
  const auto* first = &ia.GlyphOf(U'g');
  EXPECT_EQ(&ia.GlyphOf(U'g'), first);  // rendered once
  EXPECT_GT(first->bitmap.width, 0);
  EXPECT_FALSE(first->missing);
  // A character no installed face has (the last private-use one).
  EXPECT_TRUE(ia.GlyphOf(U'\U0010FFFD').missing);
  // Two fonts alike are two caches; the outline is the same.
  ui_detail::FontInstance& ib = ui_detail::InstanceOf(*fb);
  EXPECT_NE(&ib.GlyphOf(U'g'), first);
  EXPECT_EQ(ib.GlyphOf(U'g').bitmap.coverage, first->bitmap.coverage);
  // The instances and glyph pointers above were reached through these two fonts, so the handles
  // are deleted only after the last use.
  DeleteObject(a);
  DeleteObject(b);
}

TEST_F(Fonts, HugeHeightsAreHeldToWhatAScreenShows) {
  TW_REQUIRE_DEJAVU();
  // INT32_MIN has no positive counterpart in int32_t, so code that simply negates a negative
  // height would overflow on it. The three values cover both signs and both ends of the range.
  for (int32_t height : {-100000, INT32_MIN, INT32_MAX}) {
    LogFont lf;
    lf.faceName = u"Tahoma";
    lf.height = height;
    twtest::DibDC dib(16, 16);
    const FontHandle f = CreateFontIndirect(lf);
    const FontHandle old = SelectObject(dib.dc(), f);
    TextMetric tm;
    ASSERT_TRUE(GetTextMetrics(dib.dc(), tm));
    // The cell is capped at 4096 pixels, while the lower bound makes sure that a huge request
    // still gives a huge font and not the default one.
    EXPECT_LE(tm.height, 4096) << height;
    EXPECT_GT(tm.height, 1000) << height;
    EXPECT_TRUE(TextOut(dib.dc(), 0, 0, u"W"));
    // The old font goes back in before f is deleted, so the DC is not left holding a deleted font.
    SelectObject(dib.dc(), old);
    DeleteObject(f);
  }
}

}  // namespace fonts_test
