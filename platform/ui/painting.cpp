/*
 * Resolves brushes and pens to destination values and paints regions with them row by row. A
 * caller first builds a PatternRow from the device context and target, then hands it to PaintArea
 * with an area in surface coordinates. PaintArea clips the area, combines pattern and destination
 * through the line mix and records the damage.
 */
#include "platform/ui/painting.h"

#include <algorithm>
#include <vector>

#include "platform/ui/brushes_pens.h"

namespace platform::ui_detail {

void MakeBrushPattern(const DcObject& dc, const DrawTarget& t, const BrushObject& brush,
                      PatternRow& out) {
  // Reset before the early return, so a reused PatternRow doesn't keep its former brush.
  out = PatternRow{};
  if (brush.style == BrushStyle::kNull || !t.surface) return;
  const ValueConverter convert(*t.surface, dc.state.textColor, dc.state.backColor);
  const Point origin{t.offset.x + dc.state.brushOrigin.x, t.offset.y + dc.state.brushOrigin.y};
  if (brush.style == BrushStyle::kPattern && brush.pattern)
    out.SetTile(*brush.pattern, convert, origin);
  else
    out.SetSolid(convert.FromColor(ColorRefToPixel(brush.color)));
}

bool MakePattern(const DcObject& dc, const DrawTarget& t, BrushHandle brushHandle,
                 PatternRow& out) {
  auto* brush = Find<BrushObject>(brushHandle);
  if (!brush) return false;
  MakeBrushPattern(dc, t, *brush, out);
  return true;
}

void MakePenPattern(const DcObject& dc, const DrawTarget& t, const PenObject& pen,
                    PatternRow& out) {
  if (pen.extended) {
    MakeBrushPattern(dc, t, pen.brush, out);
    return;
  }
  out = PatternRow{};
  if ((uint32_t(pen.pen.style) & kPsStyleMask) == kPsNull || !t.surface) return;
  const ValueConverter convert(*t.surface, dc.state.textColor, dc.state.backColor);
  out.SetSolid(convert.FromColor(ColorRefToPixel(pen.pen.color)));
}

Point LogicalToSurface(const DcObject& dc, const DrawTarget& t) {
  // Widened before the negation, since INT32_MIN has no positive counterpart in 32 bits.
  return Point{AddClamped(t.offset.x, -int64_t(dc.state.windowOrigin.x)),
               AddClamped(t.offset.y, -int64_t(dc.state.windowOrigin.y))};
}

namespace {

// One row piece through a mix; the copy mix skips reading the destination.
void MixRow(Surface& s, int32_t y, int32_t x0, int32_t n, int32_t mix, uint32_t mask, uint32_t* p,
            uint32_t* d) {
  switch (mix) {
    case kR2CopyPen:
      WriteValues(s, y, x0, n, p);
      return;
    case kR2Black:
    case kR2White:
      std::fill_n(d, n, mix == kR2White ? mask : 0u);
      WriteValues(s, y, x0, n, d);
      return;
    case kR2Nop:
      return;
    default:
      break;
  }
  ReadValues(s, y, x0, n, d);
  // Inverting mixes also set bits above the depth, which the mask removes: on a 1-bit surface ~1
  // is 0xFFFFFFFE and has to become 0.
  for (int32_t i = 0; i < n; ++i) d[i] = MixRop2(mix, p[i], d[i]) & mask;
  WriteValues(s, y, x0, n, d);
}

}  // namespace

void PaintArea(const DrawTarget& t, const Region& area, const PatternRow& pattern, int32_t mix) {
  if (!t.surface || pattern.IsNull() || area.IsEmpty()) return;
  // The row functions check no bounds, so the target's clip is what keeps the rows and columns
  // below inside the surface.
  Region clipped = Region::Combine(area, t.clip, CombineMode::kAnd);
  if (clipped.IsEmpty()) return;
  Surface& s = *t.surface;
  const uint32_t mask = ValueMask(s.BitsPerPixel());
  std::vector<uint32_t> p, d;
  for (const Rect& r : clipped.Rects()) {
    const int32_t n = int32_t(r.Width());
    // The buffers grow to the widest rectangle met so far and are reused for narrower ones.
    if (int32_t(p.size()) < n) {
      p.resize(size_t(n));
      d.resize(size_t(n));
    }
    for (int32_t y = r.top; y < r.bottom; ++y) {
      pattern.Fill(y, r.left, n, p.data());
      MixRow(s, y, r.left, n, mix, mask, p.data(), d.data());
    }
  }
  s.AddDamage(clipped.Bounds());
}

}  // namespace platform::ui_detail
