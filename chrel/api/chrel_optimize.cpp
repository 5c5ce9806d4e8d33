/*
 * Turns the option level into a mode and picks a transform's optimised form, as a reference the
 * caller must release.
 */
#include "chrel/api/chrel_optimize.h"

#include "chrel/core/chrel_options.h"
#include "chrel/core/chrel_pooled.h"
#include "chrel/transforms/chrel_transform.h"
#include "chrel/transforms/chrel_wrapper_transforms.h"

namespace chrel {

uint32_t ChrelOptimizationMode(const ChrelOptionBlock& options) {
  return options.optimizeLevel >= 100 ? 1 : 0;
}

ChrelTransform* ChrelOptimizedForm(ChrelTransform& transform,
                                   const ChrelOptionBlock& options) {
  if (!transform.CanOptimize()) {
    transform.Retain();
    return &transform;
  }
  const uint32_t mode = ChrelOptimizationMode(options);
  ChrelRef<ChrelTransform> optimized(transform.MakeOptimized(mode));
  // The registry is asked only when MakeOptimized gave a different object; `optimized` then drops
  // its own reference on return.
  if (!options.wrapperRegistry || optimized.Get() == &transform)
    return optimized.Take();
  return ChrelFindOptimizedWrapper(*optimized.Get(), transform, mode);
}

}  // namespace chrel
