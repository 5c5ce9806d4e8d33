/*
 * Turns an affine matrix in doubles into the record its kernel reads. SetMatrix is the single
 * place where the matrix changes: it keeps the doubles, rounds them to fixed point, takes the
 * floats from the rounded values and fills the record. Complementing and merging edit the doubles
 * and call SetMatrix again, so rounding errors do not pile up over several edits. ChooseReducedOp
 * may then swap the general record for a cheaper one.
 */
#include "chrel/icc/icc_step_matrix.h"

#include <cmath>

#include "chrel/core/chrel_globals.h"

namespace chrel {

namespace {

constexpr double kInt32Low = -2147483648.0;
constexpr double kInt32High = 2147483647.0;

// Limits to the 32-bit range; a broken profile white can give NaN or
// infinite coefficients, which become 0 rather than undefined integers.
double Limit(double v) {
  if (std::isnan(v)) return 0;
  return v < kInt32Low ? kInt32Low : (v > kInt32High ? kInt32High : v);
}

// The two fixed matrices between L*-encoded XYZ and Lab in their fixed
// forms, recognised for their dedicated kernels.
constexpr int32_t kToLabCoefficients[9] = {
    0, 26843546, 0, 45197241, -45197241, 0, 0, 18078897, -18078897};
// Offsets have 20 fraction bits, so 524288 is 0.5, while the coefficients have 24: 26843546 is
// about 1.6.
constexpr int32_t kToLabOffsets[3] = {0, 524288, 524288};
constexpr int32_t kFromLabCoefficients[9] = {10485760, 6227703,  0, 10485760, 0,
                                             0,        10485760, 0, -15569256};
constexpr int32_t kFromLabOffsets[3] = {-194616, 0, 486539};

template <size_t N>
bool Same(const int32_t (&a)[N], const int32_t (&b)[N]) {
  for (size_t k = 0; k < N; ++k)
    if (a[k] != b[k]) return false;
  return true;
}

}  // namespace

int32_t ChrelRoundToInt32(double v) {
  // Both ends of the range are whole numbers that a double holds exactly, so rounding a limited
  // value cannot leave the range and the cast stays defined.
  return int32_t(Limit(std::round(Limit(v))));
}

ICCStep3by4Matrix::ICCStep3by4Matrix(ChrelGlobals* context, bool floatMode)
    : ICCEngineStep(context, kStep3by4Matrix), fFloatMode(floatMode) {}

void ICCStep3by4Matrix::SetMatrix(const ChrelMatrix3by4& matrix) {
  fMatrix = matrix;
  double largest = 0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      largest = std::fmax(largest, std::fabs(matrix.c[r][c]));
  // With 24 fraction bits a 32-bit integer reaches just under 128, so one coefficient above 127
  // moves the whole matrix to 16 bits, which reach just under 32768.
  fShift = largest > 127 ? 16 : 24;
  const double scale = std::ldexp(1.0, fShift);
  for (int r = 0; r < 3; ++r) {
    // A coefficient too small to show is stored as 0; its value is carried
    // into the next coefficient of the row.
    double carry = 0;
    for (int c = 0; c < 3; ++c) {
      const double v = Limit(scale * matrix.c[r][c]);
      // The test looks at the coefficient without the carry, so a zero stays zero and the shape
      // tests in ChooseReducedOp can still find it.
      if (std::round(v) == 0) {
        fFixed[3 * r + c] = 0;
        carry += v;
      } else {
        // Passing the rounding error along the row keeps the row's sum close: scaled values 10.4,
        // 10.4, 10.4 are stored as 10, 11, 10, where rounding each alone would lose a unit of the
        // sum 31.2.
        const double t = v + carry;
        const int32_t stored = ChrelRoundToInt32(t);
        fFixed[3 * r + c] = stored;
        carry = t - stored;
      }
    }
    fFixedOffsets[r] = ChrelRoundToInt32(matrix.c[r][3] * 1048576.0);
  }
  // Taken from the rounded integers, not from the doubles, so that the float and fixed forms
  // describe the same matrix.
  for (int k = 0; k < 9; ++k) fFloat[k] = float(fFixed[k] / scale);
  for (int r = 0; r < 3; ++r)
    fFloatOffsets[r] = float(fFixedOffsets[r] * (1.0 / 1048576.0));

  fRecord.opCode = fFloatMode ? kOpMatrix3by4Float : kOpMatrix3by4Fixed;
  for (int k = 0; k < 9; ++k) fRecord.words[k].i = fFixed[k];
  fRecord.words[9].i = fShift;
  for (int r = 0; r < 3; ++r) fRecord.words[10 + r].i = fFixedOffsets[r];
  for (int k = 0; k < 9; ++k) fRecord.words[13 + k].f = fFloat[k];
  for (int r = 0; r < 3; ++r) fRecord.words[22 + r].f = fFloatOffsets[r];
  // The reduced layouts have no room for a shift, so they are chosen for 24 fraction bits alone.
  if (!fFloatMode && fShift == 24) ChooseReducedOp();
}

void ICCStep3by4Matrix::ChooseReducedOp() {
  const bool offsetsZero =
      fFixedOffsets[0] == 0 && fFixedOffsets[1] == 0 && fFixedOffsets[2] == 0;
  // With offsets, just the two Lab conversions have their own kernel; their record keeps the
  // general layout, and other matrices keep the general op.
  if (!offsetsZero) {
    if (Same(fFixed, kToLabCoefficients) && Same(fFixedOffsets, kToLabOffsets))
      fRecord.opCode = kOpLCompandedToLab;
    else if (Same(fFixed, kFromLabCoefficients) &&
             Same(fFixedOffsets, kFromLabOffsets))
      fRecord.opCode = kOpLabToLCompanded;
    return;
  }
  auto nonZeroOnlyAt = [&](auto allowed) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        if (fFixed[3 * r + c] != 0 && !allowed(r, c)) return false;
    return true;
  };
  // Three values then their floats, for the shapes that need three.
  auto storeThree = [&](int32_t op, int (*index)(int)) {
    // Overwrites words 0 to 5; the later words still hold what SetMatrix put there for the general
    // layout.
    fRecord.opCode = op;
    for (int k = 0; k < 3; ++k) {
      fRecord.words[k].i = fFixed[index(k)];
      fRecord.words[3 + k].f = fFloat[index(k)];
    }
  };
  // The order decides ties: a matrix with a single value at row 0, column 0 fits all three shapes
  // and becomes a diagonal.
  if (nonZeroOnlyAt([](int r, int c) { return r == c; })) {
    storeThree(kOpDiagonal, [](int k) { return 4 * k; });
  } else if (nonZeroOnlyAt([](int, int c) { return c == 0; })) {
    storeThree(kOpColumn0, [](int k) { return 3 * k; });
  } else if (nonZeroOnlyAt([](int r, int) { return r == 0; })) {
    storeThree(kOpRow0, [](int k) { return k; });
  } else {
    fRecord.opCode = kOpMatrix3by3;
    for (int k = 0; k < 9; ++k) {
      fRecord.words[k].i = fFixed[k];
      fRecord.words[9 + k].f = fFloat[k];
    }
  }
}

