// The lens-profile warp: amounts from the settings' scales, aberration only
// on three-plane images, per-plane calculators, equality and the master.
#include <gtest/gtest.h>

#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "fk/lens/warp/fk_lens_profile_warp.h"

namespace lens_profile_warp_test {

// Builds lens warps from a node, an image area and two correction scales, and checks what they do
// to coordinates. Make gives an empty result when there is nothing to correct or the model folds,
// so the tests check it before use. Blocks are mapped only after Prepare has set up the
// calculators for the planes, while single relative points go through the master, which needs no
// Prepare. The rectangle is 400 rows by 600 columns.
const dng_rect_int32 kBounds(0, 0, 400, 600);

// Focal lengths are fractions of the longer side, so 0.7 means 420 pixels on the 600-column
// bounds.
fk_lens_distortion_profile Model(double k1, double scale = 1) {
  fk_lens_distortion_profile m;
  m.fCommon.fFocalLengthX = m.fCommon.fFocalLengthY = 0.7;
  m.fScaleFactor = scale;
  m.fRadial[0] = k1;
  return m;
}

// With aberration the middle plane repeats the distortion's k1 at scale 1, while the outer two get
// opposite small terms and scales just above and below 1. Without it both the plane count and the
// scale are 0.
fk_lens_profile_warp::source Source(double k1, bool withCA) {
  fk_lens_profile_warp::source s;
  s.fNode.fFocalLength = 50;
  s.fNode.fDistortion = Model(k1);
  if (withCA) {
    s.fNode.fLateralCA.fPlanes[0] = Model(0.002, 1.001);
    s.fNode.fLateralCA.fPlanes[1] = Model(k1);
    s.fNode.fLateralCA.fPlanes[2] = Model(-0.002, 0.999);
  } else {
    s.fNode.fLateralCA.fPlaneCount = 0;
  }
  s.fResolution.fBounds = kBounds;
  s.fCropArea = kBounds;
  s.fDistortionScale = 100;
  s.fCAScale = withCA ? 100 : 0;
  return s;
}

TEST(LensProfileWarp, AmountsFromScales) {
  struct Case {
    int32_t distortion, ca;
    double alpha, beta;
  };
  // Amounts are the scales divided by 100, with distortion capped at 2, so 250 and 200 give the
  // same alpha. In the last row distortion is 0 but aberration alone still yields a warp.
  for (const Case& c : {Case{250, 0, 2, 0}, Case{200, 0, 2, 0},
                        Case{50, 100, 0.5, 1}, Case{0, 100, 0, 1}}) {
    fk_lens_profile_warp::source s = Source(-0.02, true);
    s.fDistortionScale = c.distortion;
    s.fCAScale = c.ca;
    auto w = fk_lens_profile_warp::Make(s);
    ASSERT_TRUE(w) << c.distortion;
    EXPECT_EQ(w->Alpha(), c.alpha);
    EXPECT_EQ(w->Beta(), c.beta);
    EXPECT_EQ(w->IsPlaneDependent(), c.ca > 0);
  }
}

TEST(LensProfileWarp, NoAberrationOnOneOrTwoPlanes) {
  for (uint32_t planes : {1u, 2u}) {
    // The node carries all three aberration planes here, so it is the image's plane count alone
    // that switches the aberration off.
    fk_lens_profile_warp::source s = Source(-0.02, true);
    s.fColorPlanes = planes;
    auto w = fk_lens_profile_warp::Make(s);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->CAScale(), 0);
    EXPECT_FALSE(w->IsPlaneDependent());
    s.fDistortionScale = 0;  // aberration alone: nothing left
    EXPECT_FALSE(fk_lens_profile_warp::Make(s));
  }
  fk_lens_profile_warp::source s = Source(-0.02, true);
  // The flag overrides a scale of 100 on an image that could otherwise be corrected.
  s.fNoCA = true;
  EXPECT_EQ(fk_lens_profile_warp::Make(s)->CAScale(), 0);
}

