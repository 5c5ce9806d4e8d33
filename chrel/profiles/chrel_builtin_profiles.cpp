/*
 * Turns a four-character code, or a fixed internal key, into a live profile. Codes in the stored
 * table become memory profiles over constant bytes, while video codes have their bytes generated
 * and copied on each request. The named getters skip the code lookup and go straight to the stored
 * bytes. The flat XYZ checksum is kept in the context, and a profile counts as the reference when
 * its colour space and content checksum both match.
 */
#include "chrel/profiles/chrel_builtin_profiles.h"

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_pooled.h"
#include "chrel/core/chrel_status.h"
#include "chrel/profiles/chrel_builtin_data.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/profiles/chrel_video_profiles.h"

namespace chrel {

namespace {

// Every code whose profile is stored.
constexpr uint32_t kStoredCodes[] = {
    ChrelFourCC("sRGB"), ChrelFourCC("aRGB"), ChrelFourCC("cmat"),
    ChrelFourCC("NL98"), ChrelFourCC("LD50"), ChrelFourCC("pXYZ"),
    ChrelFourCC("fXYZ"), ChrelFourCC("esRG"), ChrelFourCC("rRGB"),
    ChrelFourCC("lrRG"), ChrelFourCC("scF4"), ChrelFourCC("sYC8"),
    ChrelFourCC("esY8"), ChrelFourCC("sGra"), ChrelFourCC("GG18"),
    ChrelFourCC("GG22"), ChrelFourCC("DG10"), ChrelFourCC("DG15"),
    ChrelFourCC("DG20"), ChrelFourCC("DG25"), ChrelFourCC("DG30"),
    ChrelFourCC("cbpr"), ChrelFourCC("cbde"),
};

constexpr uint32_t kRecommended[] = {
    ChrelFourCC("LD50"), ChrelFourCC("sRGB"), ChrelFourCC("aRGB"),
    ChrelFourCC("NL98"), ChrelFourCC("cmat"), ChrelFourCC("GG18"),
    ChrelFourCC("GG22"), ChrelFourCC("DG10"), ChrelFourCC("DG15"),
    ChrelFourCC("DG20"), ChrelFourCC("DG25"), ChrelFourCC("DG30"),
};

// Both lists draw on kStoredCodes, but six stored codes are in neither: pXYZ, fXYZ, lrRG, scF4,
// cbpr and cbde. They can still be fetched by code.
constexpr uint32_t kOthers[] = {
    ChrelFourCC("sGra"), ChrelFourCC("rRGB"), ChrelFourCC("esRG"),
    ChrelFourCC("sYC8"), ChrelFourCC("esY8"),
};

// The live memory profile over the stored bytes; 'gen ' when a key has no
// bytes (a build without its generated data).
ChrelProfile* Stored(ChrelGlobals* context, uint32_t key) {
  const ChrelStoredProfile* stored = ChrelFindStoredProfile(key);
  // Throwing here keeps a null result from ChrelGetBuiltinProfile for codes that are neither
  // stored nor video.
  if (!stored) ThrowChrelException(kChrelGeneralFailure);
  return ChrelMakeMemoryProfileROM(context, stored->bytes, stored->size);
}

}  // namespace

ChrelProfile* ChrelGetBuiltinProfile(ChrelGlobals* context, uint32_t code) {
  for (uint32_t stored : kStoredCodes)
    if (stored == code) return Stored(context, code);
  // The description lookup serves as the membership test for video codes.
  if (ChrelVideoProfileDescription(code)) {
    const ChrelProfileBytes bytes = ChrelMakeVideoProfile(context, code);
    // The generated bytes are a local that dies on return, so this takes the copying call and not
    // the ROM one used for constant data.
    return ChrelMakeMemoryProfileCopy(context, bytes.data(),
                                      uint32_t(bytes.size()));
  }
  return nullptr;
}

ChrelProfile* ChrelLabD50Profile(ChrelGlobals* context, bool sixteenBit) {
  return Stored(context, sixteenBit ? kChrelKeyLab16 : ChrelFourCC("LD50"));
}

ChrelProfile* ChrelBuiltinFlatXYZProfile(ChrelGlobals* context) {
  return Stored(context, ChrelFourCC("fXYZ"));
}

ChrelProfile* ChrelBuiltinPCSXYZProfile(ChrelGlobals* context) {
  return Stored(context, ChrelFourCC("pXYZ"));
}

ChrelProfile* ChrelSYCC16Profile(ChrelGlobals* context) {
  return Stored(context, kChrelKeySYCC16);
}

ChrelProfile* ChrelSecondESYCC8Profile(ChrelGlobals* context) {
  return Stored(context, kChrelKeyESYCC8Second);
}

ChrelProfile* ChrelGetSystemProfile(ChrelGlobals*, uint32_t) { return nullptr; }

uint32_t ChrelBuiltinCodeCount(ChrelBuiltinList list) {
  return list == ChrelBuiltinList::kRecommended
             ? uint32_t(sizeof kRecommended / sizeof kRecommended[0])
             : uint32_t(sizeof kOthers / sizeof kOthers[0]);
}

uint32_t ChrelBuiltinCodeAt(ChrelBuiltinList list, uint32_t index) {
  // The count is the first bad index: for kOthers, 4 gives 'esY8' and 5 throws.
  if (index >= ChrelBuiltinCodeCount(list))
    ThrowChrelException(kChrelBadParameter);
  return list == ChrelBuiltinList::kRecommended ? kRecommended[index]
                                                : kOthers[index];
}

uint32_t ChrelFlatXYZChecksum(ChrelGlobals* context) {
  // Zero marks a checksum not yet computed, so the flat profile is normally built and read only on
  // the first call for a context.
  if (context->fFlatXYZChecksum == 0) {
    ChrelRef<ChrelProfile> flat(ChrelBuiltinFlatXYZProfile(context));
    context->fFlatXYZChecksum = flat->ContentCRC();
  }
  return context->fFlatXYZChecksum;
}

bool ChrelIsReferenceXYZ(ChrelGlobals* context, ChrelProfile* profile) {
  // The order matters: null is rejected before any access, and the cheap colour space test spares
  // other profiles both checksums.
  return profile && profile->ColorSpace() == ChrelFourCC("XYZ ") &&
         profile->ContentCRC() == ChrelFlatXYZChecksum(context);
}

}  // namespace chrel
