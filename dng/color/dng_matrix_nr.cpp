/*
 * Provides matrices and vectors of any size on the heap, and a singular value decomposition that
 * yields pseudo-inverses and least-squares solutions. Storage has one spare row and column,
 * because the decomposition counts from 1 while the other code counts from 0. A solve decomposes a
 * copy of the input into U, w and V, inverts the non-zero singular values, multiplies the parts
 * back together and applies the result to the right-hand side. The output matrices must have their
 * final size before row pointers into them are taken. Unlike the small fixed-size matrices,
 * products and transposes here accept empty operands and return empty results.
 */
#include "dng/color/dng_matrix_nr.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_matrix.h"

// ------------------------------------------------------------- dng_matrix_nr

dng_matrix_nr::dng_matrix_nr() : fRows(0), fCols(0) {}

dng_matrix_nr::dng_matrix_nr(uint32_t rows, uint32_t cols)
    : fRows(0), fCols(0) {
  if (rows == 0 || cols == 0) ThrowProgramError();
  // The sizes are widened before 1 is added, so the sum and product are formed in size_t rather
  // than 32 bits. A 2 x 3 matrix takes 3 * 4 = 12 cells.
  fData.assign((size_t(rows) + 1) * (size_t(cols) + 1), 0.0);
  fRows = rows;
  fCols = cols;
}

dng_matrix_nr::dng_matrix_nr(const dng_matrix& m) : fRows(0), fCols(0) {
  // An empty source has to leave early, as the sizing constructor refuses zero.
  if (m.IsEmpty()) return;
  *this = dng_matrix_nr(m.Rows(), m.Cols());
  for (uint32_t r = 0; r < fRows; r++)
    for (uint32_t c = 0; c < fCols; c++) (*this)[r][c] = m[r][c];
}

dng_matrix_nr::dng_matrix_nr(const dng_matrix_nr& m) = default;
dng_matrix_nr& dng_matrix_nr::operator=(const dng_matrix_nr& m) = default;
dng_matrix_nr::~dng_matrix_nr() = default;

// Replaces any former size and contents; a count of 0 throws before the assignment.
void dng_matrix_nr::SetIdentity(uint32_t count) {
  *this = dng_matrix_nr(count, count);
  for (uint32_t i = 0; i < count; i++) (*this)[i][i] = 1.0;
}

// Builds the table for 1-based access: rows[i][j] with i up to fRows and j up to fCols. For 2 x 3,
// rows[2] points at cell 8 and rows[2][3] is cell 11, the last one. The pointers refer to fData
// itself, so writes change the matrix, and resizing or reassigning it makes them invalid.
void dng_matrix_nr::RowPointers(std::vector<double*>& rows) {
  rows.resize(size_t(fRows) + 1);
  for (uint32_t i = 0; i <= fRows; i++)
    rows[i] = &fData[size_t(i) * (fCols + 1)];
}

void dng_matrix_nr::Print() const {
  std::printf("MatrixNR:\n");
  for (uint32_t r = 0; r < fRows; r++) {
    std::printf("    ");
    for (uint32_t c = 0; c < fCols; c++) std::printf(" %.7lf,", (*this)[r][c]);
    std::printf("\n");
  }
}

// ------------------------------------------------------------- dng_vector_nr

dng_vector_nr::dng_vector_nr() : fCount(0) {}

dng_vector_nr::dng_vector_nr(uint32_t count) : fCount(0) {
  if (count == 0) ThrowProgramError();
  // The extra cell gives room for 1-based indexing up to the count.
  fData.assign(size_t(count) + 1, 0.0);
  fCount = count;
}

dng_vector_nr::dng_vector_nr(const dng_vector_nr& v) = default;

dng_vector_nr::dng_vector_nr(const dng_vector& v) : fCount(0) {
  if (v.Count() == 0) return;
  *this = dng_vector_nr(v.Count());
  for (uint32_t i = 0; i < fCount; i++) (*this)[i] = v[i];
}

