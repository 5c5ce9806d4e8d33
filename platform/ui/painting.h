// The drawing layer's shared painter: brushes and pen colours turned into
// the destination's values, and areas painted through a line mix. Shapes,
// lines, paths and transfers all end here, so every pixel rule (brush
// origin, clip, damage, the mix on every bit) lives in one place.
#pragma once

#include <cstdint>

#include "platform/ui/objects.h"
#include "platform/ui/pixels.h"
#include "platform/ui/region.h"

namespace platform::ui_detail {

// A brush in the destination's values (nothing for a null brush).
void MakeBrushPattern(const DcObject& dc, const DrawTarget& t, const BrushObject& brush,
                      PatternRow& out);
// The same for a brush handle; false (last error 6) when it is bad.
bool MakePattern(const DcObject& dc, const DrawTarget& t, BrushHandle brushHandle, PatternRow& out);

// The bits a pixel value of the depth holds.
[[nodiscard]] inline uint32_t ValueMask(int32_t bpp) {
  return bpp == 32 ? 0xFFFFFFFFu : bpp == 8 ? 0xFFu : 1u;
}

// What a pen paints: its colour, or the brush of a geometric pen.
void MakePenPattern(const DcObject& dc, const DrawTarget& t, const PenObject& pen, PatternRow& out);

// Logical coordinates to the surface's.
[[nodiscard]] Point LogicalToSurface(const DcObject& dc, const DrawTarget& t);

// Paints area (surface coordinates) with the pattern through the mix,
// within the target's clip; each pixel once.
void PaintArea(const DrawTarget& t, const Region& area, const PatternRow& pattern, int32_t mix);

}  // namespace platform::ui_detail
