// The three-by-four matrix step (kind 0): an affine map of channels 0 to 2,
// kept in doubles for composition and turned into a fixed-point form (24 or
// 16 fraction bits, offsets with 20) and floats for the kernels, with the
// cheapest kernel the matrix's shape allows.
#pragma once

#include <cstdint>

#include "chrel/icc/chrel_matrix.h"
#include "chrel/icc/icc_engine_step.h"

namespace chrel {

class ICCStep3by4Matrix : public ICCEngineStep {
 public:
  ICCStep3by4Matrix(ChrelGlobals* context, bool floatMode);

  // Stores the matrix and rebuilds the fixed and float forms and the
  // kernel record.
  void SetMatrix(const ChrelMatrix3by4& matrix);
  void SetIdentity();
  // Folds 1 - output r, or 1 - input c, into the matrix.
  void ComplementOutput(int r);
  void ComplementInput(int c);

  bool IsIdentity() override;
  // Absorbs a following matrix step of the same float mode.
  bool MergeWithNext() override;

  const ChrelMatrix3by4& Matrix() const { return fMatrix; }
  int32_t Shift() const { return fShift; }
  int32_t FixedCoefficient(int r, int c) const { return fFixed[3 * r + c]; }
  int32_t FixedOffset(int r) const { return fFixedOffsets[r]; }
  float FloatCoefficient(int r, int c) const { return fFloat[3 * r + c]; }
  float FloatOffset(int r) const { return fFloatOffsets[r]; }
  bool FloatMode() const { return fFloatMode; }

 private:
  void ChooseReducedOp();

  ChrelMatrix3by4 fMatrix;
  int32_t fFixed[9] = {};
  int32_t fShift = 24;
  int32_t fFixedOffsets[3] = {};
  float fFloat[9] = {};
  float fFloatOffsets[3] = {};
  bool fFloatMode;
};

ICCStep3by4Matrix* MakeICCStep3by4Matrix(ChrelGlobals* context,
                                         const ChrelMatrix3by4& matrix,
                                         bool floatMode);

// A double scaled into a 32-bit integer: limited to the 32-bit range, NaN
// taken as 0, rounded half away from zero.
[[nodiscard]] int32_t ChrelRoundToInt32(double v);

}  // namespace chrel
