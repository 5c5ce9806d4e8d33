// Black points for black-point compensation: the black a profile reaches as
// a source (the darker end of its colour space, in Lab), and the black it
// reaches as a destination, estimated from how a Lab ramp comes back from a
// round trip through it. Lightness is in the 16-bit Lab encoding (0x8000 is
// L* 100); 0 means no black-point scaling on that side.
#pragma once

#include <cstdint>

namespace chrel {

class ChrelProfile;
class ChrelTransform;

// One 'PLAB' pixel: pad, L*, a*, b* (a* and b* neutral at 0x4000).
struct ChrelLabPixel {
  uint16_t pad = 0;
  uint16_t l = 0;
  uint16_t a = 0x4000;
  uint16_t b = 0x4000;
};

// The darker of the two extreme colours of the transform's source space,
// converted to Lab, limited to L* 16339; 0 (and `out` untouched) for a
// space without extremes here. `out` may be null.
[[nodiscard]] uint16_t BlackOf(ChrelTransform& transform, ChrelLabPixel* out);

// The destination black refined from a Lab -> device -> Lab round trip and
// a first estimate (whose L* is at most 16339); 0 when it cannot be made.
[[nodiscard]] uint16_t EstimateBlack(ChrelTransform& roundTrip,
                                     const ChrelLabPixel& estimate,
                                     int32_t intent);

// What the profile memos compute (intent already resolved, not 3).
[[nodiscard]] uint16_t ChrelSourceBlackPoint(ChrelProfile& profile,
                                             int32_t intent, uint32_t engine,
                                             uint32_t matcher);
[[nodiscard]] uint16_t ChrelDestinationBlackPoint(ChrelProfile& profile,
                                                  int32_t intent,
                                                  uint32_t engine,
                                                  uint32_t matcher);

}  // namespace chrel
