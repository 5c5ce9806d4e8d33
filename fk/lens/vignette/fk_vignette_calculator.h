// Vignetting as radial gain curves: the manual lens-vignetting correction
// and a lens profile's vignetting model, each sampled into a table over the
// squared normalised radius and held by a calculator that turns planes of
// pixel coordinates into planes of gains. The vignette stages feed it source
// coordinates so that the gains follow any geometric correction.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_rect.h"
#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_1d_table.h"

class dng_host;
class dng_negative;
class fk_adjust_set;
class fk_negative;

// g^s below strength 1; above it the gain is pushed towards 2 g - 1 (kept
// within 1/32 .. 32) in the log domain.
[[nodiscard]] double StrengthMap(double gain, double strength);

// x^p * (2^(|a| k) - 1) + 1 with p = 4 m + 1; its reciprocal for a < 0.
class fk_vignette_function : public dng_1d_function {
 public:
  fk_vignette_function(double amount, double midpoint, double strength);
  double Evaluate(double x) const override;

 private:
  double fAmount;
  double fPower;
  double fScale;
};

// The reciprocal of a profile's model 1 + c1 u + c2 u^2 + c3 u^3, u = F x,
// with the model kept within 1/16 .. 16.
class fk_vignette_profile_real_gain_function : public dng_1d_function {
 public:
  fk_vignette_profile_real_gain_function(double c1, double c2, double c3,
                                         double radiusFactor);
  double Evaluate(double x) const override;

 private:
  double fC1, fC2, fC3, fFactor;
};

// The series of the same reciprocal up to u^4: smooth where the real curve
// would be clamped. Kept within the real curve's range 1/16 .. 16, since a
// series can fall to zero or below.
class fk_vignette_profile_approx_gain_function : public dng_1d_function {
 public:
  fk_vignette_profile_approx_gain_function(double c1, double c2, double c3,
                                           double radiusFactor);
  double Evaluate(double x) const override;

 private:
  double fD1, fD2, fD3, fD4, fFactor;
};

// StrengthMap over an inner gain curve; neither is owned.
class fk_vignette_profile_function : public dng_1d_function {
 public:
  fk_vignette_profile_function(const dng_1d_function& gain,
                               const double* strength)
      : fGain(gain), fStrength(strength) {}
  double Evaluate(double x) const override;

 private:
  const dng_1d_function& fGain;
  const double* fStrength;
};

class fk_vignette_calculator {
 public:
  fk_vignette_calculator() = default;
  fk_vignette_calculator(const fk_vignette_calculator&) = delete;
  fk_vignette_calculator& operator=(const fk_vignette_calculator&) = delete;
  virtual ~fk_vignette_calculator();

  // gain = table(min(((row - y0) ky)^2 + ((col - x0) kx)^2, 1)) for each of
  // rows x cols entries, rowStep floats apart per row.
  virtual void Calculate(const float* rowPlane, const float* colPlane,
                         float* gainPlane, uint32_t rows, uint32_t cols,
                         int32_t rowStep) const;

  float CenterRow() const { return fCenterRow; }
  float CenterCol() const { return fCenterCol; }
  float RowScale() const { return fRowScale; }
  float ColScale() const { return fColScale; }
  const dng_1d_table& Table() const { return fTable; }

 protected:
  dng_1d_table fTable;
  float fCenterRow = 0;
  float fCenterCol = 0;
  float fRowScale = 1;
  float fColScale = 1;
};

class fk_manual_vignette_calculator : public fk_vignette_calculator {
 public:
  // subdivide is the render's table-subdivision flag.
  fk_manual_vignette_calculator(dng_host& host, const dng_negative& negative,
                                const fk_adjust_set& settings,
                                const dng_rect_int32& area,
                                bool subdivide = false);
  // The same from the two settings (percent) and the pixel aspect ratio.
  fk_manual_vignette_calculator(dng_host& host, int32_t amount,
                                int32_t midpoint, double pixelAspect,
                                const dng_rect_int32& area,
                                bool subdivide = false);
};

class fk_vignette_profile_calculator : public fk_vignette_calculator {
 public:
  // Table and geometry from a profile's vignetting model: c1..c3, optical
  // centre and focal lengths in pixels, the largest normalised radius R.
  fk_vignette_profile_calculator(dng_host& host, double c1, double c2,
                                 double c3, double centerRow, double centerCol,
                                 double fy, double fx, double maxRadius,
                                 int32_t vignettingScale,
                                 bool subdivide = false);

  // Whether the model falls to 1/16 inside radius R, so that the series
  // curve is used.
  [[nodiscard]] static bool UsesApproximation(double c1, double c2, double c3,
                                              double maxRadius);
};

// Nothing when the settings ask no profile vignetting or no usable profile,
// node or geometry is found; never throws.
[[nodiscard]] std::unique_ptr<fk_vignette_calculator>
MakeVignetteProfileCalculator(dng_host& host, const fk_negative& negative,
                              const fk_adjust_set& settings,
                              const dng_rect_int32& area,
                              bool subdivide = false);
