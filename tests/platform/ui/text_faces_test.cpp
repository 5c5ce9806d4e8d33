// Text through the font service: ink equal to FreeType's own rendering of
// the same face with the same flags and kerning, strokes that survive the
// monochrome target, faces for italics, and characters from the fallback
// faces (Chinese, Japanese) next to those DejaVu has itself.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "font_test_support.h"
#include "platform/ui/fonts.h"
#include "platform/ui/text.h"
#include "tests/outside_data.h"
#include "ui_test_support.h"

namespace text_faces_test {

using namespace platform;

// The tests pass negative heights, which ask for an em size in pixels: -12 gives a font whose
// height less internal leading is 12.
LogFont Face(const char16_t* name, int32_t height, bool italic = false, uint8_t quality = 0) {
  LogFont lf;
  lf.faceName = name;
  lf.height = height;
  lf.italic = italic;
  lf.quality = quality;
  return lf;
}

// Ink 0..255 per pixel of a line drawn black on white.
struct InkMap {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> ink;
  // Pixels are stored row by row and the index is not checked, so callers must stay inside width
  // and height.
  uint8_t& At(int32_t x, int32_t y) { return ink[size_t(y) * width + x]; }
};

InkMap InkOf(const twtest::FontDC& dc) {
  InkMap m{dc.width(), dc.height(), std::vector<uint8_t>(size_t(dc.width()) * dc.height())};
  // Inverting the low byte turns white (0xFF) into 0 and black into 255. One channel is enough
  // because black on white gives equal channels.
  for (int32_t y = 0; y < m.height; ++y)
    for (int32_t x = 0; x < m.width; ++x) m.At(x, y) = uint8_t(255 - (dc.dib().Pixel(x, y) & 0xFF));
  return m;
}

// The line drawn straight through FreeType: light hinting, grey, default
// kerning, each glyph laid over the ink so far. Also the advance sum.
struct Reference {
  InkMap map;
  int32_t advance = 0;
};
// Returns nullopt when the library or the font file cannot be opened. Glyph errors are recorded as
// test failures, but the loop goes on. The text is UTF-32, so each element is one character to
// look up.
std::optional<Reference> DrawWithFreeType(const std::string& file, int32_t pixels,
                                          std::u32string_view text, int32_t w, int32_t h, int32_t x,
                                          int32_t baseline) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib) != 0) return std::nullopt;
  FT_Face face;
  if (FT_New_Face(lib, file.c_str(), 0, &face) != 0) {
    FT_Done_FreeType(lib);
    return std::nullopt;
  }
  // A width of 0 tells FreeType to use the same size as the height.
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
  Reference r;
  r.map = InkMap{w, h, std::vector<uint8_t>(size_t(w) * h)};
  // The pen counts whole pixels from x, because each kerning value and advance is rounded before
  // it is added.
  FT_Pos pen = 0;
  FT_UInt previous = 0;
  for (char32_t c : text) {
    const FT_UInt index = FT_Get_Char_Index(face, c);
    // Glyph index 0 means both "no glyph yet" and "not in this face", so neither the first
    // character nor one after a missing glyph is kerned.
    if (previous && FT_HAS_KERNING(face)) {
      FT_Vector k;
      FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &k);
      // FreeType gives 26.6 fixed point, 64 units to a pixel; adding 32 before the shift rounds to
      // the nearest. A kerning of -40 becomes -8 >> 6, which is -1 pixel.
      pen += (k.x + 32) >> 6;
    }
    previous = index;
    EXPECT_EQ(FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT), 0);
    EXPECT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
    const FT_Bitmap& b = face->glyph->bitmap;
    for (unsigned row = 0; row < b.rows; ++row)
      for (unsigned col = 0; col < b.width; ++col) {
        const int32_t px = x + int32_t(pen) + face->glyph->bitmap_left + int32_t(col);
        // bitmap_top counts upwards from the baseline while rows count downwards, hence the
        // subtraction.
        const int32_t py = baseline - face->glyph->bitmap_top + int32_t(row);
        // Glyph parts beyond the canvas are dropped here, since At does no clipping.
        if (px < 0 || py < 0 || px >= w || py >= h) continue;
        // Rows are stepped by pitch, not width, as FreeType may pad them.
        const uint32_t a = b.buffer[row * b.pitch + col];
        uint8_t& ink = r.map.At(px, py);
        // Coverage takes its share of the paper still white, and 127 rounds the division. Ink 128
        // under coverage 128 gives 128 + 16383 / 255 = 192. The result cannot pass 255, so
        // overlapping glyphs do not wrap round.
        ink = uint8_t(ink + (a * (255u - ink) + 127) / 255);
      }
    pen += (face->glyph->advance.x + 32) >> 6;
  }
  r.advance = int32_t(pen);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return r;
}

