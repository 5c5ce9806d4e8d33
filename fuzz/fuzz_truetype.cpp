// The TrueType reader and the rasteriser: any bytes as a font file; when
// they open, every character of the first planes is looked up and the first
// glyphs are outlined and rasterised at a small and a large size, upright
// and sheared, grey and one-bit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/ui/glyph_raster.h"
#include "platform/ui/truetype.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::truetype;
  if (size > (1u << 20)) return 0;
  auto face = Face::Parse(std::vector<uint8_t>(data, data + size));
  if (!face) return 0;
  fuzz::Require(face->GlyphCount() > 0, "an open face has glyphs");
  for (char32_t c = 0; c < 0x400; ++c)
    fuzz::Require(face->GlyphIndex(c) < face->GlyphCount(), "glyph index within the face");
  (void)face->GlyphIndex(0x10FFFF);
  const float scale = 16.0f / face->Metrics().unitsPerEm;
  GlyphOutline outline;
  for (uint32_t g = 0; g < std::min<uint32_t>(face->GlyphCount(), 64); ++g) {
    (void)face->AdvanceWidth(g);
    if (!face->Outline(g, outline)) continue;
    for (const RasterOptions& o : {RasterOptions{scale, 0, false}, RasterOptions{scale, 0.21f, true},
                                   RasterOptions{scale * 16, 0, false}}) {
      const GlyphBitmap b = Rasterize(outline, o);
      fuzz::Require(b.coverage.size() == size_t(b.width) * size_t(b.height),
                    "coverage fills the bitmap");
    }
  }
  return 0;
}
