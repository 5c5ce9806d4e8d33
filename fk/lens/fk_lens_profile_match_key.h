// What an image asks of the lens-profile database: its camera's make, model
// and unique model name, whether it is raw, and its sensor's crop factor.
// The lens description, the digest and the key's operations come with the
// lens-profile database; until then the key only carries these facts from
// the settings to the lens-profile services.
#pragma once

#include "dng/base/dng_string.h"

class fk_lens_profile_match_key {
 public:
  dng_utf8_string fExifMake;
  dng_utf8_string fExifModel;
  dng_utf8_string fCameraModelName;
  bool fIsRaw = true;
  double fSensorFormatFactor = 0.0;
};
