// The engine's own transform between two profiles as the core asks for it:
// the intent, the two black lightnesses and the transform option flags,
// turned into the build request of the engine-transform assembly.
#pragma once

#include <cstdint>

namespace chrel {

class ChrelGlobals;
class ChrelProfile;
class ChrelTransform;

// The option flags a transform between profiles hands to the engine.
struct ChrelEngineFlags {
  bool neutralFullK = false;       // 'kprs'
  bool preserveBlack = false;      // 'ppok'
  bool preservePrimaries = false;  // 'pall'
  bool grayToK = false;            // 'gr2k'
  bool overRange = false;          // 'ovrn': also the float precision
  bool preferFloat = false;        // 'fppf'
  bool render = false;             // 'rndr': the video adjustment
  bool runLength = true;           // 'RLE '
};

// One reference; `destination` may be null for a device link or an
// abstract profile. Black lightnesses are L* in units of 100/32768.
[[nodiscard]] ChrelTransform* ChrelMakeOwnEngineTransform(
    ChrelGlobals* context, ChrelProfile* source, ChrelProfile* destination,
    int32_t intent, uint16_t sourceBlack, uint16_t destinationBlack,
    const ChrelEngineFlags& flags);

}  // namespace chrel
