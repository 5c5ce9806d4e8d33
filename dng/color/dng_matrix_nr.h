// Matrices and vectors of any size with 1-based storage, and the singular
// value decomposition, pseudo-inverse and least squares built on them.
#pragma once

#include <cstdint>
#include <vector>

class dng_matrix;
class dng_vector;

class dng_matrix_nr {
 public:
  dng_matrix_nr();
  dng_matrix_nr(uint32_t rows, uint32_t cols);
  explicit dng_matrix_nr(const dng_matrix& m);
  dng_matrix_nr(const dng_matrix_nr& m);
  dng_matrix_nr& operator=(const dng_matrix_nr& m);
  virtual ~dng_matrix_nr();

  uint32_t Rows() const { return fRows; }
  uint32_t Cols() const { return fCols; }

  // 0-based row access: M[r][c] is element (r + 1, c + 1).
  double* operator[](uint32_t row) {
    return &fData[(row + 1) * (fCols + 1) + 1];
  }
  const double* operator[](uint32_t row) const {
    return &fData[(row + 1) * (fCols + 1) + 1];
  }

  // Element (i, j) is Storage()[i * (cols + 1) + j]; row 0 and column 0 are
  // spare.
  const std::vector<double>& Storage() const { return fData; }

  void SetIdentity(uint32_t count);

  // rows + 1 pointers; p[i][j] is element (i, j), 1-based.
  void RowPointers(std::vector<double*>& rows);

  void Print() const;

 private:
  uint32_t fRows;
  uint32_t fCols;
  std::vector<double> fData;
};

class dng_vector_nr {
 public:
  dng_vector_nr();
  explicit dng_vector_nr(uint32_t count);
  dng_vector_nr(const dng_vector_nr& v);
  explicit dng_vector_nr(const dng_vector& v);
  explicit dng_vector_nr(const std::vector<double>& values);
  dng_vector_nr& operator=(const dng_vector_nr& v);
  virtual ~dng_vector_nr();

  uint32_t Count() const { return fCount; }

  // 0-based entry access.
  double& operator[](uint32_t index) { return fData[index + 1]; }
  const double& operator[](uint32_t index) const { return fData[index + 1]; }

  // p[k] is entry k, 1-based.
  double* OneBased() { return fData.data(); }

  void Scale(double a);
  void AddScalar(double b);
  void ScaleAndAdd(double a, double b);
  void SetIdentity(uint32_t count);

  double MaxEntry() const;
  double MinEntry() const;
  double Sum() const;
  void MinMax(double& minValue, double& maxValue) const;

  dng_matrix_nr AsDiagonalMatrix() const;
  dng_matrix_nr AsColumn() const;

  void Print() const;

 private:
  uint32_t fCount;
  std::vector<double> fData;
};

dng_matrix_nr MatrixNRMultiply(const dng_matrix_nr& A, const dng_matrix_nr& B);
dng_vector_nr MatrixNRTimesVector(const dng_matrix_nr& A,
                                  const dng_vector_nr& v);
dng_matrix_nr MatrixNRTranspose(const dng_matrix_nr& A);

// A = U diag(w) V^T, with U rows x cols, w cols entries (non-negative,
// unsorted), V cols x cols.
void SingularValueDecomposition(const dng_matrix_nr& A, dng_matrix_nr& U,
                                dng_vector_nr& w, dng_matrix_nr& V);

dng_matrix_nr PseudoInverseNR(const dng_matrix_nr& A);
dng_vector_nr SolveLeastSquaresNR(const dng_matrix_nr& A,
                                  const dng_vector_nr& b);

// Numerically careful sqrt(a^2 + b^2).
double Hypotenuse(double a, double b);
// |a| with the sign of b (b = 0 counts as positive).
double CopySign(double a, double b);
inline double Square(double x) { return x * x; }
