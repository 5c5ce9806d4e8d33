// Choosing and building the fast form of a transform: whether a faster
// class exists for its kind and spaces, and the construction of that class
// from tables sampled once from it. The engine transform answers its own
// CanOptimize and MakeOptimized here; the core's concatenated and merged
// transforms reach these through the optimised-factory hooks, which
// ChrelInstallOptimizedFactory points here.
#pragma once

#include <cstdint>

namespace chrel {

class ChrelGlobals;
class ChrelTransform;

// Whether `transform` has a fast form.
[[nodiscard]] bool ChrelCanOptimize(ChrelTransform& transform);

// A new reference: the fast form of `transform`, or `transform` itself when
// it has none. Failures of the sampled transform pass through.
[[nodiscard]] ChrelTransform* ChrelMakeOptimized(ChrelTransform& transform,
                                                 bool highQuality);

// An over-range RGB-to-RGB transform followed by a plain RGB-to-RGB one as
// one fast transform: float RGB in, 8-bit RGB out.
[[nodiscard]] ChrelTransform* ChrelMakeOverRangeConcat(ChrelGlobals* context,
                                                       ChrelTransform& first,
                                                       ChrelTransform& second,
                                                       bool highQuality);

// For CMYK to XYZ: whether a pure ink or a pair of inks maps outside the
// Lab range (D50 white), where a grid kept in Lab would clip it.
[[nodiscard]] bool ChrelCMYKtoXYZLeavesLab(ChrelTransform& transform);

// Whether a Lab-to-XYZ transform equals the standard formula within 10
// 16-bit units on a grid of 16 levels a channel.
[[nodiscard]] bool ChrelMatchesStandardLabToXYZ(ChrelTransform& transform);

// Points the optimised-factory hooks at the functions above.
void ChrelInstallOptimizedFactory();

}  // namespace chrel
