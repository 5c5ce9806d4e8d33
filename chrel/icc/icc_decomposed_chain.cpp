/*
 * Sorts a chain of conversion steps into eight fixed slots, then runs colours through them one at
 * a time or samples them into a 16-bit lut. Classify must come first: it lets Place route each
 * step by what is already filled, and Evaluate and ExportLutTag then read the slots in order. The
 * slots point at steps the caller must keep alive; what Adopt takes and the Lab chain Evaluate
 * builds are deleted with the object. A step that finds no free slot throws.
 */
#include "chrel/icc/icc_decomposed_chain.h"

#include <algorithm>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_layouts.h"
#include "chrel/core/chrel_spaces.h"
#include "chrel/core/chrel_status.h"
#include "chrel/core/chrel_work_buffers.h"
#include "chrel/icc/icc_pcs_chains.h"
#include "chrel/icc/icc_step_1d_table.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel/icc/icc_step_md_table.h"
#include "chrel/profiles/chrel_transform_tag.h"

namespace chrel {

namespace {

[[noreturn]] void DoesNotFit() { ThrowChrelException(kChrelGeneralFailure); }

void ApplyCurves(ICCStep1DTable* const curves[4], double v[3]) {
  for (int c = 0; c < 3; ++c)
    if (curves[c]) v[c] = curves[c]->EvaluateAt(v[c]);
}

void ApplyMatrix(const ICCStep3by4Matrix* step, double v[3]) {
  if (step) step->Matrix().Apply(v);
}

// Runs one colour through a step, or through it and the steps behind it,
// in a pixel chunk.
void RunSteps(ICCEngineStep* first, double v[3], bool alone) {
  ChrelPixelChunk chunk;
  chunk.Setup(4, 32);
  for (int c = 0; c < 4; ++c)
    chunk.SetReal(0, c, c < 3 ? float(std::clamp(v[c], 0.0, 1.0)) : 0.0f);
  for (ICCEngineStep* step = first; step; step = alone ? nullptr : step->Next())
    step->Evaluate(chunk, 1);
  for (int c = 0; c < 3; ++c) v[c] = chunk.GetReal(0, c);
}

}  // namespace

ICCDecomposedChain::~ICCDecomposedChain() {
  delete fOwned;
  delete fLabChain;
}

void ICCDecomposedChain::ClearOwned() {
  fOwned = nullptr;
  fLabChain = nullptr;
}

void ICCDecomposedChain::Classify(ChrelGlobals* context, uint32_t inputSpace,
                                  uint32_t outputSpace, const int32_t white[3],
                                  ICCEngineStep* first) {
  fContext = context;
  fInputSpace = inputSpace;
  fOutputSpace = outputSpace;
  for (int k = 0; k < 3; ++k) {
    fWhite[k] = white[k];
    fWhiteReal[k] = white[k] * (1.0 / 65536.0);
  }
  // Place decides by which slots are filled, so leftovers from an earlier chain would misroute the
  // new one.
  for (int c = 0; c < 4; ++c)
    fCurvesA[c] = fCurvesB[c] = fCurvesC[c] = fCurvesD[c] = nullptr;
  fMatrixA = fMatrixB = fMatrixC = nullptr;
  fTable = nullptr;
  for (ICCEngineStep* step = first; step; step = step->Next()) Place(step);
}

// The slot depends only on what came before the step. Curves, matrix, curves, matrix fill curves
// A, matrix A, curves B and matrix B; a chain that starts with a table puts its first matrix in B
// and leaves A null. Kinds without a slot, such as the QxP matrix, throw.
void ICCDecomposedChain::Place(ICCEngineStep* step) {
  switch (step->Kind()) {
    case kStep3by4Matrix: {
      ICCStep3by4Matrix** target = fMatrixB               ? &fMatrixC
                                   : (fMatrixA || fTable) ? &fMatrixB
                                                          : &fMatrixA;
      if (*target) DoesNotFit();
      *target = static_cast<ICCStep3by4Matrix*>(step);
      return;
    }
    case kStep1toNCopy:
    case kStepMDTable:
      // Matrix B lies behind the table slot, so matrix, matrix, table throws while matrix, curves,
      // table fits.
      if (fTable || fMatrixB) DoesNotFit();
      fTable = step;
      return;
    case kStepSmall1DTable:
    case kStepLarge1DTable: {
      auto* curve = static_cast<ICCStep1DTable*>(step);
      const uint32_t channel = curve->Channel();
      if (channel >= 4) DoesNotFit();
      ICCStep1DTable** group = fMatrixB   ? fCurvesD
                               : fTable   ? fCurvesC
                               : fMatrixA ? fCurvesB
                                          : fCurvesA;
      if (group[channel]) DoesNotFit();
      group[channel] = curve;
      return;
    }
    default:
      DoesNotFit();
  }
}

// The step must not also hang in the caller's chain, or two owners would delete it.
void ICCDecomposedChain::Adopt(ICCEngineStep* step) {
  if (!fOwned)
    fOwned = step;
  else
    fOwned->Append(step);
}

void ICCDecomposedChain::Evaluate(double result[3], double x, double y,
                                  double z) {
  double v[3] = {x, y, z};
  ApplyCurves(fCurvesA, v);
  ApplyMatrix(fMatrixA, v);
  ApplyCurves(fCurvesB, v);
  // The table alone: its next link belongs to the caller's chain.
  if (fTable) RunSteps(fTable, v, true);
  ApplyCurves(fCurvesC, v);
  ApplyMatrix(fMatrixB, v);
  ApplyCurves(fCurvesD, v);
  ApplyMatrix(fMatrixC, v);
  if (fOutputSpace == kChrelSpaceLab) {
    if (!fLabChain) fLabChain = MakeLabToXYZChain(fWhite, fContext, false);
    RunSteps(fLabChain, v, false);
  }
  // The factor is 65535/32768, so an encoded 32768/65535 comes out as 1.0.
  for (int k = 0; k < 3; ++k) result[k] = v[k] * 1.999969482421875;
}

ICCStep1DTable* const* ICCDecomposedChain::CurveGroup(int slot) const {
  switch (slot) {
    case 0:
      return fCurvesA;
    case 2:
      return fCurvesB;
    case 4:
      return fCurvesC;
    case 6:
      return fCurvesD;
    default:
      return nullptr;
  }
}

// Works in place on v. Curves touch at most channels 0 to 3 and matrices 0 to 2, while the table
// may read and write all 16, which is how outputs beyond the fourth arise. A range with last below
// first leaves v unchanged.
void ICCDecomposedChain::EvaluateSlots(float v[16], int first, int last) {
  const ICCStep3by4Matrix* matrices[8] = {nullptr, fMatrixA, nullptr, nullptr,
                                          nullptr, fMatrixB, nullptr, fMatrixC};
  for (int slot = first; slot <= last; ++slot) {
    if (ICCStep1DTable* const* curves = CurveGroup(slot)) {
      for (int c = 0; c < 4; ++c)
        if (curves[c]) v[c] = float(curves[c]->EvaluateAt(v[c]));
    } else if (slot == 3) {
      if (!fTable) continue;
      ChrelPixelChunk chunk;
      chunk.Setup(16, 1);
      for (int c = 0; c < 16; ++c)
        chunk.SetReal(0, c, std::clamp(v[c], 0.0f, 1.0f));
      fTable->Evaluate(chunk, 1);
      for (int c = 0; c < 16; ++c) v[c] = chunk.GetReal(0, c);
    } else if (matrices[slot]) {
      double m[3] = {v[0], v[1], v[2]};
      matrices[slot]->Matrix().Apply(m);
      for (int c = 0; c < 3; ++c) v[c] = float(m[c]);
    }
  }
}

namespace {

constexpr uint32_t kExportEntries = 4096;
// The version 2 perceptual black: L* 3.1373 in units of 100/32768.
constexpr uint16_t kVersion2Black = 1028;

// Runs the detour on three-channel PCS values: input is clamped to 0..1 and only channels 0 to 2
// are written back. A null chain leaves v unclamped and unchanged.
void RunChain(ICCEngineStep* first, float v[16]) {
  if (!first) return;
  ChrelPixelChunk chunk;
  chunk.Setup(4, 1);
  for (int c = 0; c < 4; ++c) chunk.SetReal(0, c, std::clamp(v[c], 0.f, 1.f));
  for (ICCEngineStep* step = first; step; step = step->Next())
    step->Evaluate(chunk, 1);
  for (int c = 0; c < 3; ++c) v[c] = chunk.GetReal(0, c);
}

struct StepList {
  ICCEngineStep* head = nullptr;
  ~StepList() { delete head; }
  void Add(ICCEngineStep* step) {
    if (!head)
      head = step;
    else
      head->Append(step);
  }
};

uint16_t* AllocateEntries(ChrelGlobals* context, ChrelCurveTable& table,
                          uint32_t count) {
  auto* entries = static_cast<uint16_t*>(context->Allocate(count * 2));
  table = {2, count, entries};
  return entries;
}

// Clamping after rounding makes an entry above full scale saturate: 1.0 at a scale of 65536 gives
// 65535 instead of wrapping to 0.
uint16_t Encode(double v, double scale) {
  return uint16_t(std::clamp(ChrelRoundToInt32(v * scale), 0, 65535));
}

}  // namespace

void ICCDecomposedChain::ExportLutTag(ChrelLutDescription& record, bool toPCS,
                                      bool addBlackScaling) {
  const uint32_t inputs =
      uint32_t(std::max(0, ChrelSpaceChannelCount(int32_t(fInputSpace))));
  const uint32_t outputs =
      uint32_t(std::max(0, ChrelSpaceChannelCount(int32_t(fOutputSpace))));
  if (inputs == 0 || inputs > 4 || outputs == 0 || outputs > 15)
    ThrowChrelException(kChrelBadProfile);
  record.inputSpace = fInputSpace;
  record.outputSpace = fOutputSpace;
  record.inputs = inputs;
  record.outputs = outputs;
  record.precision = 2;

  // The black-scaling detour through compressed XYZ (step 1).
  const uint32_t pcs = toPCS ? fOutputSpace : fInputSpace;
  StepList extra;
  if (addBlackScaling && (pcs == kChrelSpaceLab || pcs == kChrelSpaceXYZ)) {
    const bool lab = pcs == kChrelSpaceLab;
    extra.Add(lab ? MakeLabToCompressedXYZChain(fContext, false)
                  : static_cast<ICCEngineStep*>(
                        MakeXYZToCompressedXYZMatrix(fWhite, fContext, false)));
    // The scale has to sit between the two conversions, where white is 0.375. Toward the PCS it
    // moves the luminance at L* 3.1373 to that at L* 0; from the PCS it does the reverse. White
    // stays put in both.
    extra.Add(
        toPCS ? MakeBlackPointScaleMatrix(0, fContext, kVersion2Black, false)
              : MakeBlackPointScaleMatrix(kVersion2Black, fContext, 0, false));
    extra.Add(lab ? MakeCompressedXYZToLabChain(fContext, false)
                  : static_cast<ICCEngineStep*>(
                        MakeCompressedXYZToXYZMatrix(fWhite, fContext, false)));
  }
  const bool hasExtra = extra.head != nullptr;

  // Which slots the grid must run: the leading curves go to the input
  // tables unless the detour runs before them, the trailing curves to the
  // output tables unless it runs after them.
  int first = 0, last = 7;
  // Trailing empty slots are cut off so that last names a filled slot; with nothing filled it
  // becomes -1.
  const auto empty = [&](int slot) {
    if (ICCStep1DTable* const* curves = CurveGroup(slot))
      return !curves[0] && !curves[1] && !curves[2] && !curves[3];
    if (slot == 3) return fTable == nullptr;
    return (slot == 1 ? fMatrixA : slot == 5 ? fMatrixB : fMatrixC) == nullptr;
  };
  while (last >= 0 && empty(last)) --last;
  const bool labIn = !toPCS && fInputSpace == kChrelSpaceLab;
  bool neutral = false;
  // Going from the PCS the detour runs ahead of curves A, so those must be sampled on the grid
  // behind it.
  bool frontToTables = !(hasExtra && !toPCS);
  if (labIn) {
    // Step 2: the legacy 16-bit Lab read into the working encoding.
    frontToTables = !hasExtra && !fMatrixA;
    // Tells whether the input tables keep 0.5 near the middle, so that an odd grid puts a node on
    // neutral a and b. Only channel 1's curve is tested.
    neutral = hasExtra || fMatrixA || !fCurvesA[1];
    if (!neutral) {
      const double mid = fCurvesA[1]->EvaluateAt(0.5);
      neutral = mid >= 0.49 && mid <= 0.51;
    }
    for (uint32_t c = 0; c < 3; ++c) {
      uint16_t* e = AllocateEntries(fContext, record.inputTables[c], 258);
      // In the legacy encoding 65280 is L* 100 and 32768 is neutral. Entry 256 stands for input
      // 65280 and gives 256/257 * 257/256 = 1; the other factor, 65535/65536, takes 32768 to 0.5.
      const double s = c == 0 ? 1.00390625 : 0.9999847412109375;
      for (uint32_t i = 0; i < 258; ++i) {
        double x = i / 257.0 * s;
        if (frontToTables && fCurvesA[c]) x = fCurvesA[c]->EvaluateAt(x);
        e[i] = Encode(x, 65535);
      }
    }
  } else if (frontToTables) {
    for (uint32_t c = 0; c < inputs; ++c) {
      if (!fCurvesA[c]) continue;
      uint16_t* e =
          AllocateEntries(fContext, record.inputTables[c], kExportEntries);
      for (uint32_t i = 0; i < kExportEntries; ++i)
        e[i] = Encode(fCurvesA[c]->EvaluateAt(i / double(kExportEntries - 1)),
                      65535);
    }
  }
  if (frontToTables) first = 1;

  // A lut's own matrix works on XYZ inputs ahead of its input tables, so a
  // leading matrix without offsets goes there: out-of-gamut values are then
  // clipped colour by colour, not interpolated between clipped nodes.
  const bool noCurvesA =
      !fCurvesA[0] && !fCurvesA[1] && !fCurvesA[2] && !fCurvesA[3];
  if (fInputSpace == kChrelSpaceXYZ && fMatrixA && noCurvesA &&
      !(hasExtra && !toPCS)) {
    const ChrelMatrix3by4& m = fMatrixA->Matrix();
    // Only the nine coefficients are written to the record, so a matrix with offsets has to stay
    // on the grid.
    if (m.c[0][3] == 0 && m.c[1][3] == 0 && m.c[2][3] == 0) {
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) record.matrix[3 * r + c] = m.c[r][c];
      first = 2;
    }
  }

