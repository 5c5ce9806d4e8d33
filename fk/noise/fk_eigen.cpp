/*
 * Diagonalises a symmetric matrix by plane rotations, each zeroing one element above the diagonal,
 * while the same rotations applied to the identity build the eigenvectors. Sweeps repeat until
 * those elements sum to exactly zero. IndexOfMaxAbs can then pick the dominant eigenvalue, and so
 * its column.
 */
#include "fk/noise/fk_eigen.h"

#include <cmath>
#include <vector>

namespace fk_eigen {

namespace {

// Equals x = c * g - s * h and y = s * g + c * h, as c = 1 - s * tau; written as small corrections
// to limit rounding error.
inline void Rotate(double& x, double& y, double s, double tau) {
  const double g = x;
  const double h = y;
  x = g - s * (h + g * tau);
  y = h + s * (g - h * tau);
}

}  // namespace

bool JacobiEigen(double* const* a, uint32_t n, double* d, double* const* v,
                 uint32_t& rotations) {
  // b keeps the diagonal as of the start of the sweep and z sums the changes made during it.
  std::vector<double> b(n), z(n, 0.0);
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = 0; j < n; ++j) v[i][j] = i == j ? 1.0 : 0.0;
    b[i] = d[i] = a[i][i];
  }
  rotations = 0;
  for (uint32_t sweep = 1; sweep <= 49; ++sweep) {
    double sum = 0.0;
    for (uint32_t p = 0; p + 1 < n; ++p)
      for (uint32_t q = p + 1; q < n; ++q) sum += std::fabs(a[p][q]);
    if (sum == 0.0) return true;
    // The first three sweeps leave small elements alone: for n 3 and sum 0.9 the threshold is
    // 0.02.
    const double threshold = sweep < 4 ? 0.2 * sum / (double(n) * n) : 0.0;
    for (uint32_t p = 0; p + 1 < n; ++p) {
      for (uint32_t q = p + 1; q < n; ++q) {
        // From the fifth sweep on, an element too small to alter either diagonal entry even at 100
        // times its size is zeroed without a rotation.
        const double g = 100.0 * std::fabs(a[p][q]);
        if (sweep > 4 && std::fabs(d[p]) + g == std::fabs(d[p]) &&
            std::fabs(d[q]) + g == std::fabs(d[q])) {
          a[p][q] = 0.0;
          continue;
        }
        if (std::fabs(a[p][q]) <= threshold) continue;
        double h = d[q] - d[p];
        double t;
        // With h this dominant, theta squared could overflow, so t takes its limiting value.
        if (std::fabs(h) + g == std::fabs(h)) {
          t = a[p][q] / h;
        } else {
          // Takes the smaller root, so the angle stays within 45 degrees. Diagonal 2, 2 with
          // element 1 gives theta 0, t 1 and eigenvalues 1 and 3.
          const double theta = 0.5 * h / a[p][q];
          t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
          if (theta < 0.0) t = -t;
        }
        const double c = 1.0 / std::sqrt(1.0 + t * t);
        const double s = t * c;
        const double tau = s / (1.0 + c);
        h = t * a[p][q];
        z[p] -= h;
        z[q] += h;
        d[p] -= h;
        d[q] += h;
        a[p][q] = 0.0;
        // Only the upper triangle is kept up to date.
        for (uint32_t j = 0; j < p; ++j) Rotate(a[j][p], a[j][q], s, tau);
        for (uint32_t j = p + 1; j < q; ++j) Rotate(a[p][j], a[j][q], s, tau);
        for (uint32_t j = q + 1; j < n; ++j) Rotate(a[p][j], a[q][j], s, tau);
        for (uint32_t j = 0; j < n; ++j) Rotate(v[j][p], v[j][q], s, tau);
        ++rotations;
      }
    }
    // Rebuilding d from the summed changes keeps rounding errors from piling up over the
    // rotations.
    for (uint32_t p = 0; p < n; ++p) {
      b[p] += z[p];
      d[p] = b[p];
      z[p] = 0.0;
    }
  }
  return false;
}

uint32_t IndexOfMaxAbs(const double* values, uint32_t n) {
  uint32_t best = 0;
  for (uint32_t i = 1; i < n; ++i)
    if (std::fabs(values[i]) > std::fabs(values[best])) best = i;
  return best;
}

}  // namespace fk_eigen
