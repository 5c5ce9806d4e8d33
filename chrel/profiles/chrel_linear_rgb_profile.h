// A linear-light twin of an RGB profile: the same primaries and white with
// gamma 1 and a zero black, named after the source with " (linear)", and
// marked scene-referred when the source is.
#pragma once

#include "chrel/profiles/chrel_profile_writer.h"

namespace chrel {

class ChrelGlobals;
class ChrelProfile;
class ChrelString;

// One reference for the caller.
[[nodiscard]] ChrelProfile* ChrelMakeLinearRGBProfile(
    ChrelGlobals* context, ChrelProfile& source,
    const ChrelString* description);

}  // namespace chrel
