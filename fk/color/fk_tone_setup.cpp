/*
 * Splits one render's exposure between highlight recovery, the linear scale and what later stages
 * read; Init resets every field, so the remaining inputs have to be set after it and before
 * ApplyHeadroom, which would spend the recovery again if called twice.
 */
#include "fk/color/fk_tone_setup.h"

#include <algorithm>
#include <cmath>

void fk_tone_setup::Init(double exposure, double brightness) {
  *this = fk_tone_setup();
  fExposure = exposure;
  fBrightness = brightness;
}

void fk_tone_setup::ApplyHeadroom(double h) {
  fHeadroom = h;
  fExposure += fBaselineStops;
  // A negative baseline first lowers the shadows rather than the whole
  // exposure, up to one stop.
  if (fBaselineStops < 0.0 && fExposure < 0.0) {
    const double c = std::min({-fExposure, -fBaselineStops, 1.0});
    fExposure += c;
    fShadowStops -= c;
  }
  fBaselineStops = 0.0;

  if (fRecovery > 0.0) {
    const double r = 4.0 * fRecovery;
    // Recovery lowers exposure to -h at most, because up to h stops can move into the scale below.
    // Exposure 1, h 0.5 and recovery 1 give r 4 and f 1.5, leaving exposure -0.5 and 2.5 stops for
    // the curve.
    const double f = std::min(r, std::max(-h, fExposure) + h);
    fExposure -= f;
    fRecoveryExposure = f;
    double rest = r - f;
    const double g = std::clamp(rest, 0.0, 4.0);
    fRecoveryCurve = g;
    rest -= g;
    const double l = std::min(2.0 * rest, std::max(0.0, fBrightness));
    fBrightness -= l;
    fShadowStops += l - (rest - 0.5 * l);
  }

  double d = 0.0;
  if (fLocalExposure)
    d = h;
  else if (fExposure < 0.0)
    d = std::min(-fExposure, h);
  if (d > 0.0) {
    fExposure += d;
    fScale *= std::pow(2.0, -d);
  }
  for (double& offset : fChannelOffset) offset *= fScale;
}

void fk_tone_setup::ApplyWhiteBalanceHeadroom(double multiplier,
                                              fk_tone_setup& setup) {
  setup.ApplyHeadroom(std::min(std::log2(multiplier), 1.0));
}
