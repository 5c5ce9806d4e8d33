// Rebuilds of an engine transform that keep black ink in charge of greys.
// For CMYK to CMYK, colours printed with black ink alone stay black-only
// (and, on request, single-ink colours single-ink) at the destination
// level of equal luminance; for RGB to CMYK, the neutral axis prints with
// black ink alone and blends into the plain separation as colours grow
// more saturated. Both sample the plain transform on a regular grid,
// correct each grid colour and make one table step of the result.
#pragma once

#include <cstdint>

#include "chrel/icc/chrel_matrix.h"

namespace chrel {

class ChrelProfile;
class ChrelTransform;

// A new reference to the black-preserving CMYK-to-CMYK rebuild of `plain`.
// Throws on failure (callers then keep the plain transform).
[[nodiscard]] ChrelTransform* PreserveBlackCMYK(
    ChrelTransform& plain, ChrelProfile& source, ChrelProfile& destination,
    int32_t intent, uint16_t sourceBlack, uint16_t destinationBlack,
    uint8_t evaluationOption, bool preservePrimaries);

// A new reference to the black-only-grey RGB-to-CMYK rebuild of `plain`,
// or `plain` with one more reference for other spaces or a destination
// whose black ramp does not get lighter from full to no black ink.
[[nodiscard]] ChrelTransform* MakeBlackOnlyGrayRGBToCMYK(
    ChrelTransform& plain, ChrelProfile& source, ChrelProfile& destination,
    int32_t intent);

// The position (0..32768 over the destination ramp) of each source level
// of equal luminance. Both ramps are first shifted to start at 0. Where
// two neighbouring destination values are equal the lower position is
// taken, since the ramp cannot tell them apart.
void MatchRamp(uint32_t n, const uint16_t* sourceY, uint32_t m,
               const uint16_t* destinationY, uint16_t* out);

// Moves `colour` toward black-only `target` by an amount that shrinks as
// the colour's weight of other inks grows; `reference` is the plain
// conversion of the black-only colour of the same level.
[[nodiscard]] ChrelFloat4 PullTowardBlackOnly(const ChrelFloat4& colour,
                                              float weight,
                                              const ChrelFloat4& reference,
                                              const ChrelFloat4& target);

// Moves `colour` by target - reference, fully within 0.25 of `reference`
// and not at all from 0.25 away; clamped to 0..1.
[[nodiscard]] ChrelFloat4 ShiftTowardPrimary(const ChrelFloat4& colour,
                                             const ChrelFloat4& reference,
                                             const ChrelFloat4& target);

}  // namespace chrel