  // The input direction's Lab is stored in the legacy 16-bit encoding.
  const bool labOut = toPCS && fOutputSpace == kChrelSpaceLab;
  double scales[16];
  for (uint32_t c = 0; c < 16; ++c)
    scales[c] = labOut && c < 3 ? (c == 0 ? 65280.0 : 65536.0) : 65535.0;
  int back = -1;
  // Output tables come from a four-channel curve group, so with more outputs the curves stay on
  // the grid. Curves A alone give first 1 and last 0 and are not used a second time here.
  if (last >= first && CurveGroup(last) && !(hasExtra && toPCS) &&
      outputs <= 4) {
    back = last;
    --last;
  }
  if (back >= 0) {
    ICCStep1DTable* const* curves = CurveGroup(back);
    for (uint32_t c = 0; c < outputs; ++c) {
      uint16_t* e =
          AllocateEntries(fContext, record.outputTables[c], kExportEntries);
      for (uint32_t i = 0; i < kExportEntries; ++i) {
        const double x = i / double(kExportEntries - 1);
        e[i] = Encode(curves[c] ? curves[c]->EvaluateAt(x) : x, scales[c]);
      }
      // The output table already applies the Lab scale, so the grid values ahead of it must span
      // the full range.
      scales[c] = 65535.0;
    }
  }

