// Retouch shapes: which pixels of an image a heal, clone or red-eye spot
// touches, and how strongly. A shape gives its real bounds, an 8-bit
// inside/outside mask and a feathered blend of a float source into a float
// destination. The one concrete shape is the ellipse, with an optional
// tilt (correlation) term; mask rendering and the post-crop vignette use
// its placement, bounds and transform by a matrix too.
#pragma once

#include <cstdint>

#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"

class dng_matrix;
struct fk_redeye_ellipse;

class fk_shape {
 public:
  fk_shape() = default;
  virtual ~fk_shape() = default;
  fk_shape(const fk_shape&) = default;
  fk_shape& operator=(const fk_shape&) = default;

  // {top, left, bottom, right} in pixels. The base forms raise a program
  // error: a shape must say what it covers.
  virtual dng_rect_real64 Bounds() const;
  // 255 inside and 0 outside over rows x cols pixels from (top, left);
  // `data` is the area's first byte, rows `rowStep` bytes apart.
  virtual void RenderMaskBinary8(uint8_t* data, int32_t top, int32_t left,
                                 uint32_t rows, uint32_t cols,
                                 int32_t rowStep) const;
  // dst += (src - dst) * weight for every plane of each pixel inside, the
  // weight falling from `opacity` at the centre to 0 at the rim. Both
  // pointers address the area's first sample; steps count floats.
  virtual void RetouchClone32(const float* src, int32_t srcRowStep,
                              int32_t srcPlaneStep, float* dst,
                              int32_t dstRowStep, int32_t dstPlaneStep,
                              uint32_t planes, int32_t top, int32_t left,
                              uint32_t rows, uint32_t cols,
                              float opacity) const;

  // The bounds widened to whole pixels.
  dng_rect_int32 IntegerBounds() const;
};

// Inside where Q = A dy^2 + B dx dy + C dx^2 < 1 at pixel centres, with
// A = 1 / ((1 - rho^2) rV^2), B = -2 rho / ((1 - rho^2) rV rH) and
// C = 1 / ((1 - rho^2) rH^2); Q is evaluated in single precision.
class fk_ellipse : public fk_shape {
 public:
  fk_ellipse() = default;
  explicit fk_ellipse(const fk_redeye_ellipse& e);
  fk_redeye_ellipse ToRedEyeEllipse() const;

  // A circle of `radius` (a fraction of the output's longer side) around
  // a normalised centre inside `area`, for an output aspect ratio (width
  // over height).
  void SetFromNormalized(const dng_point_real64& normCenter, double radius,
                         const dng_rect_int32& area, double aspect);

  // Exact also for a tilted ellipse.
  dng_rect_real64 Bounds() const override;
  void RenderMaskBinary8(uint8_t* data, int32_t top, int32_t left,
                         uint32_t rows, uint32_t cols,
                         int32_t rowStep) const override;
  void RetouchClone32(const float* src, int32_t srcRowStep,
                      int32_t srcPlaneStep, float* dst, int32_t dstRowStep,
                      int32_t dstPlaneStep, uint32_t planes, int32_t top,
                      int32_t left, uint32_t rows, uint32_t cols,
                      float opacity) const override;

  // The image under the affine map of the matrix's first two rows, which
  // maps (row, column, 1) as TransformPointAffine does. A matrix-math
  // error when the tilt is not below 1 in size, before or after, or the
  // map folds the ellipse flat; without radii only the centre moves.
  [[nodiscard]] fk_ellipse TransformedBy(const dng_matrix& matrix) const;

  dng_point_real64 center;  // {row, column} in pixels
  double radiusV = 0.0;
  double radiusH = 0.0;
  double correlation = 0.0;  // rho, |rho| < 1
};
