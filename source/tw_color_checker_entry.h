// The base profile that colour tables made from a photographed chart are
// built on: a copy of the recipe's base profile under the name
// "ColorChecker", without a look table, so that the chart's edits replace
// what the original profile's look would have done. Each run of the chart
// fit reuses the one entry of that name.
#pragma once

#include "source/tw_recipe.h"

namespace Project {

inline constexpr char kColorCheckerProfileName[] = "ColorChecker";

// `entry` becomes a copy of `base` whose display and profile names are
// "ColorChecker", free to embed (policy 3) and with an empty look table.
void MakeColorCheckerEntry(const BaseProfileEntry& base,
                           BaseProfileEntry& entry);

// The recipe's base-profile candidate named "ColorChecker", or null.
[[nodiscard]] const BaseProfileEntry* FindColorCheckerEntry(
    const Recipe& recipe);

}  // namespace Project
