// Transforms combined rather than rebuilt: one transform after another, a
// normal transform and a mixer writing the same destination, and the gray
// ramp turned upside down. Composites own their parts and lock them with
// themselves.
#pragma once

#include <cstdint>

#include "chrel/transforms/chrel_transform.h"

namespace chrel {

class ChrelConcatTransform : public ChrelTransform {
 public:
  ChrelConcatTransform(ChrelGlobals* context, ChrelTransform& first,
                       ChrelTransform& second);
  ~ChrelConcatTransform() override;

  void CheckOwner() override;
  void ReleaseChildren() override;
  void Load() override;
  void Unload() override;
  uint32_t InputChannels() override;
  void TransformBuffers(const ChrelBufferDesc& source,
                        const ChrelBufferDesc& destination, uint32_t rows,
                        uint32_t columns, bool dither,
                        ChrelEvalContext& context) override;
  bool IsContinuous() override;
  bool IsOverRange() override;
  bool CanOptimize() override;
  ChrelTransform* MakeOptimized(uint32_t mode) override;
  bool GetXYZToRGBMatrix(ChrelXYZToRGBForm& form) override;
  bool GetRGBToXYZMatrix(ChrelRGBToXYZForm& form) override;
  bool GetRGBToRGBMatrix(ChrelRGBToRGBForm& form) override;
  bool HasPurgeableData() override;
  bool CanRunInParallel() override;

  ChrelTransform* First() const { return fFirst; }
  ChrelTransform* Second() const { return fSecond; }

 private:
  ChrelTransform* fFirst;
  ChrelTransform* fSecond;
};

class ChrelMergedTransform : public ChrelTransform {
 public:
  ChrelMergedTransform(ChrelGlobals* context, ChrelTransform& main,
                       ChrelTransform& mixer, bool sameInput);
  ~ChrelMergedTransform() override;

  void CheckOwner() override;
  void ReleaseChildren() override;
  void Load() override;
  void Unload() override;
  uint32_t InputChannels() override;
  void TransformBuffers(const ChrelBufferDesc& source,
                        const ChrelBufferDesc& destination, uint32_t rows,
                        uint32_t columns, bool dither,
                        ChrelEvalContext& context) override;
  bool IsContinuous() override;
  bool CanOptimize() override;
  ChrelTransform* MakeOptimized(uint32_t mode) override;
  bool HasPurgeableData() override;
  bool CanRunInParallel() override;

 private:
  ChrelTransform* fMain;
  ChrelTransform* fMixer;
  bool fSameInput;
};

// 16-bit gray v to 0x8000 - min(v, 0x8000).
class ChrelInvertGrayTransform : public ChrelTransform {
 public:
  explicit ChrelInvertGrayTransform(ChrelGlobals* context);
  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override;
};

// A new reference to `first` then `second` ('bCat' when they do not meet;
// an identity on either side is folded away).
[[nodiscard]] ChrelTransform* ChrelConcat(ChrelTransform& first,
                                          ChrelTransform& second);
// A new merged transform ('bMrg' when the parts do not fit).
[[nodiscard]] ChrelTransform* ChrelMerge(ChrelTransform& main,
                                         ChrelTransform& mixer, bool sameInput);
[[nodiscard]] ChrelTransform* ChrelMakeInvertGray(ChrelGlobals* context);

}  // namespace chrel
