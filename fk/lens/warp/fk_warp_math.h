// Numerical helpers of the lens warps: real roots of quadratics and
// cubics (the fold-over test of a radial model), a bracketed secant search
// for the radius a curve reaches, and the rectilinear model's radial
// curves (ratio and radius over the normalised radius).
#pragma once

#include <vector>

#include "dng/color/dng_matrix.h"

// Real roots of c[0] x^2 + c[1] x + c[2]; exactly 3 coefficients, else a
// program error. A zero leading coefficient drops to the lower degree.
std::vector<double> SolveQuadraticRoots(const dng_vector& c);
// Real roots of c[0] x^3 + ... + c[3]; exactly 4 coefficients. Three roots
// when the discriminant allows, else one; a zero leading coefficient drops
// to the quadratic.
std::vector<double> SolveCubicRoots(const dng_vector& c);

// A curve of one variable the warp code evaluates.
class fk_warp_function {
 public:
  virtual ~fk_warp_function() = default;
  virtual double Evaluate(double x) const = 0;
};

// x in [0, b] with curve(x) = target by secant steps from 0 and b, at most
// 30 evaluations.
double SolveRadiusSecant(const fk_warp_function& curve, double target,
                         double b);

// ((1 + k1 x + k2 x^2 + k3 x^3) m0 - 1) A0 + 1 over a squared normalised
// radius x.
class fk_rectilinear_model_ratio_function : public fk_warp_function {
 public:
  fk_rectilinear_model_ratio_function(double m0, double k1, double k2,
                                      double k3, double a0)
      : fM0(m0), fK1(k1), fK2(k2), fK3(k3), fA0(a0) {}
  double Evaluate(double x) const override {
    return ((1 + x * (fK1 + x * (fK2 + x * fK3))) * fM0 - 1) * fA0 + 1;
  }

 private:
  double fM0, fK1, fK2, fK3, fA0;
};

// x * ratio(x^2): the distorted radius at radius x.
class fk_rectilinear_model_radius_function : public fk_warp_function {
 public:
  explicit fk_rectilinear_model_radius_function(
      const fk_rectilinear_model_ratio_function& ratio)
      : fRatio(ratio) {}
  double Evaluate(double x) const override {
    return x * fRatio.Evaluate(x * x);
  }

 private:
  fk_rectilinear_model_ratio_function fRatio;
};

// The smallest u = r^2 > 0 where r (1 + alpha (k1 r^2 + k2 r^4 + k3 r^6))
// stops growing, as r; false when it never does.
bool RectilinearFoldRadius(double alpha, double k1, double k2, double k3,
                           double& radius);
