// Interpolated lens-profile nodes: bracketing each shooting parameter, the
// recursive blend, the choice of target and the key.
#include <gtest/gtest.h>

#include <cmath>

#include "dng/base/dng_exceptions.h"
#include "fk/lens/profiles/fk_lens_profile.h"
#include "fk/lens/profiles/fk_lens_profile_interpolator.h"
#include "settings_test_support.h"

namespace lens_profile_interpolator_test {

using fktest::Text;

// Only the first radial term is set, so a blend of such nodes can be checked by one number. A
// distance or aperture left at -1 counts as not given, which leaves that parameter out of the
// bracketing.
fk_lens_profile_node Node(double focal, double k1, double distance = -1,
                          double aperture = -1) {
  fk_lens_profile_node n;
  n.fFocalLength = focal;
  n.fFocusDistance = distance;
  n.fApertureValue = aperture;
  n.fDistortion.fRadial[0] = k1;
  return n;
}

// k1 blended by the rule for heads without focal lengths: normalised by
// the nodes' focal lengths squared, weighted in 1/f.
double RadialAt(double ka, double kb, double fa, double fb, double f) {
  // The weight is 0 at f = fa and 1 at f = fb, so fa and fb must differ and f must lie between
  // them. For 35 between 24 and 70 the quotient is about 0.5217, which gives sqrt(0.4783), about
  // 0.6916.
  const double w = std::sqrt(1 - (1 / f - 1 / fb) / (1 / fa - 1 / fb));
  // Both terms are divided by their own focal length squared before blending, and the sum is
  // scaled back by f squared. With k1 of 0.1 at 24 and 0.2 at 70, f = 35 gives about 0.1002, well
  // below the 0.1239 of a plain linear blend.
  return (ka / (fa * fa) + w * (kb / (fb * fb) - ka / (fa * fa))) * f * f;
}

// The pointers refer to the elements of the vector passed in, so it must outlive them and must not
// grow meanwhile. The callers keep their nodes in a named const vector for this reason.
std::vector<const fk_lens_profile_node*> Ptrs(
    const std::vector<fk_lens_profile_node>& nodes) {
  std::vector<const fk_lens_profile_node*> p;
  for (const auto& n : nodes) p.push_back(&n);
  return p;
}

TEST(LensProfileInterpolator, BracketsFocalLengthWithoutExtrapolating) {
  const std::vector<fk_lens_profile_node> nodes = {Node(24, 0.1),
                                                   Node(70, 0.2)};
  struct Case {
    double target;
    double weight;  // of the 70 mm node
  };
  // Inside the range the weight is linear in millimetres, (35 - 24) / 46. Targets of 18 and 200
  // lie outside, so they take the nearer end node unchanged instead of a weight below 0 or above
  // 1.
  for (const Case& c : {Case{35, 11.0 / 46}, Case{18, 0}, Case{200, 1}}) {
    auto n =
        MakeInterpolatedNode(Ptrs(nodes), c.target, 3, 6, true, false, false);
    ASSERT_TRUE(n);
    EXPECT_NEAR(n->fFocalLength, 24 + c.weight * 46, 1e-9) << c.target;
  }
  EXPECT_NEAR(11.0 / 46, 0.2391304, 1e-7);
  auto n = MakeInterpolatedNode(Ptrs(nodes), 35, 3, 6, true, false, false);
  // The focal length of the result blends linearly, but k1 follows the 1/f rule, so the two must
  // be checked against different weights.
  EXPECT_NEAR(n->fDistortion.fRadial[0], RadialAt(0.1, 0.2, 24, 70, 35), 1e-12);
}

TEST(LensProfileInterpolator, FocusDistanceIsLinearInItsReciprocal) {
  fk_lens_profile_focus_distance_finder finder(2);
  // The weight is taken in 1/distance: (1/1 - 1/2) / (1/1 - 1/10000) = 0.5 / 0.9999. Taken in the
  // distance itself it would be about 0.0001, and the far node would hardly count.
  EXPECT_NEAR(finder.Weight(1, 10000), 0.5000500, 1e-7);
  const std::vector<fk_lens_profile_node> nodes = {Node(24, 0.1, 1),
                                                   Node(24, 0.3, 10000)};
  auto n = MakeInterpolatedNode(Ptrs(nodes), 24, 2, 6, true, false, false);
  // The nodes share a focal length, so the scaling by focal length cancels and k1 shows the
  // distance weight directly, about 0.20001.
  EXPECT_NEAR(n->fDistortion.fRadial[0], 0.1 + 0.2 * 0.50005, 1e-6);
}

TEST(LensProfileInterpolator, ApertureLevelWithoutValuesTakesTheFirstNode) {
  const std::vector<fk_lens_profile_node> nodes = {Node(24, 0.1),
                                                   Node(24, 0.3)};
  auto n = MakeInterpolatedNode(Ptrs(nodes), 24, 3, 6, true, false, false);
  // Exact equality is meant here: the first node's value comes through without a blend. An even
  // mix would give 0.2.
  EXPECT_EQ(n->fDistortion.fRadial[0], 0.1);
  // Equal focal lengths, different apertures: bracketed between them.
  const std::vector<fk_lens_profile_node> apertures = {Node(24, 0.1, 10000, 4),
                                                       Node(24, 0.3, 10000, 8)};
  n = MakeInterpolatedNode(Ptrs(apertures), 24, 3, 6, true, false, false);
  // The target 6 lies midway between 4 and 8, so k1 is the mean of 0.1 and 0.3.
  EXPECT_NEAR(n->fDistortion.fRadial[0], 0.2, 1e-12);
}

TEST(LensProfileInterpolator, FinderLimit) {
  fk_lens_profile_interpolator interpolator(true, false, false);
  interpolator.AppendParamFinder(nullptr);  // ignored
  // Four finders fill the interpolator. Had the null one above taken a place, the last of these
  // would already throw.
  for (int i = 0; i < 4; ++i)
    interpolator.AppendParamFinder(
        std::make_unique<fk_lens_profile_focal_length_finder>(10));
  EXPECT_THROW(interpolator.AppendParamFinder(
                   std::make_unique<fk_lens_profile_focal_length_finder>(10)),
               dng_exception);
  // An empty node list gives null and does not throw, even with all the finders in place.
  EXPECT_EQ(interpolator.DoInterpolate({}, 4), nullptr);
}

fk_lens_profile Profile() {
  fk_lens_profile profile;
  fk_lens_profile_info info;
  info.fMake = Text("M");
  info.fCameraPrettyName = Text("C");
  info.fLensPrettyName = Text("L");
  profile.SetInfo(info);
  // The two nodes share distance and aperture, so focal length is the one parameter left to
  // bracket. Their k1 values are 0.024 and 0.07.
  for (double focal : {24.0, 70.0}) {
    fk_lens_profile_node n = Node(focal, focal / 1000, 10000, 4);
    for (uint32_t p = 0; p < 3; ++p) {
      // The plane terms are far smaller than the node's own distortion and differ from plane to
      // plane, so a test can tell which of them a result was built from.
      n.fLateralCA.fPlanes[p].fRadial[0] = focal / 100000 * (p + 1);
      n.fLateralCA.fPlanes[p].fScaleFactor = 1 + p * 0.001;
    }
    n.fVignetting.fParams[0] = -focal / 100;
    profile.AppendNode(n);
  }
  return profile;
}

TEST(LensProfileInterpolator, ProfileNodeForAKey) {
  fk_lens_profile profile = Profile();
  const fk_lens_profile_id id = profile.GetId();

  fk_lens_profile_interpolator_key key(id, 35, -1, -1, 3);
  ASSERT_TRUE(key.IsValid());
  auto n = profile.Interpolate(key, false);
  ASSERT_TRUE(n);
  EXPECT_TRUE(n->fSynthesised);
  // The result reports the parameters it was made for. Distance and aperture are -1 in the key and
  // come out as 3 and 6, not as the 10000 and 4 stored in both nodes.
  EXPECT_EQ(n->fFocalLength, 35);
  EXPECT_EQ(n->fFocusDistance, 3);
  EXPECT_EQ(n->fApertureValue, 6);
  EXPECT_TRUE(n->HasLateralCA());
  // With three planes the distortion is replaced by plane 1, whose k1 blends 0.00048 and 0.0014,
  // so the nodes' own 0.024 and 0.07 do not appear.
  EXPECT_TRUE(n->fDistortion == n->fLateralCA.fPlanes[1]);  // green plane
  EXPECT_TRUE(n->HasVignetting());

  // One plane: distortion of its own, no CA.
  fk_lens_profile_interpolator_key mono(id, 35, -1, -1, 1);
  n = profile.Interpolate(mono, false);
  ASSERT_TRUE(n);
  EXPECT_FALSE(n->HasLateralCA());
  EXPECT_NEAR(n->fDistortion.fRadial[0], RadialAt(0.024, 0.07, 24, 70, 35),
              1e-12);

  // No focal length: the upper median of the node focal lengths.
  fk_lens_profile_interpolator_key median(id, -1, -1, -1, 1);
  EXPECT_EQ(profile.Interpolate(median, false)->fFocalLength, 70);

  // A plane count of 5 makes the key invalid, and the profile answers such a key with null instead
  // of throwing.
  fk_lens_profile_interpolator_key invalid(id, 35, -1, -1, 5);
  EXPECT_FALSE(invalid.IsValid());
  EXPECT_EQ(profile.Interpolate(invalid, false), nullptr);

  // Keys: equal fields, equal digests; any field changes it.
  fk_lens_profile_interpolator_key again(id, 35, -1, -1, 3);
  EXPECT_TRUE(again == key);
  EXPECT_EQ(again.Hash32(), key.Hash32());
  // The two keys differ in nothing but the plane count, so the digest has to cover it. Otherwise a
  // node cached for one plane could be returned for three.
  EXPECT_NE(mono.Digest(), key.Digest());
  EXPECT_NEAR(2 * std::log2(11.0), 6.9188632, 1e-7);
}

TEST(LensProfileInterpolator, RequestedApertureRule) {
  fk_lens_profile_info info;
  info.fLensPrettyName = Text("tamron SP 24-70");
  // The lens name is given in lower case, so the maker's name must be found whatever its case.
  EXPECT_TRUE(LensProfileUsesRequestedAperture(info));
  info.fImageWidth = info.fImageLength = 10;
  // The name still fits, but a profile that states its image size is excluded. Setting both sizes
  // back to 0 afterwards leaves the name as the sole reason for the last refusal.
  EXPECT_FALSE(LensProfileUsesRequestedAperture(info));
  info.fImageWidth = info.fImageLength = 0;
  info.fLensPrettyName = Text("EF 24-70");
  EXPECT_FALSE(LensProfileUsesRequestedAperture(info));
}

}  // namespace lens_profile_interpolator_test
