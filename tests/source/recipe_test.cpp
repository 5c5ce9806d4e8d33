/*
 * Drives a Recipe attached to a headless host, then reads back its settings, the tone curve
 * derived from them and the names of the refresh calls the host recorded. The fixture gives each
 * test a new host and recipe, but the steps within a test build on one another, so their order
 * matters. Where a full list of calls is compared, the recorded calls are emptied first, so that
 * only the steps after that point are listed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_spline.h"
#include "recipe_test_util.h"
#include "source/tw_recipe.h"

namespace recipe_test {

using namespace Project;
using twtest::FailedAssertion;
using twtest::MakeEntry;
using twtest::MakeProfile;

// Members are built in this order and destroyed in reverse, so the host must stand before the
// recipe that is given its address. With asserts alive, a failed assertion throws during the whole
// test; FailedAssertion sets its own hook and then restores this one.
struct RecipeFixture : testing::Test {
  HeadlessRecipeHost host;
  Recipe recipe{&host};
  twtest::ThrowingAsserts asserts;
};

// Each pair is input, then output, on a 0 to 255 scale. fCount doubles as the index of the next
// free slot, so it must start at zero.
fk_tone_curve UserCurve(std::initializer_list<std::pair<int32_t, int32_t>> xy) {
  fk_tone_curve curve;
  curve.fCount = 0;
  for (const auto& [x, y] : xy) {
    curve.fPoint[curve.fCount].x = x;
    curve.fPoint[curve.fCount].y = y;
    ++curve.fCount;
  }
  return curve;
}

dng_curve_point_list Points(
    std::initializer_list<std::pair<double, double>> xy) {
  dng_curve_point_list list;
  list.Clear();
  // The point type takes its vertical value first, so the pair is swapped: {0.5, 0.6} becomes v
  // 0.6 at h 0.5.
  for (const auto& [x, y] : xy) list.Add(dng_point_real64(y, x));
  return list;
}

TEST_F(RecipeFixture, StartsUntitledAndEmpty) {
  EXPECT_EQ(recipe.Name().ToStdString(), "Untitled Recipe");
  EXPECT_TRUE(recipe.IsUntitled());
  EXPECT_FALSE(recipe.IsModified());
  EXPECT_FALSE(recipe.HasBaseProfile());
  EXPECT_EQ(recipe.GetEmbedPolicy(), 3);
  EXPECT_EQ(recipe.GetBaseToneCurve(), 0);
  EXPECT_STREQ(recipe.GetCopyright(), "");
  EXPECT_STREQ(recipe.GetInternalName(), "");
  EXPECT_TRUE(recipe.ToneCurveFlag());
  EXPECT_EQ(recipe.ToneCurve(), Recipe::LinearToneCurve());
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(recipe.GetMatrixTuner(i), 0);
  // With no map loaded the recipe reports identity although BaseMap1 is not valid, so identity
  // does not imply that a map exists.
  EXPECT_TRUE(recipe.BaseMap1IsIdentity());
  EXPECT_TRUE(recipe.EditedMap2IsIdentity());
  EXPECT_FALSE(recipe.BaseMap1().IsValid());
  // The linear user curve leaves the base curve (the default one) as it is.
  EXPECT_EQ(recipe.CombinedToneCurve(), Recipe::DefaultBaseToneCurve());
  // A recipe made without a host runs headless on its own.
  Recipe alone;
  alone.ClearAll(true);
  EXPECT_EQ(static_cast<HeadlessRecipeHost&>(alone.Host())
                .CountOf("RerenderAllImages"),
            1);
}

// Values outside -100 to 100 are pinned to the nearer limit, so 150 is stored as 100. An index
// outside 0 to 7 is a failed assertion instead.
TEST_F(RecipeFixture, TunersArePinnedAndIndexed) {
  recipe.SetMatrixTuner(0, 150);
  recipe.SetMatrixTuner(7, -101);
  recipe.SetMatrixTuner(3, 42);
  EXPECT_EQ(recipe.GetMatrixTuner(0), 100);
  EXPECT_EQ(recipe.GetMatrixTuner(7), -100);
  EXPECT_EQ(recipe.GetMatrixTuner(3), 42);
  EXPECT_EQ(FailedAssertion([&] { recipe.SetMatrixTuner(8, 0); }),
            "bad color matrix tuner param");
  EXPECT_EQ(FailedAssertion([&] { (void)recipe.GetMatrixTuner(-1); }),
            "bad color matrix tuner param");
  host.ClearCalls();
  recipe.ClearMatrixTuners(false);
  EXPECT_EQ(recipe.GetMatrixTuner(3), 0);
  EXPECT_EQ(host.Calls(), std::vector<std::string>{"RerenderAllImages"});
}

TEST_F(RecipeFixture, LinearBaseAndLinearUserCurveCombineToIdentity) {
  recipe.SetBaseToneCurve(Recipe::kBaseCurveLinear);
  EXPECT_EQ(recipe.CombinedToneCurve(), dng_curve_point_list());
  // A user curve off the diagonal is sampled at 96 points.
  recipe.SetToneCurve(UserCurve({{0, 0}, {255, 255}}));
  // Two points on the diagonal still make a straight line, so the result stays the default list
  // and is not sampled.
  EXPECT_EQ(recipe.CombinedToneCurve(), dng_curve_point_list());
  recipe.SetToneCurve(UserCurve({{0, 0}, {128, 128}, {200, 210}, {255, 255}}));
  const dng_curve_point_list& curve = recipe.CombinedToneCurve();
  ASSERT_EQ(curve.Count(), 96u);
  EXPECT_EQ(curve.Point(0), dng_point_real64(0.0, 0.0));
  EXPECT_EQ(curve.Point(95), dng_point_real64(1.0, 1.0));
  // The expected positions are float quotients widened to double. A division in double gives
  // another value, at i = 1 for instance, and would fail this exact comparison.
  for (uint32_t i = 1; i < 95; ++i)
    EXPECT_EQ(curve.Point(i).h, double(float(i) / 95.0f)) << i;
  EXPECT_TRUE(curve.IsValid());
}

// The comparison is exact, so the base curve has to pass through point for point. Resampling it at
// 96 points would blur the toe, whose exponential term falls to 1/e by x = 0.025, less than three
// steps of 1/95.
TEST_F(RecipeFixture, ALinearUserCurveKeepsAFineBaseCurvesToe) {
  // 1025 points with a steep toe, as some camera profiles carry.
  dng_curve_point_list fine;
  fine.Clear();
  for (int i = 0; i <= 1024; ++i) {
    const double x = i / 1024.0;
    fine.Add(dng_point_real64(
        std::pow(x, 0.8) * (1 - std::exp(-40 * x)) / (1 - std::exp(-40.0)), x));
  }
  ASSERT_TRUE(fine.IsValid());
  dng_camera_profile profile = MakeProfile("Fine");
  profile.SetToneCurve(fine);
  recipe.SetBaseProfile(MakeEntry(profile, "Cam"), false);
  EXPECT_EQ(recipe.CombinedToneCurve(), fine);
}

TEST_F(RecipeFixture, UserCurveActsOnGammaEncodedValues) {
  recipe.SetBaseToneCurve(Recipe::kBaseCurveLinear);
  recipe.SetToneCurve(UserCurve({{0, 0}, {128, 160}, {255, 255}}));
  dng_spline_solver user;
  recipe.ToneCurve().SetupSpline(user);
  const dng_1d_function& gamma = dng_function_GammaEncode_2_2::Get();
  const dng_curve_point_list& curve = recipe.CombinedToneCurve();
  for (uint32_t i : {10u, 47u, 80u}) {
    const double x = curve.Point(i).h;
    // Encode, apply the user curve, decode: the user's points lie on the gamma scale, while the
    // combined curve maps linear values to linear values. The base curve is linear here and adds
    // nothing.
    const double expected =
        gamma.EvaluateInverse(user.Evaluate(gamma.Evaluate(x)));
    EXPECT_NEAR(curve.Point(i).v, expected, 1e-12) << i;
    EXPECT_GT(curve.Point(i).v, x);
  }
}

TEST_F(RecipeFixture, BaseToneCurveChoices) {
  const dng_curve_point_list fallback = Recipe::DefaultBaseToneCurve();
  ASSERT_EQ(fallback.Count(), 7u);
  EXPECT_EQ(fallback.Point(0), dng_point_real64(0.0, 0.0));
  EXPECT_EQ(fallback.Point(2), dng_point_real64(25 / 255.0, 15 / 255.0));
  EXPECT_EQ(fallback.Point(6), dng_point_real64(1.0, 1.0));

  // Choice 0 without a base profile, or with an invalid curve: the default.
  EXPECT_EQ(recipe.BaseToneCurvePoints(), fallback);
  dng_camera_profile profile = MakeProfile("Curved");
  const dng_curve_point_list own = Points({{0, 0}, {0.5, 0.6}, {1, 1}});
  profile.SetToneCurve(own);
  recipe.SetBaseProfile(MakeEntry(profile, "Cam"), false);
  EXPECT_EQ(recipe.BaseToneCurvePoints(), own);
  // The last point steps back from x 0.5 to 0.4, which makes the curve invalid. MakeEntry copies
  // the profile, so the changed one has to be set again.
  profile.SetToneCurve(Points({{0, 0}, {0.5, 0.6}, {0.4, 1}}));
  recipe.SetBaseProfile(MakeEntry(profile, "Cam"), false);
  EXPECT_EQ(recipe.BaseToneCurvePoints(), fallback);

  recipe.SetBaseToneCurve(Recipe::kBaseCurveLinear);
  EXPECT_EQ(recipe.BaseToneCurvePoints(), dng_curve_point_list());
  const dng_curve_point_list linear = recipe.CombinedToneCurve();
  // 3 is ignored but the combined curve is still recomputed.
  recipe.SetToneCurve(UserCurve({{0, 0}, {128, 100}, {255, 255}}));
  const dng_curve_point_list withUser = recipe.CombinedToneCurve();
  EXPECT_NE(withUser, linear);
  recipe.SetBaseToneCurve(3);
  EXPECT_EQ(recipe.GetBaseToneCurve(), Recipe::kBaseCurveLinear);
  EXPECT_EQ(recipe.CombinedToneCurve(), withUser);
  recipe.SetBaseToneCurve(-1);  // stored; acts as the default
  EXPECT_EQ(recipe.GetBaseToneCurve(), -1);
  EXPECT_EQ(recipe.BaseToneCurvePoints(), fallback);
  recipe.SetBaseToneCurve(Recipe::kBaseCurveDefault);
  EXPECT_EQ(recipe.BaseToneCurvePoints(), fallback);
}

TEST_F(RecipeFixture, ResetRecomputesTheCombinedCurve) {
  const dng_curve_point_list fresh = recipe.CombinedToneCurve();
  recipe.SetBaseToneCurve(Recipe::kBaseCurveLinear);
  recipe.SetToneCurve(UserCurve({{0, 40}, {255, 200}}));
  recipe.SetMatrixTuner(6, 50);
  recipe.SetCopyright("(c) someone");
  recipe.SetInternalName("Mine", false);
  recipe.AddColorEdit(30, 30, 5, 0, 0, true);
  recipe.SelectColorEdit(0);
  // Shows that there is something to undo; otherwise the comparison after ClearAll could pass on a
  // curve that never changed.
  ASSERT_NE(recipe.CombinedToneCurve(), fresh);
  host.ClearCalls();
  recipe.ClearAll(true);
  EXPECT_EQ(recipe.CombinedToneCurve(), fresh);
  EXPECT_EQ(recipe.ToneCurve(), Recipe::LinearToneCurve());
  EXPECT_EQ(recipe.GetBaseToneCurve(), 0);
  EXPECT_EQ(recipe.GetMatrixTuner(6), 0);
  EXPECT_STREQ(recipe.GetCopyright(), "");
  EXPECT_STREQ(recipe.GetInternalName(), "");
  EXPECT_EQ(recipe.ColorEditCount(0), 0);
  // Index 0 is reported even with no edits left, so the index alone does not show that an edit
  // exists.
  EXPECT_EQ(recipe.SelectedColorEditIndex(), 0);
  EXPECT_TRUE(recipe.IsModified());  // flags are not reset
  EXPECT_EQ(host.Calls(), (std::vector<std::string>{"UpdateFromRecipe",
                                                    "RerenderAllImages"}));
}

TEST_F(RecipeFixture, OptionsMarkTheRecipeModified) {
  host.ClearCalls();
  recipe.SetCopyright("");
  // Writing the value already held is no change: the flag stays clear and the host is not called,
  // so the list below holds a single UpdateTitle.
  EXPECT_FALSE(recipe.IsModified());
  recipe.SetCopyright("CC0");
  EXPECT_TRUE(recipe.IsModified());
  EXPECT_STREQ(recipe.GetCopyright(), "CC0");
  EXPECT_EQ(host.Calls(), std::vector<std::string>{"UpdateTitle"});
  recipe.SetModified(false, false);
  recipe.SetInternalName("Name", true);
  EXPECT_TRUE(recipe.IsModified());
  EXPECT_EQ(host.CountOf("UpdateOptions"), 1);
  recipe.SetModified(false, true);
  recipe.SetEmbedPolicy(1);
  EXPECT_TRUE(recipe.IsModified());
  EXPECT_EQ(recipe.GetEmbedPolicy(), 1);
  host.ClearCalls();
  recipe.SetModified(true, true);  // unchanged: no refresh
  // SetEmbedPolicy had already set the modified flag, so the two title updates expected below come
  // from this call and SetName.
  recipe.SetUntitled(false, true);
  recipe.SetName(Ormund::CString("Portraits"), true);
  EXPECT_FALSE(recipe.IsUntitled());
  EXPECT_EQ(recipe.Name().ToStdString(), "Portraits");
  EXPECT_EQ(host.Calls(),
            (std::vector<std::string>{"UpdateTitle", "UpdateTitle"}));
}

TEST_F(RecipeFixture, BaseProfileListRefusesTheSameModelAndFingerprint) {
  const dng_camera_profile profile = MakeProfile("Standard");
  EXPECT_TRUE(recipe.AddBaseProfileToList(MakeEntry(profile, "Cam A")));
  EXPECT_FALSE(recipe.AddBaseProfileToList(MakeEntry(profile, "Cam A")));
  EXPECT_TRUE(recipe.AddBaseProfileToList(MakeEntry(profile, "Cam B")));
  dng_camera_profile other = MakeProfile("Standard");
  // MakeProfile sets 21, so this changes the fingerprint while the name and model stay the same,
  // and the entry is accepted.
  other.SetCalibrationIlluminant1(17);
  EXPECT_TRUE(recipe.AddBaseProfileToList(MakeEntry(other, "Cam A")));
  ASSERT_EQ(recipe.BaseProfiles().size(), 3u);
  const BaseProfileEntry* found =
      recipe.FindBaseProfileByUIName("Standard (Cam B)");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->modelName, "Cam B");
  EXPECT_EQ(recipe.FindBaseProfileByUIName("Standard (Cam C)"), nullptr);

  host.ClearCalls();
  recipe.SetBaseProfile(*found, true);
  ASSERT_TRUE(recipe.HasBaseProfile());
  EXPECT_NE(recipe.BaseProfile(), found);  // a copy
  EXPECT_EQ(recipe.BaseProfile()->modelName, "Cam B");
  EXPECT_EQ(host.Calls(),
            (std::vector<std::string>{"UpdateOptions", "UpdateFromRecipe",
                                      "RerenderAllImages"}));
}

// From loosest to strictest the policies rank 3, 0, 1, 2, and the stricter of the recipe's and the
// base profile's wins. Base 1 with recipe 0 gives 1; base 1 with recipe 2 stays at 2.
TEST_F(RecipeFixture, EmbedPolicyIsNeverLooserThanTheBaseProfiles) {
  const struct {
    uint32_t base;
    int32_t recipe, result;
  } cases[] = {
      {0, 3, 0}, {0, 1, 1}, {0, 2, 2},          {1, 0, 1}, {1, 3, 1},
      {1, 2, 2}, {2, 0, 2}, {2, 3, 2},          {3, 0, 0}, {3, 1, 1},
      {3, 3, 3}, {4, 3, 2}, {0xFFFFFFFF, 0, 2},  // undefined policies count as
                                                 // "never"
  };
  for (const auto& c : cases) {
    HeadlessRecipeHost h;
    Recipe r(&h);
    r.SetEmbedPolicy(c.recipe);
    dng_camera_profile profile = MakeProfile("P");
    profile.SetEmbedPolicy(c.base);
    r.SetBaseProfile(MakeEntry(profile, "M"), false);
    EXPECT_EQ(r.GetEmbedPolicy(), c.result) << c.base << " " << c.recipe;
    // Reset starts from 3 and meets the base profile again.
    r.Reset();
    const int32_t afterReset[] = {0, 1, 2, 3};
    // Starting from 3, the loosest policy, the base value itself comes out: case {1, 2} gives 2
    // before the reset and 1 after it. The range test also keeps undefined policies from indexing
    // the array.
    EXPECT_EQ(r.GetEmbedPolicy(), c.base <= 3 ? afterReset[c.base] : 2);
  }
}

}  // namespace recipe_test
