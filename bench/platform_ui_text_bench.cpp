// Text: TextOut of a 60-character line at 11 pixels through our reader,
// rasteriser and glyph cache, next to FreeType loading and rendering the
// same glyphs from the same font file on every pass.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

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
static_assert(
    sizeof(u"The quick brown fox jumps over the lazy dog, 0123456789 ok!!") /
            2 -
        1 ==
    60);

void BM_TextOut60(benchmark::State& state) {
  const DcHandle dc = CreateCompatibleDC({});
  DibInfo info;
  info.header.width = 480;
  info.header.height = -20;
  uint8_t* bits = nullptr;
  const BitmapHandle bitmap =
      CreateDIBSection(dc, info, DibColors::kRgb, &bits);
  const BitmapHandle oldBitmap = SelectObject(dc, bitmap);
  LogFont lf;
  lf.faceName = u"Tahoma";
  lf.height = -11;
  const FontHandle font = CreateFontIndirect(lf);
  const FontHandle oldFont = SelectObject(dc, font);
  SetBkMode(dc, BackgroundMode::kTransparent);
  std::memset(bits, 0xFF, size_t(480) * 20 * 4);
  for (auto _ : state) {
    TextOut(dc, 2, 2, kLine);
    benchmark::DoNotOptimize(bits[0]);
  }
  SelectObject(dc, oldFont);
  DeleteObject(font);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
}
BENCHMARK(BM_TextOut60)->Unit(benchmark::kMicrosecond);

#ifdef TW_HAVE_FREETYPE
// The reference: the face opened once, each glyph loaded and rendered to a
// grey bitmap every time, as a renderer without a cache does.
void BM_FreeTypeRender60(benchmark::State& state, FT_Int32 flags) {
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) ||
      FT_New_Face(library, (FontDirectory() + "/DejaVuSans.ttf").c_str(), 0,
                  &face)) {
    state.SkipWithError("FreeType could not open DejaVuSans.ttf");
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, 11);
  for (auto _ : state) {
    long pen = 0;
    for (char16_t c : kLine) {
      FT_Load_Char(face, c, flags);
      pen += face->glyph->advance.x >> 6;
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
    benchmark::DoNotOptimize(pen);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
// FreeType's default (hinted) and, like ours, unhinted.
BENCHMARK_CAPTURE(BM_FreeTypeRender60, hinted, FT_LOAD_RENDER)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FreeTypeRender60, unhinted,
                  FT_LOAD_RENDER | FT_LOAD_NO_HINTING)
    ->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
