/*
 * Interpolates a smooth curve through knots in three stages: Add collects them, Solve turns them
 * into one slope per knot, and Evaluate finds the interval and blends its two ends. Knots added
 * after Solve have no slope until it runs again.
 */
#include "dng/color/dng_spline.h"

#include <cstddef>

dng_spline_solver::dng_spline_solver() = default;
dng_spline_solver::~dng_spline_solver() = default;

void dng_spline_solver::Reset() {
  X.clear();
  Y.clear();
  S.clear();
}

void dng_spline_solver::Add(double x, double y) {
  X.push_back(x);
  Y.push_back(y);
}

void dng_spline_solver::Solve() {
  const size_t n = X.size();
  S.assign(n, 0.0);
  if (n < 2) return;

  // Initial slopes: at interior knots the neighbouring secants, each weighted
  // by the width of the other interval.
  S[0] = (Y[1] - Y[0]) / (X[1] - X[0]);
  for (size_t i = 1; i + 1 < n; i++) {
    const double b0 = (Y[i] - Y[i - 1]) / (X[i] - X[i - 1]);
    const double b1 = (Y[i + 1] - Y[i]) / (X[i + 1] - X[i]);
    const double a0 = X[i] - X[i - 1];
    const double a1 = X[i + 1] - X[i];
    S[i] = (a1 * b0 + b1 * a0) / (a1 + a0);
  }
  S[n - 1] = 2.0 * ((Y[n - 1] - Y[n - 2]) / (X[n - 1] - X[n - 2])) - S[n - 2];
  S[0] = 2.0 * S[0] - S[1];

  // Two knots already have the secant as both slopes, which is a straight line.
  if (n == 2) return;

  // Tridiagonal system for continuous second derivatives (unit diagonal),
  // solved without pivoting.
  std::vector<double> E(n, 0.0);
  std::vector<double> F(n, 0.0);
  std::vector<double> G(n, 0.0);

  // The end rows make the second derivative zero at the outer knots.
  F[0] = 0.5;
  G[0] = 0.75 * (S[0] + S[1]);
  for (size_t i = 1; i + 1 < n; i++) {
    const double span = 2.0 * (X[i + 1] - X[i - 1]);
    E[i] = (X[i + 1] - X[i]) / span;
    F[i] = (X[i] - X[i - 1]) / span;
    G[i] = 1.5 * S[i];
  }
  E[n - 1] = 0.5;
  G[n - 1] = 0.75 * (S[n - 2] + S[n - 1]);

  for (size_t i = 1; i < n; i++) {
    // With increasing knots neither factor exceeds 0.5, so m is at least 0.75 and no pivoting is
    // needed.
    const double m = 1.0 - F[i - 1] * E[i];
    if (i != n - 1) F[i] = F[i] / m;
    G[i] = (G[i] - G[i - 1] * E[i]) / m;
  }

  S[n - 1] = G[n - 1];
  for (size_t i = n - 1; i-- > 0;) S[i] = G[i] - F[i] * S[i + 1];
}

bool dng_spline_solver::IsIdentity() const {
  return X.size() == 2 && X[0] == 0.0 && Y[0] == 0.0 && X[1] == 1.0 &&
         Y[1] == 1.0;
}

double dng_spline_solver::Evaluate(double x) const {
  const size_t n = X.size();
  // Reads X[0], so at least one knot must exist.
  if (x <= X[0]) return Y[0];
  if (x >= X[n - 1]) return Y[n - 1];

  // Finds the first knot at or above x. Starting at 1 guarantees a left neighbour for j.
  size_t lo = 1;
  size_t hi = n - 1;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (x == X[mid]) return Y[mid];
    if (x > X[mid])
      lo = mid + 1;
    else
      hi = mid;
  }

  const size_t j = lo - 1;
  return EvaluateHermiteSegment(x, X[j], Y[j], S[j], X[lo], Y[lo], S[lo]);
}

double EvaluateHermiteSegment(double x, double x0, double y0, double s0,
                              double x1, double y1, double s1) {
  // t and u sum to 1. Halfway, the result is (y0 + y1) / 2 + A (s0 - s1) / 8.
  const double A = x1 - x0;
  const double t = (x - x0) / A;
  const double u = (x1 - x) / A;
  return ((t + 2.0 - u) * y0 + t * A * s0) * (u * u) +
         ((u + 2.0 - t) * y1 - u * A * s1) * (t * t);
}
