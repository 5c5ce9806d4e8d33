/*
 * Checks how a recipe becomes camera profiles, from the matrix arithmetic up to the profiles that
 * a document shows. The first tests call the free matrix and identity functions directly. The
 * others use a fixture that sets a base profile, adds edits or tuners, rebuilds the hue and
 * saturation maps and then exports or previews. A changed base profile or colour edit is followed
 * by RebuildHueSatMaps before its maps are compared, while a changed matrix tuner takes effect on
 * the next export without a rebuild.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dng/base/dng_host.h"
#include "dng/base/dng_utils.h"
#include "dng/color/dng_camera_color.h"
#include "recipe_test_util.h"
#include "source/tw_image_document.h"
#include "source/tw_recipe.h"
#include "source/tw_recipe_profile.h"

namespace recipe_profile_test {

using namespace Project;
using twtest::FailedAssertion;
using twtest::MakeEntry;
using twtest::MakeMap;
using twtest::MakeProfile;

// The white as a vector, ready to multiply with. A forward matrix has to send the neutral (1, 1,
// 1) to exactly this point.
dng_vector D50() {
  const dng_xyz_value w = D50WhiteAsXYZ();
  return dng_vector_3(w.X, w.Y, w.Z);
}

// A count mismatch ends only this helper, because ASSERT_EQ returns from the function it stands
// in; the calling test is marked as failed but runs on. The index is printed with a component that
// is out of tolerance.
void ExpectNearVector(const dng_vector& a, const dng_vector& b, double tol) {
  ASSERT_EQ(a.Count(), b.Count());
  for (uint32_t i = 0; i < a.Count(); ++i) EXPECT_NEAR(a[i], b[i], tol) << i;
}

// Compares without a tolerance, so both sides need the same rounding. That is why a computed
// colour matrix is first sent through a profile setter and read back before it is compared here.
void ExpectSameMatrix(const dng_matrix& a, const dng_matrix& b) {
  ASSERT_EQ(a.Rows(), b.Rows());
  ASSERT_EQ(a.Cols(), b.Cols());
  for (uint32_t r = 0; r < a.Rows(); ++r)
    for (uint32_t c = 0; c < a.Cols(); ++c)
      EXPECT_EQ(a[r][c], b[r][c]) << r << c;
}

// Hue shifts repeat every seven divisions between -3 and 3: h = 0 gives -3, h = 3 gives 0 and h =
// 7 gives -3 again. The value division is ignored, so all value layers of a map are alike.
TableEntry Pattern(uint32_t h, uint32_t s, uint32_t) {
  return TableEntry{float(h % 7) - 3.0f, 1.0f + 0.01f * float(s), 1.0f};
}

// A full two-illuminant profile.
dng_camera_profile TwoIlluminantProfile() {
  dng_camera_profile p = MakeProfile("Two");
  // The two codes differ, so a test can see that each one arrives in its own slot.
  p.SetCalibrationIlluminant1(17);
  p.SetCalibrationIlluminant2(21);
  p.SetColorMatrix2(
      dng_matrix_3by3(0.8, -0.25, -0.04, -0.45, 1.25, 0.18, -0.08, 0.2, 0.55));
  p.SetForwardMatrix1(
      dng_matrix_3by3(0.7, 0.2, 0.05, 0.3, 0.6, 0.1, 0.0, 0.1, 0.75));
  p.SetForwardMatrix2(
      dng_matrix_3by3(0.65, 0.25, 0.05, 0.25, 0.65, 0.1, 0.0, 0.05, 0.8));
  // Identity matrices are enough here, since the tests ask only whether the reduction matrices are
  // carried over or left empty.
  p.SetReductionMatrix1(dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  p.SetReductionMatrix2(dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  // The policy and the signature take part in no calculation; they are set so that the copy test
  // can find them again in the output.
  p.SetEmbedPolicy(3);
  p.SetProfileCalibrationSignature("sig");
  return p;
}

// The host comes before the recipe because the recipe is constructed from its address: members are
// built in order of declaration and destroyed in reverse. Tests set the host's flags directly to
// choose which illuminant an edit goes to and what the preview includes.
struct ProfileFixture : testing::Test {
  HeadlessRecipeHost host;
  Recipe recipe{&host};
  twtest::ThrowingAsserts asserts;

  // Passes no document, so the recipe's own base profile is the source of the output. With
  // useEdits false the base maps are exported in place of the edited ones.
  dng_camera_profile Make(bool useEdits = true) {
    dng_camera_profile out;
    recipe.MakeCameraProfile("Out", nullptr, "Model X", useEdits, true, out);
    return out;
  }
};

TEST(TunerMatrices, TemperatureAndTint) {
  // Temperature moves the outer diagonal entries in opposite directions, by 0.65 at full scale: 1
  // - 0.65 = 0.35 and 1 + 0.65 = 1.65. Tint 100 takes 0.1 from both and adds 0.1 to the middle.
  // With both at -100 the first entry is 1 + 0.65 + 0.1 = 1.75 and the last is 1 - 0.65 + 0.1 =
  // 0.45.
  const struct {
    int32_t temperature, tint;
    double d0, d1, d2;
  } cases[] = {{100, 0, 0.35, 1.0, 1.65},
               {100, 100, 0.25, 1.1, 1.55},
               {0, 0, 1.0, 1.0, 1.0},
               {-100, -100, 1.75, 0.9, 0.45}};
  for (const auto& c : cases) {
    const dng_matrix_3by3 m = TemperatureTintMatrix(c.temperature, c.tint);
    EXPECT_NEAR(m[0][0], c.d0, 1e-12) << c.temperature << " " << c.tint;
    EXPECT_NEAR(m[1][1], c.d1, 1e-12);
    EXPECT_NEAR(m[2][2], c.d2, 1e-12);
    EXPECT_EQ(m[0][1], 0.0);
  }
}

TEST(TunerMatrices, NeutralsStayNeutral) {
  const int32_t cases[][6] = {{0, 0, 0, 0, 0, 0},
                              {100, 0, 0, 0, 0, 0},
                              {0, -100, 50, 20, -30, 80},
                              {100, 100, 100, 100, 100, 100},
                              {-100, -100, -100, -100, -100, -100}};
  for (const auto& t : cases) {
    const dng_matrix_3by3 m =
        HueSatTunerMatrix(t[0], t[1], t[2], t[3], t[4], t[5]);
    // Keeping (1, 1, 1) fixed means that each row sums to 1, whatever the tuners are.
    ExpectNearVector(m * dng_vector_3(1, 1, 1), dng_vector_3(1, 1, 1), 1e-12);
    const dng_matrix_3by3 pcs =
        TunerMatrixInPCS(t[0], t[1], t[2], t[3], t[4], t[5]);
    // Expressed on XYZ, the same tuners must leave the D50 white in place, because that is where
    // neutrals sit in that space.
    ExpectNearVector(pcs * D50(), D50(), 1e-9);
  }
  // Red hue alone moves red toward green and leaves a neutral row sum.
  const dng_matrix_3by3 q = HueSatTunerMatrix(100, 0, 0, 0, 0, 0);
  // Row 1, column 0 is the share of red that is added to green, so pure red (1, 0, 0) comes out
  // with a green of 0.33.
  EXPECT_NEAR(q[1][0], 0.33, 1e-12);
}

TEST(ForwardMatrices, OtherIlluminantsUseTheD50White) {
  const dng_matrix_3by3 C(0.9, -0.3, -0.05, -0.4, 1.2, 0.2, -0.05, 0.15, 0.6);
  const dng_matrix none;
  const dng_matrix d50 = ForwardMatrixFromColorMatrix(C, none, 23);
  // Code 0 names no usable illuminant and falls back to the D50 result, bit for bit.
  ExpectSameMatrix(ForwardMatrixFromColorMatrix(C, none, 0), d50);
  // D50 needs no adaptation: F = C^-1 diag(C D50), normalised.
  dng_matrix expected = MatrixInvert(C) * (C * D50()).AsDiagonalMatrix();
  // Before this step the product already sends (1, 1, 1) to D50, since C^-1 diag(C D50) (1, 1, 1)
  // = C^-1 C D50. Normalising therefore changes it by no more than rounding, but keeps the
  // expected value on the same path as the function.
  NormalizeForwardMatrix(expected);
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 3; ++c)
      EXPECT_NEAR(d50[r][c], expected[r][c], 1e-12);
  // An illuminant other than D50 needs adaptation, which has to show in the matrix. Without this
  // check a function that ignored its illuminant argument would pass.
  const dng_matrix a = ForwardMatrixFromColorMatrix(C, none, 17);
  EXPECT_GT(std::abs(a[0][0] - d50[0][0]), 1e-3);
  // Adaptation may change the matrix but not its white: neutrals land on D50 for each of these
  // codes.
  for (uint32_t illuminant : {0u, 17u, 21u, 23u})
    ExpectNearVector(ForwardMatrixFromColorMatrix(C, none, illuminant) *
                         dng_vector_3(1, 1, 1),
                     D50(), 1e-12);
}

TEST(IdentityMap, OnlyExactIdentityOrNoTable) {
  // A map without a table counts as identity, so callers need no separate test for validity.
  EXPECT_TRUE(IsIdentityHueSatMap(dng_hue_sat_map()));
  auto identity = [](uint32_t, uint32_t, uint32_t) {
    return TableEntry{0, 1, 1};
  };
  EXPECT_TRUE(IsIdentityHueSatMap(MakeMap(6, 3, 2, identity)));
  dng_hue_sat_map map = MakeMap(6, 3, 2, identity);
  // This is the last entry of the map, and its value scale is the next float above 1. The check
  // must therefore visit the whole table and compare without a tolerance.
  map.SetDelta(5, 2, 1, TableEntry{0.0f, 1.0f, 1.0000001f});
  EXPECT_FALSE(IsIdentityHueSatMap(map));
}

TEST_F(ProfileFixture, NeedsABaseProfile) {
  EXPECT_EQ(FailedAssertion([&] { Make(); }),
            "MakeCameraProfile () requires valid base profile");
  // With a base profile set the first check passes, and the document, which has no default base
  // profile, trips the second one.
  recipe.SetBaseProfile(MakeEntry(MakeProfile("B"), "Cam"), false);
  ImageDocumentRecord document;
  dng_camera_profile out;
  EXPECT_EQ(FailedAssertion([&] {
              recipe.MakeCameraProfile("Out", &document, "Cam", true, true,
                                       out);
            }),
            "MakeCameraProfile () requires valid default base profile");
}

TEST_F(ProfileFixture, ZeroTunersCopyTheSixMatricesThroughTheSetters) {
  const dng_camera_profile base = TwoIlluminantProfile();
  recipe.SetBaseProfile(MakeEntry(base, "Cam"), false);
  recipe.SetCopyright("CC0");
  recipe.RebuildHueSatMaps();
  const dng_camera_profile out = Make();
  // The expected matrices go through the setters a second time, as they do in the export, so the
  // comparison can be exact.
  dng_camera_profile expected;
  expected.SetColorMatrix1(base.ColorMatrix1());
  expected.SetColorMatrix2(base.ColorMatrix2());
  expected.SetForwardMatrix1(base.ForwardMatrix1());
  expected.SetForwardMatrix2(base.ForwardMatrix2());
  expected.SetReductionMatrix1(base.ReductionMatrix1());
  expected.SetReductionMatrix2(base.ReductionMatrix2());
  ExpectSameMatrix(out.ColorMatrix1(), expected.ColorMatrix1());
  ExpectSameMatrix(out.ColorMatrix2(), expected.ColorMatrix2());
  ExpectSameMatrix(out.ForwardMatrix1(), expected.ForwardMatrix1());
  ExpectSameMatrix(out.ForwardMatrix2(), expected.ForwardMatrix2());
  ExpectSameMatrix(out.ReductionMatrix1(), expected.ReductionMatrix1());
  ExpectSameMatrix(out.ReductionMatrix2(), expected.ReductionMatrix2());
  EXPECT_STREQ(out.ProfileName().Text(), "Out");
  // The model restriction is the name passed to the export, not the "Cam" of the base entry.
  EXPECT_STREQ(out.UniqueCameraModelRestriction().Text(), "Model X");
  EXPECT_STREQ(out.Copyright().Text(), "CC0");
  EXPECT_STREQ(out.ProfileCalibrationSignature().Text(), "sig");
  EXPECT_EQ(out.CalibrationIlluminant1(), 17u);
  EXPECT_EQ(out.CalibrationIlluminant2(), 21u);
  EXPECT_EQ(out.EmbedPolicy(), 3u);
  EXPECT_EQ(out.ToneCurve(), recipe.CombinedToneCurve());
}

TEST_F(ProfileFixture, AnyTunerDropsReductionAndDerivesForwardMatrices) {
  recipe.SetBaseProfile(MakeEntry(TwoIlluminantProfile(), "Cam"), false);
  recipe.SetMatrixTuner(2, 40);
  recipe.RebuildHueSatMaps();
  const dng_camera_profile out = Make();
  // A tuner in use leaves the reduction matrices out, although the base profile has both.
  EXPECT_TRUE(out.ReductionMatrix1().IsEmpty());
  EXPECT_TRUE(out.ReductionMatrix2().IsEmpty());
  ASSERT_FALSE(out.ForwardMatrix1().IsEmpty());
  ASSERT_FALSE(out.ForwardMatrix2().IsEmpty());
  // The setters round to 1/10000.
  ExpectNearVector(out.ForwardMatrix1() * dng_vector_3(1, 1, 1), D50(), 2e-4);
  // Each of the three entries in a row can be off by 0.00005 after rounding, 0.00015 together, so
  // a tolerance of 0.0002 is just wide enough.
  ExpectNearVector(out.ForwardMatrix2() * dng_vector_3(1, 1, 1), D50(), 2e-4);
  // The base profile has a forward matrix of its own; a clear difference from it shows that the
  // output was derived and not copied.
  EXPECT_GT(std::abs(out.ForwardMatrix1()[0][0] -
                     TwoIlluminantProfile().ForwardMatrix1()[0][0]),
            1e-3);

  // Temperature alone changes the colour matrices by the diagonal.
  recipe.SetMatrixTuner(2, 0);
  recipe.SetMatrixTuner(6, 50);
  const dng_camera_profile warm = Make();
  dng_camera_profile expected;
  expected.SetColorMatrix1(TwoIlluminantProfile().ColorMatrix1() *
                           TemperatureTintMatrix(50, 0));
  ExpectSameMatrix(warm.ColorMatrix1(), expected.ColorMatrix1());
}

TEST_F(ProfileFixture, MapsFollowTheIdentityFlagsAndEquality) {
  recipe.SetBaseProfile(MakeEntry(MakeProfile("Plain"), "Cam"), false);
  recipe.RebuildHueSatMaps();
  // Both maps are identity without edits, and an identity map is left out of the output.
  EXPECT_FALSE(Make().HueSatDeltas1().IsValid());
  EXPECT_FALSE(Make().HueSatDeltas2().IsValid());

  // The edit goes to both illuminants, which keeps the two maps equal.
  host.fEditBoth = true;
  recipe.AddColorEdit(40, 40, 10, 0, 0, true);
  recipe.RebuildHueSatMaps();
  dng_camera_profile out = Make();
  EXPECT_TRUE(out.HueSatDeltas1().IsValid());
  EXPECT_FALSE(out.HueSatDeltas2().IsValid());  // equal maps: only map 1
  EXPECT_EQ(out.HueSatDeltas1(), recipe.EditedMap1());
  // Without edits the base maps count: identity, so none.
  EXPECT_FALSE(Make(false).HueSatDeltas1().IsValid());

  host.fEditBoth = false;
  // The second edit reaches illuminant 2 only. The maps now differ, so both have to be exported.
  host.fIlluminant = 2;
  recipe.AddColorEdit(200, 40, -10, 0, 0, false);
  recipe.RebuildHueSatMaps();
  out = Make();
  EXPECT_EQ(out.HueSatDeltas1(), recipe.EditedMap1());
  EXPECT_EQ(out.HueSatDeltas2(), recipe.EditedMap2());
}

TEST_F(ProfileFixture, AnIdentityLookTableIsNotExported) {
  dng_camera_profile base = MakeProfile("Look");
  base.SetLookTable(MakeMap(6, 3, 2, [](uint32_t, uint32_t, uint32_t) {
    return TableEntry{0, 1, 1};
  }));
  recipe.SetBaseProfile(MakeEntry(base, "Cam"), false);
  recipe.RebuildHueSatMaps();
  EXPECT_FALSE(Make().LookTable().IsValid());
  // The pattern is identity only at hue 3 and saturation 0, so this table has to be kept.
  base.SetLookTable(MakeMap(6, 3, 2, Pattern));
  recipe.SetBaseProfile(MakeEntry(base, "Cam"), false);
  recipe.RebuildHueSatMaps();
  EXPECT_EQ(Make().LookTable(), base.LookTable());
}

TEST_F(ProfileFixture, TheSourceProfileDependsOnTheModelRestriction) {
  dng_camera_profile base = MakeProfile("Base");
  base.SetCalibrationIlluminant1(23);
  dng_camera_profile own = MakeProfile("Own");
  own.SetCalibrationIlluminant1(17);
  own.SetColorMatrix1(
      dng_matrix_3by3(1.1, -0.2, -0.1, -0.3, 1.1, 0.1, 0, 0.1, 0.8));
  ImageDocumentRecord document;
  // The document holds only a pointer, so the profile is declared before it and outlives it.
  document.defaultBaseProfile = &own;
  const struct {
    const char* restriction;
    const char* model;
    bool fromBase;
  } cases[] = {
      {"Cam", "Cam", true}, {"Cam", "Other", false}, {"", "Cam", false}};
  // The base profile is the source only when its restriction equals the requested model. An empty
  // restriction does not match every camera: it selects the document's default profile, as a
  // different name does. The two illuminant codes, 23 and 17, tell which profile was taken.
  for (const auto& c : cases) {
    base.SetUniqueCameraModelRestriction(c.restriction);
    recipe.SetBaseProfile(MakeEntry(base, "Cam"), false);
    recipe.RebuildHueSatMaps();
    dng_camera_profile out;
    recipe.MakeCameraProfile("Out", &document, c.model, true, true, out);
    const dng_camera_profile& source = c.fromBase ? base : own;
    EXPECT_EQ(out.CalibrationIlluminant1(), source.CalibrationIlluminant1())
        << c.restriction << "/" << c.model;
    ExpectSameMatrix(out.ColorMatrix1(), source.ColorMatrix1());
  }
}

TEST_F(ProfileFixture, PreviewProfilesReplaceTheNegativesProfiles) {
  dng_host dngHost;
  ImageDocumentRecord document;
  document.negative = dng_negative::Make(dngHost);
  document.negative->SetModelName("Cam");
  document.negative->AddProfile(
      std::make_unique<dng_camera_profile>(MakeProfile("Old")));
  dng_camera_profile own = MakeProfile("Own");
  document.defaultBaseProfile = &own;
  dng_camera_profile base = MakeProfile("Base");
  base.SetHueSatDeltas1(MakeMap(90, 30, 1, Pattern));
  base.SetLookTable(MakeMap(6, 3, 2, Pattern));
  recipe.SetBaseProfile(MakeEntry(base, "Cam"), false);
  recipe.AddColorEdit(40, 40, 10, 0, 0, true);
  // Point 0 keeps its default. The middle point lifts input 100 to output 120, so the combined
  // curve differs from a straight line.
  recipe.SetToneCurve([] {
    fk_tone_curve c;
    c.fCount = 3;
    c.fPoint[1] = {120, 100};  // (y, x)
    c.fPoint[2] = {255, 255};
    return c;
  }());
  recipe.RebuildHueSatMaps();
  recipe.UpdatePreviewProfiles(document);

  // Two profiles remain in place of "Old": index 0 is the one on display, index 1 is for the
  // sampler.
  ASSERT_EQ(document.negative->ProfileCount(), 2u);
  const dng_camera_profile& shown = document.negative->ProfileByIndex(0);
  const dng_camera_profile& sampler = document.negative->ProfileByIndex(1);
  EXPECT_STREQ(shown.ProfileName().Text(), "Preview");
  EXPECT_STREQ(sampler.ProfileName().Text(), "Preview");
  EXPECT_EQ(shown.ToneCurve(), recipe.CombinedToneCurve());
  EXPECT_EQ(shown.HueSatDeltas1(), recipe.EditedMap1());
  // The sampler's profile has no tone curve, no look table and only base maps, so its colours do
  // not depend on the edits.
  EXPECT_TRUE(sampler.ToneCurve().IsNull());
  EXPECT_EQ(sampler.HueSatDeltas1(), recipe.BaseMap1());
  // Both maps are present even though they are equal here, whereas MakeCameraProfile would leave
  // out the second one.
  EXPECT_EQ(sampler.HueSatDeltas2(), recipe.BaseMap2());
  EXPECT_FALSE(sampler.LookTable().IsValid());
  EXPECT_TRUE(shown.LookTable().IsValid());

  EXPECT_STREQ(document.params.fAdjust.fCameraProfile.fName.Text(), "Preview");
  EXPECT_EQ(document.params.fAdjust.fCameraProfile.fDigest,
            shown.GetFingerprint());
  // The reference is named "Sampler" while the profile itself is named "Preview", so the lookup
  // has to succeed by digest. The name could not separate the two profiles anyway, as they share
  // it.
  EXPECT_STREQ(document.samplerReference.fName.Text(), "Sampler");
  EXPECT_EQ(document.negative->ProfileByNameDigest(document.samplerReference),
            &sampler);
  EXPECT_EQ(document.negative->ProfileByNameDigest(
                document.params.fAdjust.fCameraProfile),
            &shown);

  // Preview options off: base maps, base tone curve.
  host.fPreviewColorTables = false;
  host.fPreviewToneCurve = false;
  // The update replaces the negative's profiles again, so shown and sampler must not be used after
  // this call; profile 0 is fetched anew below.
  recipe.UpdatePreviewProfiles(document);
  ASSERT_EQ(document.negative->ProfileCount(), 2u);
  const dng_camera_profile& plain = document.negative->ProfileByIndex(0);
  EXPECT_EQ(plain.HueSatDeltas1(), recipe.BaseMap1());
  EXPECT_EQ(plain.ToneCurve(), recipe.BaseToneCurvePoints());
}

}  // namespace recipe_profile_test
