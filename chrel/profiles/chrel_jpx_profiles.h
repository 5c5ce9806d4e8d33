// Input profiles for the CIELab colour space of JPEG 2000 extended files:
// the channel bit depths, ranges, offsets and illuminant of the file's
// declaration become a version 4 profile from the encoded values (0..1) to
// PCS XYZ, with the illuminant's chromatic adaptation.
#pragma once

#include <cstdint>

#include "chrel/profiles/chrel_profile_writer.h"

namespace chrel {

class ChrelGlobals;

struct ChrelJPXLabParameters {
  uint32_t rangeL = 0;
  uint32_t offsetL = 0;
  uint32_t rangeA = 0;
  uint32_t offsetA = 0;
  uint32_t rangeB = 0;
  uint32_t offsetB = 0;
  uint32_t illuminant = 0;  // "D50", ..., or 'CT' and kelvin
};

inline constexpr uint32_t kChrelJPXIlluminantD50 = 0x00443530;
inline constexpr uint32_t kChrelJPXTemperature = 0x43540000;

// The white (Y = 1) of a black body at `kelvin` from the locus table.
void ChrelTemperatureWhite(double kelvin, double white[3]);

// 'parm' for bit depths outside 1..38, parameters beyond their limits, a
// range of 0 or an unknown illuminant. `parameters` may be null (the
// defaults).
[[nodiscard]] ChrelProfileBytes ChrelMakeJPXLabProfile(
    ChrelGlobals* context, const uint8_t bits[3],
    const ChrelJPXLabParameters* parameters);

}  // namespace chrel
