// A scroll pane whose content is an image rectangle shown at a scale: one
// image unit becomes local ÷ base resolution × scale view pixels per axis.
// It keeps the scrollable content equal to the scaled image, converts
// between image and view coordinates, keeps a chosen image point in place
// when the scale changes and can fit the image into what it shows. An axis
// the pane does not scroll on is not scaled: there image and view agree.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/panes/scroll/CScrollPane.h"

namespace Ormund {

class CScalePane : public CScrollPane {
 public:
  // From a layout: "view_bounds_width"/"view_bounds_height" give the image
  // size, "scale", "base_resolution", "local_resolution" (and their _x/_y
  // forms) its scale; "fit_in_view" starts in fit mode with
  // "fit_in_view_cushion" pixels free on each side.
  CScalePane(CView* parent, const CQelBuildContext& context);
  // An image of width × height shown at scale, both resolutions given.
  CScalePane(CView* parent, const CQelBuildContext& context, int32_t width, int32_t height,
             const CRealPoint& scale, double resolution);

  // ---- Slots ----
  // Each argument may be null: that value stays. Without an anchor the
  // image point at the centre of what the pane shows stays there; with one
  // the anchor lands at (fx, fy) of it. Rounding null truncates.
  virtual void SetScaling(const CRect* imageRect, const CRealPoint* scale,
                          const CRealPoint* baseResolution, const CRealPoint* localResolution,
                          const CPoint* anchor, double fx = 0.5, double fy = 0.5,
                          RoundingFunction round = nullptr);
  [[nodiscard]] virtual bool IsFitting() const;
  virtual void StartFitting();
  virtual void SetScale(const CRealPoint& scale);
  virtual void FitToView(bool onlyShrink);
  // The image area to render for a view area: one unit of slack on every
  // side, kept inside the image; viewOut is that area back in the view.
  virtual void ImageRectForViewRect(const CRect& viewRect, CRect& imageOut, CRect& viewOut) const;
  virtual void RedrawImageRect(const CRect& imageRect, bool now);
  virtual void ScaleChanged() {}

  // ---- CView ----
  void AdjustToParentResize(const CRect& deltas) override;
  void ContentChanged(const CRect& oldContent) override;

  // The scale that fits the image into the frame less the cushion on each
  // side; 1 when the image or the available area is empty.
  [[nodiscard]] static double FitScale(const CRect& frame, const CRect& imageRect,
                                       const CRealPoint& base, const CRealPoint& local,
                                       int32_t cushion);

  // Conversions between the view's content rectangle and the image
  // rectangle. Integer forms pass each coordinate through `round` (null
  // truncates); real and single-precision forms are exact. The AtZero forms
  // take the content's size placed at 0, 0.
  [[nodiscard]] CPoint ViewToImage(const CPoint& p, RoundingFunction round) const;
  [[nodiscard]] CRect ViewToImage(const CRect& r, RoundingFunction round) const;
  [[nodiscard]] CRealPoint ViewToImage(const CRealPoint& p) const;
  [[nodiscard]] CRealRect ViewToImage(const CRealRect& r) const;
  [[nodiscard]] CFloatRect ViewToImage(const CFloatRect& r) const;
  void ViewToImage(float& x, float& y) const;
  void ViewToImage(CRegion& region, RoundingFunction round) const;
  [[nodiscard]] CPoint ImageToView(const CPoint& p, RoundingFunction round) const;
  [[nodiscard]] CRect ImageToView(const CRect& r, RoundingFunction round) const;
  [[nodiscard]] CRealPoint ImageToView(const CRealPoint& p) const;
  [[nodiscard]] CRealRect ImageToView(const CRealRect& r) const;
  [[nodiscard]] CFloatRect ImageToView(const CFloatRect& r) const;
  void ImageToView(float& x, float& y) const;
  void ImageToView(CRegion& region, RoundingFunction round) const;

  [[nodiscard]] CPoint ViewToImageAtZero(const CPoint& p, RoundingFunction round) const;
  [[nodiscard]] CRect ViewToImageAtZero(const CRect& r, RoundingFunction round) const;
  [[nodiscard]] CRealPoint ViewToImageAtZero(const CRealPoint& p) const;
  [[nodiscard]] CRealRect ViewToImageAtZero(const CRealRect& r) const;
  [[nodiscard]] CFloatRect ViewToImageAtZero(const CFloatRect& r) const;
  void ViewToImageAtZero(float& x, float& y) const;
  void ViewToImageAtZero(CRegion& region, RoundingFunction round) const;
  [[nodiscard]] CPoint ImageToViewAtZero(const CPoint& p, RoundingFunction round) const;
  [[nodiscard]] CRect ImageToViewAtZero(const CRect& r, RoundingFunction round) const;
  [[nodiscard]] CRealPoint ImageToViewAtZero(const CRealPoint& p) const;
  [[nodiscard]] CRealRect ImageToViewAtZero(const CRealRect& r) const;
  [[nodiscard]] CFloatRect ImageToViewAtZero(const CFloatRect& r) const;
  void ImageToViewAtZero(float& x, float& y) const;
  void ImageToViewAtZero(CRegion& region, RoundingFunction round) const;

  const CRect& GetImageRect() const { return fImageRect; }
  const CRealPoint& GetScale() const { return fScale; }
  const CRealPoint& GetBaseResolution() const { return fBaseResolution; }
  const CRealPoint& GetLocalResolution() const { return fLocalResolution; }
  const CRealPoint& GetFactor() const { return fFactor; }
  int32_t GetCushion() const { return fCushion; }
  bool GetFittingFlag() const { return fFitting; }

 protected:
  // The content rectangle placed at 0, 0.
  CRect ContentAtZero() const;

 private:
  void InitScaling(int32_t width, int32_t height, const CRealPoint& scale, const CRealPoint& base,
                   const CRealPoint& local);
  void ReadFitAttributes(const CQelBuildContext& context);

  CRect fImageRect;
  CRealPoint fScale{1, 1};
  CRealPoint fBaseResolution{72, 72};
  CRealPoint fLocalResolution{72, 72};
  CRealPoint fFactor{1, 1};
  int32_t fCushion = 0;
  bool fFitting = false;
};

// Registered as "CScalePane".
template <>
class CPaneBuilder<CScalePane> : public CPaneBuilder<CScrollPane> {
 public:
  explicit CPaneBuilder(const char* className = "CScalePane")
      : CPaneBuilder<CScrollPane>(className) {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CScalePane>& ScalePaneBuilder();

}  // namespace Ormund
