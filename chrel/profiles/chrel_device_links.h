// Device-link profiles: a lut tag wrapped in a fixed version 4 link header
// with a description, a copyright and an empty profile sequence. The 3D LUT
// readers and the curves links end here.
#pragma once

#include <cstdint>

#include "chrel/profiles/chrel_profile_writer.h"

namespace chrel {

class ChrelGlobals;
class CProfileTag;
class CDescriptionMLUCTag;

// The header the engine writes by hand for its fixed profiles: its own
// CMM and creator, the D50 illuminant, "APPL", everything else 0.
[[nodiscard]] ChrelProfileHeader ChrelMakeEngineHeader(
    uint32_t version, uint32_t deviceClass, uint32_t space, uint32_t pcs,
    const ChrelCalendarTime& date, uint32_t intent);

// `lut` is listed as "A2B0"; without `description` the link is named
// "Chrel Device Link". The bytes carry their profile identifier.
[[nodiscard]] ChrelProfileBytes ChrelMakeDeviceLink(
    ChrelGlobals* context, uint32_t space, uint32_t outputSpace,
    CProfileTag& lut, CDescriptionMLUCTag* description);

}  // namespace chrel
