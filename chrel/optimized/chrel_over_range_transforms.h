// Fast forms of RGB-to-RGB transforms that keep values outside 0..1 (float
// RGB): pixels inside 0..1 go through an 8-bit optimised transform, runs of
// the others through the full float transform. A NaN channel does not put a
// pixel outside; it takes the 8-bit path and comes out as 0 would.
#pragma once

#include "chrel/transforms/chrel_transform.h"

namespace chrel {

// What both classes share: "fRGB" in, a slow path and a fast path, each
// retained and locked from construction until ReleaseChildren.
class ChrelTwoPathTransform : public ChrelTransform {
 public:
  ~ChrelTwoPathTransform() override;
  void ReleaseChildren() override;

 protected:
  // Retains and locks both; on failure neither is kept.
  ChrelTwoPathTransform(ChrelGlobals* context, ChrelTransform& slow,
                        ChrelTransform& fast, uint32_t destinationLayout);

  ChrelTransform* fSlow;
  ChrelTransform* fFast;
};

// "fRGB" to "fRGB": the source transform itself for pixels outside, its
// tetrahedral RGB grid for the rest (results quantised to 8 bits).
class ChrelOptimizedMatrixRGBtoRGBOverRange : public ChrelTwoPathTransform {
 public:
  ChrelOptimizedMatrixRGBtoRGBOverRange(ChrelGlobals* context,
                                        ChrelTransform& full,
                                        ChrelTransform& fast);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
};

// "fRGB" to "prgb": an over-range transform followed by a plain one, whose
// concatenation (the slow path) takes the pixels outside 0..1 and whose
// optimised form (the fast path) the rest, 256 pixels at a time.
class ChrelOptimizedRGBtoRGBOverRangeConcat : public ChrelTwoPathTransform {
 public:
  ChrelOptimizedRGBtoRGBOverRangeConcat(ChrelGlobals* context,
                                        ChrelTransform& slow,
                                        ChrelTransform& fast);
  // Lock the held transforms once more while this one is locked.
  void Load() override;
  void Unload() override;
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
};

// A new reference; the fast path is built from `transform` with highQuality
// set, and `transform` is kept as the full path.
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedMatrixRGBtoRGBOverRange(
    ChrelGlobals* context, ChrelTransform& transform);

// Whether a "fRGB" pixel counts as inside 0..1 (NaN channels do).
[[nodiscard]] inline bool ChrelFloatPixelInRange(const float* pixel) {
  for (int c = 1; c < 4; ++c)
    if (pixel[c] < 0.0f || pixel[c] > 1.0f) return false;
  return true;
}

}  // namespace chrel
