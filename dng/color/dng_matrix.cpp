/*
 * Does the arithmetic for matrices and vectors of at most four rows and columns, up to inversion.
 * An object keeps its shape beside a fixed block of doubles, and the calculations run over that
 * shape, so leftovers outside it do not affect them. The free operations size a new result, fill
 * it by index and leave their operands unchanged. Inversion turns a non-square input into a square
 * one first, then uses cofactors for 3 x 3 and elimination for 2 x 2 and 4 x 4. Operands that do
 * not fit together raise a matrix-math error, a size outside 1 to 4 a program error.
 */
#include "dng/color/dng_matrix.h"

#include <cmath>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_utils.h"

namespace {

// Taking the array by reference keeps both bounds in its type, so the loops need no size and
// always reach all 16 cells.
void ClearStorage(double (&data)[4][4]) {
  for (auto& row : data)
    for (double& e : row) e = 0.0;
}

}  // namespace

// ---------------------------------------------------------------- dng_matrix

dng_matrix::dng_matrix() : fRows(0), fCols(0) { ClearStorage(fData); }

dng_matrix::dng_matrix(uint32_t rows, uint32_t cols) : fRows(0), fCols(0) {
  // Zero is refused too, so an operation that sizes its result from an empty operand ends in a
  // program error here unless it tests for empty first.
  if (rows < 1 || rows > 4 || cols < 1 || cols > 4) ThrowProgramError();
  ClearStorage(fData);
  fRows = rows;
  fCols = cols;
}

dng_matrix::dng_matrix(const dng_matrix& m) : fRows(m.fRows), fCols(m.fCols) {
  // The source may hold old values outside its shape, for example after Clear; zeroing first keeps
  // them out of the copy.
  ClearStorage(fData);
  for (uint32_t r = 0; r < fRows; r++)
    for (uint32_t c = 0; c < fCols; c++) fData[r][c] = m.fData[r][c];
}

dng_matrix& dng_matrix::operator=(const dng_matrix& m) {
  fRows = m.fRows;
  fCols = m.fCols;
  // Copies the whole block, used or not, so the loop does not depend on the shape and
  // self-assignment changes nothing.
  for (uint32_t r = 0; r < 4; r++)
    for (uint32_t c = 0; c < 4; c++) fData[r][c] = m.fData[r][c];
  return *this;
}

dng_matrix::~dng_matrix() = default;

// Only the shape is dropped. The old numbers stay in fData, but no loop over the shape reaches
// them.
void dng_matrix::Clear() {
  fRows = 0;
  fCols = 0;
}

// Empty and non-square matrices do not count as diagonal, and an off-diagonal entry must be
// exactly zero; there is no tolerance for rounding noise.
bool dng_matrix::IsDiagonal() const {
  if (IsEmpty() || fRows != fCols) return false;
  for (uint32_t r = 0; r < fRows; r++)
    for (uint32_t c = 0; c < fCols; c++)
      if (r != c && fData[r][c] != 0.0) return false;
  return true;
}

// Entries are compared exactly, so results of different calculations may differ in the last bit;
// IsNearIdentityMatrix shows the form with a tolerance. Two empty matrices are equal.
bool dng_matrix::operator==(const dng_matrix& m) const {
  if (fRows != m.fRows || fCols != m.fCols) return false;
  for (uint32_t r = 0; r < fRows; r++)
    for (uint32_t c = 0; c < fCols; c++)
      if (fData[r][c] != m.fData[r][c]) return false;
  return true;
}

double dng_matrix::MaxEntry() const {
  if (IsEmpty()) return 0.0;
  // Starting from a real entry instead of 0 gives the right answer when all are negative: -3 and
  // -1 yield -1.
  double m = fData[0][0];
  for (uint32_t r = 0; r < fRows; r++)
    for (uint32_t c = 0; c < fCols; c++)
      if (fData[r][c] > m) m = fData[r][c];
  return m;
}

