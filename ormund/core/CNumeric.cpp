/*
 * Plain double arithmetic, with the fixed-point conversions scaling by 65536: 1.5 becomes 98304
 * and back.
 */
#include "ormund/core/CNumeric.h"

#include <cmath>

#include "ormund/core/CGeometry.h"

namespace Ormund {

double Pi() {
  static const double pi = std::acos(-1.0);
  return pi;
}

double RadiansToDegrees(double radians) { return radians * 180.0 / Pi(); }

double DegreesToRadians(double degrees) { return Pi() * (degrees / 180.0); }

double TruncateToWhole(double x) { return x < 0.0 ? std::ceil(x) : std::floor(x); }

double RoundHalfAwayFromZero(double x) {
  return x >= 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
}

double Floor(double x) { return std::floor(x); }

double Ceil(double x) { return std::ceil(x); }

// Shifting as unsigned drops the high bits without signed overflow. Integers from -32768 to 32767
// survive; 40000 wraps to a negative value.
Fixed IntToFixed(int32_t n) { return static_cast<Fixed>(static_cast<uint32_t>(n) << 16); }

Fixed DoubleToFixed(double x) { return TruncateToInt(RoundHalfAwayFromZero(x * 65536.0)); }

double FixedToDouble(Fixed f) { return f / 65536.0; }

}  // namespace Ormund
