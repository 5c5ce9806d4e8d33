// Turns a glyph outline into pixels: quadratic curves flattened into lines,
// each line's exact signed area added to a coverage grid, and the running
// sum along each row taken as non-zero winding (full where the outline is
// wound once or more). Grey glyphs keep the coverage; one-bit glyphs set the
// pixels at least half covered. Italic comes from a shear of the outline.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/truetype.h"

namespace platform::truetype {

// Coverage 0..255 per pixel, rows top-down. left/top place the bitmap's
// top-left pixel relative to the pen on the baseline (y grows downward).
struct GlyphBitmap {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> coverage;
};

struct RasterOptions {
  float scale = 1;      // pixels per font unit
  float shear = 0;      // x moves right by shear * height above the baseline
  bool oneBit = false;  // no antialiasing
};

// An empty bitmap for an empty outline, or when the glyph would need more
// than kMaxGlyphPixels.
inline constexpr int64_t kMaxGlyphPixels = int64_t(1) << 22;
[[nodiscard]] GlyphBitmap Rasterize(const GlyphOutline& outline, const RasterOptions& options);

}  // namespace platform::truetype
