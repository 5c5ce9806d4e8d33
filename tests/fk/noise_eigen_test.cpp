// Jacobi eigen-decomposition and the largest-magnitude pick.
#include "fk/noise/fk_eigen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace noise_eigen_test {

using fk_eigen::IndexOfMaxAbs;
using fk_eigen::JacobiEigen;

// Holds a square matrix in one row-major block plus a table of row pointers, the form in which
// JacobiEigen takes its input and vector arrays. The tests feed it a diagonal matrix and one built
// from known eigenvectors, then check the results and the index pick.
struct Matrix {
  explicit Matrix(uint32_t n) : n(n), data(n * n, 0.0), rows(n) {
    // The pointers refer to this object's own data, so a copied Matrix would still point into the
    // source and data must not be resized.
    for (uint32_t i = 0; i < n; ++i) rows[i] = &data[i * n];
  }
  double& at(uint32_t i, uint32_t j) { return data[i * n + j]; }
  uint32_t n;
  std::vector<double> data;
  std::vector<double*> rows;
};

TEST(JacobiEigen, DiagonalMatrixReturnsAtTheFirstSweepUnchanged) {
  Matrix a(4), v(4);
  // The values are unsorted and include a negative and a zero, so d must keep the diagonal's
  // order.
  const double diag[4] = {3.0, -1.5, 0.0, 7.25};
  for (uint32_t i = 0; i < 4; ++i) a.at(i, i) = diag[i];
  double d[4];
  // A non-zero start shows that the function resets the count itself.
  uint32_t rotations = 99;
  ASSERT_TRUE(JacobiEigen(a.rows.data(), 4, d, v.rows.data(), rotations));
  EXPECT_EQ(rotations, 0u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(d[i], diag[i]);
    for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(v.at(i, j), i == j ? 1.0 : 0.0);
  }
}

TEST(JacobiEigen, RecoversAKnownDecompositionOfASixBySix) {
  // Q: a product of plane rotations, so exactly orthogonal up to rounding.
  const uint32_t n = 6;
  Matrix q(n);
  for (uint32_t i = 0; i < n; ++i) q.at(i, i) = 1.0;
  const double angles[5] = {0.3, -1.1, 0.7, 2.0, -0.45};
  for (uint32_t k = 0; k < 5; ++k) {
    const double c = std::cos(angles[k]), s = std::sin(angles[k]);
    for (uint32_t i = 0; i < n; ++i) {
      // Both columns are overwritten below, so the old values are read first.
      const double x = q.at(i, k), y = q.at(i, k + 1);
      q.at(i, k) = c * x - s * y;
      q.at(i, k + 1) = s * x + c * y;
    }
  }
  // The values differ by at least 0.75, so a tolerance of 1e-10 matches one at most, and each
  // eigenvector is unique up to sign.
  const double eig[6] = {5.0, -2.0, 0.5, 9.0, 1.25, -7.5};
  Matrix a(n), v(n);
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t j = 0; j < n; ++j) {
      double sum = 0.0;
      for (uint32_t k = 0; k < n; ++k) sum += q.at(i, k) * eig[k] * q.at(j, k);
      // Summing over k forms Q * diag(eig) * Q^T, a symmetric matrix whose eigenvectors are the
      // columns of Q.
      a.at(i, j) = sum;
    }
  double d[6];
  uint32_t rotations = 0;
  ASSERT_TRUE(JacobiEigen(a.rows.data(), n, d, v.rows.data(), rotations));
  EXPECT_GT(rotations, 0u);
  for (uint32_t k = 0; k < n; ++k) {
    // Find the computed eigenvalue matching eig[k]; its vector is column k
    // of Q up to sign.
    uint32_t found = n;
    for (uint32_t j = 0; j < n; ++j)
      if (std::fabs(d[j] - eig[k]) < 1e-10) found = j;
    ASSERT_LT(found, n) << "eigenvalue " << eig[k];
    // The dot product with the known column tells whether the vector came out negated.
    double dot = 0.0;
    for (uint32_t i = 0; i < n; ++i) dot += v.at(i, found) * q.at(i, k);
    const double sign = dot < 0.0 ? -1.0 : 1.0;
    for (uint32_t i = 0; i < n; ++i)
      EXPECT_NEAR(sign * v.at(i, found), q.at(i, k), 1e-10);
  }
  EXPECT_EQ(IndexOfMaxAbs(d, n), [&] {
    for (uint32_t j = 0; j < n; ++j)
      if (std::fabs(d[j] - 9.0) < 1e-10) return j;
    return n;
  }());
}

TEST(IndexOfMaxAbs, TakesTheFirstOfEqualMagnitudes) {
  const double values[] = {3.0, -5.0, 5.0};
  EXPECT_EQ(IndexOfMaxAbs(values, 3), 1u);
  // An empty array also gives 0, so callers must check the count before using the index.
  EXPECT_EQ(IndexOfMaxAbs(values, 0), 0u);
  EXPECT_EQ(IndexOfMaxAbs(values, 1), 0u);
}

}  // namespace noise_eigen_test
