// The built-in video input profiles: version 4.2 RGB-to-XYZ profiles for
// SD NTSC, SD PAL and HD Rec. 709 video, each in full range and the two
// studio ranges, made on request with a fixed date so that every request
// gives the same bytes and profile identifier.
#pragma once

#include <cstdint>

#include "chrel/profiles/chrel_profile_writer.h"

namespace chrel {

class ChrelGlobals;

// The code's description ("HDTV (Rec. 709)", ...), or null for an unknown
// code.
[[nodiscard]] const char* ChrelVideoProfileDescription(uint32_t code);

// The parameters g, a, b, c, d, e, f of the type-4 curves that take the
// code range to linear light and back.
void ChrelVideoForwardCurve(uint32_t code, double parameters[7]);
void ChrelVideoInverseCurve(uint32_t code, double parameters[7]);

// 'parm' for an unknown code.
[[nodiscard]] ChrelProfileBytes ChrelMakeVideoProfile(ChrelGlobals* context,
                                                      uint32_t code);

}  // namespace chrel
