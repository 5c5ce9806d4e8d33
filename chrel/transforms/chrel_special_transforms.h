// Small transforms that do one fixed job on one colour space: the identity,
// chroma compression in flat XYZ, picking one ink out of CMYK or keeping a
// subset of the inks, a white that reads no source, and a lookup table from
// gray into any space.
#pragma once

#include <cstdint>

#include "chrel/transforms/chrel_transform.h"

namespace chrel {

class ChrelScratch;

// Does nothing: converts layouts (kind 0), writes "in gamut" (kind 1) or
// leaves the destination (kind 2).
class ChrelNOPTransform : public ChrelTransform {
 public:
  ChrelNOPTransform(ChrelGlobals* context, uint32_t kind, int32_t space,
                    bool flatXYZ);
  static ChrelTransform* Make(ChrelGlobals* context, uint32_t kind,
                              int32_t space, bool flatXYZ);
  bool IsIdentity() override { return true; }
};

// Pulls X and Z towards Y (factor below 1) or pushes them away, in flat XYZ.
class ChrelCompressXYZ : public ChrelTransform {
 public:
  ChrelCompressXYZ(ChrelGlobals* context, uint32_t factor);
  // The factor 1.0 gives an identity.
  static ChrelTransform* Make(ChrelGlobals* context, double factor);
  // The factor in units of 1/4096, 0..0x8000.
  static uint32_t FactorOf(double factor);

  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
  bool GetXYZMatrix(ChrelXYZMatrix& matrix) override;
  uint32_t Factor() const { return fFactor; }

 private:
  uint32_t fFactor;
};

// One CMYK word into 16-bit gray: selector 1 cyan, 2 magenta, 4 yellow,
// 8 black.
class ChrelExtractCMYK : public ChrelTransform {
 public:
  ChrelExtractCMYK(ChrelGlobals* context, uint32_t selector);
  static ChrelTransform* Make(ChrelGlobals* context, uint32_t selector);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;

 private:
  uint32_t fSelector;
};

// 8-bit CMYK with the inks outside a mask (bit 0 cyan ... bit 3 black)
// set to 255.
class ChrelSubsetCMYK : public ChrelTransform {
 public:
  ChrelSubsetCMYK(ChrelGlobals* context, uint32_t mask);
  static ChrelTransform* Make(ChrelGlobals* context, uint32_t mask);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;

 private:
  uint32_t fMask;
};

// Flat-XYZ white for every pixel, from no source.
class ChrelNullWhiteXYZ : public ChrelTransform {
 public:
  explicit ChrelNullWhiteXYZ(ChrelGlobals* context);
  static ChrelTransform* Make(ChrelGlobals* context);
  void EvaluateBlock(const void* source, void* destination, uint32_t count,
                     uint32_t sourceLayout,
                     uint32_t destinationLayout) override;
};

// Gray through a table of n entries into any space, interpolating or not.
// The table lives in scratch storage, locked while the transform is.
class ChrelTableTransform : public ChrelTransform {
 public:
  ChrelTableTransform(ChrelGlobals* context, int32_t space, uint32_t count,
                      bool interpolate);
  ~ChrelTableTransform() override;
  // 'uPac' when the caller's layout cannot become the native one.
  static ChrelTransform* Make(ChrelGlobals* context, int32_t space,
                              uint32_t count, uint32_t layout,
                              const void* table, bool interpolate);

  void Load() override;
  void Unload() override;
  bool IsContinuous() override { return fInterpolate; }
  void EvaluateBlock(const void* source, void* destination, uint32_t count,
                     uint32_t sourceLayout,
                     uint32_t destinationLayout) override;

 private:
  void Fill(uint32_t layout, const void* table);

  bool fInterpolate;
  uint32_t fCount;
  uint32_t fEntryBytes = 0;
  uint32_t fTableBytes = 0;
  ChrelScratch* fScratch = nullptr;
  const uint8_t* fTable = nullptr;
};

}  // namespace chrel
