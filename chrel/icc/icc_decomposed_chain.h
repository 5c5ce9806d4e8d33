// A simplified step chain sorted into a fixed pipeline: up to four groups of
// per-channel curves, three matrices and one table. The profile analysis and
// the PostScript writers read chains in this shape; the record points at the
// caller's steps without owning them, keeps the chain's white, evaluates one
// colour at a time and owns the few extra steps that reshaping creates.
#pragma once

#include <cstdint>

#include "chrel/icc/icc_engine_step.h"

namespace chrel {

class ChrelGlobals;
struct ChrelLutDescription;
class ICCStep1DTable;
class ICCStep3by4Matrix;

class ICCDecomposedChain {
 public:
  ICCDecomposedChain() = default;
  ~ICCDecomposedChain();
  ICCDecomposedChain(const ICCDecomposedChain&) = delete;
  ICCDecomposedChain& operator=(const ICCDecomposedChain&) = delete;

  void ClearOwned();
  // Sorts the chain from `first` into the slots; 'gen ' for a step that
  // does not fit (the slots placed so far stay).
  void Classify(ChrelGlobals* context, uint32_t inputSpace,
                uint32_t outputSpace, const int32_t white[3],
                ICCEngineStep* first);
  // Keeps a step made while reshaping until the record dies.
  void Adopt(ICCEngineStep* step);
  // XYZ with 1.0 as the white of the encoding (PCS XYZ times 65535/32768).
  void Evaluate(double result[3], double x, double y, double z);

  // A 16-bit lut that reproduces the chain: leading curves become its
  // input tables, trailing curves its output tables and the rest is sampled
  // on its grid. `toPCS` tells the direction; `addBlackScaling` moves the
  // black of a version 4 perceptual chain to the version 2 convention.
  // 'bPro' for more than four inputs or a grid too large for a lut.
  void ExportLutTag(ChrelLutDescription& record, bool toPCS,
                    bool addBlackScaling);

  ChrelGlobals* fContext = nullptr;
  uint32_t fInputSpace = 0;
  uint32_t fOutputSpace = 0;
  int32_t fWhite[3] = {};
  double fWhiteReal[3] = {};

  ICCStep1DTable* fCurvesA[4] = {};
  ICCStep3by4Matrix* fMatrixA = nullptr;
  ICCStep1DTable* fCurvesB[4] = {};
  ICCEngineStep* fTable = nullptr;
  ICCStep1DTable* fCurvesC[4] = {};
  ICCStep3by4Matrix* fMatrixB = nullptr;
  ICCStep1DTable* fCurvesD[4] = {};
  ICCStep3by4Matrix* fMatrixC = nullptr;

  ICCEngineStep* fOwned = nullptr;
  ICCEngineStep* fLabChain = nullptr;

 private:
  void Place(ICCEngineStep* step);
  // Slots first..last (0 curves A, 1 matrix A, 2 curves B, 3 table,
  // 4 curves C, 5 matrix B, 6 curves D, 7 matrix C) on up to 16 channels.
  void EvaluateSlots(float v[16], int first, int last);
  ICCStep1DTable* const* CurveGroup(int slot) const;
};

}  // namespace chrel
