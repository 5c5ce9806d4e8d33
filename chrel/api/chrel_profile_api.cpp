/*
 * Makes profiles from bytes and reads their facts through calls that return a status. Makers that
 * copy go through MakeFromData, which may swap the new profile for an equal one from the database;
 * the ROM maker skips that step. The readers check the handle inside the work of an entry helper,
 * so a throw there becomes a status under the context's lock.
 */
#include "chrel/api/chrel_profile_api.h"

#include <cstring>

#include "chrel/api/chrel_database_api.h"
#include "chrel/api/chrel_entry.h"
#include "chrel/io/chrel_files.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/text/chrel_string.h"

namespace chrel {

namespace {

// The limit itself is not looked up: a profile of 8192 bytes stays as made, one of 8193 is
// searched for.
constexpr uint32_t kDatabaseLookupSize = 8192;

// Called only inside the work of an entry helper, which turns an exception from the check into the
// returned status.
ChrelProfile* CheckedProfile(ChrelProfile* profile, ChrelGlobals* context) {
  return static_cast<ChrelProfile*>(ChrelCheckedObject(profile, context));
}

// Reads byte by byte, so the data needs no alignment and the host's byte order does not matter: 00
// 00 02 0C gives 524.
uint32_t BigEndian32(const void* data) {
  const auto* b = static_cast<const uint8_t*>(data);
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) |
         (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

// A large profile may be one the database already holds under its
// description; the database's object is then shared. Nothing here may
// fail the call.
void PreferDatabaseProfile(ChrelGlobals* context, ChrelProfile*& profile) {
  // The swap comes last in this block, so a throw from any earlier step leaves the caller's
  // pointer and its reference as they were.
  try {
    if (profile->Size() <= kDatabaseLookupSize) return;
    ChrelRef<ChrelString> description(profile->Description());
    ChrelProfile* found = nullptr;
    // Takes the context's lock a second time on this thread, which the recursive mutex allows.
    const uint32_t status =
        ChrelFindProfileInDatabase(context, &found, description.Get());
    // Not being in the database is the ordinary outcome and ends the search quietly; other
    // failures are thrown to the catch below, with the same result for the caller.
    if (status == kChrelMissingProfile) return;
    if (status != kChrelOK) ThrowChrelException(status);
    ChrelRef<ChrelProfile> known(found);
    // Two different profiles can share a description, so the contents are compared too. When the
    // database returns this very object, `known` just gives back the extra reference.
    if (known.Get() != profile && known->Equals(*profile)) {
      // Ownership changes hands here: the new profile's reference is given up and the one held by
      // `known` moves into the out-value, so the caller still owes one release.
      profile->Release();
      profile = known.Take();
    }
  } catch (...) {
    // The profile made from the data stays the answer.
  }
}

uint32_t MakeFromData(ChrelGlobals* context, ChrelProfile** profile,
                      const void* data, uint32_t length) {
  return ChrelEntry(
      context,
      [&] {
        *profile = ChrelMakeMemoryProfileCopy(context, data, length);
        // The out-value already owns a reference at this point. This step must not throw, because
        // the reset below would null the pointer without releasing the profile.
        PreferDatabaseProfile(context, *profile);
      },
      [&] { *profile = nullptr; });
}

}  // namespace

uint32_t ChrelMakeProfileFromData(ChrelGlobals* context, ChrelProfile** profile,
                                  const void* data, uint32_t length) {
  if (!profile) return kChrelBadParameter;
  *profile = nullptr;
  // The argument checks come before the context check, so null data gives 'parm' even when the
  // context is bad too.
  if (!data) return kChrelBadParameter;
  if (length < kChrelHeaderBytes) return kChrelBadProfile;
  return MakeFromData(context, profile, data, length);
}

uint32_t ChrelMakeProfileFromDataNoSize(ChrelGlobals* context,
                                        ChrelProfile** profile,
                                        const void* data) {
  if (!profile) return kChrelBadParameter;
  *profile = nullptr;
  if (!data) return kChrelBadParameter;
  // The first four bytes of an ICC header hold the profile's size, so at least these must be
  // readable before the length is known. The caller vouches that the whole stated length can be
  // read.
  const uint32_t length = BigEndian32(data);
  if (length < kChrelHeaderBytes) return kChrelBadProfile;
  return MakeFromData(context, profile, data, length);
}

uint32_t ChrelMakeProfileFromROM(ChrelGlobals* context, ChrelProfile** profile,
                                 const void* data) {
  if (!profile) return kChrelBadParameter;
  *profile = nullptr;
  if (!data) return kChrelBadParameter;
  return ChrelEntry(
      context,
      [&] {
        // Read inside the entry, so a bad context is reported before a bad length, unlike in the
        // two makers above.
        const uint32_t length = BigEndian32(data);
        if (length < kChrelHeaderBytes) ThrowChrelException(kChrelBadProfile);
        *profile = ChrelMakeMemoryProfileROM(context, data, length);
      },
      [&] { *profile = nullptr; });
}

uint32_t ChrelRetainProfile(ChrelGlobals* context, ChrelProfile* profile) {
  return ChrelEntry(context,
                    [&] { CheckedProfile(profile, context)->Retain(); });
}

uint32_t ChrelReleaseProfile(ChrelGlobals* context, ChrelProfile* profile) {
  return ChrelEntry(context,
                    [&] { CheckedProfile(profile, context)->Release(); });
}

uint32_t ChrelGetProfileSize(ChrelGlobals* context, ChrelProfile* profile,
                             uint32_t* size) {
  return ChrelValueEntry(context, size, 0u, [&] {
    return CheckedProfile(profile, context)->Size();
  });
}

uint32_t ChrelGetProfileData(ChrelGlobals* context, ChrelProfile* profile,
                             void* buffer) {
  return ChrelEntry(context, [&] {
    // The handle is checked first, so its error wins over a null buffer. The buffer's size is
    // unknown here; callers get the needed size from ChrelGetProfileSize.
    ChrelProfile* p = CheckedProfile(profile, context);
    if (!buffer) ThrowChrelException(kChrelBadParameter);
    p->ReadData(0, p->Size(), buffer);
  });
}

uint32_t ChrelProfileIsInputCapable(ChrelGlobals* context,
                                    ChrelProfile* profile, uint32_t* flag) {
  return ChrelValueEntry(context, flag, 0u, [&] {
    return uint32_t(CheckedProfile(profile, context)->CanConvertToPCS());
  });
}

uint32_t ChrelProfileIsOutputCapable(ChrelGlobals* context,
                                     ChrelProfile* profile, uint32_t* flag) {
  return ChrelValueEntry(context, flag, 0u, [&] {
    return uint32_t(CheckedProfile(profile, context)->CanConvertFromPCS());
  });
}

uint32_t ChrelGetProfileWarning(ChrelGlobals* context, ChrelProfile* profile,
                                uint32_t* warning) {
  return ChrelValueEntry(context, warning, 0u, [&] {
    return CheckedProfile(profile, context)->WhitePointWarning();
  });
}

uint32_t ChrelGetProfileSpace(ChrelGlobals* context, ChrelProfile* profile,
                              uint32_t* space) {
  return ChrelValueEntry(context, space, 0u, [&] {
    return CheckedProfile(profile, context)->ColorSpace();
  });
}

uint32_t ChrelGetProfileIntent(ChrelGlobals* context, ChrelProfile* profile,
                               uint32_t* intent) {
  // The failure value 1 is also a valid ICC intent, relative colorimetric, so only the status
  // tells a failure from a real answer.
  return ChrelValueEntry(context, intent, 1u, [&] {
    return CheckedProfile(profile, context)->Header().intent;
  });
}

uint32_t ChrelMakeProfileWithIntent(ChrelGlobals* context,
                                    ChrelProfile** result,
                                    ChrelProfile* profile, uint32_t intent) {
  return ChrelValueEntry(
      context, result, static_cast<ChrelProfile*>(nullptr),
      [&]() -> ChrelProfile* {
        ChrelProfile* p = CheckedProfile(profile, context);
        // No new object is needed, but the caller will release the result, so the same profile
        // gets one more reference.
        if (p->Header().intent == intent) {
          p->Retain();
          return p;
        }
        // ICC headers are big-endian and keep the rendering intent in the four bytes at offset 64.
        // Intent 1 is thus laid over the original as 00 00 00 01.
        const uint8_t bytes[4] = {uint8_t(intent >> 24), uint8_t(intent >> 16),
                                  uint8_t(intent >> 8), uint8_t(intent)};
        return ChrelMakeDeltaProfile(context, p, 64, 4, bytes);
      });
}

uint32_t ChrelGetProfileDescription(ChrelGlobals* context,
                                    ChrelProfile* profile,
                                    ChrelString** description) {
  return ChrelValueEntry(
      context, description, static_cast<ChrelString*>(nullptr),
      [&] { return CheckedProfile(profile, context)->Description(); });
}

uint32_t ChrelGetProfilePath(ChrelGlobals* context, ChrelProfile* profile,
                             ChrelString** path) {
  return ChrelValueEntry(
      context, path, static_cast<ChrelString*>(nullptr), [&] {
        ChrelPath file;
        // A profile without a file is an error here and not an empty path, so success means there
        // is a string to release.
        if (!CheckedProfile(profile, context)->GetFilePath(file))
          ThrowChrelException(kChrelFileNotFound);
        return ChrelPathToString(context, file, false);
      });
}

uint32_t ChrelGetProfileCopyright(ChrelGlobals* context, ChrelProfile* profile,
                                  ChrelString** copyright) {
  return ChrelValueEntry(
      context, copyright, static_cast<ChrelString*>(nullptr),
      [&] { return CheckedProfile(profile, context)->Copyright(); });
}

uint32_t ChrelProfilesEqual(ChrelGlobals* context, ChrelProfile* first,
                            ChrelProfile* second, uint32_t* equal) {
  return ChrelValueEntry(context, equal, 0u, [&] {
    // Both handles are checked before the comparison, and the flag is 0 on failure as well as for
    // unequal profiles, so callers need the status to tell them apart.
    ChrelProfile* a = CheckedProfile(first, context);
    ChrelProfile* b = CheckedProfile(second, context);
    return uint32_t(a->Equals(*b));
  });
}

uint32_t ChrelGetProfileID(ChrelGlobals* context, ChrelProfile* profile,
                           uint8_t identity[16]) {
  if (!identity) return kChrelBadParameter;
  // The array is zeroed before the context is checked and again if the work throws, so a
  // half-written identity cannot remain.
  std::memset(identity, 0, 16);
  return ChrelEntry(
      context, [&] { CheckedProfile(profile, context)->ProfileID(identity); },
      [&] { std::memset(identity, 0, 16); });
}

uint32_t ChrelGetProfileColorants(ChrelGlobals* context, ChrelProfile* profile,
                                  ChrelColorants* record) {
  return ChrelEntry(context, [&] {
    ChrelProfile* p = CheckedProfile(profile, context);
    if (!record) ThrowChrelException(kChrelBadParameter);
    p->Colorants(*record);
  });
}

}  // namespace chrel
