/*
 * Keeps the colour data of a camera profile in its stored, rounded form and derives a fingerprint,
 * a validity check and blended hue/saturation maps from it. The matrix, map, curve and illuminant
 * setters drop the cached fingerprint, and GetFingerprint recomputes it on the next request. The
 * free functions hold the matrix, temperature and serialisation rules; dng_color_spec uses some of
 * them too, so a change there also alters the colour transforms. StripToStub depends on the
 * fingerprint being taken before the tables go.
 */
#include "dng/color/dng_camera_profile.h"

#include <string>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_temperature.h"
#include "dng/io/dng_md5_stream.h"
#include "dng/io/dng_stream.h"

namespace {

dng_vector_3 ProfileD50Vector() {
  const dng_xyz_value w = D50WhiteAsXYZ();
  return dng_vector_3(w.X, w.Y, w.Z);
}

bool IsEmptyMatrix(const dng_matrix& m) {
  return m.Rows() == 0 && m.Cols() == 0;
}

// Tries the inversion and discards the result; any exception counts as "cannot invert". The
// reduction matrix is passed along when there is one, as dng_color_spec does when it inverts.
bool CanInvert(const dng_matrix& m, const dng_matrix& reduction) {
  try {
    if (reduction.HasEntries())
      (void)MatrixInvertWithHint(m, reduction);
    else
      (void)MatrixInvert(m);
  } catch (...) {
    return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True when the first `length` bytes of `text` end with `suffix`, letters
// matched without regard to ASCII case.
bool PrefixEndsWith(const char* text, uint32_t length, const char* suffix) {
  uint32_t n = 0;
  while (suffix[n]) n++;
  // Keeps the pointer below from stepping back past the start of the text.
  if (length < n) return false;
  // The prefix need not end at a terminator, so its tail is copied into a string that does.
  return MatchText(std::string(text + length - n, n).c_str(), suffix, false);
}

}  // namespace

// Matrix helpers

void NormalizeColorMatrix(dng_matrix& m) {
  if (!m.HasEntries()) return;
  // Rounding can move the peak out of the band again (near its edges):
  // scale the rounded matrix once more so that a matrix read back after
  // writing normalises to itself.
  for (int pass = 0; pass < 2; ++pass) {
    const double peak = (m * ProfileD50Vector()).MaxEntry();
    // A peak of 1.005 lies inside the band and is left alone; one of 1.25 is scaled by 0.8. A zero
    // or negative peak is skipped, since its reciprocal would be infinite or would turn the signs
    // round.
    if (peak > 0.0 && (peak < 0.99 || peak > 1.01)) m.Scale(1.0 / peak);
    m.Round(10000);
  }
}

void NormalizeForwardMatrix(dng_matrix& m) {
  if (!m.HasEntries()) return;
  dng_vector ones;
  ones.SetIdentity(m.Cols());
  // x holds the row sums, which is what all ones maps to. Dividing each row by its sum and
  // multiplying by the matching D50 component makes the sums equal D50: a middle row summing to
  // 0.98 is scaled by 1 / 0.98, as Y is 1.
  const dng_vector x = m * ones;
  m = ProfileD50Vector().AsDiagonalMatrix() *
      MatrixInvert(x.AsDiagonalMatrix()) * m;
}

bool IsValidForwardMatrix(const dng_matrix& m) {
  if (!m.HasEntries()) return true;
  dng_vector ones;
  ones.SetIdentity(m.Cols());
  const dng_vector x = m * ones;
  // The loop below reads three components, so any other row count is turned away first.
  if (x.Count() != 3) return false;
  const dng_vector_3 d50 = ProfileD50Vector();
  for (uint32_t k = 0; k < 3; k++)
    if (AbsReal64(x[k] - d50[k]) > 0.01) return false;
  return true;
}

double IlluminantToTemperature(uint32_t light) {
  switch (light) {
    case 1:   // daylight
    case 4:   // flash
    case 9:   // fine weather
    case 18:  // standard light B
    case 20:  // D55
      return 5500.0;
    case 2:   // fluorescent
    case 14:  // cool white fluorescent
      return 4150.0;
    case 3:   // tungsten
    case 17:  // standard light A
      return 2850.0;
    case 10:  // cloudy
    case 19:  // standard light C
    case 21:  // D65
      return 6500.0;
    case 11:  // shade
    case 22:  // D75
      return 7500.0;
    case 12:
      return 6400.0;
    case 13:
      return 5050.0;
    case 15:
      return 3525.0;
    case 16:
      return 2925.0;
    case 23:
      return 5000.0;
    case 24:
      return 3200.0;
    default:
      // Callers test for a temperature above zero: dng_color_spec then falls back to the first
      // calibration, and InterpolatedHueSatMap to the first map.
      return 0.0;
  }
}

// The beta suffix stands last, so it is removed before the version is looked for. "Portrait v2
// beta 3" gives -7, then +200: version 193 and base name "Portrait". Betas therefore sort below
// their release: " v2 beta" is 190, " v2 beta 3" is 193 and " v2" is 200.
void ParseProfileNameVersion(const dng_utf8_string& name,
                             dng_utf8_string& baseName, int32_t& version) {
  const char* text = name.Text();
  uint32_t length = name.ByteLength();
  version = 0;

  // The length tests leave at least one character, so a name made of a suffix alone is not
  // stripped to nothing.
  if (length > 5 && PrefixEndsWith(text, length, " beta")) {
    length -= 5;
    version -= 10;
  } else if (length > 7 && IsDigit(text[length - 1]) &&
             PrefixEndsWith(text, length - 1, " beta ")) {
    version += text[length - 1] - '0' - 10;
    length -= 7;
  }

  // Just one digit is recognised: in " v12" the character before the last is not the "v", so the
  // name stays whole.
  if (length >= 4 && IsDigit(text[length - 1]) &&
      PrefixEndsWith(text, length - 1, " v")) {
    version += 100 * (text[length - 1] - '0');
    length -= 3;
  }

  baseName.AssignText(std::string(text, length).c_str());
}

void PutMatrixAsRationals(dng_stream& stream, const dng_matrix& m) {
  for (uint32_t r = 0; r < m.Rows(); r++)
    for (uint32_t c = 0; c < m.Cols(); c++) {
      // Negative entries keep their two's complement bits in the unsigned word: -0.5 becomes
      // -5000, written as 0xFFFFEC78. The denominator matches the setters' rounding to 1/10000, so
      // stored matrices lose nothing here.
      stream.WriteU32(uint32_t(RoundToNearestInt(m[r][c] * 10000.0)));
      stream.WriteU32(10000);
    }
}

void PutHueSatMap(dng_stream& stream, const dng_hue_sat_map& map) {
  if (!map.HasValidTable()) return;
  // The divisions come first, so two maps with the same entries but different shapes serialise
  // differently.
  stream.WriteU32(map.HueDivisions());
  stream.WriteU32(map.SatDivisions());
  stream.WriteU32(map.ValDivisions());
  const dng_hue_sat_map::HSBModify* entries = map.GetConstDeltas();
  const uint32_t count = map.DeltasCount();
  for (uint32_t i = 0; i < count; i++) {
    stream.WriteReal32(entries[i].fHueShift);
    stream.WriteReal32(entries[i].fSatScale);
    stream.WriteReal32(entries[i].fValScale);
  }
}

// The profile

dng_camera_profile::dng_camera_profile() { fToneCurve.Clear(); }

dng_camera_profile::dng_camera_profile(const dng_camera_profile& other) =
    default;

dng_camera_profile& dng_camera_profile::operator=(
    const dng_camera_profile& other) = default;

dng_camera_profile::~dng_camera_profile() = default;

// The name is part of the hashed data, so the cached fingerprint no longer fits once it changes.
void dng_camera_profile::SetProfileName(const char* name) {
  fProfileName.AssignText(name);
  ClearFingerprint();
}

void dng_camera_profile::SetProfileCopyright(const char* copyright) {
  fCopyright.AssignText(copyright);
  ClearFingerprint();
}

void dng_camera_profile::SetEmbedPolicy(uint32_t policy) {
  fEmbedPolicy = policy;
  ClearFingerprint();
}

void dng_camera_profile::SetProfileCalibrationSignature(const char* signature) {
  fProfileCalibrationSignature.AssignText(signature);
}

void dng_camera_profile::SetUniqueCameraModelRestriction(const char* model) {
  fUniqueCameraModelRestriction.AssignText(model);
}

void dng_camera_profile::SetCalibrationIlluminant1(uint32_t light) {
  fCalibrationIlluminant1 = light;
  ClearFingerprint();
}

void dng_camera_profile::SetCalibrationIlluminant2(uint32_t light) {
  fCalibrationIlluminant2 = light;
  ClearFingerprint();
}

void dng_camera_profile::SetColorMatrix1(const dng_matrix& m) {
  fColorMatrix1 = m;
  // Normalising before storage means that later hashing and comparison see the rounded values, not
  // the caller's.
  NormalizeColorMatrix(fColorMatrix1);
  ClearFingerprint();
}

void dng_camera_profile::SetColorMatrix2(const dng_matrix& m) {
  fColorMatrix2 = m;
  NormalizeColorMatrix(fColorMatrix2);
  ClearFingerprint();
}

void dng_camera_profile::SetForwardMatrix1(const dng_matrix& m) {
  fForwardMatrix1 = m;
  // Exact scaling to D50 is left to dng_color_spec, which does it on its own copy. Rounding shifts
  // a row sum by at most 0.0002 for four channels, well within the 0.01 that IsValidForwardMatrix
  // allows.
  fForwardMatrix1.Round(10000);
  ClearFingerprint();
}

void dng_camera_profile::SetForwardMatrix2(const dng_matrix& m) {
  fForwardMatrix2 = m;
  fForwardMatrix2.Round(10000);
  ClearFingerprint();
}

void dng_camera_profile::SetReductionMatrix1(const dng_matrix& m) {
  fReductionMatrix1 = m;
  fReductionMatrix1.Round(10000);
  ClearFingerprint();
}

void dng_camera_profile::SetReductionMatrix2(const dng_matrix& m) {
  fReductionMatrix2 = m;
  fReductionMatrix2.Round(10000);
  ClearFingerprint();
}

bool dng_camera_profile::HasColorMatrix1() const {
  // Columns are X, Y and Z, rows are camera channels; a one-row matrix does not count as a colour
  // matrix.
  return fColorMatrix1.Cols() == 3 && fColorMatrix1.Rows() > 1;
}

bool dng_camera_profile::HasColorMatrix2() const {
  // A second matrix counts just when it describes the same number of channels as the first.
  return fColorMatrix2.Cols() == 3 &&
         fColorMatrix2.Rows() == fColorMatrix1.Rows();
}

void dng_camera_profile::SetHueSatDeltas1(const dng_hue_sat_map& map) {
  fHueSatDeltas1 = map;
  ClearFingerprint();
}

void dng_camera_profile::SetHueSatDeltas2(const dng_hue_sat_map& map) {
  fHueSatDeltas2 = map;
  ClearFingerprint();
}

void dng_camera_profile::SetLookTable(const dng_hue_sat_map& map) {
  fLookTable = map;
  ClearFingerprint();
}

void dng_camera_profile::SetToneCurve(const dng_curve_point_list& curve) {
  fToneCurve = curve;
  ClearFingerprint();
}

// The dng_color_spec constructor relies on this check before it multiplies anything. Shapes are
// tested first and the costlier inversions last. A single channel passes whatever the matrices
// hold.
bool dng_camera_profile::IsValidForChannels(uint32_t channels) const {
  if (channels == 1) return true;

  if (fColorMatrix1.Rows() != channels || fColorMatrix1.Cols() != 3)
    return false;
  // The second matrix is optional, but one that is present has to fit.
  if (!IsEmptyMatrix(fColorMatrix2) &&
      (fColorMatrix2.Rows() != channels || fColorMatrix2.Cols() != 3))
    return false;

  for (const dng_matrix* f : {&fForwardMatrix1, &fForwardMatrix2}) {
    if (IsEmptyMatrix(*f)) continue;
    // Forward and reduction matrices run from camera to XYZ, so their shape is that of the colour
    // matrix turned round: 3 by 4 for a four-channel camera.
    if (f->Rows() != 3 || f->Cols() != channels) return false;
    if (!IsValidForwardMatrix(*f)) return false;
  }
  for (const dng_matrix* r : {&fReductionMatrix1, &fReductionMatrix2}) {
    if (IsEmptyMatrix(*r)) continue;
    if (r->Rows() != 3 || r->Cols() != channels) return false;
  }

  if (!CanInvert(fColorMatrix1, fReductionMatrix1)) return false;
  if (fColorMatrix2.HasEntries() &&
      !CanInvert(fColorMatrix2, fReductionMatrix2))
    return false;
  return true;
}

const dng_md5_fingerprint& dng_camera_profile::GetFingerprint() const {
  // A null fingerprint means "not computed yet", so this const method may write the mutable field.
  if (fFingerprint.IsNull()) ComputeFingerprint();
  return fFingerprint;
}

dng_profile_name_digest dng_camera_profile::NameDigest() const {
  return dng_profile_name_digest(fProfileName, GetFingerprint());
}

// The sequence of writes defines the fingerprint: moving, adding or dropping a field gives the
// same profile a different one.
void dng_camera_profile::ComputeFingerprint() const {
  dng_md5_printer_stream printer;
  printer.SetSwapBytes(false);

  // Without a usable first colour matrix nothing is written, so such profiles all share the digest
  // of empty input, whatever their names.
  if (HasColorMatrix1()) {
    const uint32_t colorChannels = fColorMatrix1.Rows();

    printer.WriteU16(uint16_t(fCalibrationIlluminant1));
    PutMatrixAsRationals(printer, fColorMatrix1);
    // A forward matrix of the wrong shape is left out of the hash instead of failing.
    if (fForwardMatrix1.Rows() == fColorMatrix1.Cols() &&
        fForwardMatrix1.Cols() == fColorMatrix1.Rows())
      PutMatrixAsRationals(printer, fForwardMatrix1);
    // Reduction matrices count just above three channels; with four, they need 12 entries.
    if (colorChannels > 3 &&
        fReductionMatrix1.Rows() * fReductionMatrix1.Cols() ==
            colorChannels * 3)
      PutMatrixAsRationals(printer, fReductionMatrix1);

    if (HasColorMatrix2()) {
      printer.WriteU16(uint16_t(fCalibrationIlluminant2));
      PutMatrixAsRationals(printer, fColorMatrix2);
      if (fForwardMatrix2.Rows() == fColorMatrix2.Cols() &&
          fForwardMatrix2.Cols() == fColorMatrix2.Rows())
        PutMatrixAsRationals(printer, fForwardMatrix2);
      if (colorChannels > 3 &&
          fReductionMatrix2.Rows() * fReductionMatrix2.Cols() ==
              colorChannels * 3)
        PutMatrixAsRationals(printer, fReductionMatrix2);
    }

    printer.WriteBytes(fProfileName.Text(), fProfileName.ByteLength());
    printer.WriteBytes(fProfileCalibrationSignature.Text(),
                       fProfileCalibrationSignature.ByteLength());
    printer.WriteU32(fEmbedPolicy);
    printer.WriteBytes(fCopyright.Text(), fCopyright.ByteLength());

    if (fHueSatDeltas1.HasValidTable()) PutHueSatMap(printer, fHueSatDeltas1);
    // The second map is hashed just when the second colour matrix is present too.
    if (fHueSatDeltas2.HasValidTable() && HasColorMatrix2())
      PutHueSatMap(printer, fHueSatDeltas2);
    if (fLookTable.HasValidTable()) PutHueSatMap(printer, fLookTable);

    if (fToneCurve.IsValid()) {
      for (const dng_point_real64& p : fToneCurve.Points()) {
        // Points are narrowed to 32-bit floats, so curves that differ beyond float precision hash
        // alike.
        printer.WriteReal32(float(p.h));
        printer.WriteReal32(float(p.v));
      }
    }
  }

  fFingerprint = printer.Result();
}

// Extra tags are compared here but do not enter the fingerprint, while the name does the reverse;
// neither test can replace the other.
bool dng_camera_profile::EqualsData(const dng_camera_profile& other) const {
  return fCalibrationIlluminant1 == other.fCalibrationIlluminant1 &&
         fCalibrationIlluminant2 == other.fCalibrationIlluminant2 &&
         fColorMatrix1 == other.fColorMatrix1 &&
         fColorMatrix2 == other.fColorMatrix2 &&
         fForwardMatrix1 == other.fForwardMatrix1 &&
         fForwardMatrix2 == other.fForwardMatrix2 &&
         fReductionMatrix1 == other.fReductionMatrix1 &&
         fReductionMatrix2 == other.fReductionMatrix2 &&
         fHueSatDeltas1 == other.fHueSatDeltas1 &&
         fHueSatDeltas2 == other.fHueSatDeltas2 &&
         fLookTable == other.fLookTable && fToneCurve == other.fToneCurve &&
         fExtraTags == other.fExtraTags &&
         fProfileCalibrationSignature == other.fProfileCalibrationSignature;
}

std::unique_ptr<dng_hue_sat_map> dng_camera_profile::InterpolatedHueSatMap(
    const dng_chroma_xy& white) const {
  if (!fHueSatDeltas1.HasValidTable()) return nullptr;

  if (fHueSatDeltas2.HasValidTable()) {
    const double t1 = IlluminantToTemperature(fCalibrationIlluminant1);
    const double t2 = IlluminantToTemperature(fCalibrationIlluminant2);
    if (t1 > 0.0 && t2 > 0.0 && t1 != t2) {
      // The maps keep their own order here, unlike the sorted matrices in dng_color_spec. g leans
      // to the lower temperature, so it is turned round when map 1 belongs to the higher one:
      // illuminants 21 (6500 K) and 17 (2850 K) with a white of 2500 K give g = 1, passed on as 0.
      const bool reversed = t2 < t1;
      const double low = reversed ? t2 : t1;
      const double high = reversed ? t1 : t2;
      const double temperature = dng_temperature_tint(white).Temperature();
      double g;
      if (temperature <= low)
        g = 1.0;
      else if (temperature >= high)
        g = 0.0;
      else
        g = (1.0 / temperature - 1.0 / high) / (1.0 / low - 1.0 / high);
      return dng_hue_sat_map::Interpolate(fHueSatDeltas1, fHueSatDeltas2,
                                          reversed ? 1.0 - g : g);
    }
  }
  // With one map, or with temperatures that are unknown or equal, there is nothing to blend by,
  // and the caller gets its own copy of map 1.
  return std::make_unique<dng_hue_sat_map>(fHueSatDeltas1);
}

bool dng_camera_profile::IsLegalToEmbed() const {
  if (fWasReadFromDNG) return true;
  // The permitted policies are listed, so an unknown value is refused just like
  // kEmbedPolicyEmbedNever.
  return fEmbedPolicy == kEmbedPolicyAllowCopying ||
         fEmbedPolicy == kEmbedPolicyEmbedIfUsed ||
         fEmbedPolicy == kEmbedPolicyNoRestrictions;
}

void dng_camera_profile::ExpandForFourColorBayer() {
  // Checked before anything is changed, so a throw leaves the profile as it was.
  if (!IsValidForChannels(3)) ThrowProgramError("Profile is not 3-channel");

  for (dng_matrix* m : {&fColorMatrix1, &fColorMatrix2}) {
    if (!m->HasEntries()) continue;
    dng_matrix expanded(4, 3);
    for (uint32_t r = 0; r < 3; r++)
      for (uint32_t c = 0; c < 3; c++) expanded[r][c] = (*m)[r][c];
    // The new fourth channel responds exactly like the one at index 1.
    for (uint32_t c = 0; c < 3; c++) expanded[3][c] = (*m)[1][c];
    *m = expanded;
  }
  // These have three columns and would make IsValidForChannels(4) fail if they stayed.
  fForwardMatrix1.Clear();
  fForwardMatrix2.Clear();
  fReductionMatrix1.Clear();
  fReductionMatrix2.Clear();
}

void dng_camera_profile::StripToStub() {
  (void)GetFingerprint();
  // Assigned directly, not through the setters, which would clear the fingerprint just taken from
  // the full data. The colour matrices remain, but the stub flag makes dng_color_spec refuse the
  // profile for negatives with more than one channel.
  fHueSatDeltas1 = dng_hue_sat_map();
  fHueSatDeltas2 = dng_hue_sat_map();
  fLookTable = dng_hue_sat_map();
  fToneCurve.Clear();
  fWasStubbed = true;
}
