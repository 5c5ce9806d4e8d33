// Manual distortion and manual chromatic aberration as warps: amounts,
// point maps, the kernels against the point maps, and the plane scales of
// the aberration settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dng/base/dng_host.h"
#include "fk/host/fk_host.h"
#include "fk/lens/fk_ca_plane_model.h"
#include "fk/lens/fk_manual_ca.h"
#include "fk/lens/warp/fk_manual_lens_transforms.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"
#include "tests/fk/analysis_test_negative.h"

namespace manual_lens_transforms_test {

// Checks two lens warps against figures worked out beforehand. The distortion's point map is
// tested by itself and then serves as the reference for the block kernels; the aberration warp
// scales planes by their own factors about the image centre. Prepare has to give a transform its
// frames before MapBlock is called. The last test follows aberration settings through a plane
// model into the kind of scale vector such a transform takes.
const dng_rect_int32 kRef(0, 0, 100, 150);

TEST(ManualDistortion, AmountGivesCurveAndFigures) {
  struct Case {
    int32_t amount;
    double k, step;
    bool uncovers;
  };
  // A positive amount gives a negative k and a largest step of 1 - k: 1.4 for 100, 1.2 for 50. At
  // -100, k is 0.5 and the step is 1 + 2k = 2.
  for (const Case& c : {Case{100, -0.4, 1.4, true}, Case{-100, 0.5, 2, false},
                        Case{50, -0.2, 1.2, true}}) {
    const fk_manual_distortion_transform t(1.5, 1, c.amount, nullptr);
    EXPECT_DOUBLE_EQ(t.K(), c.k);
    EXPECT_DOUBLE_EQ(t.MaxSrcStep(), c.step);
    EXPECT_EQ(t.MayUncoverEdges(), c.uncovers);
    EXPECT_DOUBLE_EQ(t.MaxCrossDrift().fColumnPerRow, 2 * std::abs(c.k));
    EXPECT_DOUBLE_EQ(t.MaxCrossDrift().fRowPerColumn, 2 * std::abs(c.k));
  }
}

TEST(ManualDistortion, PointMaps) {
  const fk_manual_distortion_transform t(1.5, 1, 100, nullptr);
  // Points are (v, h) in fractions of the frame. This one is on the middle row, so v stays. Its
  // offset 0.4 is 0.8 of the half width, so r² = 0.64 * 2.25 / 3.25 = 0.443, and the factor 1 - k
  // + k r² = 1.2228 turns 0.4 into 0.4891.
  const dng_point_real64 s = t.MapDstToSrc({0.5, 0.9});
  EXPECT_NEAR(s.v, 0.5, 1e-12);
  EXPECT_NEAR(s.h, 0.9891077, 1e-7);
  const dng_point_real64 back = t.MapSrcToDst(s);
  EXPECT_NEAR(back.h, 0.9, 1e-7);
  for (const dng_point_real64 corner :
       {dng_point_real64(0, 0), dng_point_real64(1, 1), dng_point_real64(0, 1),
        dng_point_real64(0.5, 0.5)}) {
    EXPECT_EQ(t.MapDstToSrc(corner), corner);
    EXPECT_EQ(t.MapSrcToDst(corner), corner);
  }
  // Equality rests on the amount; the first two arguments may differ.
  EXPECT_TRUE(t.IsEqual(fk_manual_distortion_transform(1, 2, 100, nullptr)));
  EXPECT_FALSE(t.IsEqual(fk_manual_distortion_transform(1.5, 1, 99, nullptr)));
}

TEST(ManualDistortion, KernelFollowsThePointMap) {
  dng_host host;
  fk_manual_distortion_transform t(1.5, 1, 100, nullptr);
  t.Prepare(host, kRef, kRef, kRef, kRef, kRef, kRef, false);
  for (const fk_kernel_suite* suite :
       {&PortableKernelSuite(), &SSE2KernelSuite()}) {
    gFkKernels = *suite;
    std::vector<float> rows, cols;
    for (int32_t r = 0; r < 100; r += 9)
      for (int32_t c = 0; c < 150; c += 13) {
        rows.push_back(float(r));
        cols.push_back(float(c));
      }
    // MapBlock overwrites the coordinates in place, so the inputs are kept for the reference.
    const std::vector<float> r0 = rows, c0 = cols;
    t.MapBlock(rows.data(), cols.data(), 1, uint32_t(rows.size()), 0, -1);
    for (size_t i = 0; i < rows.size(); ++i) {
      // Sample i has its centre at (i + 0.5) / size, so row 0 maps from 0.005. The clamp below is
      // needed because this amount sends points near the edges out of the frame.
      const dng_point_real64 s =
          t.MapDstToSrc({(r0[i] + 0.5) / 100, (c0[i] + 0.5) / 150});
      EXPECT_NEAR(rows[i], std::clamp(s.v * 100 - 0.5, 0.0, 99.0), 2e-3);
      EXPECT_NEAR(cols[i], std::clamp(s.h * 150 - 0.5, 0.0, 149.0), 2e-3);
    }
  }
  // The table is global, so a suite left in it would carry over into later tests.
  gFkKernels = PortableKernelSuite();
}

TEST(ManualCA, PlanesAndFrames) {
  dng_host host;
  dng_vector scales(3);
  scales[0] = 0.998;
  scales[1] = 1;
  scales[2] = 1.002;
  fk_manual_ca_transform t(1.5, scales);
  EXPECT_TRUE(t.IsPlaneDependent());
  t.Prepare(host, kRef, kRef, kRef, kRef, kRef, kRef, true);
  // The scales differ by at most 0.004 and the outermost column is 149 / 2 = 74.5 from the centre:
  // 0.298 samples.
  EXPECT_NEAR(t.MaxPlaneShift(), 0.004f * 74.5, 1e-4);
  EXPECT_NEAR(t.MaxSrcStep(), 1.002, 1e-6);
  // Coinciding frames: plane -1 leaves even points outside alone.
  float rows[4] = {-7, 50, 99, 500}, cols[4] = {-3, 74.5, 149, 700};
  t.MapBlock(rows, cols, 1, 4, 4, -1);
  EXPECT_EQ(rows[0], -7);
  EXPECT_EQ(cols[3], 700);
  // Plane 0 scales about the centre and clamps.
  t.MapBlock(rows, cols, 1, 4, 4, 0);
  EXPECT_EQ(rows[0], 0);
  EXPECT_EQ(cols[3], 149);
  EXPECT_NEAR(cols[1], 74.5, 1e-5);
  // Row 99 moves to 98.901, while row -7 would land on -6.887 and is held at 0.
  EXPECT_NEAR(rows[2], 49.5 + 49.5 * 0.998, 1e-4);
  // Frames that differ: plane -1 clamps.
  const dng_rect_int32 other(0, 0, 100, 140);
  t.Prepare(host, kRef, kRef, kRef, kRef, kRef, other, false);
  float r2[1] = {-9}, c2[1] = {10};
  t.MapBlock(r2, c2, 1, 1, 1, -1);
  EXPECT_EQ(r2[0], 0);
}

TEST(ManualCA, ScalesFromTheSettings) {
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 0, 0, 3);
  const fk_ca_plane_model model(*negative, nullptr);
  const dng_vector v = ManualCAScaleVector(model, 100, 0);
  ASSERT_EQ(v.Count(), 3u);
  // The vector is normalised to a weighted mean of 1, so the setting shows in the ratio of two
  // planes and not in v[0] alone.
  EXPECT_NEAR(v[0] / v[1], 0.998, 1e-12);
  EXPECT_EQ(v[1], v[2]);
  double mean = 0;
  for (uint32_t i = 0; i < 3; ++i) mean += v[i] * model.fWeights[i];
  EXPECT_NEAR(mean, 1, 1e-12);

  auto two = fktest::AnalysisNegative(host, 0, 0, 2);
  // With two planes the result is empty, so Count must be looked at before indexing.
  EXPECT_EQ(
      ManualCAScaleVector(fk_ca_plane_model(*two, nullptr), 100, 0).Count(),
      0u);

  // A luminance row with no positive share: equal weights, finite scales.
  fk_ca_plane_model crafted;
  crafted.fRedPlane = 0;
  crafted.fBluePlane = 2;
  crafted.fRedStep = -0.002;
  crafted.fBlueStep = 0.002;
  crafted.fWeights = fk_ca_planes::LuminanceWeights(
      dng_vector_3(1, 1, 1), dng_matrix_3by3(0, 0, 0, -1, 0, -2, 0, 0, 0));
  const dng_vector s = ManualCAScaleVector(crafted, 100, -100);
  ASSERT_EQ(s.Count(), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(s[i]));
}

}  // namespace manual_lens_transforms_test
