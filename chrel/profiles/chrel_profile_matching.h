// Whether two profiles or two transforms convert alike, judged on a fixed
// set of test colours, and the classification queries built on it: is a
// profile sRGB or ColorMatch RGB, is its white dim or its black light.
// Each classification is computed once and kept in the profile.
#pragma once

#include <cstdint>

#include "chrel/icc/chrel_display_parameters.h"

namespace chrel {

class ChrelProfile;
class ChrelTransform;

// Both transforms have the same source and destination spaces. False for
// a source space without test colours.
[[nodiscard]] bool ChrelTransformsMatch(ChrelTransform& first,
                                        ChrelTransform& second);

// Equal content, or alike to Lab and, when both can, from Lab.
[[nodiscard]] bool ChrelProfilesMatch(ChrelProfile& first,
                                      ChrelProfile& second);

// The gammas, colorants and white of an RGB matrix/TRC profile, taken back
// from the connection space's white to the profile's own ('chad' when it
// has one, else Bradford to its media white). False for any other profile.
// A curve given as a table counts by its gamma at half scale.
[[nodiscard]] bool ChrelReadMatrixTRCParameters(
    ChrelProfile& profile, ChrelRGBDisplayParameters& parameters);

[[nodiscard]] bool ChrelProfileIsSRGB(ChrelProfile& profile);
[[nodiscard]] bool ChrelProfileIsColorMatchRGB(ChrelProfile& profile);
// The media white's Y below 0.99 of the illuminant's.
[[nodiscard]] bool ChrelProfileHasDimWhite(ChrelProfile& profile);
// The relative colorimetric source black above L* 1 (327 of 32768).
[[nodiscard]] bool ChrelProfileHasLightBlack(ChrelProfile& profile);

}  // namespace chrel
