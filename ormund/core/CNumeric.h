// Small numeric helpers of the drawing and pixel layers: pi with degree and
// radian conversions, rounding, and 16.16 fixed-point values.
#pragma once

#include <cstdint>

namespace Ormund {

// 16.16 fixed point: the integer part in the high 16 bits.
using Fixed = int32_t;

// acos(-1), computed once and kept.
double Pi();
double RadiansToDegrees(double radians);
double DegreesToRadians(double degrees);

// Toward zero: ceil below 0, floor otherwise.
double TruncateToWhole(double x);
// Halves go away from zero; a negative value keeps its sign, so -0.4
// rounds to -0.0.
double RoundHalfAwayFromZero(double x);
double Floor(double x);
double Ceil(double x);

// The integer shifted into the high half (wrapping like a 32-bit word).
Fixed IntToFixed(int32_t n);
// The rounded value; values that no 32-bit integer holds give INT32_MIN.
Fixed DoubleToFixed(double x);
double FixedToDouble(Fixed f);

}  // namespace Ormund
