/*
 * Solves polynomials in closed form, each degree handing over to the next lower one when its
 * leading coefficient is exactly zero. The fold test relies on this, as it builds a cubic even for
 * models with fewer radial terms. The secant search is separate and inverts a curve by evaluation
 * alone.
 */
#include "fk/lens/warp/fk_warp_math.h"

#include <algorithm>
#include <cmath>

#include "dng/base/dng_exceptions.h"

namespace {

std::vector<double> Linear(double a, double b) {
  if (a == 0) return {};
  return {-b / a};
}

std::vector<double> Quadratic(double a, double b, double c) {
  if (a == 0) return Linear(b, c);
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return {};
  // This also catches b = c = 0, so q is never zero when c is divided by it below.
  if (disc == 0) return {-b / (2 * a)};
  // The stable form: no cancellation between -b and the root.
  const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
  return {q / a, c / q};
}

std::vector<double> Cubic(double a, double b, double c, double d) {
  if (a == 0) return Quadratic(b, c, d);
  const double A = b / a, B = c / a, C = d / a;
  const double Q = (A * A - 3 * B) / 9;
  const double R = (2 * A * A * A - 9 * A * B + 27 * C) / 54;
  const double Q3 = Q * Q * Q;
  // R^2 < Q^3 forces Q > 0, so both square roots are real. The roots come unsorted: x^3 - 6x^2 +
  // 11x - 6 gives 1, 3, 2.
  if (R * R < Q3) {
    const double theta = std::acos(std::clamp(R / std::sqrt(Q3), -1.0, 1.0));
    const double m = -2 * std::sqrt(Q);
    const double pi = 3.14159265358979323846;
    return {m * std::cos(theta / 3) - A / 3,
            m * std::cos((theta + 2 * pi) / 3) - A / 3,
            m * std::cos((theta - 2 * pi) / 3) - A / 3};
  }
  const double S =
      -std::copysign(std::cbrt(std::abs(R) + std::sqrt(R * R - Q3)), R);
  const double T = S == 0 ? 0 : Q / S;
  return {S + T - A / 3};
}

}  // namespace

std::vector<double> SolveQuadraticRoots(const dng_vector& c) {
  if (c.Count() != 3) ThrowProgramError("Quadratic needs 3 coefficients");
  return Quadratic(c[0], c[1], c[2]);
}

std::vector<double> SolveCubicRoots(const dng_vector& c) {
  if (c.Count() != 4) ThrowProgramError("Cubic needs 4 coefficients");
  return Cubic(c[0], c[1], c[2], c[3]);
}

double SolveRadiusSecant(const fk_warp_function& curve, double target,
                         double b) {
  double x0 = 0, x1 = b;
  double f0 = curve.Evaluate(x0), f1 = curve.Evaluate(x1);
  for (int evaluations = 2; evaluations < 30; ++evaluations) {
    if (std::abs(f1 - f0) < 1e-10) break;
    // On a rising curve a target above curve(b) pins x at b; the next pass then finds f1 == f0 and
    // stops.
    const double x =
        std::clamp(x1 + (target - f1) * (x1 - x0) / (f1 - f0), 0.0, b);
    x0 = x1;
    f0 = f1;
    x1 = x;
    f1 = curve.Evaluate(x1);
  }
  return x1;
}

bool RectilinearFoldRadius(double alpha, double k1, double k2, double k3,
                           double& radius) {
  // The derivative of the distorted radius, in u = r^2. With alpha = 1, k1 = -1/3 and k2 = k3 = 0
  // it is 1 - u, so the radius is 1.
  dng_vector c(4);
  c[0] = 7 * alpha * k3;
  c[1] = 5 * alpha * k2;
  c[2] = 3 * alpha * k1;
  c[3] = 1;
  double best = 3.4028234663852886e38;
  for (double u : SolveCubicRoots(c))
    if (u > 0 && u < best) best = u;
  if (best == 3.4028234663852886e38) return false;
  radius = std::sqrt(best);
  return true;
}
