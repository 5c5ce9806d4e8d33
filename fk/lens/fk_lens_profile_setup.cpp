/*
 * Holds an image's lens-profile choice as a mode plus an automatic and a custom setting, each a
 * profile ID with three scales. Questions about profiles go to one process-wide services object;
 * with none installed, a built-in one answers that nothing is known, so setups can still be read,
 * written and compared. Queries about an image first turn its negative into a match key, then
 * check that the current profile suits it before asking for names or lists. The updating methods
 * either refill the automatic setting from the services or build a setting in a local copy and
 * store it as the custom one.
 */
#include "fk/lens/fk_lens_profile_setup.h"

#include <atomic>

#include "dng/base/dng_exceptions.h"
#include "fk/lens/profiles/fk_lens_profile.h"
#include "fk/lens/profiles/fk_lens_profile_match_key.h"
#include "fk/settings/fk_settings_io.h"

namespace {

// The position here is the scale index taken by Scale, SetScale and IsScaleValid, so the order
// must match the callers' indices.
const char* const kScaleNames[fk_lens_profile_setting::kScaleCount] = {
    "LensProfileDistortionScale", "LensProfileChromaticAberrationScale",
    "LensProfileVignettingScale"};

// Indexed directly by the mode value, so the order must follow the modes from kLensDefaults to
// kCustom.
const char* const kLensModeNames[] = {"LensDefaults", "Auto", "Custom"};

fk_lens_profile_services gNoServices;
// Not owned. The atomic covers only the pointer, so an installed object has to outlive its last
// use.
std::atomic<fk_lens_profile_services*> gServices{nullptr};

// Bytes go in lowest first whatever the machine's byte order, so digests agree between platforms:
// 258 is added as 02 01 00 00.
void AddInt32(dng_md5_printer& printer, int32_t value) {
  const uint32_t v = uint32_t(value);
  const uint8_t le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16),
                         uint8_t(v >> 24)};
  printer.AddBytes(le, 4);
}

void CheckIndex(uint32_t index) {
  if (index >= fk_lens_profile_setting::kScaleCount)
    ThrowProgramError("index out of range");
}

}  // namespace

// ---- services
// ----------------------------------------------------------------------

bool fk_lens_profile_services::ResolveProfileID(const fk_lens_profile_id&,
                                                fk_lens_profile_id&) {
  // Leaves the output untouched; ResolvedID then falls back to the ID it already has.
  return false;
}

fk_lens_profile_id fk_lens_profile_services::FindBestMatch(
    const fk_lens_profile_match_key&) {
  // An empty ID means no match, which SetAuto still counts as success.
  return fk_lens_profile_id();
}

bool fk_lens_profile_services::GetDefault(const fk_lens_profile_match_key&,
                                          fk_lens_profile_setting&) {
  return false;
}

bool fk_lens_profile_services::IsProfileCompatible(
    const fk_lens_profile_id&, const fk_lens_profile_match_key&) {
  return false;
}

bool fk_lens_profile_services::GetProfileInfo(const fk_lens_profile_id&,
                                              fk_lens_profile_info&) {
  return false;
}

std::unique_ptr<fk_lens_profile> fk_lens_profile_services::GetProfile(
    const fk_lens_profile_id&) {
  return nullptr;
}

bool fk_lens_profile_services::ListLensNames(const dng_utf8_string&,
                                             const fk_lens_profile_match_key&,
                                             std::vector<dng_utf8_string>&) {
  return false;
}

bool fk_lens_profile_services::ListProfileNames(
    const dng_utf8_string&, const dng_utf8_string&,
    const fk_lens_profile_match_key&, std::vector<dng_utf8_string>&) {
  return false;
}

bool fk_lens_profile_services::ListProfileIDs(
    const dng_utf8_string&, const dng_utf8_string&,
    const fk_lens_profile_match_key&, std::vector<fk_lens_profile_id>&) {
  return false;
}

bool fk_lens_profile_services::HasDefault(const fk_lens_profile_match_key&) {
  return false;
}

fk_lens_profile_services& LensProfileServices() {
  // Loaded once, so the null test and the returned reference concern the same pointer even if
  // another thread replaces it in between.
  fk_lens_profile_services* services = gServices.load();
  return services ? *services : gNoServices;
}

