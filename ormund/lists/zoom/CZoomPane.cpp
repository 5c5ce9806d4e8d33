/*
 * Holds one zoom factor, fZoom, and keeps the scale pane's two-axis scale in step with it. Clicks,
 * wheel turns and fit commands work out a target zoom and pass it to SetZoom, which clamps it,
 * applies it through SetScaling and then calls ZoomChanged. SetPrintSize and FitToView instead
 * change the scale first and read fZoom back from it. The working limits depend on the image size
 * and both resolutions, so UpdateZoomLimits has to run again after either changes. Painting splits
 * an area into the content rectangle and its surroundings.
 */
#include "ormund/lists/zoom/CZoomPane.h"

#include <algorithm>
#include <cmath>

#include "ormund/core/CException.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/lists/zoom/CZoomTrackers.h"
#include "ormund/panes/native/CSystemButton.h"
#include "ormund/windows/builders/CViewBuilderBase.h"
#include "ormund/windows/cursors/CCursor.h"
#include "ormund/windows/messenger/CMessenger.h"

namespace Ormund {

namespace {

// Rounds down where a null rounding function would truncate toward zero: a point at -0.5 becomes
// -1, not 0, so it stays outside the image.
double ZoomFloor(double v) { return std::floor(v); }

// Without its picture the pointer keeps what it shows.
void SetCursor(CSystemCursor* (*get)()) {
  try {
    if (CSystemCursor* cursor = get()) cursor->Set();
  } catch (const CSystemError&) {
  }
}

const CInk* Tool(const CInk* (CDrawTools::*get)()) {
  CDrawTools* tools = CDrawTools::Instance(true);
  return tools ? (tools->*get)() : nullptr;
}

}  // namespace

CZoomPane::CZoomPane(CView* parent, const CQelBuildContext& context) : CScalePane(parent, context) {
  InitZoom(context.GetReal("zoom", 1), context.GetReal("zoom_min", 0.0625),
           context.GetReal("zoom_max", 16));
}

// The base gets the zoom as its scale on both axes because SetZoom skips SetScaling when the
// clamped value equals fZoom.
CZoomPane::CZoomPane(CView* parent, const CQelBuildContext& context, int32_t width, int32_t height,
                     double resolution, double zoom, double zoomMin, double zoomMax)
    : CScalePane(parent, context, width, height, CRealPoint(zoom, zoom), resolution) {
  InitZoom(zoom, zoomMin, zoomMax);
}

// Balances the suppression from MouseEntered when the pane is destroyed before MouseLeft arrives.
CZoomPane::~CZoomPane() {
  if (fPointerInside) ReleaseSpaceClicks();
}

void CZoomPane::InitZoom(double zoom, double zoomMin, double zoomMax) {
  fZoom = zoom;
  fZoomMin = fMinZoom = zoomMin;
  fZoomMax = fMaxZoom = zoomMax;
  // Runs during construction, so the virtual calls made from here reach this class's versions, not
  // a subclass's ZoomChanged.
  UpdateZoomLimits();
}

// ---- Zoom ----

void CZoomPane::SetZoom(double zoom, const CPoint* anchor) {
  // The lower limit is applied last and wins if the limits ever cross.
  const double z = std::max(std::min(zoom, fMaxZoom), fMinZoom);
  if (z == fZoom) return;
  fZoom = z;
  const CRealPoint scale(z, z);
  SetScaling(nullptr, &scale, nullptr, nullptr, anchor, 0.5, 0.5, nullptr);
  ZoomChanged();
}

void CZoomPane::ZoomIn(const CPoint* anchor) {
  if (fMaxZoom > fZoom) SetZoom(NextZoomUp(fZoom), anchor);
}

void CZoomPane::ZoomOut(const CPoint* anchor) {
  if (fMinZoom < fZoom) SetZoom(NextZoomDown(fZoom), anchor);
}

// The step may lie above fMaxZoom; SetZoom clamps it. With a maximum of 5, zoom 4 gives 6 here and
// ends at 5.
double CZoomPane::NextZoomUp(double zoom) const {
  if (zoom >= fMaxZoom) return zoom;
  if (zoom >= 12) return 16;
  for (double step : kZoomSteps)
    if (step > zoom) return step;
  return zoom;
}

double CZoomPane::NextZoomDown(double zoom) const {
  if (zoom <= fMinZoom) return zoom;
  if (zoom <= 0.005) return 0.001;
  // Walks the ladder from its top, so the first smaller step is the nearest one: 0.7 gives 2/3.
  for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
    if (*it < zoom) return *it;
  return zoom;
}

double CZoomPane::FitScaleX(int32_t n) const {
  const CRect& image = GetImageRect();
  const double b = GetBaseResolution().x, l = GetLocalResolution().x;
  if (n <= 0 || image.Width() <= 0 || b <= 0 || l <= 0) return 1;
  // The divisor is the image's width in pixels at zoom 1. An 800-wide image with base 144 and
  // local 72 takes 400 pixels, so n = 200 gives 0.5.
  return n / (image.Width() * l / b);
}

double CZoomPane::FitScaleY(int32_t n) const {
  const CRect& image = GetImageRect();
  const double b = GetBaseResolution().y, l = GetLocalResolution().y;
  if (n <= 0 || image.Height() <= 0 || b <= 0 || l <= 0) return 1;
  return n / (image.Height() * l / b);
}

void CZoomPane::ZoomToRect(const CRect& r, bool onlyShrink) {
  if (!r.HasArea()) return;
  // The centre is converted to image units before the zoom changes, since the same view point
  // means another image point afterwards.
  const CPoint centre = ViewToImage(CPoint(r.left + int32_t(std::floor(r.Width() * 0.5)),
                                           r.top + int32_t(std::floor(r.Height() * 0.5))),
                                    ZoomFloor);
  const CRect content = GetContentRect(), frame = GetBounds();
  // Scales the whole-image fit up by the share of the content that r covers. With a 1000-wide
  // image at zoom 0.5, equal resolutions, no cushion and a 400-wide frame, the fit is 0.4; an r
  // 100 wide gives kx = 5 and so zoom 2, where its 200 image units fill 400 pixels. The smaller
  // axis result is used so that both sides fit.
  const double kx = double(content.Width()) / r.Width();
  const double ky = double(content.Height()) / r.Height();
  const double z = std::min(FitScaleX(frame.Width() - 2 * GetCushion()) * kx,
                            FitScaleY(frame.Height() - 2 * GetCushion()) * ky);
  if (onlyShrink && z > 1) return;
  SetZoom(z, &centre);
}

double CZoomPane::GetFitZoom() const {
  const CRect frame = GetBounds();
  return std::min(FitScaleX(frame.Width() - 2 * GetCushion()),
                  FitScaleY(frame.Height() - 2 * GetCushion()));
}

// With the whole content as the rectangle both ratios are 1, so the target equals GetFitZoom.
// Empty content changes nothing.
void CZoomPane::FitOnScreen() { ZoomToRect(GetContentRect(), false); }

void CZoomPane::FitInView() { ZoomToRect(GetContentRect(), true); }

void CZoomPane::UpdateZoomLimits() {
  // Keeps the shorter side at one pixel or more. For an empty image FitScaleX and FitScaleY return
  // 1, which pins both limits to 1 with the default range.
  fMinZoom = std::max(std::max(FitScaleX(1), FitScaleY(1)), fZoomMin);
  // The longer side may not exceed what the view's coordinates can hold.
  const int32_t n = HasSmallCoordinates() ? 32000 : 1073741823;
  // With small coordinates, a 4000-pixel side caps the zoom at 32000 / 4000 = 8, even if fZoomMax
  // is 16.
  fMaxZoom = std::min(std::min(FitScaleX(n), FitScaleY(n)), fZoomMax);
  SetZoom(fZoom, nullptr);
}

void CZoomPane::SetPrintSize(bool on) {
  if (on == fPrintSize) return;
  fPrintSize = on;
  const CRealPoint one(1, 1);
  // Off makes local equal base, so at zoom 1 an image unit is one view pixel. On with base 144
  // makes it half a pixel.
  const CRealPoint local = on ? CRealPoint(72, 72) : GetBaseResolution();
  SetScaling(nullptr, &one, nullptr, &local, nullptr);
  fZoom = GetScale().x;
  ZoomChanged();
  // Must follow SetScaling, because the limits are computed from the new local resolution. It may
  // move the zoom off 1 and call ZoomChanged again.
  UpdateZoomLimits();
}

void CZoomPane::ActualPixels() {
  SetPrintSize(false);
  // Still needed when print size is already off, as SetPrintSize then returns without touching the
  // zoom.
  SetZoom(1, nullptr);
}

void CZoomPane::FitToView(bool onlyShrink) {
  CScalePane::FitToView(onlyShrink);
  // Copied back so that later steps and wheel turns start from the fitted scale.
  fZoom = GetScale().x;
  ZoomChanged();
}

// ---- Mouse ----

bool CZoomPane::SpaceBarPans() const {
  // With no current target the cast yields null, so the space bar pans.
  return fPointerInside || !dynamic_cast<CSystemButton*>(GetCurrentTarget());
}

bool CZoomPane::PrimaryMouseDown(const CMouseButtonEvent& event) {
  // Control and Option take precedence over the space bar, and Option decides the direction when
  // both are down. AdjustCursor tests in the same precedence.
  const CModifierKeys keys = event.GetModifiers();
  if (keys.IsControlDown() || keys.IsOptionDown())
    ZoomClick(event, keys.IsOptionDown());
  else if (!keys.IsSpaceDown() || !SpaceBarPans())
    PlainClick(event);
  else
    Pan(event);
  return true;
}

void CZoomPane::ZoomClick(const CMouseButtonEvent& event, bool zoomOut) {
  // Converted before tracking, which may scroll the pane and shift the view under the pressed
  // point.
  const CPoint at = ViewToImage(event.GetPoint(), ZoomFloor);
  if (zoomOut) {
    ZoomOut(&at);
    return;
  }
  CZoomTracker tracker(this, kTrack_ScrollX | kTrack_ScrollY | kTrack_Idle | kTrack_Constrain);
  tracker.Track(event);
  // One side above 4 is enough: 5 by 1 zooms to the marquee, while one without area steps in at
  // the pressed point.
  CRect marquee;
  tracker.GetMarquee(marquee);
  // A marquee of 4 by 4 or less is a click.
  if (marquee.HasArea() && (marquee.Width() > 4 || marquee.Height() > 4))
    ZoomToRect(marquee, false);
  else
    ZoomIn(&at);
}

void CZoomPane::Pan(const CMouseButtonEvent& event) {
  CPanner panner(this, kPan_Horizontal | kPan_Vertical);
  SetCursor(&GetSystemCursor25006);
  panner.Track(event);
}

void CZoomPane::AdjustCursor(const CMouseEvent& event) {
  const CModifierKeys keys = event.GetModifiers();
  if (keys.IsOptionDown())
    SetCursor(&GetSystemCursor25009);
  else if (keys.IsControlDown())
    SetCursor(&GetSystemCursor25008);
  else if (keys.IsSpaceDown() && SpaceBarPans())
    SetCursor(&GetSystemCursor25005);
  else
    SetCursor(&GetSystemCursor25004);
}

void CZoomPane::MouseEntered(const CPoint& point) {
  CScalePane::MouseEntered(point);
  // The flag pairs each suppression with one release, even if enter or leave arrives twice.
  if (fPointerInside) return;
  fPointerInside = true;
  SuppressSpaceClicks();
}

void CZoomPane::MouseLeft() {
  CScalePane::MouseLeft();
  if (!fPointerInside) return;
  fPointerInside = false;
  ReleaseSpaceClicks();
}

bool CZoomPane::DoWheelScroll(const CMouseEvent& event, int32_t axis, int32_t amount) {
  const CModifierKeys keys = event.GetModifiers();
  if (!IsViewEnabled() || !IsActive() || !keys.IsOptionDown())
    return CScalePane::DoWheelScroll(event, axis, amount);
  if (keys.IsPageScroll()) {
    if (amount > 0)
      ZoomOut(nullptr);
    else if (amount < 0)
      ZoomIn(nullptr);
    return true;
  }
  // A tenth of the gap between the neighbouring steps per notch.
  auto tenth = [](double part, double gap) {
    // Rounding first snaps an in-between zoom to the grid of tenths, then one tenth is added. The
    // clamp stops at the step itself, so at a limit, where part equals gap, 1.1 becomes 1 and the
    // zoom stays put.
    return std::clamp((std::round(part / gap * 10) + 1) / 10, 0.0, 1.0);
  };
  if (amount > 0) {
    const double lo = NextZoomDown(fZoom), hi = NextZoomUp(lo);
    if (hi > lo) SetZoom(hi - (hi - lo) * tenth(hi - fZoom, hi - lo), nullptr);
  } else if (amount < 0) {
    // The gap is looked up in the direction of travel. From 2, hi is 3 and lo is 2, giving 2.1;
    // the mirrored branch above takes 3 down to 2.9.
    const double hi = NextZoomUp(fZoom), lo = NextZoomDown(hi);
    if (lo < hi) SetZoom(lo + (hi - lo) * tenth(fZoom - lo, hi - lo), nullptr);
  }
  return true;
}

// ---- Drawing ----

void CZoomPane::PaintInside(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  CRegion inside(GetContentRect());
  inside.Intersect(area.GetRegion());
  if (!inside.IsEmpty()) port->PaintRegion(inside, CInk(CColor::ConstructFromRGB(255, 255, 255)));
}

void CZoomPane::PaintOutside(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  const CRect content = GetContentRect();
  // Null inks or an empty content rectangle each skip just their own part: the fill or the frame.
  CRegion outside(area.GetRegion());
  outside.Subtract(CRegion(content));
  if (outside.IsEmpty()) return;
  CPortStateSaver saver(*port);
  port->SetClip(outside);
  if (const CInk* workspace = Tool(&CDrawTools::GetWorkspaceInk))
    port->PaintRegion(outside, *workspace);
  if (content.HasArea()) {
    // One pixel larger on each side than the content, so the black frame falls within the clip and
    // covers no image pixel. It is painted after the workspace fill, which would otherwise hide
    // it.
    const CRect ring(content.left - 1, content.top - 1, content.right + 1, content.bottom + 1);
    port->PaintFrameBand(ring, CRect(1, 1, 1, 1), CInk(CColor::ConstructFromRGB(0, 0, 0)));
  }
}

void CZoomPane::Draw(const CDrawArea& area) {
  PaintOutside(area);
  PaintInside(area);
}

// The scroll pane paints these itself; the zoom pane lets a running
// tracker see them again.
void CZoomPane::DrawInsideContent(const CDrawArea& area) { CView::DrawInsideContent(area); }
void CZoomPane::DrawOutsideContent(const CDrawArea& area) { CView::DrawOutsideContent(area); }
void CZoomPane::DrawContentPart(const CDrawArea& area) { PaintInside(area); }
void CZoomPane::DrawMarginPart(const CDrawArea& area) { PaintOutside(area); }

// ---- Builder ----

namespace {
// Constructed during static initialization, passing the default name "CZoomPane" to the base
// builder.
CPaneBuilder<CZoomPane> gZoomPaneBuilder;
}  // namespace

CPaneBuilder<CZoomPane>& ZoomPaneBuilder() { return gZoomPaneBuilder; }

CView* CPaneBuilder<CZoomPane>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CZoomPane(parent, context);
}

}  // namespace Ormund
