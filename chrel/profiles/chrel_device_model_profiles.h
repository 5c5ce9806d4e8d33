// Profiles made from device models (PostScript CIE-based colour spaces):
// the simplest profile that reproduces the model. Curves-and-matrix models
// become matrix/TRC profiles, one-channel models grey profiles, Lab models
// Lab lut8s; grid models whose grid already holds Lab or XYZ keep their
// grid as it is, and every other model is sampled into a lut.
#pragma once

#include <cstdint>

#include "chrel/profiles/chrel_device_model.h"
#include "chrel/profiles/chrel_profile_writer.h"

namespace chrel {

class ChrelGlobals;
class ChrelString;

// 'parm' for a bad model or a white that cannot be adapted to D50. Without
// a description the profile is named after a checksum of its own bytes.
[[nodiscard]] ChrelProfileBytes ChrelMakeDeviceModelProfile(
    ChrelGlobals* context, const ChrelDeviceModel& model, uint32_t intent,
    const ChrelString* description);

// The lut form that takes a grid model's grid and tables as they are, when
// what lies behind the grid is a plain Lab or XYZ encoding (the writer's
// connection space then follows). False, with nothing added, otherwise.
[[nodiscard]] bool ChrelMakeDeviceModelLutProfile(
    const ChrelDeviceModel& model, uint32_t space, ChrelProfileWriter& writer,
    const ChrelString* description, ChrelGlobals* context,
    ChrelProfileBytes& result);

// Adds the description tag and makes the profile.
[[nodiscard]] ChrelProfileBytes ChrelFinishDeviceModelProfile(
    const ChrelString* description, ChrelGlobals* context,
    ChrelProfileWriter& writer);

}  // namespace chrel