// Passing null brings back the built-in services that know no profiles.
void SetLensProfileServices(fk_lens_profile_services* services) {
  gServices.store(services);
}

// ---- fk_lens_profile_id
// ------------------------------------------------------------

bool fk_lens_profile_id::Read(const fk_params_reader& reader) {
  // Exceptions from the reader count as a failed read. The fields collect in a local, so this ID
  // changes only when a non-empty name was read.
  try {
    fk_lens_profile_id id;
    if (!reader.GetString("LensProfileName", id.fProfileName) ||
        id.fProfileName.IsEmpty())
      return false;
    (void)reader.GetString("LensProfileFilename", id.fFileName);  // optional
    (void)reader.GetFingerprint("LensProfileDigest", id.fDigest);
    *this = id;
    return true;
  } catch (...) {
    return false;
  }
}

void fk_lens_profile_id::Write(fk_params_writer& writer) const {
  // The name is what makes an ID, so without one the file name and digest go too; otherwise
  // leftovers of an earlier profile would remain in the writer.
  if (fProfileName.IsEmpty()) {
    writer.Remove("LensProfileName");
    writer.Remove("LensProfileFilename");
    writer.Remove("LensProfileDigest");
    return;
  }
  writer.SetString("LensProfileName", fProfileName);
  if (fFileName.IsEmpty())
    writer.Remove("LensProfileFilename");
  else
    writer.SetString("LensProfileFilename", fFileName);
  writer.SetFingerprint("LensProfileDigest", fDigest);  // zero removes it
}

// The digest counts as well, so two IDs with equal names can differ; FindCurrentInProfileList has
// a fallback by name for that case.
bool fk_lens_profile_id::operator==(const fk_lens_profile_id& other) const {
  return fProfileName == other.fProfileName && fFileName == other.fFileName &&
         fDigest == other.fDigest;
}

// ---- fk_lens_profile_setting
// -------------------------------------------------------

void fk_lens_profile_setting::ResetSetting() {
  fProfile = fk_lens_profile_id();
  for (int32_t& scale : fScales) scale = kDefaultScale;
}

bool fk_lens_profile_setting::IsScaleValid(uint32_t index, int32_t value) {
  CheckIndex(index);
  // The cast folds both bounds into one test: -1 becomes 4294967295 and fails, while 0 and 200
  // pass.
  return uint32_t(value) <= 200;
}

bool fk_lens_profile_setting::IsScaleValid(uint32_t index) const {
  CheckIndex(index);
  return IsScaleValid(index, fScales[index]);
}

bool fk_lens_profile_setting::IsValid() const {
  if (fProfile.IsEmpty()) return false;
  for (uint32_t i = 0; i < kScaleCount; ++i)
    if (!IsScaleValid(i)) return false;
  return true;
}

int32_t fk_lens_profile_setting::Scale(uint32_t index) const {
  CheckIndex(index);
  return fScales[index];
}

// Only the index is checked. A value outside 0 to 200 is stored as given, and Write later removes
// its key instead of writing it.
void fk_lens_profile_setting::SetScale(uint32_t index, int32_t value) {
  CheckIndex(index);
  fScales[index] = value;
}

void fk_lens_profile_setting::AssignValid(
    const fk_lens_profile_setting& other) {
  // The profile is taken even when empty, but a scale out of range in the other setting leaves
  // this one's value standing.
  fProfile = other.fProfile;
  for (uint32_t i = 0; i < kScaleCount; ++i)
    if (other.IsScaleValid(i)) fScales[i] = other.fScales[i];
}

// Needs a profile name; without one the scales are not looked at and this setting stays unchanged.
bool fk_lens_profile_setting::Read(const fk_params_reader& reader) {
  fk_lens_profile_setting setting;
  if (!setting.fProfile.Read(reader) || setting.fProfile.IsEmpty())
    return false;
  for (uint32_t i = 0; i < kScaleCount; ++i) {
    // A missing or invalid scale does not fail the read: a stored 250 is skipped and that scale
    // keeps the value a new setting starts with.
    int32_t value = 0;
    if (reader.GetInteger(kScaleNames[i], value) && IsScaleValid(i, value))
      setting.fScales[i] = value;
  }
  *this = setting;
  return true;
}