// An empty matrix also returns 0.0, so a caller that must tell it from a true zero has to ask
// IsEmpty.
double dng_matrix::MinEntry() const {
  if (IsEmpty()) return 0.0;
  double m = fData[0][0];
  for (uint32_t r = 0; r < fRows; r++)
    for (uint32_t c = 0; c < fCols; c++)
      if (fData[r][c] < m) m = fData[r][c];
  return m;
}

void dng_matrix::Scale(double factor) {
  for (uint32_t r = 0; r < fRows; r++)
    for (uint32_t c = 0; c < fCols; c++) fData[r][c] *= factor;
}

// Keeps multiples of 1/factor: with factor 10000, 0.12344 becomes 1234.4, then 1234, then 0.1234.
// Entries are rounded independently, so a row sum may drift; RoundToStep prevents that.
void dng_matrix::Round(double factor) {
  const double invFactor = 1.0 / factor;
  for (uint32_t r = 0; r < fRows; r++)
    for (uint32_t c = 0; c < fCols; c++)
      fData[r][c] = RoundToNearestInt(fData[r][c] * factor) * invFactor;
}

void dng_matrix::RoundToStep(double factor) {
  // Each entry's rounding error is carried into the next entry of its row,
  // so row sums (white balance) survive the rounding.
  for (uint32_t r = 0; r < fRows; r++) {
    // Restarts for each row, so no error crosses rows. With factor 10, the row 0.14, 0.14, 0.72
    // becomes 0.1, 0.2, 0.7 and still sums to 1; rounding each entry alone would give 0.1, 0.1,
    // 0.7.
    double carry = 0.0;
    for (uint32_t c = 0; c < fCols; c++) {
      carry += fData[r][c];
      const double rounded = RoundToNearestInt(factor * carry) * (1.0 / factor);
      fData[r][c] = rounded;
      // What remains is the part not yet written out, at most about half a step, and that also
      // bounds the change in the row sum.
      carry -= rounded;
    }
  }
}

void dng_matrix::SetIdentity(uint32_t count) {
  *this = dng_matrix(count, count);
  // The assignment before this has checked the count and zeroed all cells, so only the diagonal is
  // left to set. A bad count throws before the old contents are replaced.
  for (uint32_t i = 0; i < count; i++) fData[i][i] = 1.0;
}

// ---------------------------------------------------------- fixed shapes

dng_matrix_3by3::dng_matrix_3by3() : dng_matrix(3, 3) {}

// The base copy accepts any shape, so the test can only come afterwards; a wrong shape throws and
// no object results.
dng_matrix_3by3::dng_matrix_3by3(const dng_matrix& m) : dng_matrix(m) {
  if (Rows() != 3 || Cols() != 3) ThrowMatrixMathError();
}

dng_matrix_3by3::dng_matrix_3by3(double a00, double a01, double a02, double a10,
                                 double a11, double a12, double a20, double a21,
                                 double a22)
    : dng_matrix(3, 3) {
  fData[0][0] = a00;
  fData[0][1] = a01;
  fData[0][2] = a02;
  fData[1][0] = a10;
  fData[1][1] = a11;
  fData[1][2] = a12;
  fData[2][0] = a20;
  fData[2][1] = a21;
  fData[2][2] = a22;
}

// Builds a diagonal matrix; the base constructor has already zeroed the other six entries.
dng_matrix_3by3::dng_matrix_3by3(double d0, double d1, double d2)
    : dng_matrix(3, 3) {
  fData[0][0] = d0;
  fData[1][1] = d1;
  fData[2][2] = d2;
}

dng_matrix_4by3::dng_matrix_4by3() : dng_matrix(4, 3) {}

dng_matrix_4by3::dng_matrix_4by3(const dng_matrix& m) : dng_matrix(m) {
  if (Rows() != 4 || Cols() != 3) ThrowMatrixMathError();
}

