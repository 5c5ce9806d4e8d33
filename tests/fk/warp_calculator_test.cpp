// Lens-model warp calculators: limits and fold-over, the point mappings,
// the automatic scale, and the table mapping of whole coordinate planes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "fk/lens/profiles/fk_lens_profile_node.h"
#include "fk/lens/warp/fk_warp_calculator.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"
#include "tests/dng/dng_test_util.h"

namespace warp_calculator_test {

// fx = fy = 1000 pixels, centre (999.5, 1499.5) of a 2000 x 3000 area.
const dng_rect_int32 kArea(0, 0, 2000, 3000);

// Builds a lens model with a single radial term, giving the ratio 1 + k1 r^2. With both focal
// lengths at 1000, r is the pixel distance from the centre divided by 1000. The default centre is
// the middle of the pixel centres, (2000 - 1) / 2 and (3000 - 1) / 2; note that the row comes
// before the column.
fk_lens_distortion_profile Model(double k1, int32_t type = 0, double cy = 999.5,
                                 double cx = 1499.5) {
  fk_lens_distortion_profile m;
  m.fModelType = type;
  m.fCommon.fFocalLengthX = m.fCommon.fFocalLengthY = 1000;
  m.fCommon.fImageXCenter = cx;
  m.fCommon.fImageYCenter = cy;
  m.fRadial[0] = k1;
  return m;
}

// Uses one area for all four rectangles and the same model twice, so only the model and alpha vary
// between tests. Limits are not computed here; callers do that before mapping points.
std::unique_ptr<fk_warp_calculator> Make(const fk_lens_distortion_profile& m,
                                         double alpha,
                                         const dng_rect_int32& area = kArea) {
  return MakeWarpCalculator(area, area, area, area, m, m, alpha, 0, 1);
}

// r (1 + k1 r^2) stops growing where 1 + 3 k1 r^2 = 0, at r = 1 / sqrt(-3 k1). Past that radius
// two destinations would share a source, so the limits are refused if the fold lies inside the
// corner. A positive k1 has no such radius.
TEST(WarpCalculator, FoldOverLimits) {
  struct Case {
    double k1, alpha;
    bool ok;
  };
  // Fold radii 1.8257 and 1.7408 against the corner's 1.8021.
  for (const Case& c : {Case{-0.10, 1, true}, Case{-0.11, 1, false},
                        Case{-0.10, 2, false}, Case{0.2, 1, true}}) {
    auto calc = Make(Model(c.k1), c.alpha);
    EXPECT_EQ(calc->ComputeLimits(), c.ok) << c.k1 << " " << c.alpha;
  }
}

TEST(WarpCalculator, AlphaZeroIsIdentity) {
  auto calc = Make(Model(-0.1), 0);
  ASSERT_TRUE(calc->ComputeLimits());
  // Distance from the centre to the corner pixel's centre, normalised by the focal length: about
  // 1.8021. With no correction applied, both limits must equal it.
  const double rmax = std::hypot(999.5, 1499.5) / 1000;
  EXPECT_NEAR(calc->C(), rmax, 1e-12);
  EXPECT_NEAR(calc->D(), rmax, 1e-12);
  for (const dng_point_real64 p :
       {dng_point_real64(10, 20), dng_point_real64(1999, 2999),
        dng_point_real64(999.5, 1499.5)}) {
    const dng_point_real64 a = calc->MapDstToSrc(p), b = calc->MapSrcToDst(p);
    EXPECT_NEAR(a.v, p.v, 1e-9);
    EXPECT_NEAR(a.h, p.h, 1e-9);
    EXPECT_NEAR(b.v, p.v, 1e-6);
    EXPECT_NEAR(b.h, p.h, 1e-6);
  }
}

TEST(WarpCalculator, RectilinearMapsBothWays) {
  auto calc = Make(Model(-0.1), 1);
  ASSERT_TRUE(calc->ComputeLimits());
  // This point lies 1000 pixels right of the centre, at r = 1, where the ratio is 1 - 0.1 = 0.9.
  // The source is therefore 900 pixels out, at column 2399.5, on the same row.
  const dng_point_real64 dst(999.5, 2499.5);
  for (const dng_point_real64 src :
       {calc->MapDstToSrc(dst), calc->MapDstToSrcFull(dst)}) {
    EXPECT_NEAR(src.v, 999.5, 1e-9);
    EXPECT_NEAR(src.h, 2399.5, 1e-9);
  }
  const dng_point_real64 back = calc->MapSrcToDst({999.5, 2399.5});
  EXPECT_NEAR(back.v, 999.5, 1e-4);
  EXPECT_NEAR(back.h, 2499.5, 1e-4);
  // The centre stays where it is.
  const dng_point_real64 c(999.5, 1499.5);
  // Equality is exact here: the radius is zero, so the mapping must return the centre without any
  // rounding.
  EXPECT_EQ(calc->MapSrcToDst(c), c);
  EXPECT_EQ(calc->MapDstToSrc(c), c);
  // Relative points go through the reference area.
  const dng_point_real64 rel =
      calc->MapRelDstToSrc({999.5 / 2000, 2499.5 / 3000});
  EXPECT_NEAR(rel.h, 2399.5 / 3000, 1e-12);
}

TEST(WarpCalculator, FisheyeAmountWidensRadiusAboveFull) {
  fk_lens_distortion_profile m = Model(0, 1);
  m.fFisheye[0] = -0.05;
  auto calc = Make(m, 1.5);
  ASSERT_TRUE(calc->ComputeLimits());
  // A = 1, M = 1.15: the ratio at pixel radius 500 on the row through the
  // centre, scale 1.
  const double F = 1000, r = 500 * 1.15, t = std::atan(r / F);
  // The model's ratio is written as a blend away from the plain 1 / F, with weight A = 1. At 575
  // pixels the angle is about 0.522, which makes the final ratio about 0.895.
  const double g = 1 / F + (t * (1 - 0.05 * t * t) / r - 1 / F);
  const dng_point_real64 ratio = calc->RatioAt({999.5, 1999.5}, 1);
  EXPECT_NEAR(ratio.h, g * 1000, 1e-12);
  EXPECT_NEAR(ratio.v, g * 1000, 1e-12);
  EXPECT_EQ(calc->MapDstToSrcFull({999.5, 1499.5}),
            dng_point_real64(999.5, 1499.5));
}

TEST(WarpCalculator, FisheyeSinglePrecisionFollowsTheFullModel) {
  fk_lens_distortion_profile m = Model(0, 1);
  m.fFisheye[0] = -0.05;
  m.fFisheye[1] = 0.01;
  fk_lens_distortion_profile ca = m;
  ca.fScaleFactor = 1.002;
  ca.fRadial[0] = 0.001;
  // These bounds reach 500 pixels beyond the image on every side, so clamping cannot hide a
  // difference between the two mappings.
  const dng_rect_int32 src(-500, -500, 2500, 3500);
  auto calc = MakeWarpCalculator(src, kArea, kArea, kArea, m, ca, 1.2, 1, 1);
  ASSERT_TRUE(calc->ComputeLimits());
  calc->SetScale(0.9);
  for (const dng_point_real64 p :
       {dng_point_real64(999.5, 1499.5), dng_point_real64(0, 0),
        dng_point_real64(1999, 2999), dng_point_real64(300, 2100)}) {
    const dng_point_real64 full = calc->MapDstToSrcFull(p);
    float v = 0, h = 0;
    calc->MapDstToSrcFloat(float(p.v), float(p.h), v, h);
    // Near 3000 a float's spacing is about 0.00024, so the tolerance allows only a few rounding
    // steps.
    EXPECT_NEAR(v, full.v, 2e-3) << p.v << "," << p.h;
    EXPECT_NEAR(h, full.h, 2e-3) << p.v << "," << p.h;
  }
  // Results stay in the source bounds; NaN goes to one too.
  const dng_rect_int32 window(900, 1400, 1100, 1600);
  auto tight = MakeWarpCalculator(window, kArea, kArea, kArea, m, ca, 1, 1, 1);
  ASSERT_TRUE(tight->ComputeLimits());
  float v = 0, h = 0;
  // The window ends at its last pixel, not at its exclusive edge: column 2999 is held to 1600 - 1
  // = 1599 and row 0 to 900.
  tight->MapDstToSrcFloat(0, 2999, v, h);
  EXPECT_EQ(v, 900.0f);
  EXPECT_EQ(h, 1599.0f);
  tight->MapDstToSrcFloat(std::nanf(""), 10, v, h);
  EXPECT_EQ(v, 900.0f);
  EXPECT_EQ(h, 1400.0f);
  // A rectilinear calculator whose limits were never computed must throw here instead of returning
  // a position.
  EXPECT_EQ(twtest::ErrorOf(
                [&] { Make(Model(-0.1), 1)->MapDstToSrcFloat(0, 0, v, h); }),
            100000);
}

TEST(WarpCalculator, AutoScale) {
  // Centre on a pixel: the top edge's middle has normalised radius 1, the
  // largest ratio 1 + k1.
  const dng_rect_int32 area(0, 0, 2001, 3001);
  auto near = MakeWarpCalculator(area, area, area, area,
                                 Model(-0.000025, 0, 1000, 1500),
                                 Model(-0.000025, 0, 1000, 1500), 1, 0, 1);
  // The 0.7 shows that the search replaces an earlier scale. The ratio at the top edge is
  // 0.999975, near enough to 1 for the result to be exactly 1.
  near->SetScale(0.7);
  near->FindAutoScale(true);
  EXPECT_EQ(near->Scale(), 1.0);

  auto barrel =
      MakeWarpCalculator(area, area, area, area, Model(-0.05, 0, 1000, 1500),
                         Model(-0.05, 0, 1000, 1500), 1, 0, 1);
  barrel->FindAutoScale(true);
  EXPECT_GT(barrel->Scale(), 1.0);
  // Unscaled, the ratio here is 0.95, so the image must be enlarged until the ratio comes just
  // short of 1.
  EXPECT_NEAR(barrel->RatioAt({0, 1500}, barrel->Scale()).v, 0.99997, 2e-5);
  barrel->FindAutoScale(false);
  EXPECT_EQ(barrel->Scale(), 1.0);
}

TEST(WarpCalculator, UnknownModelTypeIsProgramError) {
  try {
    // Model stores any type unchecked, so the error has to come from making the calculator, before
    // any limits are computed.
    Make(Model(0, 2), 1);
    FAIL();
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), 100000);
  }
}

