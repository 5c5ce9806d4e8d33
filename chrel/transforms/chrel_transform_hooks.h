// Where transforms reach machinery that is built elsewhere: the optimised-
// transform factory and the transform between two profiles. Each is a hook
// that the owning part installs; until it does, the factory has no fast
// form for anything and no profile-pair transform can be made.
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

// Installs the maker of profile-pair transforms (null: none).
void ChrelSetProfilePairMaker(ChrelProfilePairMaker maker);
// The installed maker, or null.
[[nodiscard]] ChrelProfilePairMaker ChrelGetProfilePairMaker();

}  // namespace chrel
