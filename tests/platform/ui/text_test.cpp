// TextOut and DrawText on DIB sections: where the ink lands for each
// alignment, background, underline and strike-out, prefixes, word breaks,
// clipping, and characters the font lacks.
#include "platform/ui/text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "font_test_support.h"
#include "platform/ui/fonts.h"
#include "ui_test_support.h"

namespace text_test {

using namespace platform;

constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kBlack = 0x00000000;

struct Box {
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;  // inclusive
  bool Empty() const { return left > right; }
};

// A white 32-bit canvas with a font selected, black text, transparent
// background unless a test says otherwise.
class Canvas : public twtest::FontDC {
 public:
  explicit Canvas(const LogFont& lf, int32_t w = 160, int32_t h = 80) : FontDC(lf, w, h) {
    Clear();
    SetTextColor(dc(), 0);
    SetBkMode(dc(), BackgroundMode::kTransparent);
  }
  void Clear() { dib().Fill(kWhite); }

  // Pixels that are not the background.
  Box Ink(uint32_t background = kWhite) const {
    Box b;
    for (int32_t y = 0; y < height(); ++y)
      for (int32_t x = 0; x < width(); ++x)
        if ((dib().Pixel(x, y) & 0xFFFFFF) != background) {
          b.left = std::min(b.left, x), b.right = std::max(b.right, x);
          b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
        }
    return b;
  }
  bool RowFull(int32_t y, int32_t x0, int32_t x1, uint32_t v) const {
    for (int32_t x = x0; x < x1; ++x)
      if ((dib().Pixel(x, y) & 0xFFFFFF) != v) return false;
    return true;
  }
};

LogFont Tahoma(int32_t height = -11, int32_t weight = 400) {
  LogFont lf;
  lf.faceName = u"Tahoma";
  lf.height = height;
  lf.weight = weight;
  return lf;
}

using Text = twtest::UiTest;

TEST_F(Text, BaselineAlignmentPutsInkAboveTheBaseline) {
  TW_REQUIRE_DEJAVU();
  Canvas c(Tahoma());
  const TextMetric tm = c.Metrics();
  SetTextAlign(c.dc(), kTaBaseline | kTaLeft);
  ASSERT_TRUE(TextOut(c.dc(), 10, 30, u"x"));
  Box x = c.Ink();
  ASSERT_FALSE(x.Empty());
  EXPECT_EQ(x.bottom, 29);  // the ink of "x" ends on row y - 1
  EXPECT_GE(x.left, 10);
  c.Clear();
  ASSERT_TRUE(TextOut(c.dc(), 10, 30, u"g"));
  const Box g = c.Ink();
  EXPECT_GE(g.bottom, 30);                   // "g" reaches below the baseline...
  EXPECT_LE(g.bottom, 30 + tm.descent - 1);  // ...within the descent
  // Top alignment moves everything down by the ascent.
  c.Clear();
  SetTextAlign(c.dc(), kTaTop);
  ASSERT_TRUE(TextOut(c.dc(), 10, 30, u"x"));
  EXPECT_EQ(c.Ink().bottom, 29 + tm.ascent);
  // Bottom alignment puts the cell's bottom on y.
  c.Clear();
  SetTextAlign(c.dc(), kTaBottom);
  ASSERT_TRUE(TextOut(c.dc(), 10, 30, u"x"));
  EXPECT_EQ(c.Ink().bottom, 29 - tm.descent);
}

TEST_F(Text, HorizontalAlignmentsAnchorTheExtent) {
  TW_REQUIRE_DEJAVU();
  Canvas c(Tahoma());
  const int32_t w = c.Extent(u"Hello");
  SetTextAlign(c.dc(), kTaBaseline | kTaLeft);
  ASSERT_TRUE(TextOut(c.dc(), 80, 40, u"Hello"));
  const Box left = c.Ink();
  c.Clear();
  SetTextAlign(c.dc(), kTaBaseline | kTaRight);
  ASSERT_TRUE(TextOut(c.dc(), 80, 40, u"Hello"));
  const Box right = c.Ink();
  c.Clear();
  SetTextAlign(c.dc(), kTaBaseline | kTaCenter);
  ASSERT_TRUE(TextOut(c.dc(), 80, 40, u"Hello"));
  const Box centre = c.Ink();
  EXPECT_EQ(right.left, left.left - w);
  EXPECT_EQ(centre.left, left.left - w / 2);
  EXPECT_LT(right.right, 80);
  EXPECT_EQ(left.top, right.top);
}

TEST_F(Text, UpdateCurrentPositionAdvancesByTheExtent) {
  TW_REQUIRE_DEJAVU();
  Canvas c(Tahoma());
  const int32_t w = c.Extent(u"ab");
  SetTextAlign(c.dc(), kTaUpdateCp | kTaBaseline);
  MoveToEx(c.dc(), 5, 30, nullptr);
  ASSERT_TRUE(TextOut(c.dc(), 100, 100, u"ab"));  // x and y are not used
  Point p;
  GetCurrentPositionEx(c.dc(), &p);
  EXPECT_EQ(p, (Point{5 + w, 30}));
  EXPECT_LT(c.Ink().right, 5 + w + 1);
}

TEST_F(Text, OpaqueModeFillsTheCell) {
  TW_REQUIRE_DEJAVU();
  Canvas c(Tahoma());
  const TextMetric tm = c.Metrics();
  // Letters that stay inside their advance (no negative side bearing).
  const int32_t w = c.Extent(u"xo");
  SetBkMode(c.dc(), BackgroundMode::kOpaque);
  SetBkColor(c.dc(), Rgb(0, 0, 255));
  SetTextAlign(c.dc(), kTaTop);
  ASSERT_TRUE(TextOut(c.dc(), 10, 5, u"xo"));
  const Box ink = c.Ink();
  EXPECT_EQ(ink.left, 10);
  EXPECT_EQ(ink.right, 10 + w - 1);
  EXPECT_EQ(ink.top, 5);
  EXPECT_EQ(ink.bottom, 5 + tm.height - 1);
  // The cell's top and bottom rows are background (no glyph reaches them
  // in these letters); transparent mode leaves them white.
  EXPECT_TRUE(c.RowFull(5 + tm.height - 1, 10, 10 + w, 0x0000FF));
  c.Clear();
  SetBkMode(c.dc(), BackgroundMode::kTransparent);
  ASSERT_TRUE(TextOut(c.dc(), 10, 5, u"xo"));
  EXPECT_TRUE(c.RowFull(5 + tm.height - 1, 10, 10 + w, kWhite));
}

TEST_F(Text, UnderlineAndStrikeOutSpanTheText) {
  TW_REQUIRE_DEJAVU();
  LogFont lf = Tahoma();
  lf.underline = true;
  Canvas c(lf);
  const int32_t w = c.Extent(u"a b");
  SetTextAlign(c.dc(), kTaBaseline);
  ASSERT_TRUE(TextOut(c.dc(), 10, 30, u"a b"));
  int32_t underlineRow = -1;
  for (int32_t y = 30; y < 40; ++y)
    if (c.RowFull(y, 10, 10 + w, kBlack)) underlineRow = y;
  EXPECT_GE(underlineRow, 30);  // a full row below the baseline, under the space too
  lf.underline = false;
  lf.strikeOut = true;
  Canvas s(lf);
  SetTextAlign(s.dc(), kTaBaseline);
  ASSERT_TRUE(TextOut(s.dc(), 10, 30, u"a b"));
  int32_t strikeRow = -1;
  for (int32_t y = 15; y < 30; ++y)
    if (s.RowFull(y, 10, 10 + w, kBlack)) strikeRow = y;
  EXPECT_GT(strikeRow, 30 - s.Metrics().ascent);
  EXPECT_LT(strikeRow, 30);
}

TEST_F(Text, GreyEdgesAndOneBitQuality) {
  TW_REQUIRE_DEJAVU();
  auto colours = [](Canvas& c) {
    std::set<uint32_t> seen;
    for (int32_t y = 0; y < 80; ++y)
      for (int32_t x = 0; x < 160; ++x) seen.insert(c.dib().Pixel(x, y) & 0xFFFFFF);
    return seen.size();
  };
  Canvas grey(Tahoma(-16));
  SetTextColor(grey.dc(), Rgb(200, 0, 0));
  ASSERT_TRUE(TextOut(grey.dc(), 4, 4, u"Grey sample"));
  EXPECT_GT(colours(grey), 4u);  // antialiased edges
  LogFont lf = Tahoma(-16);
  lf.quality = kNonAntialiasedQuality;
  Canvas mono(lf);
  SetTextColor(mono.dc(), Rgb(200, 0, 0));
  ASSERT_TRUE(TextOut(mono.dc(), 4, 4, u"Grey sample"));
  EXPECT_EQ(colours(mono), 2u);  // white and the text colour only
  EXPECT_FALSE(mono.Ink().Empty());
}

TEST_F(Text, ItalicSlantsAndBoldIsHeavier) {
  TW_REQUIRE_DEJAVU();
  auto inkSum = [](Canvas& c) {
    int64_t sum = 0;
    for (int32_t y = 0; y < c.height(); ++y)
      for (int32_t x = 0; x < c.width(); ++x) sum += 255 - (c.dib().Pixel(x, y) & 0xFF);
    return sum;
  };
  // The leftmost ink of a row of "l": upright in the regular face, moving
  // right towards the top in the italic one.
  auto leftAt = [](Canvas& c, int32_t y) {
    for (int32_t x = 0; x < c.width(); ++x)
      if ((c.dib().Pixel(x, y) & 0xFF) < 128) return x;
    return -1;
  };
  Canvas regular(Tahoma(-32)), bold(Tahoma(-32, 700));
  LogFont lf = Tahoma(-32);
  lf.italic = true;
  Canvas slanted(lf);
  for (Canvas* c : {&regular, &slanted, &bold}) {
    SetTextAlign(c->dc(), kTaBaseline);
    ASSERT_TRUE(TextOut(c->dc(), 10, 40, u"l"));
  }
  EXPECT_EQ(leftAt(regular, 16), leftAt(regular, 38));
  EXPECT_GE(leftAt(slanted, 16) - leftAt(slanted, 38), 4);  // 22 rows at about 0.21
  EXPECT_GT(inkSum(bold), inkSum(regular) * 5 / 4);
}

TEST_F(Text, MissingCharactersDrawAsBoxes) {
  TW_REQUIRE_DEJAVU();
  Canvas c(Tahoma(-16));
  // Private-use characters no installed face has.
  const std::u16string unknown = u"\U0010FFFD\U0010FFFC";
  const int32_t w = c.Extent(unknown);
  EXPECT_GT(w, 0);
  EXPECT_EQ(c.Extent(u"\U0010FFFD"), w / 2);
  SetTextAlign(c.dc(), kTaBaseline);
  ASSERT_TRUE(TextOut(c.dc(), 10, 40, unknown));
  const Box ink = c.Ink();
  ASSERT_FALSE(ink.Empty());
  EXPECT_EQ(ink.bottom, 39);  // boxes stand on the baseline
  // The first box: a hollow rectangle (its middle stays white).
  const int32_t midY = (ink.top + ink.bottom) / 2;
  EXPECT_EQ(c.dib().Pixel(ink.left, midY) & 0xFFFFFF, kBlack);
  EXPECT_EQ(c.dib().Pixel(ink.left + 3, midY) & 0xFFFFFF, kWhite);
  // Lone surrogates and characters past the basic plane are boxes too.
  EXPECT_EQ(c.Extent(std::u16string(1, char16_t(0xD800))), c.Extent(u"\uFFFD"));
  EXPECT_TRUE(TextOut(c.dc(), 0, 0, u"\U0001F600"));
  // A control character is a box too, never looked for elsewhere.
  EXPECT_EQ(c.Extent(u"\x01"), c.Extent(u"\U0010FFFD"));
}

TEST_F(Text, ClipAndWindowOriginHold) {
  TW_REQUIRE_DEJAVU();
  Canvas c(Tahoma(-16));
  const RegionHandle clip = CreateRectRgn(0, 0, 30, 80);
  SelectClipRgn(c.dc(), clip);
  SetTextAlign(c.dc(), kTaTop);
  ASSERT_TRUE(TextOut(c.dc(), 5, 5, u"Wide text here"));
  EXPECT_LE(c.Ink().right, 29);
  SelectClipRgn(c.dc(), RegionHandle{});
  DeleteObject(clip);
  c.Clear();
  SetWindowOrgEx(c.dc(), 10, 0, nullptr);  // logical 15 is device 5
  ASSERT_TRUE(TextOut(c.dc(), 15, 5, u"W"));
  const Box moved = c.Ink();
  SetWindowOrgEx(c.dc(), 0, 0, nullptr);
  c.Clear();
  ASSERT_TRUE(TextOut(c.dc(), 5, 5, u"W"));
  EXPECT_EQ(c.Ink().left, moved.left);
}

TEST_F(Text, TablesSurfacesTakeTheTextColour) {
  TW_REQUIRE_DEJAVU();
  twtest::DibDC dib(64, 24, 8, {0xFFFFFF, 0x000000, 0xFF0000});
  std::memset(dib.bits(), 0, size_t(dib.rowBytes()) * 24);
  const FontHandle f = CreateFontIndirect(Tahoma(-16));
  const FontHandle old = SelectObject(dib.dc(), f);
  SetTextColor(dib.dc(), Rgb(255, 0, 0));
  SetBkMode(dib.dc(), BackgroundMode::kTransparent);
  ASSERT_TRUE(TextOut(dib.dc(), 2, 2, u"Hi"));
  int red = 0, other = 0;
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      if (dib.Byte(x, y) == 2)
        ++red;
      else if (dib.Byte(x, y) != 0)
        ++other;
    }
  EXPECT_GT(red, 10);
  EXPECT_EQ(other, 0);
  SelectObject(dib.dc(), old);
  DeleteObject(f);
}