dng_matrix_4by3::dng_matrix_4by3(double a00, double a01, double a02, double a10,
                                 double a11, double a12, double a20, double a21,
                                 double a22, double a30, double a31, double a32)
    : dng_matrix(4, 3) {
  fData[0][0] = a00;
  fData[0][1] = a01;
  fData[0][2] = a02;
  fData[1][0] = a10;
  fData[1][1] = a11;
  fData[1][2] = a12;
  fData[2][0] = a20;
  fData[2][1] = a21;
  fData[2][2] = a22;
  fData[3][0] = a30;
  fData[3][1] = a31;
  fData[3][2] = a32;
}

// ---------------------------------------------------------------- dng_vector

dng_vector::dng_vector() : fCount(0), fData{0.0, 0.0, 0.0, 0.0} {}

dng_vector::dng_vector(uint32_t count) : fCount(0), fData{0.0, 0.0, 0.0, 0.0} {
  // Same limits as for matrices, so a vector can always become a column or a diagonal matrix
  // unless it is empty.
  if (count < 1 || count > 4) ThrowProgramError();
  fCount = count;
}

dng_vector::dng_vector(const dng_vector& v)
    : fCount(v.fCount), fData{0.0, 0.0, 0.0, 0.0} {
  for (uint32_t i = 0; i < fCount; i++) fData[i] = v.fData[i];
}

dng_vector& dng_vector::operator=(const dng_vector& v) {
  fCount = v.fCount;
  for (uint32_t i = 0; i < 4; i++) fData[i] = v.fData[i];
  return *this;
}

dng_vector::~dng_vector() = default;

void dng_vector::Clear() { fCount = 0; }

bool dng_vector::operator==(const dng_vector& v) const {
  if (fCount != v.fCount) return false;
  for (uint32_t i = 0; i < fCount; i++)
    if (fData[i] != v.fData[i]) return false;
  return true;
}

double dng_vector::MaxEntry() const {
  if (fCount == 0) return 0.0;
  double m = fData[0];
  for (uint32_t i = 1; i < fCount; i++)
    if (fData[i] > m) m = fData[i];
  return m;
}

double dng_vector::MinEntry() const {
  if (fCount == 0) return 0.0;
  double m = fData[0];
  for (uint32_t i = 1; i < fCount; i++)
    if (fData[i] < m) m = fData[i];
  return m;
}

void dng_vector::Scale(double factor) {
  for (uint32_t i = 0; i < fCount; i++) fData[i] *= factor;
}

void dng_vector::Round(double factor) {
  const double invFactor = 1.0 / factor;
  for (uint32_t i = 0; i < fCount; i++)
    fData[i] = RoundToNearestInt(fData[i] * factor) * invFactor;
}

// Identity means all ones here, the diagonal of an identity matrix: AsDiagonalMatrix turns the
// result into one.
void dng_vector::SetIdentity(uint32_t count) {
  *this = dng_vector(count);
  for (uint32_t i = 0; i < count; i++) fData[i] = 1.0;
}

dng_matrix dng_vector::AsDiagonalMatrix() const {
  // An empty vector throws here, because the matrix constructor refuses a size of 0.
  dng_matrix M(fCount, fCount);
  for (uint32_t i = 0; i < fCount; i++) M[i][i] = fData[i];
  return M;
}

// Gives a count x 1 matrix, which lets a vector take part in matrix products and transposes.
dng_matrix dng_vector::AsColumn() const {
  dng_matrix M(fCount, 1);
  for (uint32_t i = 0; i < fCount; i++) M[i][0] = fData[i];
  return M;
}

dng_vector_3::dng_vector_3() : dng_vector(3) {}

dng_vector_3::dng_vector_3(const dng_vector& v) : dng_vector(v) {
  if (Count() != 3) ThrowMatrixMathError();
}