dng_vector_nr::dng_vector_nr(const std::vector<double>& values) : fCount(0) {
  // An empty list gives an empty vector rather than the program error of the sizing constructor.
  if (values.empty()) return;
  *this = dng_vector_nr(uint32_t(values.size()));
  for (uint32_t i = 0; i < fCount; i++) (*this)[i] = values[i];
}

dng_vector_nr& dng_vector_nr::operator=(const dng_vector_nr& v) = default;
dng_vector_nr::~dng_vector_nr() = default;

void dng_vector_nr::Scale(double a) {
  for (uint32_t i = 0; i < fCount; i++) (*this)[i] = a * (*this)[i];
}

void dng_vector_nr::AddScalar(double b) {
  for (uint32_t i = 0; i < fCount; i++) (*this)[i] = (*this)[i] + b;
}

// Does in one pass what Scale followed by AddScalar would do; the factor applies before the
// offset, so 3 with a = 2 and b = 1 gives 7.
void dng_vector_nr::ScaleAndAdd(double a, double b) {
  for (uint32_t i = 0; i < fCount; i++) (*this)[i] = a * (*this)[i] + b;
}

void dng_vector_nr::SetIdentity(uint32_t count) {
  *this = dng_vector_nr(count);
  for (uint32_t i = 0; i < count; i++) (*this)[i] = 1.0;
}

double dng_vector_nr::MaxEntry() const {
  // Zero stands for "no entries" here and in MinEntry, so MinMax reports 0 and 0 for an empty
  // vector.
  if (fCount == 0) return 0.0;
  double m = (*this)[0];
  for (uint32_t i = 1; i < fCount; i++) m = std::max(m, (*this)[i]);
  return m;
}

double dng_vector_nr::MinEntry() const {
  if (fCount == 0) return 0.0;
  double m = (*this)[0];
  for (uint32_t i = 1; i < fCount; i++) m = std::min(m, (*this)[i]);
  return m;
}

double dng_vector_nr::Sum() const {
  double s = 0.0;
  for (uint32_t i = 0; i < fCount; i++) s += (*this)[i];
  return s;
}

void dng_vector_nr::MinMax(double& minValue, double& maxValue) const {
  minValue = MinEntry();
  maxValue = MaxEntry();
}

dng_matrix_nr dng_vector_nr::AsDiagonalMatrix() const {
  // An empty vector throws here, because the matrix constructor does not accept a size of 0.
  dng_matrix_nr M(fCount, fCount);
  for (uint32_t i = 0; i < fCount; i++) M[i][i] = (*this)[i];
  return M;
}

dng_matrix_nr dng_vector_nr::AsColumn() const {
  dng_matrix_nr M(fCount, 1);
  for (uint32_t i = 0; i < fCount; i++) M[i][0] = (*this)[i];
  return M;
}

void dng_vector_nr::Print() const {
  std::printf("VectorNR:\n    ");
  for (uint32_t i = 0; i < fCount; i++) std::printf(" %.7lf,", (*this)[i]);
  std::printf("\n");
}

// ---------------------------------------------------------- free operations

dng_matrix_nr MatrixNRMultiply(const dng_matrix_nr& A, const dng_matrix_nr& B) {
  if (A.Cols() != B.Rows()) ThrowMatrixMathError();
  // Tested after the shape check, so operands that do not match still raise the error even when
  // one is empty.
  if (A.Rows() == 0 || B.Cols() == 0) return dng_matrix_nr();
  dng_matrix_nr C(A.Rows(), B.Cols());
  for (uint32_t i = 0; i < A.Rows(); i++)
    for (uint32_t j = 0; j < B.Cols(); j++) {
      double sum = 0.0;
      for (uint32_t k = 0; k < A.Cols(); k++) sum += A[i][k] * B[k][j];
      C[i][j] = sum;
    }
  return C;
}

dng_vector_nr MatrixNRTimesVector(const dng_matrix_nr& A,
                                  const dng_vector_nr& v) {
  if (A.Cols() != v.Count()) ThrowMatrixMathError();
  // Returns early because a vector cannot be created with a count of 0.
  if (A.Rows() == 0) return dng_vector_nr();
  dng_vector_nr r(A.Rows());
  for (uint32_t i = 0; i < A.Rows(); i++) {
    double sum = 0.0;
    for (uint32_t j = 0; j < A.Cols(); j++) sum += A[i][j] * v[j];
    r[i] = sum;
  }
  return r;
}

