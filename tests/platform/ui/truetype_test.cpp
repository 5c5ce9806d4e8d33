// The TrueType reader on the DejaVu files and on tiny fonts of our own,
// whole and damaged: a bad font is refused or gives empty glyphs, never a
// read outside its bytes.
#include "platform/ui/truetype.h"

#include <gtest/gtest.h>

#include <random>

#include "font_test_support.h"
#include "platform/ui/fonts.h"

namespace truetype_test {

using platform::truetype::Face;
using platform::truetype::GlyphOutline;

std::shared_ptr<const Face> DejaVu(const char* file) {
  std::string error;
  auto face = Face::Load(platform::FontDirectory() + "/" + file, &error);
  EXPECT_TRUE(face) << error;
  return face;
}

TEST(TrueType, ReadsDejaVuSansTables) {
  TW_REQUIRE_DEJAVU();
  auto face = DejaVu("DejaVuSans.ttf");
  ASSERT_TRUE(face);
  const auto& m = face->Metrics();
  EXPECT_EQ(m.unitsPerEm, 2048);
  EXPECT_TRUE(m.hasOs2);
  EXPECT_GT(m.winAscent, 1500);
  EXPECT_GT(m.winDescent, 300);
  EXPECT_GT(m.ascender, 0);
  EXPECT_LT(m.descender, 0);
  EXPECT_LT(m.underlinePosition, 0);
  EXPECT_GT(m.underlineThickness, 0);
  EXPECT_GT(face->GlyphCount(), 3000u);
}

TEST(TrueType, MapsCharactersThroughTheCharacterMap) {
  TW_REQUIRE_DEJAVU();
  auto face = DejaVu("DejaVuSans.ttf");
  ASSERT_TRUE(face);
  const uint32_t a = face->GlyphIndex(U'a');
  EXPECT_NE(a, 0u);
  EXPECT_NE(face->GlyphIndex(U'b'), a);
  EXPECT_NE(face->GlyphIndex(U'\u00E9'), 0u);  // e acute
  EXPECT_NE(face->GlyphIndex(U'\u0416'), 0u);  // Cyrillic Zhe
  EXPECT_EQ(face->GlyphIndex(U'\u4E2D'), 0u);  // no CJK in the family
  EXPECT_EQ(face->GlyphIndex(U'\U0010FFFD'), 0u);
  // Advances: 'W' is wider than 'i'; a space has one but no outline.
  EXPECT_GT(face->AdvanceWidth(face->GlyphIndex(U'W')), face->AdvanceWidth(face->GlyphIndex(U'i')));
  GlyphOutline space;
  EXPECT_TRUE(face->Outline(face->GlyphIndex(U' '), space));
  EXPECT_TRUE(space.points.empty());
  EXPECT_GT(face->AdvanceWidth(face->GlyphIndex(U' ')), 0);
}

TEST(TrueType, ReadsSimpleAndCompositeOutlines) {
  TW_REQUIRE_DEJAVU();
  auto face = DejaVu("DejaVuSans.ttf");
  ASSERT_TRUE(face);
  GlyphOutline o;
  ASSERT_TRUE(face->Outline(face->GlyphIndex(U'o'), o));
  EXPECT_EQ(o.contourEnds.size(), 2u);                         // outer and inner ring
  ASSERT_TRUE(face->Outline(face->GlyphIndex(U'\u00E9'), o));  // e + acute: a composite
  EXPECT_GE(o.contourEnds.size(), 3u);
  float top = -1e9f;
  for (auto& p : o.points) top = std::max(top, p.y);
  GlyphOutline e;
  ASSERT_TRUE(face->Outline(face->GlyphIndex(U'e'), e));
  float eTop = -1e9f;
  for (auto& p : e.points) eTop = std::max(eTop, p.y);
  EXPECT_GT(top, eTop + 200);  // the accent sits above the e
  // Every glyph of every shipped face reads.
  for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
    auto f = DejaVu(file);
    ASSERT_TRUE(f);
    uint32_t bad = 0;
    for (uint32_t g = 0; g < f->GlyphCount(); ++g)
      if (!f->Outline(g, o)) ++bad;
    EXPECT_EQ(bad, 0u) << file;
  }
}

