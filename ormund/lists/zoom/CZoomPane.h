// A scale pane with one zoom for both axes, as an image viewer uses it: a
// fixed ladder of zoom steps between limits, zoom to a dragged marquee
// (Control-drag), one step in (Control-click) or out (Option-click), hand
// panning with the space bar held, Option-wheel zooming, fit on screen, fit
// in view, actual pixels and print size. While the pointer is inside, the
// space bar presses no native button, so it stays free for panning.
#pragma once

#include <cstdint>

#include "ormund/lists/zoom/CScalePane.h"

namespace Ormund {

class CZoomPane : public CScalePane {
 public:
  // From a layout: the scale pane's attributes, then "zoom" (1), "zoom_min"
  // (0.0625) and "zoom_max" (16).
  CZoomPane(CView* parent, const CQelBuildContext& context);
  // An image of width × height at one resolution, shown at zoom.
  CZoomPane(CView* parent, const CQelBuildContext& context, int32_t width, int32_t height,
            double resolution, double zoom, double zoomMin, double zoomMax);
  ~CZoomPane() override;

  // ---- Slots ----
  // Each anchor is an image point or null (keep the centre where it is).
  virtual void SetZoom(double zoom, const CPoint* anchor);
  virtual void ZoomIn(const CPoint* anchor);
  virtual void ZoomOut(const CPoint* anchor);
  // Zooms so that a view rectangle fills what the pane shows.
  virtual void ZoomToRect(const CRect& viewRect, bool onlyShrink);
  [[nodiscard]] virtual double NextZoomUp(double zoom) const;
  [[nodiscard]] virtual double NextZoomDown(double zoom) const;
  [[nodiscard]] virtual double GetFitZoom() const;
  virtual void FitOnScreen();
  virtual void FitInView();
  virtual void SetPrintSize(bool on);
  virtual void ActualPixels();
  virtual void UpdateZoomLimits();
  virtual void ZoomChanged() {}
  virtual void ZoomClick(const CMouseButtonEvent& event, bool zoomOut);
  virtual void Pan(const CMouseButtonEvent& event);
  virtual void PlainClick(const CMouseButtonEvent&) {}

  // The zoom at which the image's width (height) takes n pixels; 1 when n,
  // the image's extent or a resolution is not positive.
  [[nodiscard]] double FitScaleX(int32_t n) const;
  [[nodiscard]] double FitScaleY(int32_t n) const;

  // ---- CScalePane ----
  void FitToView(bool onlyShrink) override;

  // ---- CView ----
  void Draw(const CDrawArea& area) override;
  void DrawInsideContent(const CDrawArea& area) override;
  void DrawOutsideContent(const CDrawArea& area) override;
  void DrawContentPart(const CDrawArea& area) override;
  void DrawMarginPart(const CDrawArea& area) override;
  void MouseEntered(const CPoint& point) override;
  void MouseLeft() override;
  void AdjustCursor(const CMouseEvent& event) override;
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;
  bool ContextMouseDown(const CMouseButtonEvent&) override { return true; }
  bool DoWheelScroll(const CMouseEvent& event, int32_t axis, int32_t amount) override;

  double GetZoom() const { return fZoom; }
  double GetZoomMin() const { return fZoomMin; }
  double GetZoomMax() const { return fZoomMax; }
  double GetMinZoom() const { return fMinZoom; }
  double GetMaxZoom() const { return fMaxZoom; }
  bool IsPrintSize() const { return fPrintSize; }
  bool IsPointerInside() const { return fPointerInside; }

  // The ladder, ascending.
  static constexpr double kZoomSteps[] = {0.001,   0.005, 0.01,    0.025, 0.0625, 0.125, 0.25,
                                          1.0 / 3, 0.5,   2.0 / 3, 1,     2,      3,     4,
                                          6,       8,     10,      12,    16};

 protected:
  // The open-hand cursor shows for the space bar unless a native push
  // button has the keys and the pointer is elsewhere.
  bool SpaceBarPans() const;

 private:
  void InitZoom(double zoom, double zoomMin, double zoomMax);
  void PaintOutside(const CDrawArea& area);
  void PaintInside(const CDrawArea& area);

  double fZoom = 1;
  double fZoomMin = 0.0625;
  double fZoomMax = 16;
  double fMinZoom = 0.0625;
  double fMaxZoom = 16;
  bool fPrintSize = false;
  bool fPointerInside = false;
};

// Registered as "CZoomPane".
template <>
class CPaneBuilder<CZoomPane> : public CPaneBuilder<CScalePane> {
 public:
  explicit CPaneBuilder(const char* className = "CZoomPane")
      : CPaneBuilder<CScalePane>(className) {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CZoomPane>& ZoomPaneBuilder();

}  // namespace Ormund
