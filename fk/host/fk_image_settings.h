// One image's settings in the fixed form of the settings database's older
// records (adjustments, crop, orientation, rating, label), and the settings
// fingerprint: an MD5 of only what changes the rendered pixels, fed as
// short texts in a fixed order, so that records which render alike from
// the same negative share one digest. Cached renders and stored previews
// are keyed by it.
#pragma once

#include <cstdint>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_string.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_crop_params.h"

class fk_negative;

class fk_image_settings {
 public:
  // Orientation code for "not given".
  static constexpr int32_t kNoOrientation = 8;

  fk_image_settings() : fAdjust(kAdjustDefaultsUnset) {}

  // The digest of what renders; orientation, rating and label take no
  // part. The negative gives its camera-model processing version, whether
  // it is monochrome, and the profiles the reference resolves against.
  dng_md5_fingerprint Fingerprint(const fk_negative& negative) const;

  fk_adjust_set fAdjust;
  fk_crop_params fCrop;
  int32_t fOrientation = kNoOrientation;
  double fRating = kAdjustUnset;
  dng_utf8_string fLabel;
};

// Feeds a zero-terminated text, without its terminator.
void DigestText(dng_md5_printer& printer, const char* text);

// One adjustment value: nothing when the other values make it irrelevant;
// " A" when marked auto; nothing when `neutral` is
// not the unset marker and the value equals it; else the property name and
// " %d" of the value, or " %d" alone when `neutral` is the unset marker.
void DigestValue(dng_md5_printer& printer, const fk_adjust_set& set,
                 uint32_t index, int32_t neutral);