// The radius r(1 + k1 r^2) stops growing at r^2 = -1/(3 k1), which is 0.667 for -0.5. The corner
// lies 360.6 pixels from the centre, 0.859 in units of 420 pixels, so its r^2 of 0.737 is past the
// turn. For -0.02 the turn is at 16.7, far outside.
TEST(LensProfileWarp, FoldingModelGivesNoWarp) {
  // k1 -0.5 at f = 0.7 of the long side folds inside the corner.
  EXPECT_FALSE(fk_lens_profile_warp::Make(Source(-0.5, false)));
  EXPECT_TRUE(fk_lens_profile_warp::Make(Source(-0.02, false)));
}

TEST(LensProfileWarp, PlaneMinusOneIsGreen) {
  dng_host host;
  auto w = fk_lens_profile_warp::Make(Source(-0.02, true));
  ASSERT_TRUE(w);
  std::vector<float> rows(8), cols(8);
  const float before[8] = {0, 13, 57, 200, 250, 399, 5, 300};
  // MapBlock overwrites the coordinates in place, so they are refilled on every run; otherwise
  // each plane would start from the last one's result. The columns are returned as a copy to stay
  // comparable later.
  auto run = [&](int32_t plane) {
    for (int i = 0; i < 8; ++i) {
      rows[i] = before[i] * 0.6f;
      cols[i] = before[7 - i];
    }
    w->MapBlock(rows.data(), cols.data(), 1, 8, 8, plane);
    return cols;
  };
  const std::vector<float> unprepared = run(-1);
  EXPECT_EQ(unprepared[0], before[7]);  // nothing before Prepare
  w->Prepare(host, kBounds, kBounds, kBounds, kBounds, kBounds, kBounds, true);
  for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(w->Plane(i));
  // Plane 1 is green, so -1 must agree with it exactly. The outer planes have different models and
  // must not.
  EXPECT_EQ(run(-1), run(1));
  EXPECT_NE(run(0), run(1));
  EXPECT_NE(run(2), run(1));
  EXPECT_GE(w->MaxSrcStep(), 1.0);

  // Without aberration plane 0 serves every plane.
  auto d = fk_lens_profile_warp::Make(Source(-0.02, false));
  d->Prepare(host, kBounds, kBounds, kBounds, kBounds, kBounds, kBounds, false);
  EXPECT_TRUE(d->Plane(0));
  EXPECT_FALSE(d->Plane(1));
}

TEST(LensProfileWarp, EqualityFingerprintAndMaster) {
  // Built from separate but equal sources, so equality and fingerprint have to go by content and
  // not by object.
  auto a = fk_lens_profile_warp::Make(Source(-0.02, true));
  auto b = fk_lens_profile_warp::Make(Source(-0.02, true));
  auto c = fk_lens_profile_warp::Make(Source(-0.03, true));
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(a->IsEqual(*b));
  EXPECT_EQ(a->Fingerprint(), b->Fingerprint());
  EXPECT_FALSE(a->IsEqual(*c));
  EXPECT_NE(a->Fingerprint(), c->Fingerprint());
  EXPECT_TRUE(a->Clone()->IsEqual(*a));

  // Barrel correction pulls a relative point outwards, and back.
  const dng_point_real64 p(0.25, 0.9);
  // The two mappings must undo each other to within 1e-6 of the relative image size.
  const dng_point_real64 q = a->MapSrcToDst(a->MapDstToSrc(p));
  EXPECT_NEAR(q.v, p.v, 1e-6);
  EXPECT_NEAR(q.h, p.h, 1e-6);

  // Without the master neither direction can map a point, and each must throw instead of returning
  // it unmapped. The loop tries destination to source first, then the reverse.
  a->DropMasterForTesting();
  for (int i = 0; i < 2; ++i) {
    try {
      i ? a->MapSrcToDst(p) : a->MapDstToSrc(p);
      FAIL();
    } catch (const dng_exception& e) {
      EXPECT_EQ(e.ErrorCode(), 100000);
    }
  }
}

}  // namespace lens_profile_warp_test
