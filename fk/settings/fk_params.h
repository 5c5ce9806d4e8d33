// The complete edit settings of an image: the adjustment set, the crop,
// the output options (colour space, bit depth, output sharpening, scale,
// resolution) and the render options. It is what is read when an image is
// opened, drives every render, and is written back as XMP.
#pragma once

#include <cstdint>

#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_crop_params.h"
#include "fk/settings/fk_output_sharpen_settings.h"
#include "fk/settings/fk_render_options.h"

class fk_params {
 public:
  // Resolution units.
  enum : int32_t { kPerInch = 1, kPerCentimetre = 2 };

  // The adjustment set of the defaults mode; mode 0 leaves it undefined.
  explicit fk_params(uint32_t mode = kAdjustDefaultsStandard);

  // The colour space in effect: the one for monochrome renders when it is
  // set and the render is monochrome, else the first.
  int32_t OutputSpace(bool monochromeRender) const;
  // The resolution in pixels per inch.
  double ResolutionPerInch() const;

  // Process 5.7 or later (an unset version is not).
  static bool HasModernProcessVersion(const fk_params& settings) {
    return settings.fAdjust.fProcessVersion.Is5_7OrNewer();
  }
  // Unset, or older than 5.7: the older generation of algorithms.
  static bool IsLegacyProcessVersion(const fk_params& settings) {
    return !HasModernProcessVersion(settings);
  }

  bool operator==(const fk_params& other) const;
  bool operator!=(const fk_params& other) const { return !(*this == other); }

  // Colour-space codes as the settings store them.
  int32_t fOutputSpace = 2;
  int32_t fGrayOutputSpace = 0;  // 0: same as fOutputSpace
  int32_t fBitDepth = 8;
  fk_output_sharpen_settings fOutputSharpening;
  double fScale = 1.0;
  int32_t fResolution = 240;
  int32_t fResolutionUnit = kPerInch;
  fk_adjust_set fAdjust;
  fk_crop_params fCrop;
  fk_render_options fRenderOptions;
};
