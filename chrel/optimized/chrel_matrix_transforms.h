// Optimised transforms for chains that are curves, one 3x3 matrix and
// curves: 8-bit RGB to 16-bit XYZ, 16-bit XYZ to 8-bit RGB, and 8-bit RGB to
// RGB, each evaluated by one kernel over a copy of the source transform's
// matrix form.
#pragma once

#include "chrel/transforms/chrel_transform.h"

namespace chrel {

class ChrelOptimizedMatrixRGBtoXYZ : public ChrelTransform {
 public:
  ChrelOptimizedMatrixRGBtoXYZ(ChrelGlobals* context, bool destinationIsFlatXYZ,
                               const ChrelRGBToXYZForm& record);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;

 private:
  ChrelRGBToXYZForm fRecord;
};

class ChrelOptimizedXYZtoMatrixRGB : public ChrelTransform {
 public:
  ChrelOptimizedXYZtoMatrixRGB(ChrelGlobals* context, bool sourceIsFlatXYZ,
                               const ChrelXYZToRGBForm& record);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;

 private:
  ChrelXYZToRGBForm fRecord;
};

class ChrelOptimizedMatrixRGBtoRGB : public ChrelTransform {
 public:
  ChrelOptimizedMatrixRGBtoRGB(ChrelGlobals* context,
                               const ChrelRGBToRGBForm& record);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;

 private:
  ChrelRGBToRGBForm fRecord;
};

// Each allocates from the context and copies the record; "memF" on failure.
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedMatrixRGBtoXYZ(
    ChrelGlobals* context, bool destinationIsFlatXYZ,
    const ChrelRGBToXYZForm& record);
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedXYZtoMatrixRGB(
    ChrelGlobals* context, bool sourceIsFlatXYZ,
    const ChrelXYZToRGBForm& record);
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedMatrixRGBtoRGB(
    ChrelGlobals* context, const ChrelRGBToRGBForm& record);

}  // namespace chrel