  // Step 4: the grid size.
  const bool onlyCurves = last < first && !hasExtra;
  // Two points suffice when the grid only passes values through, since linear interpolation
  // reproduces a straight line.
  uint32_t points = 2;
  if (!onlyCurves) {
    points = inputs == 4 ? 6 : 17;
    if (fInputSpace == kChrelSpaceXYZ) points = 32;
    if (fTable && first <= 3 && last >= 3 && fTable->Kind() == kStepMDTable)
      points = std::max(
          points, static_cast<ICCStepMDTable*>(fTable)->LargestGridSize());
  }
  // An even count has no middle node: 2 points become 3, with 0.5 at index 1.
  if (points % 2 == 0 && neutral) ++points;
  uint64_t count = 1;
  for (uint32_t i = 0; i < inputs; ++i) count *= points;
  // The samples may take at most 2^28 bytes: four inputs and four outputs pass with 76 points,
  // 33362176 * 8 bytes, and throw with 77.
  if (points > 255 || count * outputs * 2 > (uint64_t(1) << 28))
    ThrowChrelException(kChrelBadProfile);
  record.gridPoints = points;

  // Step 5: the grid, first input outermost.
  auto* samples = static_cast<uint16_t*>(
      fContext->Allocate(size_t(count) * outputs * sizeof(uint16_t)));
  record.samples = samples;
  for (uint64_t n = 0; n < count; ++n) {
    float v[16] = {};
    // n is read as digits in base points, last input fastest: with 17 points and three inputs, n =
    // 18 gives 0, 1/16, 1/16.
    uint64_t rest = n;
    for (int d = int(inputs) - 1; d >= 0; --d) {
      v[d] = float(double(rest % points) / (points - 1));
      rest /= points;
    }
    if (!toPCS) RunChain(extra.head, v);
    EvaluateSlots(v, first, last);
    if (toPCS) RunChain(extra.head, v);
    for (uint32_t o = 0; o < outputs; ++o)
      *samples++ = Encode(std::clamp(double(v[o]), 0.0, 1.0), scales[o]);
  }
}

}  // namespace chrel
