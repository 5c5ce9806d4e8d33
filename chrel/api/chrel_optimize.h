// The one place where the flat interface asks for a transform's optimised
// form, so the fast transforms plug in behind a single call.
#pragma once

#include <cstdint>

namespace chrel {

class ChrelTransform;
struct ChrelOptionBlock;

// The optimisation mode of the options: 1 for the higher level ('optL' of
// 100 or more), else 0.
[[nodiscard]] uint32_t ChrelOptimizationMode(const ChrelOptionBlock& options);

// A new reference: the transform's optimised form when it has one (from
// the optimised-wrapper registry when 'SetE' is set), else the transform
// itself.
[[nodiscard]] ChrelTransform* ChrelOptimizedForm(
    ChrelTransform& transform, const ChrelOptionBlock& options);

}  // namespace chrel
