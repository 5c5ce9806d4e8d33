// Gamut checks evaluated from a regular grid of scores over Lab, RGB or
// CMYK: sampled from an existing gamut check, or for Lab computed from the
// loop Lab -> device -> Lab, where a colour the device can print comes back
// close to itself. A score of 128 or more means in gamut; while the
// context asks for two-level results the kernels cut every score to 0 or
// 255, so the builders clear that flag while they sample.
#pragma once

#include "chrel/optimized/chrel_grid_records.h"
#include "chrel/transforms/chrel_transform.h"

namespace chrel {

// What the three classes share: the scratch planes and their addresses
// while loaded.
class ChrelOptimizedGamut : public ChrelTransform {
 public:
  void Load() override { fStore.Load(fPlanes); }
  void Unload() override { fStore.Unload(fPlanes); }
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;

  ChrelGridPlanes& Store() { return fStore; }
  const uint8_t* const* Planes() const { return fPlanes; }
  // Nodes along each channel.
  uint32_t Nodes() const { return fStore.Planes(); }

 protected:
  ChrelOptimizedGamut(ChrelGlobals* context, int32_t sourceSpace,
                      uint32_t planes, uint32_t planeSize, int slot);

 private:
  ChrelGridPlanes fStore;
  const uint8_t* fPlanes[33] = {};
  int fSlot;
};

// 33 nodes a side, k x 1024 on the 15-bit scale of L, a and b.
class ChrelOptimizedLabGamut : public ChrelOptimizedGamut {
 public:
  explicit ChrelOptimizedLabGamut(ChrelGlobals* context);
};

// 32 nodes a side, (k x 32768 + 15) / 31.
class ChrelOptimizedRGBGamut : public ChrelOptimizedGamut {
 public:
  explicit ChrelOptimizedRGBGamut(ChrelGlobals* context);
};

// 16 nodes a side, (k x 32768 + 7) / 15.
class ChrelOptimizedCMYKGamut : public ChrelOptimizedGamut {
 public:
  explicit ChrelOptimizedCMYKGamut(ChrelGlobals* context);
};

// Sample an existing gamut check; a new object with one reference.
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedLabGamut(
    ChrelTransform& gamutCheck);
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedRGBGamut(
    ChrelTransform& gamutCheck);
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedCMYKGamut(
    ChrelTransform& gamutCheck);

// Scores every node by how far the loop moves it, against a threshold of
// the loop's own noise (2 more than the largest move of a colour that has
// already been through the loop twice): (t - h) x 32 + 128, limited to
// 0..255.
[[nodiscard]] ChrelTransform* ChrelMakeLabGamutFromLoop(
    ChrelTransform& labLoop);

// The CIE 1976 difference of two "PLAB" pixels (pad, L, a, b).
[[nodiscard]] double ChrelDeltaE16(const uint16_t* p, const uint16_t* q);

}  // namespace chrel
