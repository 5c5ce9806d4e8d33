/*
 * Finds a display's profile, loads it and decides whether it may be used. The path comes from the
 * platform's display query first and the registry second; ChrelMakeDisplayProfile turns it into a
 * profile, converting a device-model file where it can. ChrelDisplayProfileIsUsable then sends
 * white through two check transforms, and ChrelDisplayProfileOrSRGB joins both halves, with sRGB
 * as the fallback. Resource errors travel up to the caller, since they say nothing about the
 * profile itself.
 */
#include "chrel/profiles/chrel_display_profiles.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_intents.h"
#include "chrel/core/chrel_pooled.h"
#include "chrel/core/chrel_spaces.h"
#include "chrel/core/chrel_status.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_folders.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/text/chrel_string.h"
#include "chrel/transforms/chrel_own_engine.h"
#include "chrel/transforms/chrel_transform.h"
#include "chrel/transforms/chrel_transform_hooks.h"
#include "platform/display_profile.h"
#include "platform/registry_store.h"

namespace chrel {

namespace {

// Lab white and device white must come back within these.
constexpr uint16_t kWhiteFloor = 31868;
// Neutral is 16384 in this encoding, so a* and b* may drift by 384 either way. The white floor is
// about 97.3 percent of the full 32768.
constexpr uint16_t kNeutralLow = 16000;
constexpr uint16_t kNeutralHigh = 16768;

// The black lightness a version 4 profile has for the perceptual and
// saturation intents.
uint16_t VersionFourBlack(ChrelProfile& profile, int32_t intent) {
  // On the scale where 32768 is L* 100, 1028 is about 3.14. Other intents, and profiles below
  // major version 3, get a black of 0.
  const bool scaled =
      intent == kChrelIntentPerceptual || intent == kChrelIntentSaturation;
  return scaled && profile.MajorVersion() >= 3 ? 1028 : 0;
}

bool IsPrimaryName(const char* name) {
  return std::strcmp(name, "DISPLAY") == 0 ||
         std::strcmp(name, "display") == 0 || std::strcmp(name, "Display") == 0;
}

// The steps of the test that build transforms; false when the whites do
// not come back.
bool WhitesComeBack(ChrelProfile& profile) {
  ChrelGlobals* context = profile.Owner();
  ChrelRef<ChrelProfile> lab(ChrelLabD50Profile(context, false));
  // Intent 1 is relative colorimetric, which maps white to white, so full device white is expected
  // whatever colour the profile's own white point has.
  ChrelRef<ChrelTransform> toDevice(
      ChrelMakeCheckTransform(context, *lab.Get(), profile, 1));
  ChrelRef<ChrelTransform> toLab(
      ChrelMakeCheckTransform(context, profile, *lab.Get(), 1));
  const bool rgb = profile.ColorSpace() == kChrelSpaceRGB;
  // The RGB layout keeps its colours in components 1 to 3, gray its value in component 0; the loop
  // and the device white below depend on this.
  const uint32_t deviceLayout = ChrelFourCC(rgb ? "PRGB" : "G15K");

  const uint16_t labWhite[4] = {0, 32768, 16384, 16384};
  uint16_t device[4] = {};
  toDevice->ApplyToBuffers(labWhite, device, 1, ChrelFourCC("PLAB"),
                           deviceLayout, false);
  if (rgb) {
    for (int k = 1; k <= 3; ++k)
      if (device[k] < kWhiteFloor) return false;
  } else if (device[0] < kWhiteFloor) {
    return false;
  }

  // The way back starts from exact device white, not from the result above, so an error in one
  // direction cannot hide one in the other.
  const uint16_t deviceWhite[4] = {uint16_t(rgb ? 0 : 32768), 32768, 32768,
                                   32768};
  uint16_t back[4] = {};
  toLab->ApplyToBuffers(deviceWhite, back, 1, deviceLayout, ChrelFourCC("PLAB"),
                        false);
  return back[1] >= kWhiteFloor && back[2] >= kNeutralLow &&
         back[2] <= kNeutralHigh && back[3] >= kNeutralLow &&
         back[3] <= kNeutralHigh;
}

// Keeps the checksum rather than the object, so the same content loaded again is recognised. There
// is one slot, holding the latest refusal.
bool Refuse(ChrelProfile& profile) {
  profile.Owner()->fFailedDisplayChecksum = profile.ContentCRC();
  return false;
}

bool TestUsable(ChrelProfile& profile) {
  return ChrelTestDisplayProfile(profile);
}

}  // namespace

ChrelTransform* ChrelMakeCheckTransform(ChrelGlobals* context,
                                        ChrelProfile& source,
                                        ChrelProfile& destination,
                                        int32_t intent) {
  if (const ChrelProfilePairMaker maker = ChrelGetProfilePairMaker()) {
    ChrelProfilePairRequest request;
    request.sourceProfile = &source;
    request.destinationProfile = &destination;
    request.intent = intent;
    request.runLengthCache = true;
    return maker(context, request);
  }
  // Until the transforms between profiles are installed: the engine's own,
  // with the blacks such a pair without compensation has.
  return ChrelMakeOwnEngineTransform(
      context, &source, &destination, intent, VersionFourBlack(source, intent),
      VersionFourBlack(destination, intent), ChrelEngineFlags{});
}

bool ChrelFindDeviceProfilePath(ChrelGlobals*, ChrelPath& path,
                                const char* deviceName) {
  if (deviceName && IsPrimaryName(deviceName)) deviceName = nullptr;
  // The host's display query stands for the device context of a display.
  const auto display =
      platform::CreateDisplayContext(deviceName ? deviceName : "DISPLAY");
  // A display that does not exist throws, while one without a profile returns false; only the
  // second lets ChrelMakeDisplayProfile go on to the registry.
  if (!display) ThrowChrelException(kChrelBadParameter);
  std::string found;
  if (!platform::GetDisplayProfilePath(*display, found)) return false;
  path = ChrelUTF8ToWide(found);
  return !path.empty();
}

bool ChrelFindRegistryMonitorProfilePath(ChrelPath& path) {
  const platform::RegistryKey root =
      platform::RegistryKey::OpenRoot(platform::RegistryRoot::kLocalMachine);
  std::optional<platform::RegistryKey> key = root;
  for (const char* name :
       {"SOFTWARE", kChrelMakerFolderName, "Color", "Monitor"}) {
    key = key->OpenSubKey(name);
    if (!key) return false;
  }
  uint32_t monitor = 0;
  platform::RegistryValue value;
  // A missing value, or one of another type, leaves the number at 0, so Monitor0 is looked up.
  if (key->QueryValue("Primary Monitor", value) &&
      value.type == platform::RegistryValueType::kDword) {
    // With at most three digits the longest name, Monitor999, takes 11 bytes with its terminator
    // and fits the 16-byte buffer.
    if (value.number > 999) return false;
    monitor = value.number;
  }
  char name[16];
  std::snprintf(name, sizeof name, "Monitor%u", unsigned(monitor));
  const auto sub = key->OpenSubKey(name);
  if (!sub || !sub->QueryValue("Monitor Profile", value) ||
      value.type != platform::RegistryValueType::kString)
    return false;
  path = ChrelUTF8ToWide(value.text);
  return !path.empty();
}

ChrelProfile* ChrelMakeDisplayProfile(ChrelGlobals* context,
                                      const char* deviceName) {
  ChrelPath path;
  if (!ChrelFindDeviceProfilePath(context, path, deviceName) &&
      !ChrelFindRegistryMonitorProfilePath(path))
    return nullptr;
  if (!ChrelHasExtension(path, "CDMP"))
    return ChrelLoadProfileFile(context, path);

  // A device-model profile: its ICC conversion, kept in the user's
  // converted-profiles folder while it is newer than the model.
  ChrelPath cached;
  if (ChrelGetUserProfilesFolder(cached)) {
    // A model named panel.cdmp is looked for as panel.icc. The copy must be strictly newer; equal
    // times lead to a new conversion.
    ChrelJoinPath(cached, ChrelFileStem(ChrelFileNamePart(path)) + u".icc");
    uint64_t modelTime = 0, cachedTime = 0, size = 0;
    if (ChrelFileTimeAndSize(cached, cachedTime, size) &&
        ChrelFileTimeAndSize(path, modelTime, size) && modelTime < cachedTime)
      return ChrelLoadProfileFile(context, cached);
  }
  ChrelProfile* converted = nullptr;
  if (ChrelConvertWCSProfile(context, path, &converted)) return converted;
  return ChrelLoadProfileFile(context, path);
}

bool ChrelTestDisplayProfile(ChrelProfile& profile) {
  if (!profile.CanConvertToPCS() || !profile.CanConvertFromPCS())
    return Refuse(profile);
  const uint32_t space = profile.ColorSpace();
  if (space != kChrelSpaceRGB && space != kChrelSpaceGray)
    return Refuse(profile);
  // The text is not used: reading it shows that the description can be read.
  try {
    ChrelRef<ChrelString> description(profile.Description());
  } catch (const ChrelException& e) {
    if (ChrelIsResourceError(e.Code())) throw;
    return Refuse(profile);
  }
  // Compared before any transform is built, so a profile just refused costs no second white test.
  if (profile.ContentCRC() == profile.Owner()->fFailedDisplayChecksum)
    return false;
  try {
    if (WhitesComeBack(profile)) return true;
  } catch (const ChrelException& e) {
    // A resource shortage must not be recorded as a refusal. Any other exception falls through to
    // Refuse.
    if (ChrelIsResourceError(e.Code())) throw;
  } catch (...) {
  }
  return Refuse(profile);
}

bool ChrelDisplayProfileIsUsable(ChrelProfile& profile) {
  // Returns before Remembered is called, so no verdict is stored while the option is off.
  if (!profile.Owner()->Options().validateMonitor) return true;
  return profile.Remembered(ChrelProfileFact::kUsableDisplay, TestUsable);
}

ChrelProfile* ChrelDisplayProfileOrSRGB(ChrelGlobals* context,
                                        const char* deviceName, bool rgbOnly) {
  try {
    ChrelRef<ChrelProfile> display(
        ChrelMakeDisplayProfile(context, deviceName));
    // Take hands the reference to the caller; a profile that is turned down is released by its
    // holder.
    if (display && (!rgbOnly || display->ColorSpace() == kChrelSpaceRGB) &&
        ChrelDisplayProfileIsUsable(*display.Get()))
      return display.Take();
  } catch (const ChrelException& e) {
    if (ChrelIsResourceError(e.Code())) throw;
  }
  ChrelProfile* srgb = ChrelGetBuiltinProfile(context, ChrelFourCC("sRGB"));
  if (!srgb) ThrowChrelException(kChrelNoStandardProfile);
  return srgb;
}

}  // namespace chrel