dng_vector_3::dng_vector_3(double a0, double a1, double a2) : dng_vector(3) {
  fData[0] = a0;
  fData[1] = a1;
  fData[2] = a2;
}

// ---------------------------------------------------------- free operations

dng_matrix MatrixMultiply(const dng_matrix& A, const dng_matrix& B) {
  // Inner sizes must agree: 3 x 4 times 4 x 3 gives 3 x 3. Two empty operands pass this test but
  // fail in the constructor of C.
  if (A.Cols() != B.Rows()) ThrowMatrixMathError();
  dng_matrix C(A.Rows(), B.Cols());
  for (uint32_t i = 0; i < C.Rows(); i++)
    for (uint32_t j = 0; j < C.Cols(); j++) {
      double sum = 0.0;
      for (uint32_t k = 0; k < A.Cols(); k++) sum += A[i][k] * B[k][j];
      C[i][j] = sum;
    }
  return C;
}

dng_vector MatrixTimesVector(const dng_matrix& A, const dng_vector& v) {
  if (A.Cols() != v.Count()) ThrowMatrixMathError();
  dng_vector r(A.Rows());
  for (uint32_t i = 0; i < A.Rows(); i++) {
    double sum = 0.0;
    for (uint32_t j = 0; j < A.Cols(); j++) sum += A[i][j] * v[j];
    r[i] = sum;
  }
  return r;
}

dng_matrix ScaleMatrix(double scale, const dng_matrix& A) {
  dng_matrix B(A);
  B.Scale(scale);
  return B;
}

dng_vector ScaleVector(double scale, const dng_vector& v) {
  dng_vector r(v);
  r.Scale(scale);
  return r;
}

dng_matrix MatrixAdd(const dng_matrix& A, const dng_matrix& B) {
  if (A.Rows() != B.Rows() || A.Cols() != B.Cols()) ThrowMatrixMathError();
  // C starts as a copy of A, so B only has to be added. Two empty matrices give an empty sum.
  dng_matrix C(A);
  for (uint32_t i = 0; i < C.Rows(); i++)
    for (uint32_t j = 0; j < C.Cols(); j++) C[i][j] += B[i][j];
  return C;
}

dng_matrix MatrixTranspose(const dng_matrix& A) {
  // Needed because the sizing constructor would throw for 0 x 0.
  if (A.IsEmpty()) return dng_matrix();
  dng_matrix B(A.Cols(), A.Rows());
  for (uint32_t i = 0; i < B.Rows(); i++)
    for (uint32_t j = 0; j < B.Cols(); j++) B[i][j] = A[j][i];
  return B;
}

