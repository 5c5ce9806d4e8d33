// The sampled grids of the grid-based optimised transforms: each record
// samples its source transform once on a regular grid (with axes bent by
// curves where the neutral axis or an ink changes fastest), keeps the stored
// node bytes in a scratch store of one unit per plane of the first input
// channel, and makes the planes addressable only between LoadPlanes and
// UnloadPlanes, since a client scratch may be purged while unlocked. The
// kernels read each record from its first field after the store.
#pragma once

#include <cstdint>

#include "chrel/kernels/cmyk_grid_kernels.h"
#include "chrel/kernels/lab_grid_kernels.h"

namespace chrel {

class ChrelGlobals;
class ChrelScratch;
class ChrelTransform;

// One grid's planes in a scratch store; destroying it destroys the store.
class ChrelGridPlanes {
 public:
  ChrelGridPlanes(uint32_t planes, uint32_t planeSize)
      : fPlanes(planes), fPlaneSize(planeSize) {}
  ~ChrelGridPlanes();
  ChrelGridPlanes(const ChrelGridPlanes&) = delete;
  ChrelGridPlanes& operator=(const ChrelGridPlanes&) = delete;

  // Makes the store on first use, one unit per plane.
  void Create(ChrelGlobals* context);
  // Locks every plane into `addresses`; on failure none stays locked.
  void Load(const uint8_t** addresses);
  void Unload(const uint8_t** addresses);

  ChrelScratch* Store() const { return fScratch; }
  uint32_t Planes() const { return fPlanes; }
  uint32_t PlaneSize() const { return fPlaneSize; }

 private:
  ChrelScratch* fScratch = nullptr;
  uint32_t fPlanes;
  uint32_t fPlaneSize;
};

// What every record shares: its store and the fields the kernels read,
// whose plane array LoadPlanes fills and UnloadPlanes empties.
template <class Fields, uint32_t kPlanes, uint32_t kPlaneSize>
struct ChrelGridRecord {
  static_assert(sizeof(Fields::planes) / sizeof(Fields::planes[0]) == kPlanes);

  void LoadPlanes() { fStore.Load(fFields.planes); }
  void UnloadPlanes() { fStore.Unload(fFields.planes); }

  ChrelGridPlanes fStore{kPlanes, kPlaneSize};
  Fields fFields = {};
};

// Build samples `source` once, at construction of the owning transform;
// "stkF", "memF", "scrF" and the sampled transform's failures pass through.

// "PLAB" to "PRGB", 25 uniform nodes; R, G, B through the inverse of the
// neutral output curve, which the kernels apply after interpolating.
struct ChrelLabToRGBGrid
    : ChrelGridRecord<ChrelLabToRGBGridFields, 25, 25 * 25 * 3> {
  void Build(ChrelTransform& source);
};
// "PRGB" to "PLAB", 25 nodes on the neutral-lightness curve.
struct ChrelRGBtoLabGrid
    : ChrelGridRecord<ChrelRGBtoLabGridFields, 25, 25 * 25 * 3> {
  void Build(ChrelTransform& source);
};
// "PRGB" to "PRGB", 16 nodes on the neutral-gray curve.
struct ChrelRGBtoRGBGrid
    : ChrelGridRecord<ChrelRGBtoRGBGridFields, 16, 16 * 16 * 3> {
  void Build(ChrelTransform& source);
};
// "fRGB" to "fRGB", 32 nodes from -1 to 6; nodes hold floats.
struct ChrelOverRangeRGBGrid
    : ChrelGridRecord<ChrelOverRangeRGBGridFields, 32, 32 * 32 * 12> {
  void Build(ChrelTransform& source);
};
// "PLAB" to "PLAB", 25 uniform nodes.
struct ChrelLabToLabGrid
    : ChrelGridRecord<ChrelLabToLabGridFields, 25, 25 * 25 * 3> {
  void Build(ChrelTransform& source);
};
// "CMYK" to "PLAB", 9 nodes per ink on that ink's curve.
struct ChrelCMYKtoLabGrid
    : ChrelGridRecord<ChrelCMYKtoLabGridFields, 9, 9 * 9 * 9 * 3> {
  void Build(ChrelTransform& source);
};
// "CMYK" to "PRGB", 9 uniform nodes; four bytes a node, the last zero.
struct ChrelCMYKtoRGBGrid
    : ChrelGridRecord<ChrelCMYKtoRGBGridFields, 9, 9 * 9 * 9 * 4> {
  void Build(ChrelTransform& source);
};
// "PRGB" to "CMYK", 25 uniform nodes.
struct ChrelRGBtoCMYKGrid
    : ChrelGridRecord<ChrelRGBtoCMYKGridFields, 25, 25 * 25 * 4> {
  void Build(ChrelTransform& source);
};
// "CMYK" to "CMYK", 16 uniform nodes.
struct ChrelCMYKtoCMYKGrid
    : ChrelGridRecord<ChrelCMYKtoCMYKGridFields, 16, 16 * 16 * 16 * 4> {
  void Build(ChrelTransform& source);
};
// "PLAB" to "CMYK", 25 uniform nodes.
struct ChrelLabToCMYKGrid
    : ChrelGridRecord<ChrelLabToCMYKGridFields, 25, 25 * 25 * 4> {
  void Build(ChrelTransform& source);
};

}  // namespace chrel
