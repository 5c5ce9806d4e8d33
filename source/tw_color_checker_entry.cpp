/*
 * Derives the chart fit's base entry from an existing one and finds it again in a recipe by the
 * same name constant.
 */
#include "source/tw_color_checker_entry.h"

#include "dng/color/dng_hue_sat_map.h"

namespace Project {

void MakeColorCheckerEntry(const BaseProfileEntry& base,
                           BaseProfileEntry& entry) {
  // The copy comes first, since it would overwrite the changes below.
  entry = base;
  entry.displayName = kColorCheckerProfileName;
  entry.profile.SetProfileName(kColorCheckerProfileName);
  entry.profile.SetEmbedPolicy(dng_camera_profile::kEmbedPolicyNoRestrictions);
  entry.profile.SetLookTable(dng_hue_sat_map());
}

const BaseProfileEntry* FindColorCheckerEntry(const Recipe& recipe) {
  return recipe.FindBaseProfileByUIName(kColorCheckerProfileName);
}

}  // namespace Project