namespace {

dng_matrix Invert3by3(const dng_matrix& A) {
  const double a00 = A[0][0], a01 = A[0][1], a02 = A[0][2];
  const double a10 = A[1][0], a11 = A[1][1], a12 = A[1][2];
  const double a20 = A[2][0], a21 = A[2][1], a22 = A[2][2];

  dng_matrix B(3, 3);
  // B first receives the transposed cofactors; dividing them by the determinant makes the inverse.
  B[0][0] = a11 * a22 - a12 * a21;
  B[0][1] = a02 * a21 - a01 * a22;
  B[0][2] = a01 * a12 - a02 * a11;
  B[1][0] = a12 * a20 - a10 * a22;
  B[1][1] = a00 * a22 - a02 * a20;
  B[1][2] = a02 * a10 - a00 * a12;
  B[2][0] = a10 * a21 - a11 * a20;
  B[2][1] = a01 * a20 - a00 * a21;
  B[2][2] = a00 * a11 - a01 * a10;

  // Expands along the first row of A, reusing the first column of B. For the diagonal 2, 4, 5 this
  // is 2 * 20 = 40, and B[0][0] becomes 20 / 40 = 0.5.
  const double det = a01 * B[1][0] + a00 * B[0][0] + a02 * B[2][0];
  // The limit is absolute, so the scale of the entries counts: 0.0001 times the identity has
  // determinant 1e-12 and is refused.
  if (std::fabs(det) < 1.0e-10) ThrowMatrixMathError();

  for (uint32_t i = 0; i < 3; i++)
    for (uint32_t j = 0; j < 3; j++) B[i][j] = B[i][j] / det;
  return B;
}

// Gauss-Jordan without row exchanges: a zero pivot fails even when a row
// swap would have saved it. Stored profiles were computed this way.
dng_matrix InvertByElimination(const dng_matrix& A) {
  const uint32_t n = A.Rows();
  // The left n columns hold A and the right n start as the identity. Row operations that turn the
  // left half into the identity turn the right half into the inverse.
  double W[4][8];
  for (uint32_t i = 0; i < n; i++)
    for (uint32_t j = 0; j < n; j++) {
      W[i][j] = A[i][j];
      W[i][j + n] = (i == j) ? 1.0 : 0.0;
    }

  for (uint32_t i = 0; i < n; i++) {
    // Kept in a variable because the division loop overwrites W[i][i] at j = i, while later
    // columns still need the old value.
    const double pivot = W[i][i];
    if (std::fabs(pivot) < 1.0e-10) ThrowMatrixMathError();
    for (uint32_t j = 0; j < 2 * n; j++) W[i][j] /= pivot;
    for (uint32_t j = 0; j < n; j++) {
      if (j == i) continue;
      // Saved first, since the loop below sets W[j][i] to zero. For rows (2, 1) and (4, 3), the
      // first pass uses f = 4 and the second f = 0.5, leaving (1.5, -0.5) and (-2, 1) on the
      // right.
      const double f = W[j][i];
      for (uint32_t k = 0; k < 2 * n; k++) W[j][k] -= f * W[i][k];
    }
  }

  dng_matrix B(n, n);
  for (uint32_t i = 0; i < n; i++)
    for (uint32_t j = 0; j < n; j++) B[i][j] = W[i][j + n];
  return B;
}

}  // namespace

dng_matrix MatrixInvert(const dng_matrix& A) {
  // A single row or column is refused, even 1 x 1, as is an empty matrix.
  if (A.Rows() < 2 || A.Cols() < 2) ThrowMatrixMathError();
  if (A.Rows() == A.Cols()) {
    if (A.Rows() == 3) return Invert3by3(A);
    return InvertByElimination(A);
  }
  // For a 4 x 3 matrix, T is 3 x 4 and T * A is 3 x 3, so the nested call takes the square branch
  // and the result is 3 x 4. Dependent columns make T * A singular, which the nested call reports.
  const dng_matrix T = MatrixTranspose(A);
  return MatrixMultiply(MatrixInvert(MatrixMultiply(T, A)), T);
}

dng_matrix MatrixInvertWithHint(const dng_matrix& A, const dng_matrix& hint) {
  // The hint takes the place of the transpose and must have its shape: 3 x 4 for a 4 x 3 matrix.
  // For any other shape, or a square A, the hint is silently ignored.
  if (A.Rows() != A.Cols() && A.Rows() == hint.Cols() &&
      A.Cols() == hint.Rows())
    return MatrixMultiply(MatrixInvert(MatrixMultiply(hint, A)), hint);
  return MatrixInvert(A);
}

// The tolerance applies to each entry separately and a difference equal to it passes: with 0.01, a
// diagonal entry of 1.005 is accepted and one of 1.02 is not.
bool IsNearIdentityMatrix(const dng_matrix& A, double tolerance) {
  if (A.IsEmpty() || A.Rows() != A.Cols()) return false;
  for (uint32_t i = 0; i < A.Rows(); i++)
    for (uint32_t j = 0; j < A.Cols(); j++) {
      const double identity = (i == j) ? 1.0 : 0.0;
      if (std::fabs(A[i][j] - identity) > tolerance) return false;
    }
  return true;
}
