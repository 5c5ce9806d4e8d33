/*
 * Implements a scroll pane that shows an image at a scale, keeping two rectangles: the image in
 * its own coordinates and the content in view coordinates. Conversions between the two are linear
 * maps built from these rectangles when asked for, so they follow scrolling and zooming without
 * further state. Changes of scale, resolution or image size go through SetScaling, which computes
 * the new content size, keeps an anchor point in place and updates the scroll bars. While fitting
 * is on, the scale comes from the frame size instead of the caller. An axis that does not scroll
 * is not scaled, and its image range simply follows the content.
 */
#include "ormund/lists/zoom/CScalePane.h"

#include <algorithm>
#include <cmath>

#include "ormund/windows/builders/CViewBuilderBase.h"
#include "ormund/windows/builders/LayoutReaders.h"

namespace Ormund {

namespace {

double Floor(double v) { return std::floor(v); }

// Halves away from zero.
int32_t Nearest(double v) {
  return ApplyThenTruncateToInt(v, [](double x) { return std::round(x); });
}

// The first of the names the layout gives, most specific first; values of 0
// or less are refused (they would divide by zero in the factor).
double ReadPositiveReal(const CQelBuildContext& context, std::initializer_list<const char*> names,
                        double defaultValue) {
  // The first name present decides, even if its value is refused: with scale_x 0 and scale 2 the
  // result is the default, not 2.
  for (const char* name : names) {
    double v = 0;
    if (context.FindReal(name, v)) return v > 0 ? v : defaultValue;
  }
  return defaultValue;
}

// Linear map of one axis, left unrounded so that callers choose the rounding.
struct AxisMap {
  double from, to, k;
  double operator()(double v) const { return to + (v - from) * k; }
};

// Maps aLo to bLo and aHi to bHi: from 0..200 to 0..300 the factor is 1.5 and 50 becomes 75. An
// empty source range gets factor 0, so its points land on bLo instead of dividing by zero. The
// differences are taken in 64 bits because two 32-bit ends can lie further apart than 32 bits
// hold.
AxisMap MakeAxis(int32_t aLo, int32_t aHi, int32_t bLo, int32_t bHi) {
  const int64_t a = int64_t(aHi) - aLo;
  const double k = a == 0 ? 0.0 : double(int64_t(bHi) - bLo) / double(a);
  return AxisMap{double(aLo), double(bLo), k};
}

struct RectMap {
  AxisMap x, y;
  RectMap(const CRect& a, const CRect& b)
      : x(MakeAxis(a.left, a.right, b.left, b.right)),
        y(MakeAxis(a.top, a.bottom, b.top, b.bottom)) {}
  CPoint operator()(const CPoint& p, RoundingFunction round) const {
    return CPoint(ApplyThenTruncateToInt(x(p.x), round), ApplyThenTruncateToInt(y(p.y), round));
  }
  // Edges are mapped one by one rather than as origin and size, so rectangles that share an edge
  // still share it after rounding.
  CRect operator()(const CRect& r, RoundingFunction round) const {
    return CRect(ApplyThenTruncateToInt(x(r.left), round), ApplyThenTruncateToInt(y(r.top), round),
                 ApplyThenTruncateToInt(x(r.right), round),
                 ApplyThenTruncateToInt(y(r.bottom), round));
  }
  CRealPoint operator()(const CRealPoint& p) const { return CRealPoint(x(p.x), y(p.y)); }
  CRealRect operator()(const CRealRect& r) const {
    return CRealRect(x(r.left), y(r.top), x(r.right), y(r.bottom));
  }
  CFloatRect operator()(const CFloatRect& r) const {
    return CFloatRect(ToNearestFloat(x(r.left)), ToNearestFloat(y(r.top)),
                      ToNearestFloat(x(r.right)), ToNearestFloat(y(r.bottom)));
  }
  void operator()(float& px, float& py) const {
    px = ToNearestFloat(x(px));
    py = ToNearestFloat(y(py));
  }
  // Only the bounds go through the map, and the region is then fitted to the result. An empty
  // region has no bounds worth mapping and stays as it is.
  void operator()(CRegion& region, RoundingFunction round) const {
    if (region.IsEmpty()) return;
    region.MapToRect((*this)(region.GetBoundsRect(), round));
  }
};

}  // namespace

CScalePane::CScalePane(CView* parent, const CQelBuildContext& context)
    : CScrollPane(parent, context, ReadViewFrameAttributes(context, parent),
                  ReadViewOptionsAttribute(context, 0), ReadViewBindingAttribute(context, 0),
                  // The content size is replaced below, once the axes are known.
                  0, 0, ReadViewIdAttribute(context)) {
  const int32_t w = ReadViewBoundsWidthAttribute(context, 0);
  const int32_t h = ReadViewBoundsHeightAttribute(context, 0);
  const CRealPoint scale(ReadPositiveReal(context, {"scale_x", "scale"}, 1),
                         ReadPositiveReal(context, {"scale_y", "scale"}, 1));
  // Base and local resolution fall back on the same shared names, so a layout that gives only a
  // common resolution gets a ratio of 1 between them.
  const CRealPoint base(
      ReadPositiveReal(context,
                       {"base_resolution_x", "base_resolution", "resolution_x", "resolution"}, 72),
      ReadPositiveReal(context,
                       {"base_resolution_y", "base_resolution", "resolution_y", "resolution"}, 72));
  const CRealPoint local(
      ReadPositiveReal(
          context, {"local_resolution_x", "local_resolution", "resolution_x", "resolution"}, 72),
      ReadPositiveReal(
          context, {"local_resolution_y", "local_resolution", "resolution_y", "resolution"}, 72));
  InitScaling(w, h, scale, base, local);
  // Comes after InitScaling because fitting starts at once and needs the image rectangle and
  // resolutions.
  ReadFitAttributes(context);
}

CScalePane::CScalePane(CView* parent, const CQelBuildContext& context, int32_t width,
                       int32_t height, const CRealPoint& scale, double resolution)
    : CScrollPane(parent, context, ReadViewFrameAttributes(context, parent),
                  ReadViewOptionsAttribute(context, 0), ReadViewBindingAttribute(context, 0), 0, 0,
                  ReadViewIdAttribute(context)) {
  // One resolution serves as both base and local, so it cancels out of the factor and only the
  // scale counts. Values of 0 or less fall back to 72 and to a scale of 1.
  const double r = resolution > 0 ? resolution : 72;
  const CRealPoint s(scale.x > 0 ? scale.x : 1, scale.y > 0 ? scale.y : 1);
  InitScaling(width, height, s, CRealPoint(r, r), CRealPoint(r, r));
  ReadFitAttributes(context);
}

// Sets the first state directly, without an anchor or ScaleChanged. Example: width 200, scale 1.5,
// local 144 and base 72 give a factor of 3, a content width of 600 and an image range of 0 to 200.
void CScalePane::InitScaling(int32_t width, int32_t height, const CRealPoint& scale,
                             const CRealPoint& base, const CRealPoint& local) {
  CRect content = GetContentRect();
  const bool sx = IsXScrollable(), sy = IsYScrollable();
  if (sx) {
    content.left = 0;
    content.right = Nearest(width * scale.x * local.x / base.x);
  }
  if (sy) {
    content.top = 0;
    content.bottom = Nearest(height * scale.y * local.y / base.y);
  }
  SetContentRect(content, false);
  // Starting from the content rectangle gives an axis that does not scroll equal ranges on both
  // sides, which is a map of factor 1.
  fImageRect = GetContentRect();
  if (sx) {
    fImageRect.left = 0;
    fImageRect.right = width;
    fScale.x = scale.x;
    fBaseResolution.x = base.x;
    fLocalResolution.x = local.x;
    fFactor.x = local.x / base.x * scale.x;
  }
  if (sy) {
    fImageRect.top = 0;
    fImageRect.bottom = height;
    fScale.y = scale.y;
    fBaseResolution.y = base.y;
    fLocalResolution.y = local.y;
    fFactor.y = local.y / base.y * scale.y;
  }
}

void CScalePane::ReadFitAttributes(const CQelBuildContext& context) {
  // Read before fitting starts, since FitScale subtracts the cushion.
  fCushion = context.GetInteger("fit_in_view_cushion", 0);
  if (context.GetBoolean("fit_in_view", false)) StartFitting();
}

// The flag alone is not enough: one scale must serve both axes, so fitting counts only while both
// scroll.
bool CScalePane::IsFitting() const { return fFitting && IsXScrollable() && IsYScrollable(); }

// The largest common scale at which the image fits into the frame, less the cushion on both sides.
// A frame of 400 by 300 and an image of 200 by 100 at equal resolutions give an aspect of 2; full
// height would need a width of 600, more than 400, so the width decides and the scale is 2. An
// image of 200 by 200 needs only 300, so the height decides and the scale is 1.5. Empty sizes and
// resolutions of 0 or less give 1.
double CScalePane::FitScale(const CRect& frame, const CRect& image, const CRealPoint& base,
                            const CRealPoint& local, int32_t cushion) {
  const double w = double(frame.Width()) - 2.0 * cushion;
  const double h = double(frame.Height()) - 2.0 * cushion;
  const double iw = image.Width(), ih = image.Height();
  if (iw <= 0 || ih <= 0 || w <= 0 || h <= 0) return 1;
  if (base.x <= 0 || base.y <= 0 || local.x <= 0 || local.y <= 0) return 1;
  const double aspect = (local.x * base.y * iw) / (local.y * base.x * ih);
  if (Nearest(h * aspect) > w) return w * base.x / (local.x * iw);
  return h * base.y / (local.y * ih);
}

// Null arguments keep the current values. The anchor is a point in image coordinates, and fx and
// fy go with it to PlaceContentRect; without an anchor both become 0.5, whatever was passed.
void CScalePane::SetScaling(const CRect* imageRect, const CRealPoint* scale,
                            const CRealPoint* baseResolution, const CRealPoint* localResolution,
                            const CPoint* anchor, double fx, double fy, RoundingFunction round) {
  CRect ir = fImageRect;
  CRealPoint s = fScale, b = fBaseResolution, l = fLocalResolution;
  const bool sx = IsXScrollable(), sy = IsYScrollable();
  auto take = [](const CRealPoint* from, bool xAxis, double& to) {
    if (!from) return;
    const double v = xAxis ? from->x : from->y;
    // Values of 0 or less keep the old one, as they would spoil the divisions below.
    if (v > 0) to = v;
  };
  if (sx) {
    if (imageRect) {
      ir.left = imageRect->left;
      ir.right = imageRect->right;
    }
    take(scale, true, s.x);
    take(baseResolution, true, b.x);
    take(localResolution, true, l.x);
  }
  if (sy) {
    if (imageRect) {
      ir.top = imageRect->top;
      ir.bottom = imageRect->bottom;
    }
    take(scale, false, s.y);
    take(baseResolution, false, b.y);
    take(localResolution, false, l.y);
  }
  // Fitting overrides the scale asked for, using the new image size and resolutions rather than
  // the stored ones.
  if (IsFitting()) {
    const double f = FitScale(GetBounds(), ir, b, l, fCushion);
    s = CRealPoint(f, f);
  }
  // With nothing changed the content is not placed again, but ScaleChanged still runs.
  if (ir == fImageRect && s == fScale && b == fBaseResolution && l == fLocalResolution) {
    ScaleChanged();
    return;
  }
  CPoint at;
  if (anchor) {
    at = *anchor;
  } else {
    const CRect frame = GetBounds();
    // Must come before the members change: ViewToImage reads the old image and content rectangles,
    // and the point wanted is the one now in the middle of the frame.
    at = ViewToImage(CPoint(frame.left + int32_t(frame.Width() * 0.5),
                            frame.top + int32_t(frame.Height() * 0.5)),
                     Floor);
    fx = fy = 0.5;
  }
  fImageRect = ir;
  fScale = s;
  fBaseResolution = b;
  fLocalResolution = l;
  fFactor = CRealPoint(l.x / b.x * s.x, l.y / b.y * s.y);
  CRect content = GetContentRect();
  if (sx) {
    content.left = 0;
    content.right = Nearest(ir.Width() * fFactor.x);
  }
  if (sy) {
    content.top = 0;
    content.bottom = Nearest(ir.Height() * fFactor.y);
  }
  // Keeps the anchor on a pixel of the new image: 250 in a range of 0 to 200 becomes 199. The
  // lower bound is applied last, so an empty image gives its left edge.
  at.x = std::max(std::min(at.x, ir.right - 1), ir.left);
  at.y = std::max(std::min(at.y, ir.bottom - 1), ir.top);
  // Built from the new rectangles by hand, because the pane still holds the old content rectangle
  // and ImageToView would use that.
  const CPoint viewAnchor = RectMap(ir, content)(at, Floor);
  PlaceContentRect(content, viewAnchor, fx, fy, round, true);
  // Follows the placement so that the bars are adjusted to the new content rectangle.
  if (CScrollerLink* scroller = FindScroller(true)) scroller->AdjustScrollBars();
  ScaleChanged();
}

void CScalePane::StartFitting() {
  // The flag is not set unless both axes scroll, so a refused start leaves nothing that could take
  // effect later.
  if (fFitting || !IsXScrollable() || !IsYScrollable()) return;
  fFitting = true;
  SetScaling(nullptr, nullptr, nullptr, nullptr, nullptr, 0.5, 0.5, nullptr);
}

void CScalePane::SetScale(const CRealPoint& scale) {
  // Without this IsFitting would stay true and SetScaling would replace the requested scale with
  // the fitted one.
  fFitting = false;
  SetScaling(nullptr, &scale, nullptr, nullptr, nullptr);
}

// Fits once without turning fitting on. With onlyShrink an image that would have to be enlarged is
// not blown up: it normally goes to scale 1.
void CScalePane::FitToView(bool onlyShrink) {
  const double s = FitScale(GetBounds(), fImageRect, fBaseResolution, fLocalResolution, fCushion);
  if (!onlyShrink || s <= 1) {
    const CRealPoint fit(s, s);
    SetScaling(nullptr, &fit, nullptr, nullptr, nullptr);
    return;
  }
  const CRect frame = GetBounds(), content = GetContentRect();
  const bool inside = frame.left <= content.left && content.right <= frame.right &&
                      frame.top <= content.top && content.bottom <= frame.bottom;
  // A view that already shows the whole content at 1 or more on either axis is left alone: with a
  // fitting scale of 2, a current 1.5 stays, while 0.5 goes to 1.
  if (inside && (fScale.x >= 1 || fScale.y >= 1)) return;
  const CRealPoint one(1, 1);
  SetScaling(nullptr, &one, nullptr, nullptr, nullptr);
}

void CScalePane::ImageRectForViewRect(const CRect& viewRect, CRect& imageOut,
                                      CRect& viewOut) const {
  CRect r = ViewToImage(viewRect, Floor);
  // Rounding down can cut off a partly covered pixel, so the rectangle grows by one on each side.
  // At factor 3 with both origins at 0, view 10 to 20 becomes image 3 to 6, then 2 to 7.
  r.InsetByMargins(CRect(-1, -1, -1, -1));
  auto clamp = [](int32_t v, int32_t lo, int32_t hi) { return std::max(std::min(v, hi), lo); };
  // Clamped after growing, so the extra pixel cannot leave the image. A rectangle wholly outside
  // collapses to an empty one on the nearest edge.
  r.left = clamp(r.left, fImageRect.left, fImageRect.right);
  r.right = clamp(r.right, fImageRect.left, fImageRect.right);
  r.top = clamp(r.top, fImageRect.top, fImageRect.bottom);
  r.bottom = clamp(r.bottom, fImageRect.top, fImageRect.bottom);
  imageOut = r;
  // Mapped back from the image rectangle, so the two outputs match; here image 2 to 7 gives view 6
  // to 21, wider than what was asked for.
  viewOut = ImageToView(r, Floor);
}

void CScalePane::RedrawImageRect(const CRect& imageRect, bool now) {
  CRect v = ImageToView(imageRect, Floor);
  // Grown by a pixel because Floor drops fractions: image edge 7 at factor 1.5 lies at 10.5 and
  // would end at 10.
  v.InsetByMargins(CRect(-1, -1, -1, -1));
  if (!v.IntersectWith(GetBounds())) return;
  RedrawRegion(CRegion(v), now);
}

void CScalePane::AdjustToParentResize(const CRect& deltas) {
  // The base class goes first so that the fit is computed from the resized frame.
  CScrollPane::AdjustToParentResize(deltas);
  if (IsFitting()) SetScaling(nullptr, nullptr, nullptr, nullptr, nullptr, 0.5, 0.5, nullptr);
}

// Keeps the image range equal to the content range on an axis that does not scroll, so its map
// stays the identity when the content moves or changes size.
void CScalePane::ContentChanged(const CRect& oldContent) {
  CScrollPane::ContentChanged(oldContent);
  const CRect content = GetContentRect();
  if (!IsXScrollable()) {
    fImageRect.left = content.left;
    fImageRect.right = content.right;
  }
  if (!IsYScrollable()) {
    fImageRect.top = content.top;
    fImageRect.bottom = content.bottom;
  }
}

// The content with its scroll offset taken out, which makes the AtZero conversions independent of
// the scroll position.
CRect CScalePane::ContentAtZero() const {
  const CRect c = GetContentRect();
  return CRect(0, 0, c.Width(), c.Height());
}

// ---- Conversions ----

#define TW_SCALE_PANE_CONVERSIONS(Name, From, To)                                         \
  CPoint CScalePane::Name(const CPoint& p, RoundingFunction round) const {                \
    return RectMap(From, To)(p, round);                                                   \
  }                                                                                       \
  CRect CScalePane::Name(const CRect& r, RoundingFunction round) const {                  \
    return RectMap(From, To)(r, round);                                                   \
  }                                                                                       \
  CRealPoint CScalePane::Name(const CRealPoint& p) const { return RectMap(From, To)(p); } \
  CRealRect CScalePane::Name(const CRealRect& r) const { return RectMap(From, To)(r); }   \
  CFloatRect CScalePane::Name(const CFloatRect& r) const { return RectMap(From, To)(r); } \
  void CScalePane::Name(float& x, float& y) const { RectMap(From, To)(x, y); }            \
  void CScalePane::Name(CRegion& region, RoundingFunction round) const {                  \
    RectMap(From, To)(region, round);                                                     \
  }

// The pairs differ only in which rectangle is the source. Integer results are rounded on the way,
// so going there and back need not return the starting point.
TW_SCALE_PANE_CONVERSIONS(ViewToImage, GetContentRect(), fImageRect)
TW_SCALE_PANE_CONVERSIONS(ImageToView, fImageRect, GetContentRect())
TW_SCALE_PANE_CONVERSIONS(ViewToImageAtZero, ContentAtZero(), fImageRect)
TW_SCALE_PANE_CONVERSIONS(ImageToViewAtZero, fImageRect, ContentAtZero())

#undef TW_SCALE_PANE_CONVERSIONS

// ---- Builder ----

namespace {
CPaneBuilder<CScalePane> gScalePaneBuilder;
}  // namespace

CPaneBuilder<CScalePane>& ScalePaneBuilder() { return gScalePaneBuilder; }

CView* CPaneBuilder<CScalePane>::CreatePane(CView* parent, const CQelBuildContext& context) {
  // Uses the constructor that takes size, scale and resolutions from the layout, so a pane built
  // here needs no further setup call.
  return new CScalePane(parent, context);
}

}  // namespace Ormund
