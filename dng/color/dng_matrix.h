// Small fixed-size matrices and vectors for colour work (at most 4 x 4).
// Storage is inline: no heap use, so these can be made per row or per white.
#pragma once

#include <cstdint>

// A matrix is either empty or has 1 to 4 rows and columns. The shape selects the top-left part of
// a fixed 4 x 4 block, so rows lie four doubles apart whatever the column count.
class dng_matrix {
 public:
  dng_matrix();
  dng_matrix(uint32_t rows, uint32_t cols);
  dng_matrix(const dng_matrix& m);
  dng_matrix& operator=(const dng_matrix& m);
  virtual ~dng_matrix();

  uint32_t Rows() const { return fRows; }
  uint32_t Cols() const { return fCols; }

  // Row access: M[row][col].
  double* operator[](uint32_t row) { return fData[row]; }
  // Neither form checks the index; callers keep row and col within Rows() and Cols().
  const double* operator[](uint32_t row) const { return fData[row]; }

  void Clear();
  bool IsEmpty() const { return !HasEntries(); }
  bool HasEntries() const { return fRows != 0 && fCols != 0; }
  bool IsDiagonal() const;

  bool operator==(const dng_matrix& m) const;
  bool operator!=(const dng_matrix& m) const { return !(*this == m); }

  double MaxEntry() const;
  double MinEntry() const;

  // Scale and both roundings change the matrix in place; ScaleMatrix returns a scaled copy
  // instead.
  void Scale(double factor);
  void Round(double factor);
  void RoundToStep(double factor);
  void SetIdentity(uint32_t count);

 protected:
  // Both are zero in an empty matrix. The sizing constructor is where the upper limit of 4 is
  // enforced.
  uint32_t fRows;
  uint32_t fCols;
  // Cells outside the shape have no meaning and may hold old values after Clear.
  double fData[4][4];
};

// Adds a shape check but no data, so passing it as a dng_matrix loses nothing. Operators return
// the general type, and the converting constructor checks the shape when such a result is stored
// here again.
class dng_matrix_3by3 : public dng_matrix {
 public:
  // Gives nine zeros rather than an empty matrix.
  dng_matrix_3by3();
  dng_matrix_3by3(const dng_matrix& m);  // not 3 x 3: matrix-math error
  dng_matrix_3by3(const dng_matrix_3by3& m) = default;
  dng_matrix_3by3& operator=(const dng_matrix_3by3& m) = default;
  dng_matrix_3by3(double a00, double a01, double a02, double a10, double a11,
                  double a12, double a20, double a21, double a22);
  // Sets the diagonal and leaves the rest zero.
  dng_matrix_3by3(double d0, double d1, double d2);
};

class dng_matrix_4by3 : public dng_matrix {
 public:
  dng_matrix_4by3();
  dng_matrix_4by3(const dng_matrix& m);  // not 4 x 3: matrix-math error
  dng_matrix_4by3(const dng_matrix_4by3& m) = default;
  dng_matrix_4by3& operator=(const dng_matrix_4by3& m) = default;
  dng_matrix_4by3(double a00, double a01, double a02, double a10, double a11,
                  double a12, double a20, double a21, double a22, double a30,
                  double a31, double a32);
};

// Works like dng_matrix with one dimension: a count of 0 means empty, otherwise 1 to 4 entries in
// inline storage.
class dng_vector {
 public:
  dng_vector();
  // Explicit, so that a plain number is not silently turned into a vector of zeros.
  explicit dng_vector(uint32_t count);
  dng_vector(const dng_vector& v);
  dng_vector& operator=(const dng_vector& v);
  virtual ~dng_vector();

  uint32_t Count() const { return fCount; }

  // The index is not checked against Count().
  double& operator[](uint32_t index) { return fData[index]; }
  const double& operator[](uint32_t index) const { return fData[index]; }

  void Clear();
  bool IsEmpty() const { return fCount == 0; }
  bool NotEmpty() const { return fCount != 0; }

  bool operator==(const dng_vector& v) const;
  bool operator!=(const dng_vector& v) const { return !(*this == v); }

  double MaxEntry() const;
  double MinEntry() const;

  void Scale(double factor);
  void Round(double factor);
  void SetIdentity(uint32_t count);

  dng_matrix AsDiagonalMatrix() const;
  dng_matrix AsColumn() const;

 protected:
  // Says how many leading cells of fData count; Clear resets this alone.
  uint32_t fCount;
  double fData[4];
};

// Holds exactly three entries when constructed and, like the fixed matrices, adds only a check.
class dng_vector_3 : public dng_vector {
 public:
  dng_vector_3();
  dng_vector_3(const dng_vector& v);  // not 3 entries: matrix-math error
  dng_vector_3(const dng_vector_3& v) = default;
  dng_vector_3& operator=(const dng_vector_3& v) = default;
  dng_vector_3(double a0, double a1, double a2);
};

dng_matrix MatrixMultiply(const dng_matrix& A, const dng_matrix& B);
dng_vector MatrixTimesVector(const dng_matrix& A, const dng_vector& v);
dng_matrix ScaleMatrix(double scale, const dng_matrix& A);
dng_vector ScaleVector(double scale, const dng_vector& v);
dng_matrix MatrixAdd(const dng_matrix& A, const dng_matrix& B);
dng_matrix MatrixTranspose(const dng_matrix& A);

// Inverse of a square matrix; the pseudo-inverse (A^T A)^-1 A^T otherwise.
dng_matrix MatrixInvert(const dng_matrix& A);

// For a non-square A whose shape is the transpose of the hint H, the inverse
// (H A)^-1 H; otherwise MatrixInvert(A).
dng_matrix MatrixInvertWithHint(const dng_matrix& A, const dng_matrix& hint);

bool IsNearIdentityMatrix(const dng_matrix& A, double tolerance);

// Products group from the left, so A * B * v multiplies two matrices first; A * (B * v) gives the
// same up to rounding with less work.
inline dng_matrix operator*(const dng_matrix& A, const dng_matrix& B) {
  return MatrixMultiply(A, B);
}
inline dng_vector operator*(const dng_matrix& A, const dng_vector& v) {
  return MatrixTimesVector(A, v);
}
// The factor goes on the left; no overload here takes it on the right.
inline dng_matrix operator*(double scale, const dng_matrix& A) {
  return ScaleMatrix(scale, A);
}
inline dng_vector operator*(double scale, const dng_vector& v) {
  return ScaleVector(scale, v);
}
inline dng_matrix operator+(const dng_matrix& A, const dng_matrix& B) {
  return MatrixAdd(A, B);
}
