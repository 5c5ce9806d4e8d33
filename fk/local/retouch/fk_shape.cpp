/*
 * Turns an ellipse in pixel coordinates into per-pixel work: a binary mask and a feathered blend.
 * Both go through QuadraticForm, which reduces centre, radii and tilt to three coefficients and
 * hands each inside pixel to a callback, so mask and blend agree on which pixels are covered. The
 * base class raises errors for what a shape must supply itself and derives whole-pixel bounds from
 * the virtual real ones. Placement and mapping by a matrix work in double precision, ahead of that
 * reduction.
 */
#include "fk/local/retouch/fk_shape.h"

#include <cmath>
#include <cstddef>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_matrix.h"
#include "fk/local/fk_redeye_info.h"
#include "fk/settings/fk_crop_params.h"

namespace {

// Subtracts in double, so a span wider than int32 cannot overflow; an empty or inverted pair gives
// 0.
double ShapeExtent(int32_t a, int32_t b) { return b > a ? double(b) - a : 0.0; }

// Whole-pixel edges held to the int32 range (and NaN to 0), so a wild
// spot cannot overflow the conversion.
int32_t PinToInt32(double x) {
  if (!(x > -2147483648.0)) return x < 0.0 ? INT32_MIN : 0;
  if (x >= 2147483647.0) return INT32_MAX;
  return int32_t(x);
}

// The ellipse's quadratic form as the pixel loops use it: coefficients
// and the offsets from the pixel centres, all single precision.
struct QuadraticForm {
  bool empty = true;
  float a = 0.0f;
  float b = 0.0f;
  float c = 0.0f;
  float offV = 0.0f;
  float offH = 0.0f;

  explicit QuadraticForm(const fk_ellipse& e) {
    const double rho = e.correlation;
    // Without both radii, or with a flat tilt, no pixel is inside.
    if (!(e.radiusV > 0.0) || !(e.radiusH > 0.0) || !(std::fabs(rho) < 1.0))
      return;
    // With rho 0, k is 1 and the cross term vanishes: radiusV 2 and radiusH 4 give a = 0.25 and c
    // = 0.0625, so a pixel 1 down and 2 across has Q = 0.5 and is inside.
    const double k = 1.0 / (1.0 - rho * rho);
    a = float(k / (e.radiusV * e.radiusV));
    b = float(-2.0 * rho * k / (e.radiusV * e.radiusH));
    c = float(k / (e.radiusH * e.radiusH));
    // A pixel's centre lies half a pixel past its index, so adding this offset to a row gives the
    // distance from the ellipse's centre: centre 10.5 and row 10 give 0.
    offV = float(0.5 - e.center.v);
    offH = float(0.5 - e.center.h);
    empty = false;
  }

  // Calls f(row index, column index, Q) for every pixel inside.
  template <class F>
  void ForEachInside(int32_t top, int32_t left, uint32_t rows, uint32_t cols,
                     F f) const {
    if (empty) return;
    for (uint32_t i = 0; i < rows; ++i) {
      const float dy = float(top + int64_t(i)) + offV;
      const float ady2 = a * dy * dy;
      const float bdy = b * dy;
      float dx = float(left) + offH;
      for (uint32_t j = 0; j < cols; ++j, dx += 1.0f) {
        const float q = (c * dx + bdy) * dx + ady2;
        if (q < 1.0f) f(i, j, q);
      }
    }
  }
};

}  // namespace

// ---- fk_shape ----------------------------------------------------------

dng_rect_real64 fk_shape::Bounds() const {
  ThrowProgramError("fk_shape::Bounds not implemented");
}

void fk_shape::RenderMaskBinary8(uint8_t*, int32_t, int32_t, uint32_t, uint32_t,
                                 int32_t) const {
  ThrowProgramError("fk_shape::RenderMaskBinary8 not implemented");
}

void fk_shape::RetouchClone32(const float*, int32_t, int32_t, float*, int32_t,
                              int32_t, uint32_t, int32_t, int32_t, uint32_t,
                              uint32_t, float) const {
  ThrowProgramError("fk_shape::RetouchClone32 not implemented");
}

dng_rect_int32 fk_shape::IntegerBounds() const {
  // A virtual call, so a shape that does not override Bounds raises its program error here too.
  // Edges then move outward: 9.3 to 12.1 becomes 9 to 13.
  const dng_rect_real64 r = Bounds();
  return dng_rect_int32(PinToInt32(std::floor(r.t)),
                        PinToInt32(std::floor(r.l)), PinToInt32(std::ceil(r.b)),
                        PinToInt32(std::ceil(r.r)));
}

// ---- fk_ellipse --------------------------------------------------------

fk_ellipse::fk_ellipse(const fk_redeye_ellipse& e)
    : center(e.y, e.x),
      radiusV(e.height),
      radiusH(e.width),
      correlation(e.alpha) {}

fk_redeye_ellipse fk_ellipse::ToRedEyeEllipse() const {
  fk_redeye_ellipse e;
  e.x = center.h;
  e.y = center.v;
  e.width = radiusH;
  e.height = radiusV;
  e.alpha = correlation;
  return e;
}

