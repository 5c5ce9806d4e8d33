// Points and circles through warps: bounds, growth, the circle mapping and
// its inverse fit, and the digest that identifies a warp.
#include <gtest/gtest.h>

#include <memory>

#include "dng/io/dng_stream.h"
#include "fk/lens/warp/fk_perspective_transform.h"
#include "fk/lens/warp/fk_warp_shapes.h"

namespace warp_shapes_test {

// Scales about the centre of the relative area by k.
class scale_warp final : public fk_warp_transform {
 public:
  scale_warp(double aspect, double k) : fk_warp_transform(aspect), fK(k) {}
  std::unique_ptr<fk_warp_transform> Clone() const override {
    return std::make_unique<scale_warp>(*this);
  }
  bool IsEqual(const fk_warp_transform&) const override { return false; }
  void WriteFingerprint(dng_stream&) const override {}
  dng_point_real64 MapSrcToDst(const dng_point_real64& p) const override {
    return dng_point_real64(0.5 + (p.v - 0.5) * fK, 0.5 + (p.h - 0.5) * fK);
  }
  dng_point_real64 MapDstToSrc(const dng_point_real64& p) const override {
    return dng_point_real64(0.5 + (p.v - 0.5) / fK, 0.5 + (p.h - 0.5) / fK);
  }
  void Prepare(dng_host&, const dng_rect_int32&, const dng_rect_int32&,
               const dng_rect_int32&, const dng_rect_int32&,
               const dng_rect_int32&, const dng_rect_int32&, bool) override {}
  void MapBlock(float*, float*, uint32_t, uint32_t, int32_t,
                int32_t) const override {}

 private:
  double fK;
};

fk_perspective_transform Perspective(int32_t vertical) {
  fk_perspective_transform::settings s;
  s.fVertical = vertical;
  return fk_perspective_transform(1.5, false, 35, s);
}

}  // namespace warp_shapes_test

using namespace warp_shapes_test;

TEST(WarpShapes, BoundsAndGrowth) {
  EXPECT_EQ(CircleBounds({10.5, 20.5, 2}), dng_rect_int32(8, 18, 13, 23));
  EXPECT_EQ(CircleBounds({-1.25, 0, 0.5}), dng_rect_int32(-2, -1, 0, 1));
  EXPECT_EQ(ExpandRect(dng_rect_int32(0, 0, 100, 201)),
            dng_rect_int32(-50, -100, 150, 301));
  // An inverted rectangle does not shrink.
  EXPECT_EQ(ExpandRect(dng_rect_int32(10, 10, 4, 4)),
            dng_rect_int32(10, 10, 4, 4));
}

TEST(WarpShapes, CirclesThroughWarps) {
  const fk_warp_circle circle{0.4, 0.6, 0.1};
  for (double aspect : {1.5, 1.0, 0.5}) {
    const scale_warp identity(aspect, 1.0);
    const fk_warp_circle fit = FitCircle(identity, circle);
    EXPECT_DOUBLE_EQ(fit.fRow, circle.fRow);
    EXPECT_DOUBLE_EQ(fit.fCol, circle.fCol);
    EXPECT_NEAR(fit.fRadius, circle.fRadius, 1e-15) << aspect;

    // Scaling by 2 doubles the radius whatever the aspect; the fit inverts it.
    const scale_warp twice(aspect, 2.0);
    const fk_warp_circle mapped = MapCircle(twice, circle);
    EXPECT_NEAR(mapped.fRow, 0.3, 1e-12);
    EXPECT_NEAR(mapped.fCol, 0.7, 1e-12);
    EXPECT_NEAR(mapped.fRadius, 0.2, 1e-12) << aspect;
    const fk_warp_circle back = FitCircle(twice, mapped);
    EXPECT_NEAR(back.fRow, circle.fRow, 1e-12);
    EXPECT_NEAR(back.fCol, circle.fCol, 1e-12);
    EXPECT_NEAR(back.fRadius, circle.fRadius, 1e-12) << aspect;
  }
  // A zero radius stays zero rather than turning into NaN.
  EXPECT_EQ(FitCircle(scale_warp(1, 2), {0.5, 0.5, 0}).fRadius, 0.0);

  const dng_point_real64 p(0.25, 0.75);
  const scale_warp twice(1, 2);
  EXPECT_NEAR(MapPoint(twice, true, p).v, 0.0, 1e-15);
  EXPECT_NEAR(MapPoint(twice, false, p).h, 0.625, 1e-15);
}

TEST(WarpShapes, EllipsesThroughWarps) {
  struct Case {
    double k;
    fk_warp_ellipse in;
    fk_warp_ellipse expected;
  } cases[] = {
      // A circle through the identity comes back with skew 0.
      {1.0, {0.4, 0.6, 0.1, 0.1, 0}, {0.4, 0.6, 0.1, 0.1, 0}},
      // Scaling moves the centre and scales both radii.
      {2.0, {0.4, 0.6, 0.1, 0.05, 0}, {0.3, 0.7, 0.2, 0.1, 0}},
  };
  for (const Case& c : cases) {
    const scale_warp warp(1.5, c.k);
    const fk_warp_ellipse r = MapEllipseSrcToDst(warp, c.in);
    EXPECT_NEAR(r.fRow, c.expected.fRow, 1e-12) << c.k;
    EXPECT_NEAR(r.fCol, c.expected.fCol, 1e-12) << c.k;
    EXPECT_NEAR(r.fRadiusV, c.expected.fRadiusV, 1e-12) << c.k;
    EXPECT_NEAR(r.fRadiusH, c.expected.fRadiusH, 1e-12) << c.k;
    EXPECT_NEAR(r.fSkew, c.expected.fSkew, 1e-12) << c.k;
    const fk_warp_ellipse back = MapEllipseDstToSrc(warp, r);
    EXPECT_NEAR(back.fRadiusV, c.in.fRadiusV, 1e-12) << c.k;
  }
  // A tilted ellipse keeps the sign of its tilt, within the clamp.
  const fk_warp_ellipse tilted =
      MapEllipseSrcToDst(scale_warp(1, 1), {0.5, 0.5, 0.2, 0.1, 0.6});
  EXPECT_GT(tilted.fSkew, 0.3);
  EXPECT_LE(tilted.fSkew, 0.95);
  const fk_warp_ellipse negative =
      MapEllipseSrcToDst(scale_warp(1, 1), {0.5, 0.5, 0.2, 0.1, -0.6});
  EXPECT_NEAR(negative.fSkew, -tilted.fSkew, 1e-12);
}

TEST(WarpShapes, DigestFollowsTheSettings) {
  EXPECT_EQ(TransformDigest(Perspective(10)), TransformDigest(Perspective(10)));
  EXPECT_NE(TransformDigest(Perspective(10)), TransformDigest(Perspective(11)));
}