TEST(WarpCalculator, MapBlockUsesTheTable) {
  dng_host host;
  // Source bounds far larger than the image: nothing is clamped by them.
  const dng_rect_int32 big(-20000, -20000, 20000, 20000);
  auto calc = MakeWarpCalculator(big, kArea, kArea, kArea, Model(-0.1),
                                 Model(-0.1), 1, 0, 1);
  std::vector<float> rows = {999.5f, 999.5f, 999.5f, 999.5f};
  std::vector<float> cols = {2499.5f, 1499.5f, 9999.5f, 0};
  std::vector<float> r0 = rows, c0 = cols;
  calc->MapBlock(rows.data(), cols.data(), 1, 4, 4);  // no table yet
  EXPECT_EQ(rows, r0);
  EXPECT_EQ(cols, c0);
  ASSERT_TRUE(calc->Initialize(host, true));
  EXPECT_GT(calc->MaxSrcStep(), 0.9);
  // A radial warp moves columns as the row changes, so this drift cannot be zero.
  EXPECT_GT(calc->MaxCrossDrift().fColumnPerRow, 0);
  // The kernel suite is global, so it is saved here and put back after the loop for whatever runs
  // next.
  const fk_kernel_suite saved = gFkKernels;
  for (const fk_kernel_suite* suite :
       {&PortableKernelSuite(), &SSE2KernelSuite()}) {
    // MapBlock overwrites its coordinates, so each suite starts again from the original inputs.
    // Mapping through a clone also shows that the clone has a usable table.
    rows = r0;
    cols = c0;
    gFkKernels = *suite;
    calc->Clone()->MapBlock(rows.data(), cols.data(), 1, 4, 4);
    EXPECT_NEAR(cols[0], 2399.5, 0.01);
    EXPECT_NEAR(cols[1], 1499.5, 1e-3);
    // Past the table's end: the last entry's ratio.
    EXPECT_NEAR(cols[2], 1499.5 + 8500 * calc->Table()[4096], 0.05);
    EXPECT_NEAR(rows[2], 999.5, 1e-3);
  }
  gFkKernels = saved;

  // Clamped to the source bounds.
  auto small = MakeWarpCalculator(kArea, kArea, kArea, kArea, Model(-0.1),
                                  Model(-0.1), 1, 0, 1);
  ASSERT_TRUE(small->Initialize(host, false));
  // One point lies far before the area and one far after it; they must land on the first pixel and
  // on the last, 1999 and 2999.
  float rr[2] = {-5000, 99999}, cc[2] = {-5000, 99999};
  small->MapBlock(rr, cc, 1, 2, 2);
  EXPECT_EQ(rr[0], 0);
  EXPECT_EQ(cc[0], 0);
  EXPECT_EQ(rr[1], 1999);
  EXPECT_EQ(cc[1], 2999);
}

}  // namespace warp_calculator_test