void fk_ellipse::SetFromNormalized(const dng_point_real64& normCenter,
                                   double radius, const dng_rect_int32& area,
                                   double aspect) {
  const double w = ShapeExtent(area.l, area.r);
  const double h = ShapeExtent(area.t, area.b);
  center.h = w * normCenter.h + area.l;
  center.v = h * normCenter.v + area.t;
  // The longer output side sets the scale. A 300 wide, 200 high area with aspect 1.5 and radius
  // 0.1 gives radiusH 30 and radiusV 200 * 1.5 * 0.1 = 30; an area of other proportions gets
  // unequal radii.
  if (aspect >= 1.0) {
    radiusH = w * radius;
    radiusV = h * aspect * radius;
  } else {
    radiusV = h * radius;
    radiusH = w * radius / aspect;
  }
  correlation = 0.0;
}

dng_rect_real64 fk_ellipse::Bounds() const {
  // The radii are the half extents even with tilt: for a fixed dy the smallest Q over dx is dy^2 /
  // radiusV^2, which reaches 1 at radiusV, and likewise across.
  return dng_rect_real64(center.v - radiusV, center.h - radiusH,
                         center.v + radiusV, center.h + radiusH);
}

void fk_ellipse::RenderMaskBinary8(uint8_t* data, int32_t top, int32_t left,
                                   uint32_t rows, uint32_t cols,
                                   int32_t rowStep) const {
  // Clears first because the pass below writes only inside pixels; an ellipse without radii
  // therefore leaves an all-zero mask.
  for (uint32_t i = 0; i < rows; ++i) {
    uint8_t* row = data + ptrdiff_t(i) * rowStep;
    for (uint32_t j = 0; j < cols; ++j) row[j] = 0;
  }
  QuadraticForm(*this).ForEachInside(top, left, rows, cols,
                                     [&](uint32_t i, uint32_t j, float) {
                                       data[ptrdiff_t(i) * rowStep + j] = 255;
                                     });
}

void fk_ellipse::RetouchClone32(const float* src, int32_t srcRowStep,
                                int32_t srcPlaneStep, float* dst,
                                int32_t dstRowStep, int32_t dstPlaneStep,
                                uint32_t planes, int32_t top, int32_t left,
                                uint32_t rows, uint32_t cols,
                                float opacity) const {
  QuadraticForm(*this).ForEachInside(
      top, left, rows, cols, [&](uint32_t i, uint32_t j, float q) {
        // Q grows with the squared distance, so (1 - Q^3)^3 stays nearly flat in the middle:
        // halfway to the rim Q is 0.25 and the weight about 0.95 of opacity, at Q = 0.5 about
        // 0.67.
        const float q3 = q * q * q;
        const float u = 1.0f - q3;
        const float w = opacity * (u * u * u);
        const float* s = src + ptrdiff_t(i) * srcRowStep + j;
        float* d = dst + ptrdiff_t(i) * dstRowStep + j;
        for (uint32_t p = 0; p < planes; ++p) {
          float& x = d[ptrdiff_t(p) * dstPlaneStep];
          x += (s[ptrdiff_t(p) * srcPlaneStep] - x) * w;
        }
      });
}

fk_ellipse fk_ellipse::TransformedBy(const dng_matrix& m) const {
  fk_ellipse result = *this;
  result.center = TransformPointAffine(m, center);
  const double rho = correlation;
  if (!(std::fabs(rho) < 1.0)) ThrowMatrixMathError();
  if (radiusH <= 0.0 || radiusV <= 0.0) return result;

  // Q(d) = d' S d over d = (dy, dx). A point d of this ellipse lands on
  // L d, so the new form is N' S N with N the inverse of the linear part.
  const double k = 1.0 / (1.0 - rho * rho);
  const double s[2][2] = {
      {k / (radiusV * radiusV), -rho * k / (radiusV * radiusH)},
      {-rho * k / (radiusV * radiusH), k / (radiusH * radiusH)}};
  // Translation is left out, since it moves the centre but not the shape; the third row and column
  // only pad the 2 x 2 part.
  const dng_matrix_3by3 linear(m[0][0], m[0][1], 0.0, m[1][0], m[1][1], 0.0,
                               0.0, 0.0, 1.0);
  const dng_matrix n = MatrixInvert(linear);
  double t[2][2];  // N' S N
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) {
      double sum = 0.0;
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) sum += n[i][r] * s[i][j] * n[j][c];
      t[r][c] = sum;
    }
  const double a = t[0][0];
  const double b = 2.0 * t[0][1];
  const double c = t[1][1];
  if (!(a > 0.0) || !(c > 0.0)) ThrowMatrixMathError();
  // Reads tilt and radii back by undoing the coefficients' definitions. Doubling both axes makes N
  // half the identity, so a and c fall to a quarter, the tilt stays and both radii double.
  const double rho2 = -(b / 2.0) / std::sqrt(a * c);
  if (!(std::fabs(rho2) < 1.0)) ThrowMatrixMathError();
  result.correlation = rho2;
  result.radiusV = std::sqrt(1.0 / ((1.0 - rho2 * rho2) * a));
  result.radiusH = std::sqrt(1.0 / ((1.0 - rho2 * rho2) * c));
  return result;
}
