// The perspective warp: the projective matrix from the four settings, its
// guards, and the kernel against the point map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dng/base/dng_host.h"
#include "fk/lens/warp/fk_perspective_transform.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"

namespace perspective_transform_test {

using settings = fk_perspective_transform::settings;

// Sets the four values the tests vary and leaves any other field of the settings at its default.
settings Make(int32_t v, int32_t h, int32_t rotate, int32_t scale) {
  settings s;
  s.fVertical = v;
  s.fHorizontal = h;
  s.fRotate = rotate;
  s.fScale = scale;
  return s;
}

TEST(Perspective, DefaultsAreIdentity) {
  const settings s;
  EXPECT_FALSE(fk_perspective_transform::IsActive(s));
  const fk_perspective_transform t(1.5, false, 35, s);
  EXPECT_FALSE(t.MayUncoverEdges());
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(t.Forward()[i][j], i == j ? 1 : 0, 1e-12);
  // Points are normalised, with v and h running from 0 to 1 across the image, whatever its pixel
  // size.
  const dng_point_real64 p = t.MapDstToSrc({0.3, 0.8});
  EXPECT_NEAR(p.v, 0.3, 1e-12);
  EXPECT_NEAR(p.h, 0.8, 1e-12);
}

TEST(Perspective, ScaleAndFocalLength) {
  const fk_perspective_transform half(1.5, false, 35, Make(0, 0, 0, 50));
  EXPECT_TRUE(half.MayUncoverEdges());
  // Scaling works about the centre: 0.75 lies 0.25 from it, and at 50 percent that becomes 0.25 /
  // 0.5 = 0.5 in the source, so h is 1.0. The v coordinate is at the centre and stays.
  const dng_point_real64 p = half.MapDstToSrc({0.5, 0.75});
  EXPECT_NEAR(p.v, 0.5, 1e-12);
  EXPECT_NEAR(p.h, 1.0, 1e-12);
  // Focal lengths are held to 10 through 1000, so 5 is raised and 2000 lowered.
  EXPECT_EQ(
      fk_perspective_transform(1, false, 5, Make(0, 0, 0, 90)).FocalLength(),
      10);
  EXPECT_EQ(
      fk_perspective_transform(1, false, 2000, Make(0, 0, 0, 90)).FocalLength(),
      1000);
  const fk_perspective_transform keystone(1.5, false, 100,
                                          Make(100, 0, 0, 100));
  EXPECT_NEAR(keystone.Keystone(), 0.3, 1e-12);
  EXPECT_NEAR(keystone.Stretch(), 2.019431, 1e-6);
}

TEST(Perspective, MirroringReversesRotate) {
  const fk_perspective_transform a(1.5, false, 35, Make(0, 0, 100, 100));
  const fk_perspective_transform b(1.5, true, 35, Make(0, 0, 100, 100));
  // A rotate setting of 100 means 10 degrees; mirroring negates the angle.
  EXPECT_NEAR(a.Rotation(), 10 * M_PI / 180, 1e-12);
  EXPECT_EQ(b.Rotation(), -a.Rotation());
  const dng_point_real64 pa = a.MapDstToSrc({0.2, 0.2});
  const dng_point_real64 pb = b.MapDstToSrc({0.2, 0.2});
  EXPECT_NE(pa.v, pb.v);
  // IsEqual compares settings, not resulting maps: a differs from a transform with the opposite
  // setting, yet equals b, whose angle is reversed by mirroring alone.
  EXPECT_FALSE(a.IsEqual(
      fk_perspective_transform(1.5, false, 35, Make(0, 0, -100, 100))));
  EXPECT_TRUE(a.IsEqual(b));  // same settings
}

TEST(Perspective, PointsPastTheVanishingLineStayFinite) {
  // The shortest focal length with strong keystone puts the far points where a plain projective
  // division could reach zero or change sign.
  const fk_perspective_transform t(1.5, false, 10, Make(100, 40, 0, 100));
  for (double v : {-50.0, -5.0, 0.0, 5.0, 50.0})
    for (double h : {-50.0, 0.5, 50.0}) {
      const dng_point_real64 a = t.MapSrcToDst({v, h});
      const dng_point_real64 b = t.MapDstToSrc({v, h});
      EXPECT_TRUE(std::isfinite(a.v) && std::isfinite(a.h));
      EXPECT_TRUE(std::isfinite(b.v) && std::isfinite(b.h));
    }
  // Inside the safe range the two maps undo each other.
  const dng_point_real64 q = t.MapSrcToDst(t.MapDstToSrc({0.4, 0.6}));
  EXPECT_NEAR(q.v, 0.4, 1e-9);
  EXPECT_NEAR(q.h, 0.6, 1e-9);
}

TEST(Perspective, KernelFollowsThePointMap) {
  dng_host host;
  // 80 by 120 matches the aspect of 1.5 given to the transform, so these sizes alone convert
  // between pixels and normalised points.
  const dng_rect_int32 ref(0, 0, 80, 120);
  fk_perspective_transform t(1.5, false, 50, Make(30, -20, 25, 90));
  t.Prepare(host, ref, ref, ref, ref, ref, ref, true);
  EXPECT_GT(t.MaxSrcStep(), 0.5);
  const fk_kernel_suite saved = gFkKernels;
  for (const fk_kernel_suite* suite :
       {&PortableKernelSuite(), &SSE2KernelSuite()}) {
    gFkKernels = *suite;
    // Rows of 11 starting one float past a 16-byte boundary.
    alignas(16) float rows[3 * 12], cols[3 * 12];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 11; ++j) {
        // Each row takes 12 floats, one lead and 11 positions. As 12 floats are 48 bytes, every
        // row keeps the same offset from a 16-byte boundary.
        rows[i * 12 + 1 + j] = float(10 + 25 * i);
        cols[i * 12 + 1 + j] = float(11 * j);
      }
    rows[0] = cols[0] = -1234;
    // MapBlock works in place: the arrays go in holding destination pixel positions and come back
    // holding source positions.
    t.MapBlock(rows + 1, cols + 1, 3, 11, 12, -1);
    EXPECT_EQ(rows[0], -1234);  // nothing before the row
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 11; ++j) {
        // Pixel i has its centre at i + 0.5, so row 10 is 10.5 / 80. The way back subtracts the
        // 0.5 again, then clamps to the last row or column.
        const dng_point_real64 s =
            t.MapDstToSrc({(10 + 25 * i + 0.5) / 80, (11 * j + 0.5) / 120});
        EXPECT_NEAR(rows[i * 12 + 1 + j], std::clamp(s.v * 80 - 0.5, 0.0, 79.0),
                    1e-3);
        EXPECT_NEAR(cols[i * 12 + 1 + j],
                    std::clamp(s.h * 120 - 0.5, 0.0, 119.0), 1e-3);
      }
  }
  // Puts the global kernel table back for the tests that follow.
  gFkKernels = saved;
}

}  // namespace perspective_transform_test
