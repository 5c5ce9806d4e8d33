// Optimised transforms between RGB, Lab and XYZ evaluated from a sampled
// three-channel grid: 8-bit pixels in and out (16-bit XYZ, float RGB for the
// over-range grid), trilinear or, with highQuality, tetrahedral. Sides in
// XYZ keep their grid in Lab and convert with a white of (1, 1, 1), so they
// are built only for a flat-XYZ side; their builders sample the source
// through a concatenation with the built-in Lab and flat XYZ profiles. The
// standard Lab-to-XYZ transform has no grid at all.
#pragma once

#include "chrel/core/chrel_globals.h"
#include "chrel/optimized/chrel_grid_records.h"
#include "chrel/transforms/chrel_transform.h"

namespace chrel {

// What the grid classes share: the record, made addressable by Load.
template <class Grid>
class ChrelGridTransform : public ChrelTransform {
 public:
  void Load() override { fGrid.LoadPlanes(); }
  void Unload() override { fGrid.UnloadPlanes(); }

  Grid& Record() { return fGrid; }
  bool HighQuality() const { return fHighQuality; }
  void SetHighQuality(bool highQuality) { fHighQuality = highQuality; }

 protected:
  ChrelGridTransform(ChrelGlobals* context, int32_t sourceSpace,
                     int32_t destinationSpace, bool sourceFlatXYZ,
                     bool destinationFlatXYZ)
      : ChrelTransform(context, nullptr, kChrelNormalTransform, sourceSpace,
                       destinationSpace, sourceFlatXYZ, destinationFlatXYZ,
                       true) {}

  bool fHighQuality = false;
  Grid fGrid;
};

// Calls the grid kernel in `slot` with a record's fields.
template <class Fields>
void ChrelRunGridKernel(int slot, const void* source, void* destination,
                        uint32_t count, const Fields& fields) {
  using Kernel = void (*)(const void*, void*, uint32_t, const Fields*);
  ChrelKernel<Kernel>(slot)(source, destination, count, &fields);
}

// Allocates and constructs T, builds its grid from `sampled`, then sets
// highQuality; a failing build destroys the object.
template <class T, class... Args>
[[nodiscard]] ChrelTransform* ChrelMakeGridTransform(ChrelGlobals* context,
                                                     ChrelTransform& sampled,
                                                     bool highQuality,
                                                     Args... args) {
  ChrelRef<T> object(new (context->Allocator()) T(context, args...));
  object->Record().Build(sampled);
  object->SetHighQuality(highQuality);
  return object.Take();
}

class ChrelOptimizedLabToRGB : public ChrelGridTransform<ChrelLabToRGBGrid> {
 public:
  explicit ChrelOptimizedLabToRGB(ChrelGlobals* context);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
};

class ChrelOptimizedXYZtoRGB : public ChrelGridTransform<ChrelLabToRGBGrid> {
 public:
  ChrelOptimizedXYZtoRGB(ChrelGlobals* context, bool sourceIsFlatXYZ);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
};

// Trilinear only.
class ChrelOptimizedRGBtoLab : public ChrelGridTransform<ChrelRGBtoLabGrid> {
 public:
  explicit ChrelOptimizedRGBtoLab(ChrelGlobals* context);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
};

class ChrelOptimizedRGBtoXYZ : public ChrelGridTransform<ChrelRGBtoLabGrid> {
 public:
  ChrelOptimizedRGBtoXYZ(ChrelGlobals* context, bool destinationIsFlatXYZ);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
};

class ChrelOptimizedRGBtoRGB : public ChrelGridTransform<ChrelRGBtoRGBGrid> {
 public:
  explicit ChrelOptimizedRGBtoRGB(ChrelGlobals* context);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
};

// "fRGB" both ways: values outside 0..1 keep their meaning.
class ChrelOptimizedRGBtoRGBOverRange
    : public ChrelGridTransform<ChrelOverRangeRGBGrid> {
 public:
  explicit ChrelOptimizedRGBtoRGBOverRange(ChrelGlobals* context);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
};

// Trilinear only.
class ChrelOptimizedLabToLab : public ChrelGridTransform<ChrelLabToLabGrid> {
 public:
  explicit ChrelOptimizedLabToLab(ChrelGlobals* context);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
};

// Trilinear only.
class ChrelOptimizedLabToXYZ : public ChrelGridTransform<ChrelLabToLabGrid> {
 public:
  ChrelOptimizedLabToXYZ(ChrelGlobals* context, bool destinationIsFlatXYZ);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
};

// The CIE formula itself; nothing to load.
class ChrelStandardLabToXYZ : public ChrelTransform {
 public:
  ChrelStandardLabToXYZ(ChrelGlobals* context, bool destinationIsFlatXYZ);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
};

// Builders: a new object with one reference, its grid sampled from
// `transform` (which they lock while sampling and do not keep). A failing
// build destroys the half-built object and throws on.
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedLabToRGB(
    ChrelGlobals* context, ChrelTransform& transform, bool highQuality);
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedRGBtoLab(
    ChrelGlobals* context, ChrelTransform& transform);
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedRGBtoRGB(
    ChrelGlobals* context, ChrelTransform& transform, bool highQuality);
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedRGBtoRGBOverRange(
    ChrelGlobals* context, ChrelTransform& transform, bool highQuality);
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedLabToLab(
    ChrelGlobals* context, ChrelTransform& transform);
// XYZ sides: "bCat" unless that side of `transform` is flat XYZ.
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedXYZtoRGB(
    ChrelGlobals* context, ChrelTransform& transform, bool highQuality);
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedRGBtoXYZ(
    ChrelGlobals* context, ChrelTransform& transform, bool highQuality);
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedLabToXYZ(
    ChrelGlobals* context, ChrelTransform& transform);
// `transform` seen from the built-in Lab (its source must be flat XYZ), and
// `transform` seen into it (its destination must be flat XYZ): what the
// builders of grids with an XYZ side sample. "bCat" otherwise.
[[nodiscard]] ChrelTransform* ChrelConcatFromLab(ChrelTransform& transform);
[[nodiscard]] ChrelTransform* ChrelConcatToLab(ChrelTransform& transform);

[[nodiscard]] ChrelTransform* ChrelMakeStandardLabToXYZ(
    ChrelGlobals* context, bool destinationIsFlatXYZ);

}  // namespace chrel
