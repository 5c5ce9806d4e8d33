#include "chrel/icc/icc_decomposed_chain.h"

#include <algorithm>

#include "chrel/core/chrel_spaces.h"
#include "chrel/core/chrel_status.h"
#include "chrel/core/chrel_work_buffers.h"
#include "chrel/icc/icc_pcs_chains.h"
#include "chrel/icc/icc_step_1d_table.h"
#include "chrel/icc/icc_step_matrix.h"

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
  for (int c = 0; c < 4; ++c)
    fCurvesA[c] = fCurvesB[c] = fCurvesC[c] = fCurvesD[c] = nullptr;
  fMatrixA = fMatrixB = fMatrixC = nullptr;
  fTable = nullptr;
  for (ICCEngineStep* step = first; step; step = step->Next()) Place(step);
}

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
  for (int k = 0; k < 3; ++k) result[k] = v[k] * 1.999969482421875;
}

}  // namespace chrel
