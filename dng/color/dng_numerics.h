// Root finders, perceptual encodings, small curve shapes and shared tables
// used by the colour model and the raw engine.
#pragma once

#include <cstdint>
#include <vector>

#include "dng/base/dng_string.h"
#include "dng/color/dng_matrix.h"
#include "dng/color/dng_matrix_nr.h"

// Real roots of c[0] x^3 + c[1] x^2 + c[2] x + c[3] = 0 (0 to 3 of them).
// Anything but four coefficients is a program error.
dng_vector SolveCubic(const std::vector<double>& coefficients);

// Real roots of c[0] x^2 + c[1] x + c[2] = 0; a double root is given twice.
dng_vector SolveQuadratic(const std::vector<double>& coefficients);

// Square-root encoding with a small offset: 0 -> 0, 1 -> 1.
float SqrtEncode(float x);
float SqrtDecode(float y);

// 1 + ln(0.99 x + 0.01) / ln(100): 0 -> 0, 1 -> 1.
double LogEncodeWithOffset(double x);
double LogDecodeWithOffset(double y);

// CIE L* from relative luminance (0..100) and back.
double LStarEncode(double Y);
double LStarDecode(double L);
// The same scaled to 0..1.
double LStarEncodeUnit(double Y);
double LStarDecodeUnit(double v);

// Curve on [0, 1] with slope s at 0 and a knee at k.
double SlopeToeCurve(double x, double s, double k);

double SoftQuadratic(double x, double b);
double SoftQuadraticInverse(double y, double b);
double SoftQuadraticCompound(double x, double b);
double SoftQuadraticCompoundInverse(double y, double b);

// The parabola through (-1, a), (0, b), (1, c) at t, and its inverse.
double ParabolaThroughThree(double t, double a, double b, double c);
double ParabolaThroughThreeInverse(double v, double a, double b, double c);

// Builds, once per process, the 65536-entry square-root encoding tables.
void BuildSqrtEncodeTables();
// Null until BuildSqrtEncodeTables has run.
const float* SqrtEncodeTable32();
const uint16_t* SqrtEncodeTable16();
const uint16_t* SqrtDecodeTable16();

// 16384 fixed pseudo-random 16-bit values (the minimal standard generator
// from seed 1), the same in every run.
class RandomUInt16Table {
 public:
  static constexpr uint32_t kCount = 16384;

  static const RandomUInt16Table& Get();

  uint16_t operator[](uint32_t index) const { return fTable[index]; }
  const uint16_t* Table() const { return fTable; }

 private:
  RandomUInt16Table();
  uint16_t fTable[kCount];
};

// Prefix, then the eight bytes digest[i] ^ digest[i + 8] in upper-case hex,
// then the suffix.
dng_utf8_string FingerprintToFoldedHex(const uint8_t digest[16],
                                       const char* prefix = nullptr,
                                       const char* suffix = nullptr);

// Debugging timer: TimerReport prints the seconds since TimerStart.
void TimerStart(const char* label);
void TimerReport();

// Falloff shapes.
double PowerBlend4(double a, double b);
double ShapedFalloff(double a, double b);
double ShapedFalloffInverse(double target, double b, uint32_t steps);
double TripleHalfSquare(double x);
void CachedFalloffPoints(double x, double& position75, double& position30);
double FalloffRatio(double a, double x);
void FalloffRatioBlend(double a, double x, double& scaled, double& blended);
