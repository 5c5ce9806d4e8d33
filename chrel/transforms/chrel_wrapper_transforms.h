// Wrappers stand for another transform and forward everything to it. The
// context keeps every binary wrapper (keyed by the profile pair and the
// options it was made from) and every optimised wrapper (keyed by mode and
// the unoptimised transform) in a registry, so asking twice gives the same
// object, and so all of them can be rebuilt in place when the engine
// selection changes. Registries hold no reference of their own.
#pragma once

#include <cstdint>

#include "chrel/transforms/chrel_transform.h"

namespace chrel {

class ChrelWrapperTransform : public ChrelTransform {
 public:
  ChrelWrapperTransform(ChrelGlobals* context, ChrelPooled** registry,
                        ChrelTransform& wrapped);
  ~ChrelWrapperTransform() override;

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
  bool GetXYZToRGBMatrix(ChrelXYZToRGBForm& form) override;
  bool GetRGBToXYZMatrix(ChrelRGBToXYZForm& form) override;
  bool GetRGBToRGBMatrix(ChrelRGBToRGBForm& form) override;
  bool GetXYZMatrix(ChrelXYZMatrix& matrix) override;
  bool HasPurgeableData() override;
  bool CanRunInParallel() override;

  ChrelTransform* Wrapped() const { return fWrapped; }
  // Takes over the caller's reference to `fresh`, moves this wrapper's
  // locks to it and releases the transform it stood for.
  void Replace(ChrelTransform* fresh);

 protected:
  ChrelTransform* fWrapped;
};

// The key of a binary wrapper.
struct ChrelBinaryKey {
  ChrelPooled* sourceProfile = nullptr;
  ChrelPooled* destinationProfile = nullptr;  // null: none
  int32_t intent = 0;
  bool blackPointCompensation = false;  // option 'kptc'
  uint32_t engine = 0;                  // option 'CMS '
  uint32_t matcher = 0;                 // option 'CMM '
  uint32_t kind = 0;
};

class ChrelBinaryWrapper : public ChrelWrapperTransform {
 public:
  ChrelBinaryWrapper(ChrelGlobals* context, ChrelTransform& wrapped,
                     const ChrelBinaryKey& key);
  ~ChrelBinaryWrapper() override;
  void CheckOwner() override;
  void ReleaseChildren() override;

  const ChrelBinaryKey& Key() const { return fKey; }
  void SetEngine(uint32_t engine, uint32_t matcher) {
    fKey.engine = engine;
    fKey.matcher = matcher;
  }

 private:
  ChrelBinaryKey fKey;
};

class ChrelOptimizedWrapper : public ChrelWrapperTransform {
 public:
  ChrelOptimizedWrapper(ChrelGlobals* context, ChrelTransform& optimized,
                        ChrelTransform& unoptimized, uint32_t mode);
  ~ChrelOptimizedWrapper() override;
  void CheckOwner() override;
  void ReleaseChildren() override;

  uint32_t Mode() const { return fMode; }
  ChrelTransform* Unoptimized() const { return fUnoptimized; }

 private:
  uint32_t fMode;
  ChrelTransform* fUnoptimized;
};

// The registered wrapper with this key (one more reference), or a new one
// around `transform`. The wrapped transform is not part of the key.
[[nodiscard]] ChrelTransform* ChrelFindBinaryWrapper(ChrelTransform& transform,
                                                     const ChrelBinaryKey& key);
// The same for optimised forms, keyed by mode and unoptimised transform.
[[nodiscard]] ChrelTransform* ChrelFindOptimizedWrapper(
    ChrelTransform& optimized, ChrelTransform& unoptimized, uint32_t mode);

// Progress of a rebuild: (index, total, user data); 0 aborts with 'abrt'.
using ChrelRebuildProgress = int32_t (*)(uint32_t index, uint32_t total,
                                         void* userData);

// Rebuilds the binary wrappers whose engine selection is out of date (their
// profile pair made again with the current engine) and every optimised
// wrapper.
void ChrelRebuildWrappers(ChrelGlobals* context, ChrelRebuildProgress progress,
                          void* userData);

}  // namespace chrel
