/*
 * Builds, checks, hashes, compares, stores and names the key that describes a negative's camera
 * and lens. A key filled from a negative or from settings is assembled in a local copy, gets its
 * digest last and only then replaces the target. Equality tests the cached hash first, so code
 * that edits a hashed field must recompute the digest before it compares. The display names are
 * trimmed copies and leave the key as it was.
 */
#include "fk/lens/profiles/fk_lens_profile_match_key.h"

#include <cstdio>
#include <cstring>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_md5_stream.h"
#include "dng/metadata/dng_exif.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/negative/dng_negative.h"
#include "fk/host/fk_negative.h"
#include "fk/lens/profiles/fk_lens_sensor_geometry.h"
#include "fk/settings/fk_settings_io.h"

namespace {

// Write and Read pass this same table, so the lens fields come back under the names they went out
// with.
const fk_lens_info::names kKeyLensNames = {
    "LensProfileMatchKeyLensID", "LensProfileMatchKeyLensName",
    "LensProfileMatchKeyLensInfo", "LensProfileMatchKeyAltLensID"};

dng_utf8_string TrimmedKey(dng_utf8_string s) {
  (void)s.StripLeadingSpaces();  // changed or not, s is what is wanted
  (void)s.StripTrailingSpaces();
  return s;
}

}  // namespace

void fk_lens_profile_match_key::FromNegative(const dng_negative& negative) {
  fk_lens_profile_match_key key;
  if (const dng_exif* exif = negative.Metadata().GetExif()) {
    key.fExifMake = exif->fMake;
    key.fExifModel = exif->fModel;
  }
  key.fCameraModelName = negative.ModelName();
  key.fLens.FromNegative(negative);
  // A negative that was made or parsed here came from raw data.
  const auto* fk = dynamic_cast<const fk_negative*>(&negative);
  // A negative that is not an fk_negative counts as raw; an fk_negative does so only in parse
  // states 0 and 1.
  key.fIsRaw = !fk || fk->ParseState() == 0 || fk->ParseState() == 1;
  const std::optional<fk_lens_sensor_scale> scale = MakeSensorScale(negative);
  key.fSensorFormatFactor = scale ? scale->fCropFactor : 0;
  key.ComputeDigest();
  *this = key;
}

bool fk_lens_profile_match_key::IsValid() const {
  // A raw key needs only the camera model name; a non-raw one also needs the EXIF pair, whose
  // model is its display name.
  return fCameraModelName.NotEmpty() &&
         (fIsRaw || (fExifMake.NotEmpty() && fExifModel.NotEmpty()));
}

// EXIF make and model stay out of the digest although equality compares them, so keys that differ
// only there share a hash and operator== tells them apart.
void fk_lens_profile_match_key::ComputeDigest() {
  dng_md5_printer_stream md5;
  md5.SetLittleEndian();
  auto bytes = [&md5](const dng_utf8_string& s) {
    md5.WriteBytes(s.Text(), s.ByteLength());
  };
  bytes(fCameraModelName);
  // Hashing the quotient rather than the two integers lets 50/1 and 500/10 give the same digest.
  for (const dng_ratio_u32& r : fLens.fLensInfo) md5.WriteReal64(r.AsReal64());
  if (fLens.fLensID.NotEmpty()) bytes(fLens.fLensID);
  if (fLens.fLens.NotEmpty()) bytes(fLens.fLens);
  md5.WriteU8(fIsRaw ? 1 : 0);
  fDigest = md5.Result();
  fHash = fDigest.Hash32();
}

bool fk_lens_profile_match_key::operator==(
    const fk_lens_profile_match_key& o) const {
  // The crop factor is not compared: keys that differ only in it are equal.
  return fHash == o.fHash && fExifMake == o.fExifMake &&
         fExifModel == o.fExifModel && fCameraModelName == o.fCameraModelName &&
         fLens.Matches(o.fLens) && fIsRaw == o.fIsRaw;
}

void fk_lens_profile_match_key::Write(fk_params_writer& writer) const {
  writer.SetString("LensProfileMatchKeyExifMake", fExifMake);
  writer.SetString("LensProfileMatchKeyExifModel", fExifModel);
  writer.SetString("LensProfileMatchKeyCameraModelName", fCameraModelName);
  fLens.Write(writer, kKeyLensNames);
  writer.SetBoolean("LensProfileMatchKeyIsRaw", fIsRaw);
  writer.SetReal("LensProfileMatchKeySensorFormatFactor", fSensorFormatFactor,
                 6, true, false);
}

bool fk_lens_profile_match_key::Read(const fk_params_reader& reader) {
  try {
    fk_lens_profile_match_key key;
    (void)reader.GetString("LensProfileMatchKeyExifMake", key.fExifMake);
    (void)reader.GetString("LensProfileMatchKeyExifModel", key.fExifModel);
    (void)reader.GetString("LensProfileMatchKeyCameraModelName",
                           key.fCameraModelName);
    key.fLens.Read(reader, kKeyLensNames);
    (void)reader.GetBoolean("LensProfileMatchKeyIsRaw", key.fIsRaw);
    (void)reader.GetReal("LensProfileMatchKeySensorFormatFactor",
                         key.fSensorFormatFactor);
    // Absent names kept their defaults above, so this test is what turns down settings without a
    // camera model.
    if (!key.IsValid()) return false;
    key.ComputeDigest();
    *this = key;
    return true;
  } catch (const dng_exception&) {
    return false;
  }
}

dng_utf8_string fk_lens_profile_match_key::CameraDisplayName() const {
  return TrimmedKey(fIsRaw ? fCameraModelName : fExifModel);
}

dng_utf8_string fk_lens_profile_match_key::LensDisplayName() const {
  if (fLens.fLens.NotEmpty()) return TrimmedKey(fLens.fLens);
  dng_utf8_string s;
  if (!fLens.HasLensInfo()) return s;
  const dng_ratio_u32* li = fLens.fLensInfo;
  char text[128];
  const double f0 = li[0].AsReal64(), f1 = li[1].AsReal64();
  // A 50 mm f/1.4 prime gives "50.0 mm f/1.4", a zoom "24.0-70.0 mm f/2.8".
  if (f0 == f1)
    std::snprintf(text, sizeof(text), "%0.1f mm", f0);
  else
    std::snprintf(text, sizeof(text), "%0.1f-%0.1f mm", f0, f1);
  s.AssignText(text);
  // EXIF writes an unknown f-number as 0/0, so a zero denominator at either end drops the aperture
  // part.
  if (li[2].d != 0 && li[3].d != 0) {
    const double a0 = li[2].AsReal64(), a1 = li[3].AsReal64();
    if (a0 == a1)
      std::snprintf(text, sizeof(text), " f/%0.1f", a0);
    else
      std::snprintf(text, sizeof(text), " f/%0.1f-%0.1f", a0, a1);
    s.AppendText(text);
  }
  return TrimmedKey(s);
}
