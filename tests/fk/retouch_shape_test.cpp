// Retouch shapes: the ellipse's placement, bounds, binary mask, feathered
// clone and its transform by an affine matrix, and the base shape's
// refusals.
#include "fk/local/retouch/fk_shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_matrix.h"
#include "fk/local/fk_redeye_info.h"

namespace retouch_shape_test {

fk_ellipse Ellipse(double v, double h, double rv, double rh, double rho = 0) {
  fk_ellipse e;
  e.center = dng_point_real64(v, h);
  e.radiusV = rv;
  e.radiusH = rh;
  e.correlation = rho;
  return e;
}

std::vector<uint8_t> Mask(const fk_ellipse& e, int32_t rows, int32_t cols) {
  std::vector<uint8_t> m(size_t(rows) * cols, 7);
  e.RenderMaskBinary8(m.data(), 0, 0, rows, cols, cols);
  return m;
}

// Q at a point for the ellipse's form, in double precision.
double Form(const fk_ellipse& e, double v, double h) {
  const double y = (v - e.center.v) / e.radiusV;
  const double x = (h - e.center.h) / e.radiusH;
  const double rho = e.correlation;
  return (y * y - 2 * rho * x * y + x * x) / (1 - rho * rho);
}

int32_t ErrorOf(const fk_ellipse& e, const dng_matrix& m) {
  try {
    (void)e.TransformedBy(m);
  } catch (const dng_exception& x) {
    return x.ErrorCode();
  }
  return 0;
}

TEST(RetouchShape, PlacesSpotsAndBoundsThem) {
  fk_ellipse e;
  e.SetFromNormalized(dng_point_real64(0.5, 0.5), 0.1,
                      dng_rect_int32(0, 0, 200, 300), 1.5);
  EXPECT_DOUBLE_EQ(e.radiusH, 30.0);
  EXPECT_DOUBLE_EQ(e.radiusV, 30.0);
  EXPECT_EQ(e.center, dng_point_real64(100.0, 150.0));

  const fk_ellipse b = Ellipse(10.5, 10.5, 2, 2);
  EXPECT_EQ(b.Bounds(), dng_rect_real64(8.5, 8.5, 12.5, 12.5));
  EXPECT_EQ(b.IntegerBounds(), dng_rect_int32(8, 8, 13, 13));
  // A spot far off the image still gives bounds that fit.
  EXPECT_EQ(Ellipse(1e300, 0, 1, 1).IntegerBounds().t, INT32_MAX);
}

TEST(RetouchShape, TheMaskIsStrictlyInside) {
  // Centre on pixel (2, 2)'s centre, radius 2: pixel (2, 4) lies on the
  // rim (Q = 1) and stays out.
  const std::vector<uint8_t> m = Mask(Ellipse(2.5, 2.5, 2, 2), 5, 6);
  const char* expected[] = {"000000", "011100", "011100", "011100", "000000"};
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 6; ++c)
      EXPECT_EQ(m[r * 6 + c], expected[r][c] == '1' ? 255 : 0) << r << c;

  // An area placed elsewhere sees the same pixels.
  std::vector<uint8_t> part(4, 7);
  Ellipse(2.5, 2.5, 2, 2).RenderMaskBinary8(part.data(), 2, 3, 2, 2, 2);
  EXPECT_EQ(part, (std::vector<uint8_t>{255, 0, 255, 0}));

  for (const fk_ellipse& empty :
       {Ellipse(2.5, 2.5, 0, 2), Ellipse(2.5, 2.5, 2, 0), fk_ellipse(),
        Ellipse(2.5, 2.5, 2, 2, 1.0)})
    EXPECT_EQ(Mask(empty, 5, 6), std::vector<uint8_t>(30, 0));
}

TEST(RetouchShape, CloneFeathersFromCentreToRim) {
  const fk_ellipse e = Ellipse(2.5, 2.5, 2, 2);
  // Two planes, rows of 6 floats, planes 30 apart.
  std::vector<float> src(60), dst(60);
  for (size_t i = 0; i < 60; ++i) {
    src[i] = 1.0f + float(i % 30) * 0.01f;
    dst[i] = -1.0f;
  }
  struct Case {
    float opacity;
    float centre;  // expected dst at pixel (2, 2), plane 1
  } cases[] = {
      {0.0f, -1.0f}, {1.0f, src[30 + 14]}, {0.5f, 0.5f * (src[44] - 1)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opacity);
    std::vector<float> d = dst;
    e.RetouchClone32(src.data(), 6, 30, d.data(), 6, 30, 2, 0, 0, 5, 6,
                     c.opacity);
    EXPECT_NEAR(d[30 + 14], c.centre, 1e-6f);
    EXPECT_EQ(d[2 * 6 + 4], -1.0f) << "the rim stays";
    EXPECT_EQ(d[0], -1.0f);
    // Between the centre and the rim: Q = 0.25, w = (1 - Q^3)^3.
    const float w = c.opacity * std::pow(1.0f - 0.25f * 0.25f * 0.25f, 3.0f);
    EXPECT_NEAR(d[2 * 6 + 3], -1.0f + (src[15] + 1.0f) * w, 1e-6f);
  }
  std::vector<float> d = dst;
  Ellipse(2.5, 2.5, 0, 0)
      .RetouchClone32(src.data(), 6, 30, d.data(), 6, 30, 2, 0, 0, 5, 6, 1.0f);
  EXPECT_EQ(d, dst);
}

