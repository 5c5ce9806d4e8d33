// Moving pixels between DCs: block transfers with the raster operations the
// framework uses, stretching by the DC's stretch mode, alpha blending of
// premultiplied or constant-alpha sources, scrolling with the update region,
// and filling with a brush. Coordinates are logical (device = logical -
// window origin). Everything clips to the destination's clip region,
// visible area and surface, and to the source surface; copies within one
// surface may overlap.
#pragma once

#include <cstdint>

#include "platform/ui/gdi.h"

namespace platform {

// The ternary raster operations in use: P pattern (the brush), S source, D
// destination. Colour sources convert to a 1-bit destination as 1 where they
// equal the source DC's background colour; 1-bit sources paint clear bits in
// the destination DC's text colour and set bits in its background colour.
enum class RasterOp : uint32_t {
  kSrcCopy = 0x00CC0020,     // S
  kSrcPaint = 0x00EE0086,    // S | D
  kSrcAnd = 0x008800C6,      // S & D
  kSrcInvert = 0x00660046,   // S ^ D
  kNotSrcCopy = 0x00330008,  // ~S
  kDstInvert = 0x00550009,   // ~D
  kPatCopy = 0x00F00021,     // P
  kPatInvert = 0x005A0049,   // P ^ D
  kBlackness = 0x00000042,   // 0
  kWhiteness = 0x00FF0062,   // 1
};

bool BitBlt(DcHandle dest, int32_t x, int32_t y, int32_t width, int32_t height, DcHandle source,
            int32_t sourceX, int32_t sourceY, RasterOp rop);
// Operations without a source; a negative width or height counts leftward or
// upward from (x, y).
bool PatBlt(DcHandle dc, int32_t x, int32_t y, int32_t width, int32_t height, RasterOp rop);
// Paints the rectangle with a brush (not the selected one), ignoring the
// line mix. A null brush paints nothing.
bool FillRect(DcHandle dc, const Rect& rect, BrushHandle brush);

// Stretches by the destination's stretch mode: COLORONCOLOR takes the
// nearest pixel, BLACKONWHITE and WHITEONBLACK AND or OR the pixels that
// merge when shrinking (nearest when growing), HALFTONE takes the exact
// area-weighted mean, rounded half up. A negative width or height mirrors.
// Destination pixels whose source lies partly outside the source surface
// are left alone.
bool StretchBlt(DcHandle dest, int32_t x, int32_t y, int32_t width, int32_t height, DcHandle source,
                int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight,
                RasterOp rop);

inline constexpr uint8_t kBlendSourceOver = 0;
inline constexpr uint8_t kBlendSourceAlpha = 1;  // alphaFormat: premultiplied per pixel

struct BlendFunction {
  uint8_t op = kBlendSourceOver;
  uint8_t flags = 0;
  uint8_t constantAlpha = 255;
  uint8_t alphaFormat = 0;
};

// Source over destination, per channel with saturation: with per-pixel
// alpha, D = S' + D (255 - S'a) / 255 where S' is S scaled by the constant
// alpha; without, D = S ca / 255 + D (255 - ca) / 255. Products round as
// (t + 128 + ((t + 128) >> 8)) >> 8. 8-bit and 1-bit sources count as
// opaque. Stretching follows the destination's stretch mode (HALFTONE the
// area mean, others the nearest pixel); the source rectangle must lie within
// the source surface and the extents must be positive.
bool AlphaBlend(DcHandle dest, int32_t x, int32_t y, int32_t width, int32_t height, DcHandle source,
                int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight,
                BlendFunction blend);

// Moves the pixels of scroll (the DC's whole area when null) by (dx, dy)
// within clip (no limit when null). update (may be null) receives, in device
// coordinates, the part of scroll and clip that the move left uncovered;
// updateRect its bounds.
bool ScrollDC(DcHandle dc, int32_t dx, int32_t dy, const Rect* scroll, const Rect* clip,
              RegionHandle update, Rect* updateRect);

}  // namespace platform
