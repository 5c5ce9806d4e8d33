// What a preview says about itself: read back from the preview tags of an
// IFD and written with every preview.
#pragma once

#include <cstdint>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_string.h"

class dng_preview_info {
 public:
  static constexpr uint32_t kColorSpaceNotGiven = 0xFFFFFFFFu;

  bool fIsPrimary = true;
  dng_utf8_string fApplicationName;
  dng_utf8_string fApplicationVersion;
  dng_utf8_string fSettingsName;
  dng_md5_fingerprint fSettingsDigest;
  uint32_t fColorSpace = kColorSpaceNotGiven;
  dng_utf8_string fDateTime;
};
