// Text: TextOut of a 60-character line at 11 pixels through the font
// service's glyph cache, next to the same glyphs drawn by FreeType through
// a cache written here (the like-for-like reference) and without one.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/fonts.h"
#include "platform/ui/gdi.h"
#include "platform/ui/text.h"

#ifdef TW_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

namespace {

using namespace platform;

const std::u16string kLine =
    u"The quick brown fox jumps over the lazy dog, 0123456789 ok!!";
// sizeof counts bytes and includes the terminating zero: 61 char16_t units make 122 bytes, and 122
// / 2 - 1 = 60. The literal is repeated here, so an edit to kLine must be made in both places for
// the check to hold.
static_assert(
    sizeof(u"The quick brown fox jumps over the lazy dog, 0123456789 ok!!") /
            2 -
        1 ==
    60);

void BM_TextOut60(benchmark::State& state) {
  const DcHandle dc = CreateCompatibleDC({});
  DibInfo info;
  info.header.width = 480;
  // Negative height means top-down rows, as in GDI, so bits[0] belongs to the top row.
  info.header.height = -20;
  uint8_t* bits = nullptr;
  const BitmapHandle bitmap =
      CreateDIBSection(dc, info, DibColors::kRgb, &bits);
  const BitmapHandle oldBitmap = SelectObject(dc, bitmap);
  LogFont lf;
  lf.faceName = u"Tahoma";
  // As in GDI, a negative height sets the em size, not the cell height; the FreeType runs ask for
  // the same 11 pixels.
  lf.height = -11;
  const FontHandle font = CreateFontIndirect(lf);
  const FontHandle oldFont = SelectObject(dc, font);
  SetBkMode(dc, BackgroundMode::kTransparent);
  std::memset(bits, 0xFF, size_t(480) * 20 * 4);
  for (auto _ : state) {
    TextOut(dc, 2, 2, kLine);
    benchmark::DoNotOptimize(bits[0]);
  }
  // The old objects go back first, because GDI does not delete an object properly while it is
  // selected into a context.
  SelectObject(dc, oldFont);
  DeleteObject(font);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
}
BENCHMARK(BM_TextOut60)->Unit(benchmark::kMicrosecond);

#ifdef TW_HAVE_FREETYPE
// The reference: the same glyphs drawn by FreeType straight into a 32-bit
// buffer of the same size (grey light hinting, kerning, each glyph's
// coverage blended towards black), with a glyph cache written here or
// loading and rendering every glyph on every pass.
struct CachedGlyph {
  int left = 0, top = 0, width = 0, rows = 0, advance = 0;
  std::vector<uint8_t> coverage;
};

// Clips per pixel, so a glyph may hang over any edge; stride counts pixels and doubles as the
// width.
void Compose(uint32_t* pixels, int stride, int height, int x, int y,
             const CachedGlyph& g) {
  for (int r = 0; r < g.rows; ++r) {
    const int py = y + r;
    if (py < 0 || py >= height) continue;
    for (int c = 0; c < g.width; ++c) {
      const int px = x + c;
      const uint32_t a = g.coverage[size_t(r) * g.width + c];
      if (a == 0 || px < 0 || px >= stride) continue;
      uint32_t& p = pixels[size_t(py) * stride + px];
      uint32_t out = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        // Black adds nothing, so only the old value times 255 - a remains, divided by 255 with
        // rounding but no division. For 255 and a = 128: t = 32513, t >> 8 = 127, and 32640 >> 8 =
        // 127.
        const uint32_t t = ((p >> shift) & 0xFF) * (255 - a) + 128;
        out |= ((t + (t >> 8)) >> 8) << shift;
      }
      p = out;
    }
  }
}

CachedGlyph RenderGlyph(FT_Face face, FT_UInt index) {
  CachedGlyph g;
  FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT);
  FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
  // This bitmap belongs to the face's glyph slot and the next load overwrites it, hence the copy
  // into coverage.
  const FT_Bitmap& b = face->glyph->bitmap;
  g.left = face->glyph->bitmap_left;
  g.top = face->glyph->bitmap_top;
  g.width = int(b.width);
  g.rows = int(b.rows);
  // Advances are in 1/64 pixel; adding 32 rounds to nearest, so 416 (6.5 pixels) gives 7.
  g.advance = int((face->glyph->advance.x + 32) >> 6);
  g.coverage.resize(size_t(g.width) * g.rows);
  // Copied row by row because pitch may exceed width, while Compose expects rows without padding.
  for (int r = 0; r < g.rows; ++r)
    std::memcpy(g.coverage.data() + size_t(r) * g.width, b.buffer + r * b.pitch,
                size_t(g.width));
  return g;
}

void BM_FreeTypeText60(benchmark::State& state, bool cached) {
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) ||
      FT_New_Face(library, (FontDirectory() + "/DejaVuSans.ttf").c_str(), 0,
                  &face)) {
    state.SkipWithError("FreeType could not open DejaVuSans.ttf");
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, 11);
  std::vector<uint32_t> pixels(size_t(480) * 20, 0xFFFFFFFF);
  // Lives across passes, so only the first pass renders glyphs in the cached run.
  std::unordered_map<FT_UInt, CachedGlyph> cache;
  for (auto _ : state) {
    int pen = 2;
    FT_UInt previous = 0;
    for (char16_t c : kLine) {
      const FT_UInt index = FT_Get_Char_Index(face, c);
      // Zero is both the start value and FreeType's missing-glyph index; neither has a pair to
      // kern.
      if (previous) {
        FT_Vector k;
        FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &k);
        pen += int((k.x + 32) >> 6);
      }
      previous = index;
      if (cached) {
        auto it = cache.find(index);
        if (it == cache.end())
          it = cache.emplace(index, RenderGlyph(face, index)).first;
        // Row 13 is the baseline and top counts upwards from it, so a glyph with top 8 starts at
        // row 5.
        Compose(pixels.data(), 480, 20, pen + it->second.left,
                13 - it->second.top, it->second);
        pen += it->second.advance;
      } else {
        const CachedGlyph g = RenderGlyph(face, index);
        Compose(pixels.data(), 480, 20, pen + g.left, 13 - g.top, g);
        pen += g.advance;
      }
    }
    benchmark::DoNotOptimize(pixels[0]);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK_CAPTURE(BM_FreeTypeText60, cached, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FreeTypeText60, uncached, false)
    ->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