TEST(TrueType, ReadsTheTinyFont) {
  const twtest::TinyFont tiny = twtest::MakeTinyFont();
  std::string error;
  auto face = Face::Parse(tiny.bytes, &error);
  ASSERT_TRUE(face) << error;
  EXPECT_EQ(face->GlyphCount(), 3u);
  EXPECT_EQ(face->GlyphIndex(U'A'), 1u);
  EXPECT_EQ(face->GlyphIndex(U'B'), 2u);
  EXPECT_EQ(face->GlyphIndex(U'C'), 0u);
  EXPECT_EQ(face->AdvanceWidth(1), 1000);
  EXPECT_EQ(face->AdvanceWidth(99), 500);  // out of range: the missing glyph's
  GlyphOutline o;
  ASSERT_TRUE(face->Outline(1, o));
  ASSERT_EQ(o.points.size(), 4u);
  EXPECT_EQ(o.points[2].x, 900);
  EXPECT_EQ(o.points[2].y, 800);
  ASSERT_TRUE(face->Outline(2, o));
  ASSERT_EQ(o.points.size(), 4u);
  EXPECT_EQ(o.points[0].x, 1100);  // moved by the component's offset
  EXPECT_FALSE(face->Outline(3, o));
}

// A damage: what it bends, and how.
struct Damage {
  const char* what;
  void (*bend)(twtest::TinyFont&);
};

