// Numerical helpers of the lens warps: real roots of quadratics and
// cubics (the fold-over test of a radial model), a bracketed secant search
// for the radius a curve reaches, and the radial curves the calculators
// assemble a lens model from: ratio and radius over the model's own radius,
// the same normalised to the image's farthest corner, and the combined
// distortion and aberration ratio that is sampled into the render table.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "dng/color/dng_1d_function.h"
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

// Rm(n x): the model ratio over a squared radius normalised to 1 at the
// farthest corner (n = c^2).
class fk_rectilinear_norm_ratio_function : public dng_1d_function {
 public:
  fk_rectilinear_norm_ratio_function(
      const fk_rectilinear_model_ratio_function& ratio, double n)
      : fRatio(ratio), fN(n) {}
  double Evaluate(double x) const override { return fRatio.Evaluate(fN * x); }
  double N() const { return fN; }

 private:
  fk_rectilinear_model_ratio_function fRatio;
  double fN;
};

// N(x^2) x sqrt(n): the model radius at c x.
class fk_rectilinear_norm_radius_function : public dng_1d_function {
 public:
  explicit fk_rectilinear_norm_radius_function(
      const fk_rectilinear_norm_ratio_function& ratio)
      : fRatio(ratio), fM(std::sqrt(ratio.N())) {}
  double Evaluate(double x) const override {
    return fRatio.Evaluate(x * x) * x * fM;
  }

 private:
  fk_rectilinear_norm_ratio_function fRatio;
  double fM;
};

// The fisheye ratio over a squared pixel radius: 1/F + (t (1 + f1 t^2 +
// f2 t^4) / a s - 1/F) A with a = sqrt(x) M and t = atan(a / F).
class fk_fisheye_pixel_ratio_function : public fk_warp_function {
 public:
  fk_fisheye_pixel_ratio_function(double f1, double f2, double fx, double fy,
                                  double m, double a, double s)
      : fF1(f1), fF2(f2), fF(std::sqrt(fx * fy)), fM(m), fA(a), fS(s) {}
  double Evaluate(double x) const override {
    if (x <= 0) return 1 / fF;
    const double a = std::sqrt(x) * fM;
    const double t = std::atan(a / fF);
    const double t2 = t * t;
    return 1 / fF + (t * (1 + fF1 * t2 + fF2 * t2 * t2) / a * fS - 1 / fF) * fA;
  }
  double Scale() const { return fS; }

 private:
  double fF1, fF2, fF, fM, fA, fS;
};

// P(x^2) x / s: the fisheye radius at pixel radius x.
class fk_fisheye_pixel_radius_function : public fk_warp_function {
 public:
  explicit fk_fisheye_pixel_radius_function(
      const fk_fisheye_pixel_ratio_function& ratio)
      : fRatio(ratio), fQ(1 / ratio.Scale()) {}
  double Evaluate(double x) const override {
    return fRatio.Evaluate(x * x) * x * fQ;
  }

 private:
  fk_fisheye_pixel_ratio_function fRatio;
  double fQ;
};

class fk_fisheye_norm_ratio_function : public dng_1d_function {
 public:
  fk_fisheye_norm_ratio_function(const fk_fisheye_pixel_ratio_function& ratio,
                                 double n)
      : fRatio(ratio), fN(n) {}
  double Evaluate(double x) const override { return fRatio.Evaluate(fN * x); }

 private:
  fk_fisheye_pixel_ratio_function fRatio;
  double fN;
};

class fk_fisheye_norm_radius_function : public dng_1d_function {
 public:
  fk_fisheye_norm_radius_function(
      const fk_fisheye_pixel_radius_function& radius, double c)
      : fRadius(radius), fC(c) {}
  double Evaluate(double x) const override { return fRadius.Evaluate(fC * x); }

 private:
  fk_fisheye_pixel_radius_function fRadius;
  double fC;
};

// Distortion and aberration as one ratio over the normalised radius x:
// K(min(g^2, L)) g / (x c) with g = G(x); at x <= 0 the value at 2^-14.
// `radius` must outlive the function (it is only used to build a table).
class fk_warp_combined_ratio_function : public dng_1d_function {
 public:
  fk_warp_combined_ratio_function(const dng_1d_function& radius,
                                  const fk_rectilinear_model_ratio_function& ca,
                                  double c, double limit)
      : fRadius(radius), fCA(ca), fC(c), fLimit(limit) {
    fAtZero = Ratio(1.0 / 16384.0);
  }
  double Evaluate(double x) const override {
    return x <= 0 ? fAtZero : Ratio(x);
  }

 private:
  double Ratio(double x) const {
    const double g = fRadius.Evaluate(x);
    return fCA.Evaluate(std::min(g * g, fLimit)) * g / (x * fC);
  }

  const dng_1d_function& fRadius;
  fk_rectilinear_model_ratio_function fCA;
  double fC, fLimit, fAtZero = 1;
};
