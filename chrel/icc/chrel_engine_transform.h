// The transform that evaluates a chain of ICC engine steps: compiled once
// into linked kernel records with 256-entry input tables for 8-bit pixels
// (the leading curves folded in), then run over client pixels through the
// kernel table's chain evaluator. Step tables can be parked in a scratch
// store and dropped while the transform is not in use.
#pragma once

#include <cstdint>
#include <vector>

#include "chrel/icc/icc_engine_step.h"
#include "chrel/kernels/icc_kernel_record.h"
#include "chrel/transforms/chrel_transform.h"

namespace chrel {

class ChrelScratch;

// What the builder keeps with a transform so an equal request finds it
// again; filled by MakeEngineTransform.
struct ChrelEngineKeys {
  int32_t sourceSpace = 0;
  int32_t destinationSpace = 0;
  bool sourceReferenceXYZ = false;
  bool destinationReferenceXYZ = false;
  bool absolute = false;
  int32_t sourceMediaWhite[3] = {};
  int32_t destinationMediaWhite[3] = {};
  bool blackScale = false;
  uint16_t sourceBlack = 0;
  uint16_t destinationBlack = 0;
  uint8_t neutralFullK = 0;
  uint8_t blackOnlyGray = 0;
  uint8_t precision = 0;
  uint8_t preferFloat = 0;
  uint8_t videoAdjust = 0;
  uint8_t evaluationOption = 0;
  uint8_t overRange = 0;
  uint32_t sourceKey = 0;
  uint32_t destinationKey = 0;
  uint8_t preserveBlack = 0;
  uint8_t preservePrimaries = 0;
  // What each key summarises, in full, so a checksum collision is caught
  // before a cached transform is handed out for other profile data.
  std::vector<uint8_t> sourceContent;
  std::vector<uint8_t> destinationContent;
};

// The float description of an over-range RGB-to-RGB chain: per side up to
// one curve per channel (type, its eight parameters, and for sampled curves
// with an extension 2048 samples at b / 2047), and the matrix between them
// (rows of four, the fourth column the offset; identity without one).
struct ChrelOverRangeCurves {
  int32_t types[3];
  float parameters[3][8];
  float samples[3][2048];
};

struct ChrelRGBOverRangeForm {
  ChrelOverRangeCurves input;
  float matrix[12];
  ChrelOverRangeCurves output;
};

class ChrelEngineTransform : public ChrelTransform {
 public:
  ChrelEngineTransform(ChrelGlobals* context, int32_t sourceSpace,
                       int32_t destinationSpace, bool sourceReferenceXYZ,
                       bool destinationReferenceXYZ, bool precision);
  ~ChrelEngineTransform() override;

  // Takes ownership of the chain (replacing any earlier one).
  void SetChain(ICCEngineStep* first);
  ICCEngineStep* Chain() const { return fChain; }

  // Links the records, builds the 8-bit input tables and chooses the input
  // and output kinds.
  void Compile();
  // Parks every step's table data in a scratch store, when there is any.
  void StoreTables();

  uint32_t PurgeableSize() override;
  void Load() override;
  void Unload() override;
  void EvaluateBlock(const void* source, void* destination, uint32_t count,
                     uint32_t sourceLayout,
                     uint32_t destinationLayout) override;
  bool CanOptimize() override;
  ChrelTransform* MakeOptimized(uint32_t mode) override;
  bool GetXYZToRGBMatrix(ChrelXYZToRGBForm& form) override;
  bool GetRGBToXYZMatrix(ChrelRGBToXYZForm& form) override;
  bool GetRGBToRGBMatrix(ChrelRGBToRGBForm& form) override;
  // Only for an over-range transform.
  bool GetRGBToRGBOverRange(ChrelRGBOverRangeForm& form) override;

  // The builder's copy of its request; read by the cache walk.
  ChrelEngineKeys fKeys;
  // Set: runs of identical pixels are evaluated once.
  uint8_t fRunCompression = 0;

  void SetOverRange(bool overRange) { fOverRange = overRange; }
  uint32_t ChunkChannels() const { return fChunkChannels; }
  // The first record each input depth starts at (null: no steps).
  const ICCStepLink* FirstLink8() const { return fFirst8; }
  const ICCStepLink* FirstLink16() const { return fFirst16; }
  const ICCStepLink* FirstLinkFloat() const { return fFirstFloat; }
  const float* InputTable(uint32_t channel) const { return fTables[channel]; }
  int32_t InputKind8() const { return fInput8.kind; }
  int32_t InputKind16() const { return fInput16.kind; }
  int32_t InputKindFloat() const { return fInputFloat.kind; }
  int32_t OutputKind() const { return fOutput.kind; }
  int32_t OutputKindFloat() const { return fOutputFloat.kind; }

 private:
  struct LookupRecord {
    int32_t kind = 0;
    const float* tables[15] = {};
  };
  struct KindRecord {
    int32_t kind = 0;
  };

  ICCEngineStep* fChain = nullptr;
  KindRecord fInputFloat;
  KindRecord fInput16;
  LookupRecord fInput8;
  float fTables[15][256] = {};
  const ICCStepLink* fFirstFloat = nullptr;
  const ICCStepLink* fFirst16 = nullptr;
  const ICCStepLink* fFirst8 = nullptr;
  KindRecord fOutputFloat;
  KindRecord fOutput;
  ChrelScratch* fStore = nullptr;
  uint32_t fChunkChannels = 4;
};

}  // namespace chrel
