// Profiles made from device models (PostScript CIE-based colour spaces):
// the simplest profile that reproduces the model. The Lab form (a model
// that is CIE L*a*b* itself, or Lab clamped to narrower ranges) is written
// as a lut8; the matrix, grey and sampled-lut forms are not written yet.
#pragma once

#include <cstdint>

#include "chrel/profiles/chrel_device_model.h"
#include "chrel/profiles/chrel_profile_writer.h"

namespace chrel {

class ChrelGlobals;
class ChrelString;

// 'uPro' for a model that needs a form not written yet; 'parm' for a bad
// model. Without a description the profile is named after a checksum of
// its own bytes.
[[nodiscard]] ChrelProfileBytes ChrelMakeDeviceModelProfile(
    ChrelGlobals* context, const ChrelDeviceModel& model, uint32_t intent,
    const ChrelString* description);

// Adds the description tag and makes the profile.
[[nodiscard]] ChrelProfileBytes ChrelFinishDeviceModelProfile(
    const ChrelString* description, ChrelGlobals* context,
    ChrelProfileWriter& writer);

}  // namespace chrel
