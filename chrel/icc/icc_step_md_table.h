// The N-dimensional table step (kind 4): a colour lookup table of up to 15
// inputs on a regular grid of 16-bit or float points, interpolated by the
// grid kernels. It carries the CLUTs of lut8, lut16, lutAtoB/lutBtoA and
// multi-process tags. Also here: the factories that read tables from tag
// data, the operations that rewrite a grid (resampling, composing steps
// into it, complementing an output, mirroring an input), the one-input
// table made of a copy and curves, and the table's PostScript form.
#pragma once

#include <cstdint>

#include "chrel/icc/icc_engine_step.h"

namespace chrel {

class ChrelPSBuffer;
class ChrelProfile;
class ChrelStream;

inline constexpr uint32_t kMDTableMaxInputs = 15;
inline constexpr uint32_t kMDTableMaxOutputs = 15;

class ICCStepMDTable : public ICCEngineStep {
 public:
  ICCStepMDTable(ChrelGlobals* context, bool floatGrid);
  ~ICCStepMDTable() override;

  // Fills the record's counts, spaces and sizes. 'bPro' for counts outside
  // 1..15, a grid size below 2 (the kernels could not index it) or a grid
  // whose bytes do not fit in 32 bits.
  void SetShape(int32_t op, uint32_t inputSpace, uint32_t outputSpace,
                uint32_t inputs, uint32_t outputs, const uint32_t* sizes);

  uint32_t DataSize() override;
  void* Data() override;
  void LoadData() override;
  void UnloadData() override;
  bool IsIdentity() override;

  bool FloatGrid() const { return fFloatGrid; }
  uint32_t InputCount() const { return fRecord.words[2].u; }
  uint32_t OutputCount() const { return fRecord.words[3].u; }
  uint32_t GridSize(uint32_t input) const { return fRecord.words[4 + input].u; }
  uint32_t InputSpace() const { return fRecord.words[0].u; }
  uint32_t OutputSpace() const { return fRecord.words[1].u; }
  uint32_t GridPointCount() const;
  uint32_t LargestGridSize() const;
  // Values of the grid (point count x output count of them).
  uint32_t EntryCount() const { return GridPointCount() * OutputCount(); }
  uint16_t* Grid16() { return fGrid16; }
  float* GridFloat() { return fGridFloat; }
  // Allocates the grid in use (zero-filled) when absent.
  void AllocateGrid();
  // Gives a 16-bit table a float grid of the same shape too (zero-filled),
  // which the kernels use once the 16-bit grid is dropped.
  void AllocateFloatGrid();

  // Runs every grid point's outputs through the non-null steps.
  void ApplySteps(ICCEngineStep* const* steps, uint32_t count);
  // Every 16-bit value of that output becomes 65535 - value.
  void ComplementOutput(uint32_t output);
  // Reverses the grid along that input (tables of up to four inputs).
  void MirrorInput(uint32_t input);
  // Grid sizes, then the points as hex strings (three or four inputs).
  void WritePostScript(ChrelPSBuffer& out);

 private:
  void SyncRecord();

  bool fFloatGrid;
  uint16_t* fGrid16 = nullptr;
  float* fGridFloat = nullptr;
};

// A 3-in, 3-out 16-bit identity of a points along each input.
ICCStepMDTable* MakeIdentityLUT(ChrelGlobals* context, uint32_t a,
                                uint32_t inputSpace, uint32_t outputSpace);
// The given 3-output table sampled onto a points along each input.
ICCStepMDTable* ResampleToLUT(ChrelGlobals* context, ICCStepMDTable* table,
                              uint32_t a);
// A 16-bit table read from a tag's CLUT data ([offset, offset + length) of
// the profile, values of 1 or 2 bytes). 'bPro' when the data is short.
ICCStepMDTable* MakeLUTFromTagData(ChrelProfile& profile, uint32_t offset,
                                   uint32_t length, uint32_t bytesPerValue,
                                   const uint32_t* gridSizes, uint32_t inputs,
                                   uint32_t outputs, uint32_t inputSpace,
                                   uint32_t outputSpace, bool blackPlane,
                                   bool clip, uint16_t blackLightness);
// A 16-bit table of the same size along every input, counts from the
// spaces; `data` holds point count x output count values.
ICCStepMDTable* MakeLUTFromData(ChrelGlobals* context, const uint16_t* data,
                                uint32_t gridSize, uint32_t inputSpace,
                                uint32_t outputSpace);
// A float table from a multi-process CLUT element; the stream stands at
// the element's grid sizes.
ICCStepMDTable* MakeFloatLUTFromElement(ChrelGlobals* context,
                                        ChrelStream& stream, uint32_t inputs,
                                        uint32_t outputs, uint32_t elementSize);
// One input: a copy into `outputs` channels, then a curve per output.
ICCEngineStep* MakeOneInputTable(ChrelProfile& profile, uint32_t offset,
                                 uint32_t length, uint32_t bytesPerValue,
                                 uint32_t entries, uint32_t outputs);
ICCEngineStep* MakeTableStep(ChrelProfile& profile, uint32_t offset,
                             uint32_t length, uint32_t bytesPerValue,
                             const uint32_t* gridSizes, uint32_t inputs,
                             uint32_t outputs, uint32_t inputSpace,
                             uint32_t outputSpace, bool blackPlane, bool clip,
                             uint16_t blackLightness);

// Point count x outputs x bytes per value in 64 bits; 0 for a size below
// 2 or a count outside 1..15.
[[nodiscard]] uint64_t ChrelGridBytes(const uint32_t* sizes, uint32_t inputs,
                                      uint32_t outputs, uint32_t bytesPerValue);

}  // namespace chrel