// Prefers the ID the services resolve to and otherwise returns the stored one, so the result can
// change when other services are installed.
fk_lens_profile_id fk_lens_profile_setting::ResolvedID() const {
  fk_lens_profile_id resolved;
  if (LensProfileServices().ResolveProfileID(fProfile, resolved))
    return resolved;
  return fProfile;
}

void fk_lens_profile_setting::Write(fk_params_writer& writer) const {
  ResolvedID().Write(writer);
  // Without a profile the scale keys are neither written nor removed; Read ignores them in that
  // case.
  if (fProfile.IsEmpty()) return;
  for (uint32_t i = 0; i < kScaleCount; ++i) {
    if (IsScaleValid(i))
      writer.SetInteger(kScaleNames[i], fScales[i], false);
    else
      writer.Remove(kScaleNames[i]);
  }
}

// Digests the resolved ID, the same one Write stores, so the digest follows what would be saved
// rather than the raw fProfile. An invalid fingerprint adds no bytes.
void fk_lens_profile_setting::WriteDigest(dng_md5_printer& printer) const {
  const fk_lens_profile_id id = ResolvedID();
  printer.AddBytes(id.fProfileName.Text(), id.fProfileName.ByteLength());
  printer.AddBytes(id.fFileName.Text(), id.fFileName.ByteLength());
  if (id.fDigest.IsValid()) printer.AddBytes(id.fDigest.data, 16);
  for (int32_t scale : fScales) AddInt32(printer, scale);
}

// Compares stored IDs, not resolved ones, so two settings that resolve to the same profile can
// still be unequal.
bool fk_lens_profile_setting::operator==(
    const fk_lens_profile_setting& other) const {
  if (fProfile != other.fProfile) return false;
  for (uint32_t i = 0; i < kScaleCount; ++i)
    if (fScales[i] != other.fScales[i]) return false;
  return true;
}

// ---- fk_lens_profile_setup
// ---------------------------------------------------------

fk_lens_profile_setup::fk_lens_profile_setup(
    int32_t mode, const fk_lens_profile_setting& setting)
    : fMode(mode) {
  (mode == kCustom ? fCustom : fAuto) = setting;
}

void fk_lens_profile_setup::Clear() {
  fMode = kNone;
  fAuto.ResetSetting();
  fCustom.ResetSetting();
}

bool fk_lens_profile_setup::Read(const fk_params_reader& reader) {
  // Filled in a local, so a missing or unknown mode name leaves this setup untouched.
  fk_lens_profile_setup setup;
  dng_utf8_string text;
  if (!reader.GetString("LensProfileSetup", text)) return false;
  int32_t mode = kNone;
  for (int32_t m = kLensDefaults; m <= kCustom; ++m)
    if (text.EqualsText(kLensModeNames[m], false)) mode = m;
  if (mode == kNone) return false;
  setup.fMode = mode;
  (void)setup.fAuto.Read(reader);  // a setup without a profile is still one
  // The keys hold a single setting, which is read into fAuto in every mode; a Custom setup gets a
  // copy, so both members agree after a read.
  if (mode == kCustom) setup.fCustom = setup.fAuto;
  *this = setup;
  return true;
}

void fk_lens_profile_setup::Write(fk_params_writer& writer) const {
  // Guards the array index below. Only the mode key is removed, which is enough for Read to reject
  // the setup.
  if (fMode < kLensDefaults || fMode > kCustom) {
    writer.Remove("LensProfileSetup");
    return;
  }
  writer.SetText("LensProfileSetup", kLensModeNames[fMode]);
  Current().Write(writer);
}

// The mode is part of the digest, so the same setting under Auto and under Custom gives different
// digests.
void fk_lens_profile_setup::WriteDigest(dng_md5_printer& printer) const {
  AddInt32(printer, fMode);
  Current().WriteDigest(printer);
}

void fk_lens_profile_setup::AssignValid(const fk_lens_profile_setup& other) {
  // A source without a real mode changes nothing here.
  if (other.fMode < kLensDefaults || other.fMode > kCustom) return;
  fMode = other.fMode;
  fAuto.AssignValid(other.fAuto);
  // The custom setting matters only in Custom mode, as in operator==, so otherwise this setup
  // keeps its own.
  if (fMode == kCustom) fCustom.AssignValid(other.fCustom);
}

