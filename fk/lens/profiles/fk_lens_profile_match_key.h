// What an image asks of the lens-profile database: its camera (EXIF make
// and model, unique model name), its lens, whether it is raw and its
// sensor's crop factor, with a digest that buckets equal keys together.
#pragma once

#include <cstdint>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_string.h"
#include "fk/lens/profiles/fk_lens_profile.h"

class dng_negative;
class fk_params_reader;
class fk_params_writer;

class fk_lens_profile_match_key {
 public:
  dng_utf8_string fExifMake;
  dng_utf8_string fExifModel;
  dng_utf8_string fCameraModelName;
  fk_lens_info fLens;
  bool fIsRaw = true;
  double fSensorFormatFactor = 0;

  void FromNegative(const dng_negative& negative);
  bool IsValid() const;

  // Over the camera model name, the lens info values, lens id and name and
  // the raw flag; call after changing those fields.
  void ComputeDigest();
  const dng_md5_fingerprint& Digest() const { return fDigest; }
  uint32_t Hash32() const { return fHash; }

  bool operator==(const fk_lens_profile_match_key& other) const;
  bool SameRawKind(const fk_lens_profile_info& info) const {
    return fIsRaw == info.fRawProfile;
  }

  void Write(fk_params_writer& writer) const;
  [[nodiscard]] bool Read(const fk_params_reader& reader);

  dng_utf8_string CameraDisplayName() const;
  dng_utf8_string LensDisplayName() const;

 private:
  dng_md5_fingerprint fDigest;
  uint32_t fHash = 0;
};