dng_matrix_nr MatrixNRTranspose(const dng_matrix_nr& A) {
  if (A.Rows() == 0 || A.Cols() == 0) return dng_matrix_nr();
  dng_matrix_nr B(A.Cols(), A.Rows());
  for (uint32_t i = 0; i < A.Rows(); i++)
    for (uint32_t j = 0; j < A.Cols(); j++) B[j][i] = A[i][j];
  return B;
}

double Hypotenuse(double a, double b) {
  const double absA = std::fabs(a);
  const double absB = std::fabs(b);
  // Dividing by the larger magnitude keeps the squared ratio at or below 1, so large inputs do not
  // overflow when squared. For 3 and 4: 4 * sqrt(1 + 0.5625) = 5.
  if (absA > absB) return absA * std::sqrt(1.0 + Square(absB / absA));
  // Reached with absB zero only if both are zero; without it the next line would divide 0 by 0.
  if (absB == 0.0) return 0.0;
  return absB * std::sqrt(1.0 + Square(absA / absB));
}

// Takes the size of a and the sign of b. A b of zero counts as positive, even negative zero,
// unlike std::copysign.
double CopySign(double a, double b) {
  return b >= 0.0 ? std::fabs(a) : -std::fabs(a);
}

namespace {

// Golub-Reinsch on 1-based arrays: a (m x n) becomes U, w gets the singular
// values and v (n x n) the right vectors.
void SingularValueDecompositionCore(double** a, uint32_t m, uint32_t n,
                                    double* w, double** v) {
  // Holds the entries above the diagonal of the bidiagonal form, rv[i] next to w[i]; index 0 is
  // unused.
  std::vector<double> rv(size_t(n) + 1, 0.0);

  double g = 0.0;
  double scale = 0.0;
  double anorm = 0.0;
  uint32_t l = 0;

  // Householder reduction to bidiagonal form.
  for (uint32_t i = 1; i <= n; i++) {
    l = i + 1;
    // Stores what the row reflection of the previous pass left in scale and g. In the first pass
    // both are 0, which makes rv[1] zero.
    rv[i] = scale * g;
    g = 0.0;
    double s = 0.0;
    scale = 0.0;

    // With fewer rows than columns, the passes beyond row m skip this block, and w[i] becomes 0.
    if (i <= m) {
      // Scaling by the sum of magnitudes keeps the squares in range; a zero sum means the column
      // needs no reflection.
      for (uint32_t k = i; k <= m; k++) scale += std::fabs(a[k][i]);
      if (scale != 0.0) {
        for (uint32_t k = i; k <= m; k++) {
          a[k][i] /= scale;
          s += a[k][i] * a[k][i];
        }
        const double f = a[i][i];
        // The sign is opposite to f, so f - g adds magnitudes and loses no digits. For a column
        // (3, 4), scale is 7, g is -5/7 and w[i] becomes -5; negative values are turned positive
        // at the end.
        g = -CopySign(std::sqrt(s), f);
        const double h = f * g - s;
        a[i][i] = f - g;
        // Applies the same reflection to the columns on the right; h is negative here, so the
        // division is defined.
        for (uint32_t j = l; j <= n; j++) {
          double sum = 0.0;
          for (uint32_t k = i; k <= m; k++) sum += a[k][i] * a[k][j];
          const double ff = sum / h;
          for (uint32_t k = i; k <= m; k++) a[k][j] += ff * a[k][i];
        }
        for (uint32_t k = i; k <= m; k++) a[k][i] *= scale;
      }
    }

    w[i] = scale * g;
    g = 0.0;
    s = 0.0;
    scale = 0.0;

    // The last column has nothing to its right, so it needs no row reflection.
    if (i <= m && i != n) {
      for (uint32_t k = l; k <= n; k++) scale += std::fabs(a[i][k]);
      if (scale != 0.0) {
        for (uint32_t k = l; k <= n; k++) {
          a[i][k] /= scale;
          s += a[i][k] * a[i][k];
        }
        const double f = a[i][l];
        g = -CopySign(std::sqrt(s), f);
        const double h = f * g - s;
        a[i][l] = f - g;
        // rv[k] serves as scratch space for the scaled reflection vector; the next pass overwrites
        // rv[l], and later passes the rest.
        for (uint32_t k = l; k <= n; k++) rv[k] = a[i][k] / h;
        for (uint32_t j = l; j <= m; j++) {
          double sum = 0.0;
          for (uint32_t k = l; k <= n; k++) sum += a[j][k] * a[i][k];
          for (uint32_t k = l; k <= n; k++) a[j][k] += sum * rv[k];
        }
        for (uint32_t k = l; k <= n; k++) a[i][k] *= scale;
      }
    }

    // The largest such sum sets the scale for the tests below of what counts as negligible.
    anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv[i]));
  }

  // Right-hand transformations.
  for (uint32_t i = n; i >= 1; i--) {
    if (i < n) {
      if (g != 0.0) {
        // Double division avoids a possible underflow.
        for (uint32_t j = l; j <= n; j++) v[j][i] = (a[i][j] / a[i][l]) / g;
        for (uint32_t j = l; j <= n; j++) {
          double sum = 0.0;
          for (uint32_t k = l; k <= n; k++) sum += a[i][k] * v[k][j];
          for (uint32_t k = l; k <= n; k++) v[k][j] += sum * v[k][i];
        }
      }
      for (uint32_t j = l; j <= n; j++) {
        v[i][j] = 0.0;
        v[j][i] = 0.0;
      }
    }
    v[i][i] = 1.0;
    g = rv[i];
    l = i;
  }

  // Left-hand transformations.
  for (uint32_t i = std::min(m, n); i >= 1; i--) {
    l = i + 1;
    g = w[i];
    for (uint32_t j = l; j <= n; j++) a[i][j] = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (uint32_t j = l; j <= n; j++) {
        double sum = 0.0;
        for (uint32_t k = l; k <= m; k++) sum += a[k][i] * a[k][j];
        const double f = (sum / a[i][i]) * g;
        for (uint32_t k = i; k <= m; k++) a[k][j] += f * a[k][i];
      }
      for (uint32_t j = i; j <= m; j++) a[j][i] *= g;
    } else {
      for (uint32_t j = i; j <= m; j++) a[j][i] = 0.0;
    }
    // Completes the column; where w[i] was zero, this leaves a plain unit vector.
    a[i][i] += 1.0;
  }

  // Diagonalisation of the bidiagonal form.
  for (uint32_t k = n; k >= 1; k--) {
    for (uint32_t its = 1; its <= 30; its++) {
      bool cancel = true;
      uint32_t nm = 0;
      // Looks upwards for the start of the block that still has to be treated. An entry is
      // negligible when adding it to anorm changes nothing: beside 1.0, 1e-17 is and 1e-15 is not.
      for (l = k; l >= 1; l--) {
        nm = l - 1;
        // rv[1] is always zero, so this ends the loop at l = 1.
        if (std::fabs(rv[l]) + anorm == anorm) {
          cancel = false;
          break;
        }
        // A negligible diagonal entry above l ends the search with cancel still true, so rv[l] has
        // to be rotated away before the sweep.
        if (std::fabs(w[nm]) + anorm == anorm) break;
      }

      if (cancel) {
        // Starting with c = 0 and s = 1 takes rv[l] out of its place; the rotations push it along
        // the rows until it vanishes, and columns nm and i of a turn with them.
        double c = 0.0;
        double s = 1.0;
        for (uint32_t i = l; i <= k; i++) {
          const double f = s * rv[i];
          rv[i] = c * rv[i];
          if (std::fabs(f) + anorm == anorm) break;
          g = w[i];
          double h = Hypotenuse(f, g);
          w[i] = h;
          h = 1.0 / h;
          c = g * h;
          s = -f * h;
          for (uint32_t j = 1; j <= m; j++) {
            const double y = a[j][nm];
            const double z = a[j][i];
            a[j][nm] = y * c + z * s;
            a[j][i] = z * c - y * s;
          }
        }
      }

      double z = w[k];
      // A block of one entry has converged. Singular values are made non-negative, and negating
      // the matching column of v keeps the product unchanged.
      if (l == k) {
        if (z < 0.0) {
          w[k] = -z;
          for (uint32_t j = 1; j <= n; j++) v[j][k] = -v[j][k];
        }
        break;
      }

      // The last permitted pass may only confirm convergence, so at most 29 sweeps are made for
      // each value.
      if (its == 30) ThrowMatrixMathError();

      // Shift from the bottom 2 x 2 minor.
      double x = w[l];
      nm = k - 1;
      double y = w[nm];
      g = rv[nm];
      double h = rv[k];
      // Since l is less than k here, nm is at least 1 and the 2 x 2 minor exists.
      double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = Hypotenuse(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + CopySign(g, f))) - h)) / x;

      // QR sweep.
      double c = 1.0;
      double s = 1.0;
      // Each step rotates two neighbouring columns of v, then the same two of a, moving the
      // unwanted entry down the block until it drops out at the end.
      for (uint32_t j = l; j <= nm; j++) {
        const uint32_t i = j + 1;
        g = rv[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = Hypotenuse(f, h);
        rv[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        for (uint32_t jj = 1; jj <= n; jj++) {
          x = v[jj][j];
          z = v[jj][i];
          v[jj][j] = x * c + z * s;
          v[jj][i] = z * c - x * s;
        }
        z = Hypotenuse(f, h);
        w[j] = z;
        // If z is zero the rotation is arbitrary, so the previous c and s are kept rather than
        // dividing by zero.
        if (z != 0.0) {
          z = 1.0 / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (uint32_t jj = 1; jj <= m; jj++) {
          y = a[jj][j];
          z = a[jj][i];
          a[jj][j] = y * c + z * s;
          a[jj][i] = z * c - y * s;
        }
      }
      // The top of the block has no entry above its diagonal; f and x are the values left over for
      // the bottom, which the next pass tests again.
      rv[l] = 0.0;
      rv[k] = f;
      w[k] = x;
    }
  }
}

}  // namespace