bool fk_lens_profile_setup::GetCurrentProfileInfo(
    fk_lens_profile_info& info) const {
  // Answers without asking the services when no profile is chosen.
  if (Current().fProfile.IsEmpty()) return false;
  return LensProfileServices().GetProfileInfo(Current().fProfile, info);
}

bool fk_lens_profile_setup::ResolveCurrentID(fk_lens_profile_id& id) const {
  return LensProfileServices().ResolveProfileID(Current().fProfile, id);
}

bool fk_lens_profile_setup::IsCurrentResolvable() const {
  fk_lens_profile_id resolved;
  return ResolveCurrentID(resolved);
}

namespace {

// The negative's match key; false without a negative or when its metadata
// does not make one.
bool KeyOf(const dng_negative* negative, fk_lens_profile_match_key& key) {
  if (!negative) return false;
  // Only dng_exception becomes false; other exception types pass on to the caller.
  try {
    key.FromNegative(*negative);
  } catch (const dng_exception&) {
    return false;
  }
  return true;
}

}  // namespace

// Judges by ID and match key alone, without fetching the profile, which makes it the first gate of
// the name and list queries below.
bool fk_lens_profile_setup::IsCurrentCompatible(
    const dng_negative* negative) const {
  fk_lens_profile_match_key key;
  if (Current().fProfile.IsEmpty() || !KeyOf(negative, key)) return false;
  return LensProfileServices().IsProfileCompatible(Current().fProfile, key);
}

// Stricter than IsCurrentCompatible: the services must also deliver the profile, which is fetched
// for the test and released at once. An incompatible profile is not fetched.
bool fk_lens_profile_setup::IsCurrentUsable(
    const dng_negative* negative) const {
  return IsCurrentCompatible(negative) &&
         LensProfileServices().GetProfile(Current().fProfile) != nullptr;
}

std::unique_ptr<fk_lens_profile>
fk_lens_profile_setup::GetCompatibleCurrentProfile(
    const dng_negative& negative) const {
  fk_lens_profile_match_key key;
  if (Current().fProfile.IsEmpty() || !KeyOf(&negative, key)) return nullptr;
  std::unique_ptr<fk_lens_profile> profile =
      LensProfileServices().GetProfile(Current().fProfile);
  // The decision rests on the fetched profile's raw kind, not on IsProfileCompatible, so this can
  // differ from IsCurrentCompatible. The null test must come first, as Info is called on the
  // profile.
  if (!profile || !key.SameRawKind(profile->Info())) return nullptr;
  return profile;
}

// The output is written only on success; a null negative, no profile or an incompatible one gives
// false.
bool fk_lens_profile_setup::GetCurrentLensMake(const dng_negative* negative,
                                               dng_utf8_string& make) const {
  fk_lens_profile_info info;
  if (!IsCurrentCompatible(negative) || !GetCurrentProfileInfo(info))
    return false;
  make = info.MakerNameOrUnknown();
  return true;
}

bool fk_lens_profile_setup::GetCurrentLensName(const dng_negative* negative,
                                               dng_utf8_string& name) const {
  fk_lens_profile_info info;
  if (!IsCurrentCompatible(negative) || !GetCurrentProfileInfo(info))
    return false;
  name = info.fLensPrettyName;
  return true;
}

bool fk_lens_profile_setup::ListLensNamesForCurrent(
    const dng_negative* negative, std::vector<dng_utf8_string>& names) const {
  fk_lens_profile_match_key key;
  dng_utf8_string make;
  // GetCurrentLensMake has already made a key for its own check but does not hand it out, so it is
  // built again here.
  if (!GetCurrentLensMake(negative, make) || !KeyOf(negative, key))
    return false;
  return LensProfileServices().ListLensNames(make, key, names);
}

bool fk_lens_profile_setup::ListProfileNamesForCurrent(
    const dng_negative* negative, std::vector<dng_utf8_string>& names) const {
  fk_lens_profile_match_key key;
  fk_lens_profile_info info;
  if (!IsCurrentCompatible(negative) || !GetCurrentProfileInfo(info) ||
      !KeyOf(negative, key))
    return false;
  // The lens as the lens menu lists it ("Built-in" for a camera profile).
  return LensProfileServices().ListProfileNames(
      info.MakerNameOrUnknown(), info.LensDisplayName(), key, names);
}

