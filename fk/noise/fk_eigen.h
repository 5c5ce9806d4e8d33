// Eigen-decomposition of small symmetric matrices, for the colour
// analyses that need the dominant axis of a covariance matrix.
#pragma once

#include <cstdint>

namespace fk_eigen {

// Cyclic Jacobi method. `a` is a symmetric n by n matrix given as n row
// pointers; its elements above the diagonal are destroyed. On success
// d[j] holds the eigenvalues, column j of `v` (n row pointers) the
// eigenvector of d[j], and `rotations` the rotations applied. False when
// 49 sweeps do not converge.
[[nodiscard]] bool JacobiEigen(double* const* a, uint32_t n, double* d,
                               double* const* v, uint32_t& rotations);

// Index of the entry of largest magnitude, the first on ties; 0 for n 0.
[[nodiscard]] uint32_t IndexOfMaxAbs(const double* values, uint32_t n);

}  // namespace fk_eigen
