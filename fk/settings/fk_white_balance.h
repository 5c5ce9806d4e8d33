// The white balance of a settings set: a mode (as shot, automatic, a
// preset, or the user's own white point), the user's white point, and the
// white point the mode resolved to for the image at hand. White points are
// chromaticities; (0, 0) means none. In a settings record the white
// balance is a mode name with a temperature and tint, absolute or on the
// incremental scale of rendered images.
#pragma once

#include <cstdint>

#include "dng/base/dng_utils.h"

class fk_params_reader;
class fk_params_writer;

class fk_white_balance {
 public:
  enum : int32_t {
    kAsShot = 0,
    kAuto = 1,
    kDaylight = 2,
    kCloudy = 3,
    kShade = 4,
    kTungsten = 5,
    kFluorescent = 6,
    kFlash = 7,
    kCustom = 8,
    // As shot resolved for the image: the camera's neutral or white point
    // (named "As Shot" too).
    kCameraWhite = 9,
    kUndefined = 10
  };

  // As shot, the custom point at D50, no effective point.
  fk_white_balance();

  // Mode undefined, both points (0, 0).
  void SetUndefined();
  bool IsUndefined() const { return fMode == kUndefined; }

  int32_t Mode() const { return fMode; }
  void SetMode(int32_t mode) { fMode = mode; }

  // Custom mode; the point becomes both the custom and the effective one.
  void SetCustomWhiteBalance(const dng_chroma_xy& white);
  const dng_chroma_xy& CustomWhite() const { return fCustom; }

  // Custom mode at the point the pair stands for; absolute pairs are
  // clamped to 2000..50000 K and -150..150, incremental ones to -100..100.
  void SetFromTemperatureTint(int32_t temperature, int32_t tint,
                              bool incremental);

  // The mode's name (null when undefined) and the custom point's (custom
  // mode) or the effective point's temperature and tint, -999999 each when
  // the point is not valid. In the incremental form only as shot, auto and
  // custom keep their names; every other mode reads "Custom".
  struct temperature_tint {
    const char* name = nullptr;
    int32_t temperature = -999999;
    int32_t tint = -999999;
  };
  temperature_tint EffectiveTemperatureTint(bool incremental) const;

  // "WhiteBalance", "Temperature", "Tint", "IncrementalTemperature",
  // "IncrementalTint". Reading sets the point from whichever pair reads
  // (mixed pairs are converted to absolute), then the named mode.
  void Read(const fk_params_reader& reader);
  // An undefined white balance leaves the record as it is.
  void Write(fk_params_writer& writer, bool incremental) const;
  static void Remove(fk_params_writer& writer);

  const dng_chroma_xy& EffectiveWhite() const { return fEffective; }
  void SetEffective(const dng_chroma_xy& white) { fEffective = white; }
  void CopyCustomToEffective() { fEffective = fCustom; }
  // Drops the effective point of the modes that resolve per image (as
  // shot, automatic), so it is worked out again.
  void ForgetEffective();

  // Equal modes, the custom points too in custom mode, and, when strict,
  // equal effective points.
  bool IsEqual(const fk_white_balance& other, bool strict) const;
  bool operator==(const fk_white_balance& other) const {
    return IsEqual(other, true);
  }
  bool operator!=(const fk_white_balance& other) const {
    return !(*this == other);
  }

 private:
  int32_t fMode = kAsShot;
  dng_chroma_xy fCustom;
  dng_chroma_xy fEffective;
};
