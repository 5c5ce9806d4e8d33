// Optimised transforms with a CMYK side, evaluated from a sampled grid, and
// those from gray, which need no grid: a gray source has only 256 8-bit
// values, so the whole transform becomes one lookup table filled by one
// call of the source. CMYK is the engine's 8-bit "cmyk" (each ink stored
// inverted, 255 = no ink). XYZ sides are built only for a flat-XYZ side and
// sample the source through the built-in Lab profile.
#pragma once

#include "chrel/optimized/chrel_grid_transforms.h"

namespace chrel {

class ChrelOptimizedCMYKtoLab : public ChrelGridTransform<ChrelCMYKtoLabGrid> {
 public:
  explicit ChrelOptimizedCMYKtoLab(ChrelGlobals* context);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
};

class ChrelOptimizedCMYKtoXYZ : public ChrelGridTransform<ChrelCMYKtoLabGrid> {
 public:
  ChrelOptimizedCMYKtoXYZ(ChrelGlobals* context, bool destinationIsFlatXYZ);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
};

class ChrelOptimizedCMYKtoRGB : public ChrelGridTransform<ChrelCMYKtoRGBGrid> {
 public:
  explicit ChrelOptimizedCMYKtoRGB(ChrelGlobals* context);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
};

class ChrelOptimizedRGBtoCMYK : public ChrelGridTransform<ChrelRGBtoCMYKGrid> {
 public:
  explicit ChrelOptimizedRGBtoCMYK(ChrelGlobals* context);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
};

class ChrelOptimizedXYZtoCMYK : public ChrelGridTransform<ChrelLabToCMYKGrid> {
 public:
  ChrelOptimizedXYZtoCMYK(ChrelGlobals* context, bool sourceIsFlatXYZ);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
};

class ChrelOptimizedCMYKtoCMYK
    : public ChrelGridTransform<ChrelCMYKtoCMYKGrid> {
 public:
  explicit ChrelOptimizedCMYKtoCMYK(ChrelGlobals* context);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
};

// "g8k0" to "g8k0".
class ChrelOptimizedGrayToGray : public ChrelTransform {
 public:
  explicit ChrelOptimizedGrayToGray(ChrelGlobals* context);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
  uint8_t* Table() { return fTable; }

 private:
  uint8_t fTable[256] = {};
};

// "g8k0" to the four-byte layout of the destination space: "pabc" for
// three colours and YCbr, "abcd" for four, "cmyk", "plab" or "prgb".
class ChrelOptimizedGrayTo32 : public ChrelTransform {
 public:
  ChrelOptimizedGrayTo32(ChrelGlobals* context, int32_t destinationSpace);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
  uint32_t* Table() { return fTable; }
  // The four-byte layout of a destination space; kChrelNoLayout for none.
  [[nodiscard]] static uint32_t LayoutOf(int32_t space);

 private:
  uint32_t fTable[256] = {};
};

// "g8k0" to "PXYZ".
class ChrelOptimizedGrayToXYZ : public ChrelTransform {
 public:
  ChrelOptimizedGrayToXYZ(ChrelGlobals* context, bool destinationIsFlatXYZ);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
  uint16_t (*Table())[4] { return fTable; }

 private:
  uint16_t fTable[256][4] = {};
};

// Builders: a new object with one reference, sampled from `transform`
// (which they do not keep). A failing build destroys the half-built object
// and throws on.
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedCMYKtoLab(
    ChrelGlobals* context, ChrelTransform& transform);
// "bCat" unless the destination of `transform` is flat XYZ.
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedCMYKtoXYZ(
    ChrelGlobals* context, ChrelTransform& transform, bool highQuality);
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedCMYKtoRGB(
    ChrelGlobals* context, ChrelTransform& transform, bool highQuality);
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedRGBtoCMYK(
    ChrelGlobals* context, ChrelTransform& transform);
// "bCat" unless the source of `transform` is flat XYZ.
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedXYZtoCMYK(
    ChrelGlobals* context, ChrelTransform& transform);
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedCMYKtoCMYK(
    ChrelGlobals* context, ChrelTransform& transform);
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedGrayToGray(
    ChrelGlobals* context, ChrelTransform& transform);
// "parm" for a destination space without a four-byte layout.
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedGrayTo32(
    ChrelGlobals* context, ChrelTransform& transform);
[[nodiscard]] ChrelTransform* ChrelMakeOptimizedGrayToXYZ(
    ChrelGlobals* context, ChrelTransform& transform);

}  // namespace chrel