// Returns a position in the services' ID list for the current lens, or -1 when there is no list or
// no match.
int32_t fk_lens_profile_setup::FindCurrentInProfileList(
    const dng_negative* negative) const {
  fk_lens_profile_match_key key;
  fk_lens_profile_info info;
  if (!IsCurrentCompatible(negative) || !GetCurrentProfileInfo(info) ||
      !KeyOf(negative, key))
    return -1;
  fk_lens_profile_id current = Current().fProfile;
  fk_lens_profile_id resolved;
  // The resolved ID is used where there is one, since an exact match needs name, file name and
  // digest all equal.
  if (ResolveCurrentID(resolved)) current = resolved;
  std::vector<fk_lens_profile_id> ids;
  if (!LensProfileServices().ListProfileIDs(info.MakerNameOrUnknown(),
                                            info.LensDisplayName(), key, ids))
    return -1;
  // An exact match returns at once; otherwise the last entry of the same name wins. With names A,
  // B, B and current name B but no exact match, the result is 2.
  int32_t byName = -1;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == current) return int32_t(i);
    if (ids[i].fProfileName == current.fProfileName) byName = int32_t(i);
  }
  return byName;
}

bool fk_lens_profile_setup::HasLensDefault(const dng_negative* negative) {
  fk_lens_profile_match_key key;
  return KeyOf(negative, key) && LensProfileServices().HasDefault(key);
}

bool fk_lens_profile_setup::IsLensDefaultDifferent(
    const dng_negative* negative) const {
  fk_lens_profile_match_key key;
  if (!KeyOf(negative, key) || !key.IsValid() || !IsCurrentUsable(negative))
    return false;
  fk_lens_profile_setting stored;
  // A missing stored default counts as different, so true covers both "none saved yet" and "saved
  // with another profile or scales". Without a usable current profile the answer was already
  // false.
  return !LensProfileServices().GetDefault(key, stored) || stored != Current();
}

void fk_lens_profile_setup::SwitchToCustom() {
  fMode = kCustom;
  // An earlier custom choice is kept; only an empty one starts from the automatic setting.
  if (fCustom.fProfile.IsEmpty()) fCustom = fAuto;
}

// Resets the scales along with the profile. If matching throws, the mode is still Auto with an
// empty profile and the result is false; finding no match returns true.
bool fk_lens_profile_setup::SetAuto(const fk_lens_profile_match_key& key) {
  fMode = kAuto;
  fAuto.ResetSetting();
  try {
    fAuto.fProfile = LensProfileServices().FindBestMatch(key);
  } catch (...) {
    return false;
  }
  return true;
}

bool fk_lens_profile_setup::ApplyLensDefaults(
    const fk_lens_profile_match_key& key, bool allowMatching, bool* hasDefault,
    bool* differs) {
  // Cleared before any service call, so both flags are defined even when one throws.
  if (hasDefault) *hasDefault = false;
  if (differs) *differs = false;
  fMode = kLensDefaults;
  try {
    fk_lens_profile_services& services = LensProfileServices();
    fk_lens_profile_setting stored;
    if (services.GetDefault(key, stored)) {
      if (hasDefault) *hasDefault = true;
      // Must run before the assignment, because differs reports on the setting held until now.
      if (stored != fAuto) {
        if (differs) *differs = true;
        fAuto = stored;
      }
      // An unsuitable stored default loses its profile but keeps its scales; no matching is tried
      // in its place.
      if (!services.IsProfileCompatible(fAuto.fProfile, key))
        fAuto.fProfile = fk_lens_profile_id();
    } else if (allowMatching) {
      // Reached only without a stored default. If matching is not allowed either, fAuto stays as
      // it was although the mode has changed.
      fAuto.ResetSetting();
      fAuto.fProfile = services.FindBestMatch(key);
    }
  } catch (...) {
    // The mode stays at kLensDefaults after a failure.
    return false;
  }
  return true;
}

