/*
 * Turns logical shapes, regions, lines and single pixels into pixels of a DC's surface. An area or
 * line call resolves the DC into a Drawing, moves its coordinates by the DC's offset, builds a
 * region and passes it with a brush or pen pattern to PaintArea under the DC's rop2. Closed shapes
 * meet in DrawShape, which splits them into an inner part and an outline that share no pixel.
 * LineTo also moves the current position and, while a path is open, records instead of painting.
 * The two pixel calls go straight to the surface.
 */
#include "platform/ui/shapes.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/syserror.h"
#include "platform/ui/brushes_pens.h"
#include "platform/ui/outline.h"
#include "platform/ui/painting.h"
#include "platform/ui/paths.h"

namespace platform {

using namespace ui_detail;

namespace {

// A DC ready to draw: its object, target, and logical-to-surface offset.
struct Drawing {
  DcObject* dc = nullptr;
  DrawTarget target;
  Point offset;

  // The offset is computed from dc and target, so ResolveTarget has to succeed first. After false
  // the offset has not been set for this DC, and callers return at once.
  bool Resolve(DcHandle h) {
    if (!ResolveTarget(h, dc, target)) return false;
    offset = LogicalToSurface(*dc, target);
    return true;
  }
  Rect ToSurface(const Rect& r) const { return Offset(r, offset.x, offset.y); }
  Rect Limit() const { return target.clip.Bounds(); }
};

// Positive margins move an edge inward and negative ones outward: a box 0..10 with a right margin
// of 1 ends at 9, with -1 at 11. The margins are 64-bit so that sums and negations of 32-bit pen
// widths cannot overflow.
Rect Inset(const Rect& r, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return Rect{AddClamped(r.left, left), AddClamped(r.top, top), AddClamped(r.right, -right),
              AddClamped(r.bottom, -bottom)};
}

// Pen and brush are looked up before the tests for a surface and an open path, so a bad handle
// fails even where nothing would be drawn. With valid objects, a missing surface or an open path
// counts as success without painting.
bool DrawShape(DcHandle h, Shape shape) {
  Drawing g;
  if (!g.Resolve(h)) return false;
  auto* penObject = Find<PenObject>(g.dc->state.pen);
  PenInfo pen;
  if (!penObject || !GetPenInfo(g.dc->state.pen, pen)) return false;
  PatternRow brush, penPaint;
  if (!MakePattern(*g.dc, g.target, g.dc->state.brush, brush)) return false;
  MakePenPattern(*g.dc, g.target, *penObject, penPaint);
  if (!g.target.surface || g.dc->state.pathOpen) return true;
  const int32_t mix = g.dc->state.rop2;
  const Rect limit = g.Limit();
  // A box given corner to corner in any order is the same box.
  Rect& b = shape.box;
  if (b.left > b.right) std::swap(b.left, b.right);
  if (b.top > b.bottom) std::swap(b.top, b.bottom);
  shape.box = g.ToSurface(shape.box);
  if (pen.null) {
    // Without an outline the brush stops short of the right and bottom edges.
    shape.box = Inset(shape.box, 0, 0, 1, 1);
    PaintArea(g.target, ShapeRegion(shape, limit), brush, mix);
    return true;
  }
  Region inner, ring;
  if (pen.cosmetic) {
    // The outline is taken out of the filled area before either is painted. With a mix that
    // depends on what is already there, such as XOR, a pixel painted by both brush and pen would
    // come out wrong.
    ring = ShapeOutline(shape, limit);
    inner = Region::Combine(ShapeRegion(shape, limit), ring, CombineMode::kDiff);
  } else {
    const int64_t w = pen.width;
    Shape outer = shape;
    // For a box 10..20 and w = 3 the margins are all -1, so outer spans 9..21 and the band covers
    // pixels 9 to 11 and 18 to 20, centred on 10 and 19. With w = 2 the extra pixel falls to the
    // left and top: 9 to 10 and 18 to 19.
    if (!pen.insideFrame) {
      // The band is centred on where a one-pixel outline would lie.
      outer.box = Inset(shape.box, -(w / 2), -(w / 2), 1 + w / 2 - w, 1 + w / 2 - w);
    }
    Shape in = outer;
    in.box = Inset(outer.box, w, w, w, w);
    // The band takes w from both sides of a corner ellipse, so its diameters shrink by 2w: 10
    // becomes 4 for w = 3. Once the band is thicker than the corner the value stops at zero.
    in.cornerWidth = int32_t(std::max<int64_t>(0, int64_t(outer.cornerWidth) - 2 * w));
    in.cornerHeight = int32_t(std::max<int64_t>(0, int64_t(outer.cornerHeight) - 2 * w));
    inner = ShapeRegion(in, limit);
    ring = Region::Combine(ShapeRegion(outer, limit), inner, CombineMode::kDiff);
  }
  PaintArea(g.target, inner, brush, mix);
  PaintArea(g.target, ring, penPaint, mix);
  return true;
}

bool PaintRegionWith(DcHandle h, RegionHandle region, BrushHandle brushHandle) {
  Drawing g;
  if (!g.Resolve(h)) return false;
  Region area;
  if (!GetRegion(region, area)) return false;
  PatternRow brush;
  if (!MakePattern(*g.dc, g.target, brushHandle, brush)) return false;
  area.Offset(g.offset.x, g.offset.y);
  PaintArea(g.target, area, brush, g.dc->state.rop2);
  return true;
}

// The pixels of r whose whole run of n pixels rightward (or downward) lies
// in r: r intersected with itself shifted by 0..n-1, by doubling.
Region ErodeForward(Region r, int64_t n, bool vertical) {
  Region acc;
  bool have = false;
  int64_t accLength = 0;
  Region block = r;  // covers runs of blockLength
  int64_t blockLength = 1;
  // Each set bit of n appends a block of that length to the run in acc. For n = 5 and a row 0..10,
  // acc starts as 0..10, the block shrinks to 0..9 and then 0..7, and shifted by -1 it cuts acc to
  // 0..6.
  while (n > 0) {
    if (n & 1) {
      if (!have) {
        acc = block;
        have = true;
      } else {
        Region shifted = block;
        vertical ? shifted.Offset(0, int32_t(-accLength)) : shifted.Offset(int32_t(-accLength), 0);
        acc.IntersectWith(shifted);
      }
      accLength += blockLength;
    }
    n >>= 1;
    if (n == 0 || block.IsEmpty()) break;
    Region shifted = block;
    vertical ? shifted.Offset(0, int32_t(-blockLength)) : shifted.Offset(int32_t(-blockLength), 0);
    block.IntersectWith(shifted);
    blockLength *= 2;
  }
  return have ? acc : r;
}

}  // namespace

bool PaintRgn(DcHandle dc, RegionHandle region) {
  // The DC is looked up here just to read its selected brush; PaintRegionWith then resolves it
  // again with its own checks.
  auto* d = Find<DcObject>(dc);
  if (!d) return false;
  return PaintRegionWith(dc, region, d->state.brush);
}

bool FillRgn(DcHandle dc, RegionHandle region, BrushHandle brush) {
  return PaintRegionWith(dc, region, brush);
}

bool FrameRgn(DcHandle dc, RegionHandle region, BrushHandle brushHandle, int32_t width,
              int32_t height) {
  Drawing g;
  if (!g.Resolve(dc)) return false;
  Region area;
  if (!GetRegion(region, area)) return false;
  PatternRow brush;
  if (!MakePattern(*g.dc, g.target, brushHandle, brush)) return false;
  // The size is tested after the handles, so a bad region or brush is reported ahead of a bad
  // width or height.
  if (width < 1 || height < 1) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  area.Offset(g.offset.x, g.offset.y);
  // The inside is what stays when a (2w + 1) x (2h + 1) box centred on each
  // pixel must fit; no box wider than the region needs more steps.
  const Rect b = area.Bounds();
  const int64_t w = std::min<int64_t>(width, b.Width());
  const int64_t h = std::min<int64_t>(height, b.Height());
  Region inside = ErodeForward(area, 2 * w + 1, false);
  // ErodeForward looks rightward from a pixel, so its result is moved by w to centre the test. A
  // row 0..10 with w = 2 erodes to 0..6 and moves to 2..8, leaving two pixels for the frame at
  // either end.
  inside.Offset(int32_t(w), 0);
  inside = ErodeForward(inside, 2 * h + 1, true);
  inside.Offset(0, int32_t(h));
  PaintArea(g.target, Region::Combine(area, inside, CombineMode::kDiff), brush, g.dc->state.rop2);
  return true;
}

bool Rectangle(DcHandle dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return DrawShape(dc, Shape{ShapeKind::kRectangle, Rect{left, top, right, bottom}});
}

bool Ellipse(DcHandle dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return DrawShape(dc, Shape{ShapeKind::kEllipse, Rect{left, top, right, bottom}});
}

bool RoundRect(DcHandle dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
               int32_t cornerWidth, int32_t cornerHeight) {
  return DrawShape(
      dc, Shape{ShapeKind::kRoundRect, Rect{left, top, right, bottom}, cornerWidth, cornerHeight});
}

namespace {

// Division in C++ truncates toward zero, which would round differently on the two sides of it.
// This rounds down: -1 by 2 gives -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The pixels of a one-pixel line, end left out: the major coordinate steps
// by one, the minor one is rounded half up; only steps inside limit.
Region LinePixels(Point a, Point b, const Rect& limit) {
  const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
  const bool xMajor = std::abs(dx) >= std::abs(dy);
  const int64_t n = std::max(std::abs(dx), std::abs(dy));
  std::vector<Rect> rects;
  // The end pixel is left out, so a line that ends where it starts has no pixels; returning here
  // also keeps n out of the division below.
  if (n == 0) return Region();
  const int64_t major0 = xMajor ? a.x : a.y, minor0 = xMajor ? a.y : a.x;
  const int64_t dMinor = xMajor ? dy : dx;
  const int64_t step = (xMajor ? dx : dy) > 0 ? 1 : -1;
  const int64_t lo = xMajor ? limit.left : limit.top, hi = xMajor ? limit.right : limit.bottom;
  // Steps outside the limit along the major axis are skipped by arithmetic, so a long line costs
  // no more than its visible part. Going down from 10 with limit 0..8, first is 3 (pixel 7) and
  // end is 11 (last pixel 0).
  int64_t first = step > 0 ? lo - major0 : major0 - hi + 1;
  int64_t end = step > 0 ? hi - major0 : major0 - lo + 1;
  first = std::max<int64_t>(first, 0);
  end = std::min<int64_t>(end, n);
  for (int64_t i = first; i < end; ++i) {
    const int64_t major = major0 + step * i;
    // Adding n before dividing by 2n rounds half up. From (0,0) to (4,2) the four steps give minor
    // values 0, 1, 1, 2.
    const int64_t minor = minor0 + FloorDiv(2 * dMinor * i + n, 2 * n);
    const int64_t x = xMajor ? major : minor, y = xMajor ? minor : major;
    if (x < limit.left || x >= limit.right || y < limit.top || y >= limit.bottom) continue;
    // Shallow lines put runs on one row: grow the last piece.
    if (!rects.empty() && rects.back().top == y && rects.back().right == x)
      ++rects.back().right;
    else if (!rects.empty() && rects.back().top == y && rects.back().left == x + 1)
      --rects.back().left;
    else
      rects.push_back(Rect{int32_t(x), int32_t(y), int32_t(x + 1), int32_t(y + 1)});
  }
  return Region::FromRects(rects);
}

}  // namespace

bool LineTo(DcHandle dc, int32_t x, int32_t y) {
  Drawing g;
  if (!g.Resolve(dc)) return false;
  DcState& s = g.dc->state;
  // The old position is copied before it is overwritten. The move happens ahead of the pen checks,
  // so a null pen or a missing surface still leaves the next line starting at (x, y).
  const Point from = s.currentPosition, to{x, y};
  s.currentPosition = to;
  // Recording comes before the pen lookup and uses the logical points, without the surface offset.
  if (s.pathOpen) {
    RecordPathLine(s, from, to);
    return true;
  }
  auto* penObject = Find<PenObject>(s.pen);
  PenInfo pen;
  if (!penObject || !GetPenInfo(s.pen, pen)) return false;
  if (pen.null || !g.target.surface) return true;
  PatternRow paint;
  MakePenPattern(*g.dc, g.target, *penObject, paint);
  const Point a{AddClamped(from.x, g.offset.x), AddClamped(from.y, g.offset.y)};
  const Point b{AddClamped(to.x, g.offset.x), AddClamped(to.y, g.offset.y)};
  if (pen.cosmetic) {
    PaintArea(g.target, LinePixels(a, b, g.Limit()), paint, s.rop2);
    return true;
  }
  StrokeStyle style;
  style.width = pen.width;
  // Any end cap but flat is stroked as square, and any join but bevel as mitred.
  style.squareCaps = pen.endCap != kPsEndcapFlat;
  style.miterJoins = pen.join != kPsJoinBevel;
  const auto polygons = WidenPolyline(
      {PathPoint{double(a.x), double(a.y)}, PathPoint{double(b.x), double(b.y)}}, style);
  PaintArea(g.target, FillPolygons(polygons, FillRule::kWinding, g.Limit()), paint, s.rop2);
  return true;
}

namespace {

// The surface point of a logical one, when it lies in the clip.
bool PixelAt(DcHandle dc, int32_t x, int32_t y, Drawing& g, Point& p) {
  if (!g.Resolve(dc) || !g.target.surface) return false;
  p = Point{AddClamped(x, g.offset.x), AddClamped(y, g.offset.y)};
  return g.target.clip.Contains(p.x, p.y);
}

}  // namespace

ColorRef GetPixel(DcHandle dc, int32_t x, int32_t y) {
  Drawing g;
  Point p;
  if (!PixelAt(dc, x, y, g, p)) return kInvalidColor;
  return PixelToColorRef(g.target.surface->GetColor(p.x, p.y) & 0xFFFFFF);
}

ColorRef SetPixel(DcHandle dc, int32_t x, int32_t y, ColorRef color) {
  Drawing g;
  Point p;
  if (!PixelAt(dc, x, y, g, p)) return kInvalidColor;
  Surface& s = *g.target.surface;
  const ValueConverter convert(s, g.dc->state.textColor, g.dc->state.backColor);
  s.Set(p.x, p.y, convert.FromColor(ColorRefToPixel(color & 0xFFFFFF)));
  // Surface::Set does not record damage, so the changed pixel is reported here.
  s.AddDamage(Rect{p.x, p.y, p.x + 1, p.y + 1});
  // The pixel is read back because a surface with a colour table may hold a different colour from
  // the one asked for.
  return PixelToColorRef(s.GetColor(p.x, p.y) & 0xFFFFFF);
}

}  // namespace platform