TEST_F(Text, ADcWithNowhereToDrawStillMeasures) {
  TW_REQUIRE_DEJAVU();
  const DcHandle dc = CreateCompatibleDC({});  // holds the stock 1 x 1 bitmap
  EXPECT_TRUE(TextOut(dc, 0, 0, u"text"));
  Size size;
  EXPECT_TRUE(GetTextExtentPoint32(dc, u"text", &size));
  EXPECT_GT(size.cx, 0);
  Rect r{0, 0, 100, 0};
  EXPECT_EQ(DrawText(dc, u"text", &r, kDtCalcRect), size.cy);
  Rect box{0, 0, 100, 20};
  EXPECT_EQ(DrawText(dc, u"text", &box, 0), size.cy);
  DeleteDC(dc);
}

TEST_F(Text, BadHandlesFail) {
  const DcHandle dc = CreateCompatibleDC({});
  ASSERT_TRUE(DeleteDC(dc));
  Size size;
  EXPECT_FALSE(TextOut(dc, 0, 0, u"x"));
  EXPECT_FALSE(GetTextExtentPoint32(dc, u"x", &size));
  Rect r{0, 0, 10, 10};
  EXPECT_EQ(DrawText(dc, u"x", &r, 0), 0);
  ResetUiDiagnosticCounters();  // those stale uses were the point
}

