// The tone set-up of one render: the exposure, brightness and shadow terms
// that the camera-to-RGB stage, the tone curve, the colour tables and the
// exposure ramp share. The chain builder makes one per render; the
// camera-to-RGB stage moves exposure into its linear scale where the
// white balance leaves headroom, and the later stages read what is left.
#pragma once

class fk_tone_setup {
 public:
  // Exposure in stops and the brightness factor; every other term neutral.
  void Init(double exposure, double brightness);

  // Takes `h` stops (at most 1) of white-balance headroom: folds in the
  // baseline exposure, spends exposure on highlight recovery and moves
  // what it can of a negative exposure into the linear scale.
  void ApplyHeadroom(double h);
  // ApplyHeadroom with min(log2 multiplier, 1).
  static void ApplyWhiteBalanceHeadroom(double multiplier,
                                        fk_tone_setup& setup);

  double fExposure = 0.0;
  double fBrightness = 0.0;
  double fShadowStops = 0.0;
  double fScale = 1.0;
  double fHeadroom = 0.0;
  double fChannelOffset[3] = {0.0, 0.0, 0.0};
  double fRecovery = 0.0;
  double fBaselineStops = 0.0;
  double fRecoveryExposure = 0.0;
  double fRecoveryCurve = 0.0;
  bool fLocalExposure = false;
};
