/*
 * Evaluates the CIE lightness curve and its inverse, each joining a cube-root or cubic branch to a
 * straight line through zero.
 */
#include "chrel/core/chrel_lightness.h"

#include <cmath>

namespace chrel {

namespace {
constexpr double kEpsilon = 0.008856451679035631;  // 216/24389
constexpr double kKappa = 903.2962962962963;       // 24389/27
}  // namespace

double ChrelLightness(double t) {
  if (t < 0) return -ChrelLightness(-t);
  return t >= kEpsilon ? 116 * std::cbrt(t) - 16 : kKappa * t;
}

double ChrelLightnessInverse(double lightness) {
  if (lightness < 0) return -ChrelLightnessInverse(-lightness);
  // kKappa * kEpsilon is 8, so both functions change branch at the same point.
  if (lightness > 8) {
    const double f = (lightness + 16) / 116;
    return f * f * f;
  }
  return lightness / kKappa;
}

}  // namespace chrel