// ---- DrawText ----

TEST_F(Text, CalcRectMeasuresOneLine) {
  TW_REQUIRE_DEJAVU();
  Canvas c(Tahoma());
  const TextMetric tm = c.Metrics();
  Rect r{5, 7, 5, 7};
  EXPECT_EQ(DrawText(c.dc(), u"Measure me", &r, kDtCalcRect | kDtSingleLine), tm.height);
  EXPECT_EQ(r, (Rect{5, 7, 5 + c.Extent(u"Measure me"), 7 + tm.height}));
  EXPECT_TRUE(c.Ink().Empty());  // nothing drawn
}

TEST_F(Text, PrefixesUnderlineTheMarkedCharacter) {
  TW_REQUIRE_DEJAVU();
  Canvas c(Tahoma(-16));
  const TextMetric tm = c.Metrics();
  Rect r{0, 0, 0, 0};
  DrawText(c.dc(), u"&File", &r, kDtCalcRect | kDtSingleLine);
  EXPECT_EQ(r.right, c.Extent(u"File"));
  r = Rect{};
  DrawText(c.dc(), u"&File", &r, kDtCalcRect | kDtSingleLine | kDtNoPrefix);
  EXPECT_EQ(r.right, c.Extent(u"&File"));
  r = Rect{};
  DrawText(c.dc(), u"A&&B", &r, kDtCalcRect | kDtSingleLine);
  EXPECT_EQ(r.right, c.Extent(u"A&B"));

  // Drawn: a full row under "F" only, below the baseline.
  const int32_t f = c.Extent(u"F");
  auto underlined = [&](Canvas& k) {
    for (int32_t y = tm.ascent; y < tm.height; ++y)
      if (k.RowFull(y, 10, 10 + f, kBlack)) return y;
    return -1;
  };
  Rect box{10, 0, 150, 40};
  DrawText(c.dc(), u"&File", &box, kDtSingleLine);
  const int32_t row = underlined(c);
  EXPECT_GE(row, tm.ascent);
  EXPECT_TRUE(c.RowFull(row, 10 + f + 1, 10 + c.Extent(u"File"), kWhite)) << "only F";
  c.Clear();
  DrawText(c.dc(), u"&File", &box, kDtSingleLine | kDtHidePrefix);
  EXPECT_EQ(underlined(c), -1);
  EXPECT_FALSE(c.Ink().Empty());
  // Prefix-only draws the mark and nothing else.
  c.Clear();
  DrawText(c.dc(), u"&File", &box, kDtSingleLine | kDtPrefixOnly);
  const Box mark = c.Ink();
  EXPECT_EQ(mark.top, row);
  EXPECT_EQ(mark.left, 10);
  EXPECT_EQ(mark.right, 10 + f - 1);
}

