// Shapes and lines through a DC with the pixel rules of the system's
// graphics interface: regions painted, filled and framed; rectangles,
// ellipses and rounded rectangles outlined by the selected pen inside their
// box and filled with the selected brush; lines from the current position
// that leave out their last pixel; single pixels. Everything but FillRect
// combines through the DC's line mix. Coordinates are logical.
#pragma once

#include <cstdint>

#include "platform/ui/gdi.h"

namespace platform {

// The selected brush over the region.
bool PaintRgn(DcHandle dc, RegionHandle region);
bool FillRgn(DcHandle dc, RegionHandle region, BrushHandle brush);
// A band of width x height inside the region's edge; both at least 1.
bool FrameRgn(DcHandle dc, RegionHandle region, BrushHandle brush, int32_t width, int32_t height);

// A one-pixel pen outlines the box's outermost pixels (right - 1, bottom -
// 1 included) and the brush fills what lies inside; a null pen leaves the
// brush the box less its last column and row; a wider pen's band is
// centred on that outline, or kept inside the box by an inside-frame pen.
bool Rectangle(DcHandle dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool Ellipse(DcHandle dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
// Corners are quarters of a cornerWidth x cornerHeight ellipse.
bool RoundRect(DcHandle dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
               int32_t cornerWidth, int32_t cornerHeight);

// From the current position to (x, y), which becomes the current position.
// A one-pixel pen sets max(|dx|, |dy|) pixels, the end left out; a wider
// pen strokes the segment with its caps. Inside a path the line is
// recorded instead.
bool LineTo(DcHandle dc, int32_t x, int32_t y);

// kInvalidColor outside the surface or the clip.
[[nodiscard]] ColorRef GetPixel(DcHandle dc, int32_t x, int32_t y);
// The colour the pixel received (the nearest the surface holds), or
// kInvalidColor outside the surface or the clip.
ColorRef SetPixel(DcHandle dc, int32_t x, int32_t y, ColorRef color);

}  // namespace platform
