// Where transforms reach machinery that is built elsewhere: the optimised-
// transform factory and the transform between two profiles. The factory is
// a hook that its owning part installs; until it does, it has no fast form
// for anything. Profile-pair transforms are made by the engine's own maker
// unless a host or test installs another.
#pragma once

#include <cstdint>

namespace chrel {

class ChrelGlobals;
class ChrelPooled;
class ChrelTransform;

struct ChrelOptimizedFactoryHooks {
  // Whether a fast form exists for the transform's kind and spaces.
  bool (*accepts)(ChrelTransform& transform) = nullptr;
  // A new reference: the fast form, or the transform itself.
  ChrelTransform* (*make)(ChrelTransform& transform, uint32_t mode) = nullptr;
  // One fast transform doing an over-range RGB transform and then a plain
  // one; null when it cannot.
  ChrelTransform* (*concatOverRange)(ChrelGlobals* context,
                                     ChrelTransform& overRange,
                                     ChrelTransform& plain,
                                     uint32_t mode) = nullptr;
  // A gamut check from 'Lab ' sampled from a Lab -> device -> Lab loop;
  // null when it cannot.
  ChrelTransform* (*gamutFromRoundTrip)(ChrelTransform& loop) = nullptr;
};

// Installs the factory (all null: no fast forms).
void ChrelSetOptimizedFactoryHooks(const ChrelOptimizedFactoryHooks& hooks);

// False while no factory is installed.
[[nodiscard]] bool ChrelOptimizedFactoryAccepts(ChrelTransform& transform);
// The transform itself with one more reference while no factory is
// installed.
[[nodiscard]] ChrelTransform* ChrelOptimizedFactoryMake(
    ChrelTransform& transform, uint32_t mode);
// Null while no factory is installed.
[[nodiscard]] ChrelTransform* ChrelConcatOverRange(ChrelGlobals* context,
                                                   ChrelTransform& overRange,
                                                   ChrelTransform& plain,
                                                   uint32_t mode);

// Null while no factory is installed: callers score the loop themselves.
[[nodiscard]] ChrelTransform* ChrelOptimizedGamutFromRoundTrip(
    ChrelTransform& loop);

// The arguments of a transform between two profiles.
struct ChrelProfilePairRequest {
  ChrelPooled* sourceProfile = nullptr;
  ChrelPooled* destinationProfile = nullptr;  // null: to the connection space
  int32_t intent = 1;
  bool blackPointCompensation = false;
  uint32_t kind = 0;
  uint32_t engine = 0;
  uint32_t matcher = 0;
  bool runLengthCache = true;  // option 'RLE '
};

using ChrelProfilePairMaker =
    ChrelTransform* (*)(ChrelGlobals* context,
                        const ChrelProfilePairRequest& request);

// Installs a maker of profile-pair transforms (null: the engine's own).
void ChrelSetProfilePairMaker(ChrelProfilePairMaker maker);
// The installed maker, or the engine's own.
[[nodiscard]] ChrelProfilePairMaker ChrelGetProfilePairMaker();

}  // namespace chrel