TEST_F(Text, WordBreakKeepsLinesWithinTheWidth) {
  TW_REQUIRE_DEJAVU();
  Canvas c(Tahoma(), 200, 200);
  const TextMetric tm = c.Metrics();
  const std::u16string text = u"the quick brown fox jumps over the lazy dog again and again";
  for (int32_t width : {40, 60, 90, 150}) {
    Rect calc{10, 10, 10 + width, 10};
    const int32_t height = DrawText(c.dc(), text, &calc, kDtCalcRect | kDtWordBreak);
    EXPECT_EQ(height % tm.height, 0);
    const int32_t lines = height / tm.height;
    EXPECT_GT(lines, 1) << width;
    EXPECT_EQ(calc.bottom - calc.top, height);
    EXPECT_LE(calc.right - calc.left, width);
    // Drawn without the clip, the ink still stays within the width.
    c.Clear();
    Rect r{10, 10, 10 + width, 10 + height};
    EXPECT_EQ(DrawText(c.dc(), text, &r, kDtWordBreak | kDtNoClip), height);
    const Box ink = c.Ink();
    EXPECT_GE(ink.left, 9);  // a letter may overhang its advance by a sliver
    EXPECT_LT(ink.right, 10 + width);
    EXPECT_LT(ink.bottom, 10 + height);
    EXPECT_GE(ink.bottom, 10 + height - tm.height);  // the last line is used
  }
  // A word longer than the width stands alone on its line.
  Rect narrow{0, 0, 5, 0};
  EXPECT_EQ(DrawText(c.dc(), u"a extraordinarily b", &narrow, kDtCalcRect | kDtWordBreak),
            3 * tm.height);
  EXPECT_EQ(narrow.right, c.Extent(u"extraordinarily"));
}