// Acts only when the current ID does not resolve. True means a refill was attempted, not that a
// profile was found, since the results of both calls are ignored; a Custom choice is left alone
// even when unresolvable.
bool fk_lens_profile_setup::UpdateForNegative(
    const fk_lens_profile_match_key& key) {
  if (IsCurrentResolvable()) return false;
  switch (fMode) {
    case kLensDefaults:
      ApplyLensDefaults(key, true);
      return true;
    case kAuto:
      SetAuto(key);
      return true;
    default:
      return false;
  }
}

void fk_lens_profile_setup::SyncWithNegative(const dng_negative* negative,
                                             bool enabled) {
  if (!negative || !enabled) return;
  fk_lens_profile_match_key key;
  // Called directly rather than through KeyOf, so exceptions from the metadata reach the caller.
  key.FromNegative(*negative);
  (void)UpdateForNegative(key);
  if (Current().fProfile.fProfileName.IsEmpty()) return;
  if (fMode != kLensDefaults && fMode != kAuto) return;
  // Works out what the same mode would give this negative from scratch. If the present setup
  // equals that, it stays automatic; if it differs, say in one scale, it becomes Custom below so
  // that the deviation is kept.
  fk_lens_profile_setup fresh;
  if (fMode == kLensDefaults)
    (void)fresh.ApplyLensDefaults(key, true);
  else
    (void)fresh.SetAuto(key);
  if (fresh == *this) return;
  fMode = kCustom;
  // fAuto holds the setting that differed, so copying it carries profile and scales over
  // unchanged.
  fCustom = fAuto;
}

// Has no effect outside the two automatic modes, so a custom choice survives.
void fk_lens_profile_setup::ResetAutoSetting() {
  if (fMode == kLensDefaults || fMode == kAuto) fAuto.ResetSetting();
}

void fk_lens_profile_setup::MergeFrom(const fk_lens_profile_match_key& key,
                                      const fk_lens_profile_setup& other,
                                      bool keepMode) {
  if (other.fMode == kLensDefaults || other.fMode == kAuto) {
    // Takes over the mode with a reset setting and asks no services; without keepMode the setting
    // is worked out for this key right away.
    if (keepMode) {
      fMode = other.fMode;
      ResetAutoSetting();
    } else if (other.fMode == kLensDefaults) {
      ApplyLensDefaults(key, true);
    } else {
      SetAuto(key);
    }
    return;
  }
  // The other setup's scales are taken in any case, its profile only if it suits this key;
  // otherwise this setup's current profile stays. The copy is finished before fMode changes,
  // because Current is still needed here.
  fk_lens_profile_setting copy = other.Current();
  if (!LensProfileServices().IsProfileCompatible(copy.fProfile, key))
    copy.fProfile = Current().fProfile;
  fMode = kCustom;
  fCustom = copy;
}

bool fk_lens_profile_setup::MergeFrom(const dng_negative* negative,
                                      const fk_lens_profile_setup& other,
                                      bool keepMode) {
  fk_lens_profile_match_key key;
  // Without a usable key nothing is merged and this setup is unchanged.
  if (!KeyOf(negative, key)) return false;
  MergeFrom(key, other, keepMode);
  return true;
}

// The counterpart of MergeFrom for the profile alone: this setup's scales stay. The mode becomes
// Custom even when the other profile is incompatible and only the own setting was copied.
void fk_lens_profile_setup::SetCustomProfileFrom(
    const fk_lens_profile_match_key& key, const fk_lens_profile_setup& other) {
  fk_lens_profile_setting copy = Current();
  if (LensProfileServices().IsProfileCompatible(other.Current().fProfile, key))
    copy.fProfile = other.Current().fProfile;
  fMode = kCustom;
  fCustom = copy;
}

void fk_lens_profile_setup::SetCustomScaleFrom(
    const fk_lens_profile_setup& other, uint32_t index) {
  fk_lens_profile_setting copy = Current();
  // An index out of range throws here, before fMode or fCustom is touched. The value itself is
  // copied without a range check.
  copy.SetScale(index, other.Current().Scale(index));
  fMode = kCustom;
  fCustom = copy;
}

bool fk_lens_profile_setup::operator==(
    const fk_lens_profile_setup& other) const {
  // fAuto counts in every mode, so two Custom setups with equal custom settings are unequal if
  // their automatic ones differ. fCustom counts only in Custom mode.
  if (fMode != other.fMode || fAuto != other.fAuto) return false;
  return fMode != kCustom || fCustom == other.fCustom;
}