void ICCStep3by4Matrix::SetIdentity() {
  ChrelMatrix3by4 identity;
  identity.SetIdentity();
  SetMatrix(identity);
}

void ICCStep3by4Matrix::ComplementOutput(int r) {
  ChrelMatrix3by4 m = fMatrix;
  for (int c = 0; c < 3; ++c) m.c[r][c] = -m.c[r][c];
  // 1 - (a*x + t) equals -a*x + (1 - t), hence the negated row and the new offset.
  m.c[r][3] = 1 - m.c[r][3];
  SetMatrix(m);
}

void ICCStep3by4Matrix::ComplementInput(int c) {
  ChrelMatrix3by4 m = fMatrix;
  for (int r = 0; r < 3; ++r) {
    // a*(1 - x) equals a - a*x, so the coefficient is added to the offset first, while it still
    // has its old sign.
    m.c[r][3] += m.c[r][c];
    m.c[r][c] = -m.c[r][c];
  }
  SetMatrix(m);
}

bool ICCStep3by4Matrix::IsIdentity() {
  // 16 fraction bits mean a coefficient above 127, which no identity has.
  if (fShift != 24) return false;
  for (int r = 0; r < 3; ++r) {
    if (fFixedOffsets[r] != 0) return false;
    for (int c = 0; c < 3; ++c)
      if (fFixed[3 * r + c] != (r == c ? (1 << 24) : 0)) return false;
  }
  return true;
}

bool ICCStep3by4Matrix::MergeWithNext() {
  ICCEngineStep* next = Next();
  if (!next || next->Kind() != kStep3by4Matrix) return false;
  auto* matrix = static_cast<ICCStep3by4Matrix*>(next);
  if (matrix->fFloatMode != fFloatMode) return false;
  ChrelMatrix3by4 merged;
  ChrelMatrix3by4::Concat(merged, matrix->fMatrix, fMatrix);
  SetMatrix(merged);
  // The following step is not removed here; as an identity it leaves the merged result unchanged.
  matrix->SetIdentity();
  return true;
}

ICCStep3by4Matrix* MakeICCStep3by4Matrix(ChrelGlobals* context,
                                         const ChrelMatrix3by4& matrix,
                                         bool floatMode) {
  ICCStep3by4Matrix* step =
      new (context->Allocator()) ICCStep3by4Matrix(context, floatMode);
  step->SetMatrix(matrix);
  return step;
}

}  // namespace chrel