TEST_F(Text, LineEndsAndSingleLine) {
  TW_REQUIRE_DEJAVU();
  Canvas c(Tahoma());
  const int32_t h = c.Metrics().height;
  Rect r{0, 0, 100, 0};
  EXPECT_EQ(DrawText(c.dc(), u"one\r\ntwo\nthree\rfour", &r, kDtCalcRect), 4 * h);
  EXPECT_EQ(r.right, c.Extent(u"three"));
  r = Rect{0, 0, 100, 0};
  EXPECT_EQ(DrawText(c.dc(), u"one\ntwo", &r, kDtCalcRect | kDtSingleLine), h);
  r = Rect{0, 0, 100, 0};
  EXPECT_EQ(DrawText(c.dc(), u"", &r, kDtCalcRect), h);
  EXPECT_EQ(r.right, 0);
}

TEST_F(Text, AlignmentsInTheRectangle) {
  TW_REQUIRE_DEJAVU();
  Canvas c(Tahoma(), 160, 80);
  const TextMetric tm = c.Metrics();
  const int32_t w = c.Extent(u"Mid");
  Rect box{20, 10, 140, 70};
  auto inkOf = [&](uint32_t format) {
    c.Clear();
    Rect r = box;
    const int32_t answer = DrawText(c.dc(), u"Mid", &r, format);
    return std::make_pair(c.Ink(), answer);
  };
  const auto [left, a0] = inkOf(kDtSingleLine);
  const auto [right, a1] = inkOf(kDtSingleLine | kDtRight);
  const auto [centre, a2] = inkOf(kDtSingleLine | kDtCenter | kDtVCenter);
  const auto [bottom, a3] = inkOf(kDtSingleLine | kDtBottom);
  EXPECT_EQ(right.left - left.left, 120 - w);
  EXPECT_EQ(centre.left - left.left, (120 - w) / 2);
  EXPECT_EQ(centre.top - left.top, (60 - tm.height) / 2);
  EXPECT_EQ(bottom.top - left.top, 60 - tm.height);
  EXPECT_EQ(a0, tm.height);
  EXPECT_EQ(a2, (60 - tm.height) / 2 + tm.height);  // offset to the text's bottom
  EXPECT_EQ(a3, 60);
  (void)a1;
}