// Draws text at (x, baseline) in a fresh canvas.
void DrawLine(twtest::FontDC& dc, std::u16string_view text, int32_t x, int32_t baseline) {
  // Filling with white first wipes the previous line, so one canvas can serve several draws.
  dc.dib().Fill(0x00FFFFFF);
  SetTextColor(dc.dc(), 0);
  SetBkMode(dc.dc(), BackgroundMode::kTransparent);
  SetTextAlign(dc.dc(), kTaBaseline);
  // A failed ASSERT leaves only this helper; the calling test carries on and inspects the canvas.
  ASSERT_TRUE(TextOut(dc.dc(), x, baseline, text));
}

// Counts the pixels that have any ink, however faint; it does not add up their strengths.
int32_t InkTotal(const InkMap& m) {
  int32_t n = 0;
  for (uint8_t v : m.ink) n += v != 0;
  return n;
}

using TextFaces = twtest::UiTest;

// The same string, size and origin go through the platform's text calls and through
// DrawWithFreeType, then extent and pixels are compared. The text holds pairs such as AV and To,
// where kerning shows.
TEST_F(TextFaces, InkAndExtentEqualFreeTypesOwnRendering) {
  TW_REQUIRE_DEJAVU();
  struct Case {
    const char16_t* face;
    bool italic;
    const char* file;
  };
  const Case cases[] = {
      {u"DejaVu Sans", false, "DejaVuSans.ttf"},
      {u"Tahoma", false, "DejaVuSansCondensed.ttf"},
      // Italics draw with the oblique face itself.
      {u"Tahoma", true, "DejaVuSansCondensed-Oblique.ttf"},
  };
  for (const Case& c : cases) {
    const std::string file = FontDirectory() + "/" + c.file;
    // fonts-dejavu-extra may not be installed here.
    if (!twtest::HaveFileOrFailInCI(file)) continue;
    for (int32_t pixels : {11, 13}) {
      SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(pixels));
      twtest::FontDC dc(Face(c.face, -pixels, c.italic), 200, 24);
      DrawLine(dc, u"AVATAR Tokyo WAVE", 4, 16);
      const auto ref = DrawWithFreeType(file, pixels, U"AVATAR Tokyo WAVE", 200, 24, 4, 16);
      ASSERT_TRUE(ref);
      // The extent must include kerning, because the reference sum does.
      EXPECT_EQ(dc.Extent(u"AVATAR Tokyo WAVE"), ref->advance);
      const InkMap ours = InkOf(dc);
      int32_t worst = 0;
      for (size_t i = 0; i < ours.ink.size(); ++i)
        worst = std::max(worst, std::abs(int32_t(ours.ink[i]) - int32_t(ref->map.ink[i])));
      EXPECT_LE(worst, 1);  // rounding of the two ways of laying ink over ink
      // Two blank canvases would also agree, so real ink is required as well.
      EXPECT_GT(InkTotal(ours), 100);
    }
  }
}

TEST_F(TextFaces, NonAntialiasedStrokesKeepTheirInk) {
  TW_REQUIRE_DEJAVU();
  for (int32_t pixels : {8, 9, 10, 11, 12, 13}) {
    SCOPED_TRACE(pixels);
    twtest::FontDC dc(Face(u"Tahoma", -pixels, false, kNonAntialiasedQuality), 80, 24);
    // Each stroke alone, and the minus at the front of a number.
    for (const char16_t* s : {u"-", u".", u":"}) {
      DrawLine(dc, s, 4, 16);
      EXPECT_GT(InkTotal(InkOf(dc)), 0) << char(s[0]);
    }
    // Both dots of the colon: two separate runs of inked rows.
    DrawLine(dc, u":", 4, 16);
    InkMap colon = InkOf(dc);
    // A run starts at an inked row that follows a blank one. Rows blank, ink, ink, blank, ink give
    // 2, whereas dots merged into one stroke would give 1.
    int32_t runs = 0;
    bool inRun = false;
    for (int32_t y = 0; y < colon.height; ++y) {
      bool any = false;
      for (int32_t x = 0; x < colon.width; ++x) any |= colon.At(x, y) != 0;
      if (any && !inRun) ++runs;
      inRun = any;
    }
    EXPECT_EQ(runs, 2);
    DrawLine(dc, u"-12.5", 4, 16);
    InkMap number = InkOf(dc);
    // The minus owns the columns from 4 up to 4 plus its advance. Counting only there keeps the
    // digits' ink from hiding a lost minus.
    const int32_t minusEnd = 4 + dc.Extent(u"-");
    int32_t minusInk = 0;
    for (int32_t y = 0; y < number.height; ++y)
      for (int32_t x = 4; x < minusEnd; ++x) minusInk += number.At(x, y) != 0;
    EXPECT_GT(minusInk, 0);
    for (uint8_t v : number.ink) EXPECT_TRUE(v == 0 || v == 255);  // one bit
  }
}