// Splits A (m x n) into U (m x n), n singular values and V (n x n), so that A = U * diag(w) * V^T.
// The values are not sorted. A is copied into U and worked on there.
void SingularValueDecomposition(const dng_matrix_nr& A, dng_matrix_nr& U,
                                dng_vector_nr& w, dng_matrix_nr& V) {
  const uint32_t m = A.Rows();
  const uint32_t n = A.Cols();
  if (m == 0 || n == 0) ThrowMatrixMathError();

  U = A;
  w = dng_vector_nr(n);
  V = dng_matrix_nr(n, n);

  std::vector<double*> a;
  std::vector<double*> v;
  // Taken only after U and V have their final sizes, since an assignment could move their storage.
  U.RowPointers(a);
  V.RowPointers(v);

  SingularValueDecompositionCore(a.data(), m, n, w.OneBased(), v.data());
}

dng_matrix_nr PseudoInverseNR(const dng_matrix_nr& A) {
  dng_matrix_nr U;
  dng_vector_nr w;
  dng_matrix_nr V;
  SingularValueDecomposition(A, U, w, V);

  // Zero singular values stay zero instead of being inverted.
  for (uint32_t i = 0; i < w.Count(); i++)
    if (w[i] > 0.0) w[i] = 1.0 / w[i];

  // The shapes are n x n, n x n and n x m, so a 4 x 3 input gives a 3 x 4 result. Directions whose
  // singular value is zero contribute nothing.
  return MatrixNRMultiply(MatrixNRMultiply(V, w.AsDiagonalMatrix()),
                          MatrixNRTranspose(U));
}

// Returns the x that minimises the length of A * x - b, and the shortest such x if several do. The
// count of b must equal the rows of A; this is checked only after the decomposition.
dng_vector_nr SolveLeastSquaresNR(const dng_matrix_nr& A,
                                  const dng_vector_nr& b) {
  return MatrixNRTimesVector(PseudoInverseNR(A), b);
}