TEST_F(Text, DrawTextClipsToTheRectangle) {
  TW_REQUIRE_DEJAVU();
  Canvas c(Tahoma(-16));
  Rect r{10, 10, 30, 20};  // shorter and narrower than the text
  DrawText(c.dc(), u"Clipped words", &r, kDtSingleLine);
  const Box ink = c.Ink();
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 29);
  EXPECT_GE(ink.top, 10);
  EXPECT_LE(ink.bottom, 19);
  c.Clear();
  DrawText(c.dc(), u"Clipped words", &r, kDtSingleLine | kDtNoClip);
  EXPECT_GT(c.Ink().right, 29);
  EXPECT_EQ(DrawText(c.dc(), u"x", nullptr, 0), 0);
}

// A line too wide for its rectangle ends in "..." after as much of it as
// fits; one that fits is drawn as it is.
TEST_F(Text, EndEllipsisCutsALineThatDoesNotFit) {
  TW_REQUIRE_DEJAVU();
  Canvas c(Tahoma(-16), 300, 40);
  const std::u16string text = u"CAMERA MODEL NAME (MAKER)";
  const auto drawn = [&](std::u16string_view s, uint32_t format, Rect r) {
    c.Clear();
    DrawText(c.dc(), s, &r, kDtSingleLine | format);
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < c.height(); ++y)
      for (int32_t x = 0; x < c.width(); ++x) pixels.push_back(c.dib().Pixel(x, y) & 0xFFFFFF);
    return pixels;
  };
  const int32_t limit = c.Extent(text) / 2;
  const Rect narrow{10, 5, 10 + limit, 35};
  // The longest beginning that fits with the dots after it.
  std::u16string expected = u"...";
  for (size_t k = text.size(); k > 0; --k) {
    std::u16string cut = text.substr(0, k);
    while (!cut.empty() && cut.back() == u' ') cut.pop_back();
    if (c.Extent(cut + u"...") <= limit) {
      expected = cut + u"...";
      break;
    }
  }
  ASSERT_GT(expected.size(), 5u);
  EXPECT_EQ(drawn(text, kDtEndEllipsis, narrow), drawn(expected, 0, narrow));
  Rect measured = narrow;
  DrawText(c.dc(), text, &measured, kDtSingleLine | kDtEndEllipsis | kDtCalcRect);
  EXPECT_EQ(measured.Width(), c.Extent(expected));
  // Room enough: nothing changes.
  const Rect wide{10, 5, 290, 35};
  EXPECT_EQ(drawn(text, kDtEndEllipsis, wide), drawn(text, 0, wide));
}

}  // namespace text_test