// Each damage names the table field it bends and must be refused.
TEST(TrueType, RefusesDamagedTables) {
  const Damage cases[] = {
      {"not a font", [](twtest::TinyFont& f) { twtest::Set32(f.bytes, 0, 0x12345678); }},
      {"table count past the end", [](twtest::TinyFont& f) { twtest::Set16(f.bytes, 4, 0x4000); }},
      {"head offset past the end",
       [](twtest::TinyFont& f) {
         twtest::Set32(f.bytes, f.DirectoryEntry("head") + 8, uint32_t(f.bytes.size()));
       }},
      {"glyf length past the end",
       [](twtest::TinyFont& f) {
         twtest::Set32(f.bytes, f.DirectoryEntry("glyf") + 12, 0xFFFFFFF0);
       }},
      {"head too short",
       [](twtest::TinyFont& f) { twtest::Set32(f.bytes, f.DirectoryEntry("head") + 12, 20); }},
      {"head magic", [](twtest::TinyFont& f) { twtest::Set32(f.bytes, f.Offset("head") + 12, 0); }},
      {"units per em 0",
       [](twtest::TinyFont& f) { twtest::Set16(f.bytes, f.Offset("head") + 18, 0); }},
      {"loca format 7",
       [](twtest::TinyFont& f) { twtest::Set16(f.bytes, f.Offset("head") + 50, 7); }},
      {"no glyphs", [](twtest::TinyFont& f) { twtest::Set16(f.bytes, f.Offset("maxp") + 4, 0); }},
      {"more glyphs than loca holds",
       [](twtest::TinyFont& f) { twtest::Set16(f.bytes, f.Offset("maxp") + 4, 60000); }},
      {"metric count above the glyph count",
       [](twtest::TinyFont& f) { twtest::Set16(f.bytes, f.Offset("hhea") + 34, 4); }},
      {"no metrics", [](twtest::TinyFont& f) { twtest::Set16(f.bytes, f.Offset("hhea") + 34, 0); }},
      {"loca out of order",
       [](twtest::TinyFont& f) { twtest::Set32(f.bytes, f.Offset("loca") + 8, 0x100); }},
      {"loca past glyf",
       [](twtest::TinyFont& f) { twtest::Set32(f.bytes, f.Offset("loca") + 12, 0x10000); }},
      {"cmap records past its end",
       [](twtest::TinyFont& f) { twtest::Set16(f.bytes, f.Offset("cmap") + 2, 900); }},
      {"cmap subtable past its end",
       [](twtest::TinyFont& f) { twtest::Set32(f.bytes, f.Offset("cmap") + 8, 0x7FFFFFF0); }},
      {"format 4 arrays past the subtable",
       [](twtest::TinyFont& f) { twtest::Set16(f.bytes, f.Offset("cmap") + 12 + 6, 400); }},
      {"format 4 odd segment count",
       [](twtest::TinyFont& f) { twtest::Set16(f.bytes, f.Offset("cmap") + 12 + 6, 3); }},
      {"a required table renamed",
       [](twtest::TinyFont& f) { f.bytes[f.DirectoryEntry("hmtx")] = 'x'; }},
  };
  for (const Damage& c : cases) {
    twtest::TinyFont f = twtest::MakeTinyFont();
    c.bend(f);
    std::string error;
    EXPECT_FALSE(Face::Parse(f.bytes, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// Damaged glyph data: the face opens, the glyph reads as nothing.
TEST(TrueType, DamagedGlyphsGiveEmptyOutlines) {
  const Damage cases[] = {
      {"contour end beyond the data",
       [](twtest::TinyFont& f) { twtest::Set16(f.bytes, f.Offset("glyf") + 10, 60000); }},
      {"instructions past the glyph",
       [](twtest::TinyFont& f) { twtest::Set16(f.bytes, f.Offset("glyf") + 12, 9000); }},
      {"flag repeat past the points",
       [](twtest::TinyFont& f) {
         f.bytes[f.Offset("glyf") + 14] = 0x09;
         f.bytes[f.Offset("glyf") + 15] = 200;
       }},
      {"falling contour ends",
       [](twtest::TinyFont& f) {
         twtest::Set16(f.bytes, f.Offset("glyf"), 2);  // two contours: 3 then 0
       }},
  };
  for (const Damage& c : cases) {
    twtest::TinyFont f = twtest::MakeTinyFont();
    c.bend(f);
    auto face = Face::Parse(f.bytes);
    ASSERT_TRUE(face) << c.what;
    GlyphOutline o;
    EXPECT_FALSE(face->Outline(1, o)) << c.what;
    EXPECT_TRUE(o.points.empty()) << c.what;
  }
}

TEST(TrueType, CompositeLoopsAndOverrunsAreRefused) {
  // The composite names itself: the depth limit stops it.
  twtest::TinyFont f = twtest::MakeTinyFont();
  const uint32_t locaAt = f.Offset("loca") + 8;  // where glyph 2 starts
  const uint32_t compositeAt =
      f.Offset("glyf") + (uint32_t(f.bytes[locaAt + 2]) << 8) + f.bytes[locaAt + 3];
  ASSERT_EQ(f.bytes[compositeAt], 0xFF);
  twtest::Set16(f.bytes, compositeAt + 12, 2);
  auto face = Face::Parse(f.bytes);
  ASSERT_TRUE(face);
  GlyphOutline o;
  EXPECT_FALSE(face->Outline(2, o));
  // A component naming a glyph that does not exist.
  twtest::Set16(f.bytes, compositeAt + 12, 77);
  face = Face::Parse(f.bytes);
  ASSERT_TRUE(face);
  EXPECT_FALSE(face->Outline(2, o));
  // "More components" with none left.
  twtest::Set16(f.bytes, compositeAt + 12, 1);
  twtest::Set16(f.bytes, compositeAt + 10, 0x0023);
  face = Face::Parse(f.bytes);
  ASSERT_TRUE(face);
  EXPECT_FALSE(face->Outline(2, o));
}

// Every prefix of the file and every byte bent to a few values: parsing and
// reading every glyph never crash (the sanitizers watch the reads).
TEST(TrueType, SurvivesTruncationAndBitFlips) {
  const twtest::TinyFont tiny = twtest::MakeTinyFont();
  GlyphOutline o;
  for (size_t n = 0; n < tiny.bytes.size(); ++n) {
    std::vector<uint8_t> cut(tiny.bytes.begin(), tiny.bytes.begin() + long(n));
    if (auto face = Face::Parse(cut))
      for (uint32_t g = 0; g < 4; ++g) (void)face->Outline(g, o);
  }
  for (size_t i = 0; i < tiny.bytes.size(); ++i)
    for (uint8_t v : {uint8_t(0x00), uint8_t(0x01), uint8_t(0x7F), uint8_t(0x80), uint8_t(0xFF)}) {
      std::vector<uint8_t> bent = tiny.bytes;
      bent[i] = v;
      if (auto face = Face::Parse(bent)) {
        for (char32_t c : {U'A', U'B', U'C', U'\uFFFF'}) (void)face->GlyphIndex(c);
        for (uint32_t g = 0; g < 4; ++g) (void)face->Outline(g, o);
      }
    }
}

TEST(TrueType, DejaVuWithRandomDamageNeverCrashes) {
  TW_REQUIRE_DEJAVU();
  std::string error;
  auto whole = Face::Load(platform::FontDirectory() + "/DejaVuSans.ttf", &error);
  ASSERT_TRUE(whole);
  std::FILE* file = std::fopen((platform::FontDirectory() + "/DejaVuSans.ttf").c_str(), "rb");
  ASSERT_TRUE(file);
  std::vector<uint8_t> bytes(1 << 20);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  std::mt19937 rng(7);
  GlyphOutline o;
  // Damage in the first 4 KB hits the directory and the small tables.
  for (int round = 0; round < 40; ++round) {
    std::vector<uint8_t> bent = bytes;
    for (int k = 0; k < 8; ++k) bent[rng() % 4096] = uint8_t(rng());
    if (auto face = Face::Parse(std::move(bent)))
      for (char32_t c = 0x20; c < 0x180; ++c) (void)face->Outline(face->GlyphIndex(c), o);
  }
  EXPECT_FALSE(Face::Load("/nonexistent/font.ttf", &error));
}

}  // namespace truetype_test