TEST(RetouchShape, TransformsAreAffineImages) {
  const fk_ellipse e = Ellipse(20, 30, 4, 9, 0.3);

  // A quarter turn: (v, h) -> (h, -v); the radii swap, the tilt turns.
  const dng_matrix_3by3 turn(0, 1, 0, -1, 0, 100, 0, 0, 1);
  const fk_ellipse t = e.TransformedBy(turn);
  EXPECT_NEAR(t.radiusV, 9, 1e-12);
  EXPECT_NEAR(t.radiusH, 4, 1e-12);
  EXPECT_NEAR(t.correlation, -0.3, 1e-12);
  EXPECT_EQ(t.center, dng_point_real64(30, 80));

  // Under a shear and a scale, points of the rim land on the new rim.
  const dng_matrix_3by3 shear(1.5, 0.4, 3, -0.2, 0.8, -7, 0, 0, 1);
  const fk_ellipse s = e.TransformedBy(shear);
  const double k = std::sqrt(1 - 0.09);
  for (int i = 0; i < 16; ++i) {
    const double a = i * M_PI / 8;
    const double u = std::cos(a), w = 0.3 * std::cos(a) + k * std::sin(a);
    const double v = e.center.v + u * e.radiusV, h = e.center.h + w * e.radiusH;
    ASSERT_NEAR(Form(e, v, h), 1.0, 1e-12);
    const double v2 = 1.5 * v + 0.4 * h + 3, h2 = -0.2 * v + 0.8 * h - 7;
    EXPECT_NEAR(Form(s, v2, h2), 1.0, 1e-9) << i;
  }

  // Without radii only the centre moves; a flat tilt or a map that folds
  // the ellipse flat is a matrix-math error.
  const fk_ellipse point = Ellipse(1, 2, 0, 5).TransformedBy(shear);
  EXPECT_EQ(point.radiusH, 5.0);
  EXPECT_DOUBLE_EQ(point.center.v, 1.5 + 0.8 + 3);
  EXPECT_EQ(ErrorOf(Ellipse(1, 2, 3, 4, 1.0), shear), dng_error_matrix);
  EXPECT_EQ(ErrorOf(Ellipse(1, 2, 3, 4, -1.5), shear), dng_error_matrix);
  EXPECT_EQ(ErrorOf(e, dng_matrix_3by3(1, 2, 0, 2, 4, 0, 0, 0, 1)),
            dng_error_matrix);
}

TEST(RetouchShape, RedEyeEllipsesConvertBothWays) {
  fk_redeye_ellipse r;
  r.x = 1;
  r.y = 2;
  r.width = 3;
  r.height = 4;
  r.alpha = -0.5;
  const fk_ellipse e(r);
  EXPECT_EQ(e.center, dng_point_real64(2, 1));
  EXPECT_EQ(e.radiusV, 4.0);
  EXPECT_EQ(e.radiusH, 3.0);
  EXPECT_EQ(e.correlation, -0.5);
  EXPECT_EQ(e.ToRedEyeEllipse(), r);
}

TEST(RetouchShape, TheBaseShapeRefusesEveryOperation) {
  const fk_shape base;
  uint8_t byte = 0;
  float f = 0;
  auto code = [](auto&& call) {
    try {
      call();
    } catch (const dng_exception& e) {
      return e.ErrorCode();
    }
    return 0;
  };
  EXPECT_EQ(code([&] { (void)base.Bounds(); }), dng_error_program);
  EXPECT_EQ(code([&] { (void)base.IntegerBounds(); }), dng_error_program);
  EXPECT_EQ(code([&] { base.RenderMaskBinary8(&byte, 0, 0, 1, 1, 1); }),
            dng_error_program);
  EXPECT_EQ(code([&] {
              base.RetouchClone32(&f, 1, 1, &f, 1, 1, 1, 0, 0, 1, 1, 1.0f);
            }),
            dng_error_program);
}

}  // namespace retouch_shape_test