bool HaveCjkFace() {
  return std::filesystem::exists("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
}
// The do/while (0) makes the macro a single statement that takes the caller's semicolon.
#define TW_REQUIRE_CJK_FACE()                                                         \
  do {                                                                                \
    if (!HaveCjkFace()) TW_SKIP_OR_FAIL_IN_CI("fonts-wqy-microhei is not installed"); \
  } while (0)

TEST_F(TextFaces, CharactersTheFaceLacksComeFromAFallbackFace) {
  TW_REQUIRE_DEJAVU();
  TW_REQUIRE_CJK_FACE();
  twtest::FontDC dc(Face(u"Tahoma", -16), 120, 24);
  for (const char16_t* s : {u"\u65E5\u672C\u8A9E", u"\u4E2D\u6587"}) {
    // The length tells the strings apart in a failure message: 3 is the Japanese one, 2 the
    // Chinese.
    SCOPED_TRACE(std::u16string(s).size());
    EXPECT_GT(dc.Extent(s), 0);
    DrawLine(dc, s, 4, 18);
    EXPECT_GT(InkTotal(InkOf(dc)), 40);
  }
  // The public calls do not say which face supplied a glyph, so the test goes from the selected
  // handle to the font object and its instance.
  auto* font = ui_detail::Find<ui_detail::FontObject>(
      HandleCast<HandleKind::kFont>(GetCurrentObject(dc.dc(), HandleKind::kFont)));
  ASSERT_TRUE(font);
  ui_detail::FontInstance& fi = ui_detail::InstanceOf(*font);
  for (char32_t c : {U'\u65E5', U'\u4E2D'}) {
    EXPECT_FALSE(fi.GlyphOf(c).missing);
    // Face 0 is the font's own face; any other number is a fallback.
    EXPECT_NE(fi.GlyphOf(c).face, 0);  // not DejaVu's
  }
  // Cyrillic and Greek: DejaVu's own glyphs.
  for (char32_t c : {U'\u0436', U'\u042F', U'\u03A9', U'\u03BB'}) {
    EXPECT_FALSE(fi.GlyphOf(c).missing);
    EXPECT_EQ(fi.GlyphOf(c).face, 0);
    EXPECT_GT(fi.GlyphOf(c).bitmap.width, 0);
  }
}

TEST_F(TextFaces, TheChineseInterfaceFaceDrawsWithTheInstalledFamily) {
  TW_REQUIRE_CJK_FACE();
  // The requested name differs from the installed family, so this checks the name's replacement
  // rather than a direct match.
  const FontHandle f = CreateFontIndirect(Face(u"NSimSun-18030", -12));
  auto* font = ui_detail::Find<ui_detail::FontObject>(f);
  ASSERT_TRUE(font);
  ui_detail::FontInstance& fi = ui_detail::InstanceOf(*font);
  ASSERT_TRUE(fi.face);
  EXPECT_EQ(fi.face->Family(), "WenQuanYi Micro Hei");
  EXPECT_FALSE(fi.GlyphOf(U'\u4E2D').missing);
  // Face 0 here means the Chinese family is the font's main face and was not reached as a
  // fallback.
  EXPECT_EQ(fi.GlyphOf(U'\u4E2D').face, 0);
  EXPECT_EQ(fi.metric.height - fi.metric.internalLeading, 12);
  // The handle is released last because font and fi still refer to what it stands for.
  DeleteObject(f);
}

}  // namespace text_faces_test
