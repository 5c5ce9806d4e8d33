// Small numeric pieces of the ICC machinery: affine three-by-four matrices
// of doubles (how every colour matrix is composed before it becomes a
// step), the Bradford adaptation, the fixed matrices between L*-encoded XYZ
// and the working Lab encoding, rounding to a grid, tests on sampled curves
// and point sets, and a four-float vector.
#pragma once

#include <cstdint>

namespace chrel {

// Row r: the coefficients of output r for inputs 0, 1, 2, then its offset.
struct ChrelMatrix3by4 {
  double c[3][4] = {};

  void Copy(const ChrelMatrix3by4& other) { *this = other; }
  void SetZero();
  void SetIdentity();
  void SetBradford();
  // L*-encoded XYZ (each channel L* of a component / 160) to working Lab
  // (L*/100, a*/256 + 0.5, b*/256 + 0.5).
  void SetLCompandedToLab();
  // Its inverse; answers Invert's result.
  bool SetLabToLCompanded();
  // Nine values column by column: coefficient (r, c) is element 3c + r.
  void SetFromColumns(const double values[9]);
  // False, and nothing changes, when |determinant| <= 1e-6.
  [[nodiscard]] bool Invert();
  // result = a x b: applying it is applying b, then a. result may alias.
  static void Concat(ChrelMatrix3by4& result, const ChrelMatrix3by4& a,
                     const ChrelMatrix3by4& b);
  void Apply(double& x, double& y, double& z) const;
  void Apply(double xyz[3]) const { Apply(xyz[0], xyz[1], xyz[2]); }
  // Scales each row so (1, 1, 1) maps to (X, Y, Z); false, and nothing
  // changes, when a row sums to 0.1 or less or a factor is outside
  // 1 +- tolerance.
  [[nodiscard]] bool ScaleRowsToWhite(double x, double y, double z,
                                      double tolerance);
  // Rounds every value to a multiple of 1/steps, carrying each row's
  // rounding error along the row so its total is kept.
  void Quantize(double steps);
};

// Bradford adaptation from one white (XYZ) to another; false when a cone
// response is not positive.
[[nodiscard]] bool MakeBradfordAdaptation(ChrelMatrix3by4& result,
                                          const double sourceWhite[3],
                                          const double destinationWhite[3]);

// The position of P along the segment A-B, clamped to 0..1 (0 when A = B).
[[nodiscard]] double ProjectOntoSegment(const double a[3], const double p[3],
                                        const double b[3]);
void ProjectPointsOntoSegment(const double (*points)[3], uint32_t count,
                              double* out);

// The exponent of samples v[i] at x = i/(count-1): 2.2 (flag cleared) for
// the sRGB curve, else the mean log ratio; the flag is cleared when a
// sample misses the fitted curve by more than 0.001.
[[nodiscard]] double EstimateCurveGamma(const double* samples, uint32_t count,
                                        uint8_t& flag);

// Whether the points lie on the line through the first and last point,
// parametrised by the second component.
[[nodiscard]] bool IsStraightAlongY(const double (*points)[3], uint32_t count);

struct ChrelFloat4 {
  float v[4] = {};

  static ChrelFloat4 Make(float a, float b, float c, float d) {
    return ChrelFloat4{{a, b, c, d}};
  }
  // Each value limited below, then above.
  static ChrelFloat4 Clamped(float a, float b, float c, float d, float low,
                             float high);
  void Add(const ChrelFloat4& other);
  static ChrelFloat4 Sum(const ChrelFloat4& a, const ChrelFloat4& b);
  static ChrelFloat4 Difference(const ChrelFloat4& a, const ChrelFloat4& b);
  void Scale(float factor);
  float Largest() const;
  float Smallest() const;
  float LargestAbsolute() const;
};

// x^n by repeated squaring; negative n gives the reciprocal, n = 0 gives 1.
[[nodiscard]] float ChrelPowInt(float x, int n);

}  // namespace chrel
