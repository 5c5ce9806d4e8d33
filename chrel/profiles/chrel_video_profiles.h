// The built-in video input profiles: version 4.2 RGB-to-XYZ profiles for
// SD NTSC, SD PAL and HD Rec. 709 video, each in full range and the two
// studio ranges, made on request with a fixed date so that every request
// gives the same bytes and profile identifier. Also the stand-in for the
// built-in printing-density film profile.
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

inline constexpr char kChrelPrintingDensityDescription[] =
    "Kodak 5218/7218 Printing Density (by Nelvo)";

// The fallback of the printing-density film profile: the header and tag set
// of the product's profile (cprt, desc, A2B0/A2B2, A2B1, B2A0/B2A2, B2A1,
// wtpt, tech) over curves and colorants of our own.
[[nodiscard]] ChrelProfileBytes ChrelMakePrintingDensityProfile(
    ChrelGlobals* context);

}  // namespace chrel
