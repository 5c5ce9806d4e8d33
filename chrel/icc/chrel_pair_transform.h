// The decision layer between a request for a transform from one profile to
// another and the transforms that do the work: an identity, the engine's own
// transform built from the profiles' ICC data, the system engine's, or a
// chain of these through Lab with black-point scaling. Gray profiles whose
// ramp runs the other way are turned round on their side, and gamut checks
// are a Lab round trip through the destination.
#pragma once

#include <cstdint>

namespace chrel {

class ChrelGlobals;
class ChrelProfile;
class ChrelTransform;

// The option flags handed on to the transform built from the profiles.
struct ChrelPairFlags {
  bool keepPreserve = false;       // 'kprs': neutral full-K of a CMYK source
  bool preserveBlack = false;      // 'ppok'
  bool preservePrimaries = false;  // 'pall'
  bool grayToK = false;            // 'gr2k'
  bool overRange = false;          // 'ovrn'
  bool preferFloat = false;        // 'fppf'
  bool render = false;             // 'rndr': the scene-referred detour
  bool runLength = false;          // 'RLE '

  // Every flag clear but 'RLE ': what requests made inside the engine pass.
  static ChrelPairFlags Internal() {
    ChrelPairFlags f;
    f.runLength = true;
    return f;
  }
};

struct ChrelPairRequest {
  ChrelProfile* source = nullptr;
  ChrelProfile* destination = nullptr;  // null: into the connection space
  int32_t intent = -1;                  // -1: the source header's
  bool blackPointCompensation = false;  // 'kptc'
  ChrelPairFlags flags;
  uint32_t engine = 0;   // 'CMS ', already resolved
  uint32_t matcher = 0;  // 'CMM '
  uint32_t kind = 0;     // 0 normal, 1 gamut check
};

// Black lightness in the 16-bit Lab encoding of L* (0x8000 = L* 100).
inline constexpr uint16_t kChrelV4PerceptualBlack = 1028;
// The darkest black a source or destination is allowed to claim.
inline constexpr uint16_t kChrelBlackLimit = 16339;

// A new reference to the transform the request asks for.
[[nodiscard]] ChrelTransform* ChrelMakeProfilePairTransform(
    const ChrelPairRequest& request);

// One step from source to destination, with inverted gray profiles turned
// round on their side.
[[nodiscard]] ChrelTransform* ChrelMakePairStep(
    ChrelProfile* source, ChrelProfile* destination, int32_t intent,
    uint32_t engine, uint32_t matcher, uint16_t sourceBlack,
    uint16_t destinationBlack, const ChrelPairFlags& flags);

// The selected system engine's transform when it can make one, else the
// engine's own. Resource failures of the system engine pass.
[[nodiscard]] ChrelTransform* ChrelEngineOrSystemTransform(
    ChrelProfile* source, ChrelProfile* destination, int32_t intent,
    uint32_t engine, uint32_t matcher, uint16_t sourceBlack,
    uint16_t destinationBlack, const ChrelPairFlags& flags);

// 1028 for the perceptual and saturation intents of a version 4 profile.
[[nodiscard]] uint16_t ChrelV4PerceptualBlack(ChrelProfile& profile,
                                              int32_t intent);

// A version 2 gray output profile whose lightness falls as gray rises.
[[nodiscard]] bool ChrelIsInvertedGray(ChrelProfile& profile, uint32_t engine,
                                       uint32_t matcher);

// The gamut check of Lab -> destination -> Lab, from 'Lab ' to a mask.
[[nodiscard]] ChrelTransform* ChrelMakeGamutRoundTrip(ChrelProfile* lab,
                                                      ChrelProfile* destination,
                                                      int32_t intent,
                                                      uint32_t engine,
                                                      uint32_t matcher);

}  // namespace chrel
