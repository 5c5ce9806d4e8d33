// The "ColorChecker" base profile the chart fit builds on.
#include <gtest/gtest.h>

#include "recipe_test_util.h"
#include "source/tw_color_checker_entry.h"

namespace color_checker_entry_test {

using Project::BaseProfileEntry;

TEST(ColorCheckerEntry, IsTheBaseRenamedFreeToEmbedAndWithoutALook) {
  // The base gets an embedding ban and a look table because the new entry must have neither; a
  // plain copy would fail the checks below.
  dng_camera_profile profile = twtest::MakeProfile("Camera Vivid");
  profile.SetEmbedPolicy(dng_camera_profile::kEmbedPolicyEmbedNever);
  profile.SetLookTable(
      twtest::MakeMap(6, 2, 1, [](uint32_t, uint32_t, uint32_t) {
        // The same shift and scales go into every cell, none of them neutral except the value
        // scale.
        return Project::TableEntry{5.0f, 1.1f, 1.0f};
      }));
  const BaseProfileEntry base = twtest::MakeEntry(profile, "Model X");

  BaseProfileEntry entry;
  Project::MakeColorCheckerEntry(base, entry);
  EXPECT_EQ(entry.displayName, "ColorChecker");
  EXPECT_STREQ(entry.profile.ProfileName().Text(), "ColorChecker");
  EXPECT_EQ(entry.modelName, "Model X");
  EXPECT_EQ(entry.profile.EmbedPolicy(),
            dng_camera_profile::kEmbedPolicyNoRestrictions);
  EXPECT_FALSE(entry.profile.HasLookTable());
  // The colour data must come through the renaming unchanged, so it is compared with the profile
  // the base was made from.
  EXPECT_EQ(entry.profile.ColorMatrix1(), profile.ColorMatrix1());
  EXPECT_EQ(entry.profile.CalibrationIlluminant1(),
            profile.CalibrationIlluminant1());

  // It is another profile than its base: the recipe lists both, and finds
  // it by its name.
  Project::Recipe recipe;
  // An empty recipe gives null, not an assertion.
  EXPECT_EQ(Project::FindColorCheckerEntry(recipe), nullptr);
  ASSERT_TRUE(recipe.AddBaseProfileToList(base));
  ASSERT_TRUE(recipe.AddBaseProfileToList(entry));
  const BaseProfileEntry* found = Project::FindColorCheckerEntry(recipe);
  ASSERT_NE(found, nullptr);
  // Both entries are in the list by now, so the fingerprint proves that the search returned the
  // new one and not its base.
  EXPECT_EQ(found->profile.GetFingerprint(), entry.profile.GetFingerprint());
}

}  // namespace color_checker_entry_test
