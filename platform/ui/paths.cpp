/*
 * Keeps a device context's path in its DcState and takes it from open to finished to used up.
 * Lines are recorded in logical coordinates; widening and filling accept only a path that was
 * ended. Widening replaces the figures by outline polygons and sets the flag that later selects
 * the fill rule, and filling shifts a copy to the surface, paints it and clears the path.
 */
#include "platform/ui/paths.h"

#include <utility>

#include "platform/syserror.h"
#include "platform/ui/brushes_pens.h"
#include "platform/ui/outline.h"
#include "platform/ui/painting.h"

namespace platform {

using namespace ui_detail;

namespace ui_detail {

void RecordPathLine(DcState& state, Point from, Point to) {
  // A double holds each int32_t exactly, so the test for a joined line below needs no tolerance.
  const PathPoint a{double(from.x), double(from.y)};
  // A move since the last line (or none yet) starts a new figure.
  if (state.path.empty() || state.path.back().back().x != a.x || state.path.back().back().y != a.y)
    state.path.push_back({a});
  state.path.back().push_back(PathPoint{double(to.x), double(to.y)});
}

}  // namespace ui_detail

namespace {

DcObject* FinishedPath(DcHandle dc) {
  auto* d = Find<DcObject>(dc);
  if (!d) return nullptr;
  if (!d->state.hasPath || d->state.pathOpen) {
    SetLastError(kErrorCanNotComplete);
    return nullptr;
  }
  return d;
}

void ClearPath(DcState& s) {
  s.path.clear();
  s.pathOpen = s.hasPath = s.pathWidened = false;
}

}  // namespace

bool BeginPath(DcHandle dc) {
  auto* d = Find<DcObject>(dc);
  if (!d) return false;
  ClearPath(d->state);
  d->state.pathOpen = true;
  return true;
}

bool EndPath(DcHandle dc) {
  auto* d = Find<DcObject>(dc);
  if (!d) return false;
  if (!d->state.pathOpen) {
    SetLastError(kErrorCanNotComplete);
    return false;
  }
  d->state.pathOpen = false;
  d->state.hasPath = true;
  return true;
}

bool AbortPath(DcHandle dc) {
  auto* d = Find<DcObject>(dc);
  if (!d) return false;
  ClearPath(d->state);
  return true;
}

bool WidenPath(DcHandle dc) {
  DcObject* d = FinishedPath(dc);
  if (!d) return false;
  PenInfo pen;
  if (!GetPenInfo(d->state.pen, pen)) return false;
  StrokeStyle style;
  style.width = pen.width;
  // Any cap but flat becomes square and any join but bevel a mitre; a cosmetic pen gets both
  // whatever its style.
  style.squareCaps = pen.cosmetic || pen.endCap != kPsEndcapFlat;
  style.miterJoins = pen.cosmetic || pen.join != kPsJoinBevel;
  std::vector<std::vector<PathPoint>> outline;
  // An outline is not stroked a second time: a repeated call keeps it and still succeeds.
  if (!d->state.pathWidened) {
    for (const auto& figure : d->state.path)
      for (Polygon& p : WidenPolyline(figure, style)) outline.push_back(std::move(p));
    d->state.path = std::move(outline);
    d->state.pathWidened = true;
  }
  return true;
}

bool FillPath(DcHandle dc) {
  DcObject* d = FinishedPath(dc);
  if (!d) return false;
  DrawTarget t;
  if (!ResolveTarget(dc, d, t)) return false;
  PatternRow brush;
  if (!MakePattern(*d, t, d->state.brush, brush)) return false;
  if (t.surface) {
    const Point o = LogicalToSurface(*d, t);
    std::vector<Polygon> polygons = d->state.path;
    for (Polygon& p : polygons)
      for (PathPoint& q : p) {
        q.x += o.x;
        q.y += o.y;
      }
    const FillRule rule = d->state.pathWidened ? FillRule::kWinding : FillRule::kAlternate;
    // The clip's bounds only limit the rows and columns worked out; PaintArea applies the exact
    // clip.
    PaintArea(t, FillPolygons(polygons, rule, t.clip.Bounds()), brush, d->state.rop2);
  }
  // Reached without a surface too, so the path is used up then as well; the failures above leave
  // it in place.
  ClearPath(d->state);
  return true;
}

}  // namespace platform
