// Colour differences for tests that compare renders: CIE Lab under the D50
// white of the connection space, and CIEDE2000.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace twtest {

using Lab = std::array<double, 3>;

// Any three values indexable by 0..2.
template <class XYZ>
Lab XYZToLab(const XYZ& xyz) {
  // The D50 white of the ProPhoto primaries.
  const double white[3] = {0.96422, 1.0, 0.82521};
  double f[3];
  for (uint32_t k = 0; k < 3; ++k) {
    const double t = xyz[k] / white[k];
    // The two branches meet at 216 / 24389: the cube root is 6 / 29 there, and the line gives (8 +
    // 16) / 116, the same. At 0 the line gives 16 / 116, which makes L exactly 0.
    f[k] = t > 216.0 / 24389.0 ? std::cbrt(t)
                               : (24389.0 / 27.0 * t + 16.0) / 116.0;
  }
  return {116.0 * f[1] - 16.0, 500.0 * (f[0] - f[1]), 200.0 * (f[1] - f[2])};
}

// CIEDE2000 with kL = kC = kH = 1.
inline double DeltaE2000(const Lab& x, const Lab& y) {
  constexpr double kPi = std::numbers::pi;
  auto deg = [](double r) { return r * 180.0 / kPi; };
  auto rad = [](double d) { return d * kPi / 180.0; };
  const double c1 = std::hypot(x[1], x[2]), c2 = std::hypot(y[1], y[2]);
  const double cBar7 = std::pow((c1 + c2) / 2.0, 7.0);
  const double g =
      0.5 * (1.0 - std::sqrt(cBar7 / (cBar7 + std::pow(25.0, 7.0))));
  const double a1 = (1.0 + g) * x[1], a2 = (1.0 + g) * y[1];
  const double cp1 = std::hypot(a1, x[2]), cp2 = std::hypot(a2, y[2]);
  auto hue = [&](double a, double b) {
    // A grey has no hue angle, so it is set to 0; the mean hue below relies on that.
    if (a == 0.0 && b == 0.0) return 0.0;
    const double h = deg(std::atan2(b, a));
    return h < 0.0 ? h + 360.0 : h;
  };
  const double h1 = hue(a1, x[2]), h2 = hue(a2, y[2]);
  const double dL = y[0] - x[0], dC = cp2 - cp1;
  double dh = 0.0;
  // With a grey on either side the hue difference stays 0.
  if (cp1 * cp2 != 0.0) {
    dh = h2 - h1;
    // Takes the short way round the circle: from 350 to 10 degrees is -340, which becomes 20.
    if (dh > 180.0) dh -= 360.0;
    if (dh < -180.0) dh += 360.0;
  }
  const double dH = 2.0 * std::sqrt(cp1 * cp2) * std::sin(rad(dh / 2.0));
  const double lBar = (x[0] + y[0]) / 2.0, cBar = (cp1 + cp2) / 2.0;
  // Left undivided when one colour is grey: its hue is 0, so the sum is the hue of the other.
  double hBar = h1 + h2;
  if (cp1 * cp2 != 0.0) {
    // Hues more than 180 apart are averaged across 0: 350 and 10 give (360 - 360) / 2 = 0, not
    // 180.
    if (std::fabs(h1 - h2) <= 180.0)
      hBar /= 2.0;
    else
      hBar =
          h1 + h2 < 360.0 ? (h1 + h2 + 360.0) / 2.0 : (h1 + h2 - 360.0) / 2.0;
  }
  const double t = 1.0 - 0.17 * std::cos(rad(hBar - 30.0)) +
                   0.24 * std::cos(rad(2.0 * hBar)) +
                   0.32 * std::cos(rad(3.0 * hBar + 6.0)) -
                   0.20 * std::cos(rad(4.0 * hBar - 63.0));
  const double l50 = (lBar - 50.0) * (lBar - 50.0);
  const double sL = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
  const double sC = 1.0 + 0.045 * cBar;
  const double sH = 1.0 + 0.015 * cBar * t;
  const double cBarP7 = std::pow(cBar, 7.0);
  const double rC = 2.0 * std::sqrt(cBarP7 / (cBarP7 + std::pow(25.0, 7.0)));
  const double dTheta = 30.0 * std::exp(-std::pow((hBar - 275.0) / 25.0, 2.0));
  const double rT = -std::sin(rad(2.0 * dTheta)) * rC;
  const double l = dL / sL, c = dC / sC, h = dH / sH;
  // The last term is a product of chroma and hue differences and can be negative, so it may lower
  // the result.
  return std::sqrt(l * l + c * c + h * h + rT * c * h);
}

}  // namespace twtest
