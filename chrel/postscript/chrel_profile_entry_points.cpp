/*
 * Status-code entry points around the profile engine: they turn parameter records into profiles,
 * read parameters back out, find or open profiles and write PostScript text. Most makers give
 * ChrelMakingEntry a lambda that returns profile bytes, and it wraps those bytes in a profile.
 * Readers go through ReadingEntry, which checks the profile, locks the context and narrows engine
 * failures to one code. The two text writers share WritingEntry. Workers such as
 * ChrelFindFilmProfile throw instead of returning a status, so they belong inside one of these
 * wrappers.
 */
#include "chrel/postscript/chrel_profile_entry_points.h"

#include <memory>
#include <string>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_spaces.h"
#include "chrel/database/chrel_database.h"
#include "chrel/icc/chrel_engine_assembly.h"
#include "chrel/io/chrel_files.h"
#include "chrel/postscript/chrel_postscript_crd.h"
#include "chrel/postscript/chrel_postscript_csa.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_device_model_profiles.h"
#include "chrel/profiles/chrel_linear_rgb_profile.h"
#include "chrel/profiles/chrel_lut_parsers.h"
#include "chrel/profiles/chrel_modified_profiles.h"
#include "chrel/profiles/chrel_profile_folders.h"
#include "chrel/profiles/chrel_video_profiles.h"
#include "chrel/text/chrel_ps_buffer.h"
#include "chrel/text/chrel_string.h"
#include "chrel/transforms/chrel_transform.h"

namespace chrel {

namespace {

// An intent of -1 stands for the default, 1. Other values pass through unchanged, and the callers
// cast them to unsigned, so range checks are left to the makers.
int32_t IntentOf(int32_t intent) { return intent == -1 ? 1 : intent; }

// Throws rather than returns, because it runs inside the lambdas, where the surrounding wrapper
// turns the exception into the status and nulls the result.
void Need(const void* pointer) {
  if (!pointer) ThrowChrelException(kChrelBadParameter);
}

// Reading: resource failures as they are, other engine failures as
// `otherwise`, anything else 'gen '.
template <class Work>
uint32_t ReadingEntry(ChrelGlobals* context, ChrelProfile* profile,
                      const void* result, Work&& work,
                      uint32_t otherwise = kChrelBadProfile) {
  // The object check has its own try block, so its code reaches the caller as it is and is not
  // replaced by `otherwise`. It also runs before the lock is taken.
  try {
    ChrelCheckObject(profile, context);
  } catch (const ChrelException& e) {
    return e.Code();
  }
  // Tested after the profile, so when both arguments are bad the profile's code is the one
  // returned.
  if (!result) return kChrelBadParameter;
  try {
    // The mutex has to be recursive: ChrelGetProfileGamma calls ChrelGetRGBPrimaries, which calls
    // ChrelGetRGBDisplayParameters, and each of them locks the same context again on the same
    // thread.
    std::lock_guard<std::recursive_mutex> guard(context->Lock());
    work();
    return kChrelOK;
  } catch (const ChrelException& e) {
    return ChrelIsResourceError(e.Code()) ? e.Code() : otherwise;
  } catch (...) {
    return kChrelGeneralFailure;
  }
}

// Callers may pass a null flag when they don't want the answer. Otherwise exactly 0 or 1 is
// stored.
void StoreFlag(uint8_t* flag, bool value) {
  if (flag) *flag = value ? 1 : 0;
}

}  // namespace

// The pattern for the parameter makers: `options` may be null but must otherwise pass the object
// check, then the record must be present, and only then are the bytes built. With both bad, the
// options' code wins.
uint32_t ChrelCreateRGBDisplayProfile(ChrelGlobals* context,
                                      ChrelProfile** result,
                                      const ChrelRGBDisplayParameters* display,
                                      int32_t intent, const void* options) {
  return ChrelMakingEntry(context, result, [&] {
    if (options) ChrelCheckObject(options, context);
    // Has to come before the record is dereferenced in the call below.
    Need(display);
    return ChrelMakeRGBDisplayProfile(
        context, *display, uint32_t(IntentOf(intent)), nullptr, nullptr);
  });
}

uint32_t ChrelCreateRGBProfileFromPrimaries(ChrelGlobals* context,
                                            ChrelProfile** result,
                                            const ChrelRGBPrimaries* primaries,
                                            int32_t intent,
                                            const void* options) {
  return ChrelMakingEntry(context, result, [&] {
    if (options) ChrelCheckObject(options, context);
    Need(primaries);
    return ChrelMakeRGBDisplayProfileFromPrimaries(
        context, *primaries, uint32_t(IntentOf(intent)), nullptr, nullptr);
  });
}

uint32_t ChrelCreateGrayDisplayProfile(
    ChrelGlobals* context, ChrelProfile** result,
    const ChrelGrayDisplayParameters* display, int32_t intent,
    const void* options) {
  return ChrelMakingEntry(context, result, [&] {
    if (options) ChrelCheckObject(options, context);
    Need(display);
    return ChrelMakeGrayDisplayProfile(
        context, *display, uint32_t(IntentOf(intent)), nullptr, nullptr);
  });
}

uint32_t ChrelCreateLabProfile(ChrelGlobals* context, ChrelProfile** result,
                               const ChrelLabProfileParameters* parameters,
                               int32_t intent, const void* options) {
  return ChrelMakingEntry(context, result, [&] {
    if (options) ChrelCheckObject(options, context);
    Need(parameters);
    return ChrelMakeLabProfile(context, *parameters, uint32_t(IntentOf(intent)),
                               nullptr, nullptr);
  });
}

uint32_t ChrelCreateBlackOutputProfile(
    ChrelGlobals* context, ChrelProfile** result,
    const ChrelBlackOutputParameters* parameters, int32_t intent,
    const void* options) {
  return ChrelMakingEntry(context, result, [&] {
    if (options) ChrelCheckObject(options, context);
    Need(parameters);
    return ChrelMakeBlackOutputProfile(
        context, *parameters, uint32_t(IntentOf(intent)), nullptr, nullptr);
  });
}

uint32_t ChrelCreateCMYKModelProfile(ChrelGlobals* context,
                                     ChrelProfile** result,
                                     const ChrelCMYKModel* model,
                                     int32_t intent, const void* options,
                                     uint32_t reserved) {
  return ChrelMakingEntry(context, result, [&] {
    // Checked ahead of the options and the model, so a nonzero value is refused whatever the other
    // arguments hold.
    if (reserved != 0) ThrowChrelException(kChrelBadParameter);
    if (options) ChrelCheckObject(options, context);
    Need(model);
    return ChrelMakeCMYKModelProfile(
        context, *model, uint32_t(IntentOf(intent)), nullptr, nullptr);
  });
}

uint32_t ChrelCreateCMYKProfile(ChrelGlobals* context, ChrelProfile** result,
                                const ChrelCMYKProfileParameters* parameters,
                                int32_t intent, const void* options) {
  return ChrelMakingEntry(context, result, [&] {
    if (options) ChrelCheckObject(options, context);
    Need(parameters);
    return ChrelMakeCMYKProfile(context, *parameters,
                                uint32_t(IntentOf(intent)), nullptr, nullptr);
  });
}

uint32_t ChrelCreateDeviceModelProfile(ChrelGlobals* context,
                                       ChrelProfile** result,
                                       const ChrelDeviceModel* model,
                                       int32_t intent, const void* options) {
  ChrelDeviceModel copy;
  // A null model leaves the copy at its defaults. Need(model) inside the lambda then rejects it,
  // so that failure still passes through the wrapper and leaves the result null.
  if (model) copy = *model;
  return ChrelMakingEntry(context, result, [&] {
    if (options) ChrelCheckObject(options, context);
    Need(model);
    return ChrelMakeDeviceModelProfile(context, copy,
                                       uint32_t(IntentOf(intent)), nullptr);
  });
}

uint32_t ChrelCreateJPXLabProfile(ChrelGlobals* context, ChrelProfile** result,
                                  const uint8_t* bits,
                                  const ChrelJPXLabParameters* parameters) {
  // Refused before ChrelMakingEntry runs, so *result is not written in this case.
  if (!bits) return kChrelBadParameter;
  return ChrelMakingEntry(context, result, [&] {
    return ChrelMakeJPXLabProfile(context, bits, parameters);
  });
}

uint32_t ChrelCreateLUTProfile(ChrelGlobals* context, ChrelProfile** result,
                               const ChrelString* path, uint32_t format,
                               const ChrelString* description,
                               uint32_t /*extra*/) {
  if (!path) return kChrelBadParameter;
  return ChrelMakingEntry(context, result, [&] {
    const char* text = path->SingleByte();
    Need(text);
    // Owns the description tag until the maker returns, since the maker gets only a raw pointer.
    // It stays null without a description, and the maker is then called with null.
    std::unique_ptr<CDescriptionMLUCTag> desc;
    if (description)
      desc = std::make_unique<CDescriptionMLUCTag>(context, *description);
    return ChrelMakeLUTProfile(context, text, format, desc.get());
  });
}

uint32_t ChrelCreateLinearRGBProfile(ChrelGlobals* context,
                                     ChrelProfile** result,
                                     ChrelProfile* source,
                                     const ChrelString* description) {
  // Doesn't use ChrelMakingEntry, because ChrelMakeLinearRGBProfile returns a finished profile and
  // not bytes. The null check and the clearing of *result are therefore repeated here.
  if (!result) return kChrelBadParameter;
  *result = nullptr;
  return ChrelEntry(
      context,
      [&] {
        // Must come before ColorSpace() is read, because `source` arrives unchecked from the
        // caller.
        ChrelCheckObject(source, context);
        if (description) ChrelCheckObject(description, context);
        // Only RGB sources are accepted. A gray or CMYK profile ends as kChrelUnsupportedProfile.
        if (source->ColorSpace() != kChrelSpaceRGB)
          ThrowChrelException(kChrelUnsupportedProfile);
        *result = ChrelMakeLinearRGBProfile(context, *source, description);
      },
      [&] { *result = nullptr; });
}

uint32_t ChrelGetLabD50Profile(ChrelGlobals* context, ChrelProfile** result,
                               uint32_t sixteenBit) {
  // The result is nulled before the work and again by the failure handler, so the caller never
  // sees a half-made value. Any nonzero `sixteenBit` picks the 16-bit form.
  if (!result) return kChrelBadParameter;
  *result = nullptr;
  return ChrelEntry(
      context, [&] { *result = ChrelLabD50Profile(context, sixteenBit != 0); },
      [&] { *result = nullptr; });
}

namespace {

// Null when the database has no match, which the callers use to try the next choice. The query
// string is held in a ChrelRef, so it is released on return and also when the search throws.
ChrelProfile* FindByDescription(ChrelGlobals* context, const char* text) {
  ChrelRef<ChrelString> query(ChrelMakeStringFromTexts(context, text, nullptr));
  return context->GetOrMakeDatabase()->FindByDescription(*query.Get());
}

// The file when it exists and is not a folder, else null.
ChrelProfile* OpenIfFile(ChrelGlobals* context, const ChrelPath& path) {
  uint64_t time = 0, size = 0;
  // The time and size are thrown away; the call serves only as a test that the file exists. An
  // empty path is caught first, so the file system is not asked about it.
  if (path.empty() || !ChrelFileTimeAndSize(path, time, size) ||
      ChrelIsDirectory(path))
    return nullptr;
  return ChrelOpenFileProfile(context, path);
}

}  // namespace

// Searches the profile database first for both codes. They differ when nothing is found: "gtht"
// throws, while "ginp" falls back to a profile built on the spot.
ChrelProfile* ChrelFindFilmProfile(ChrelGlobals* context, uint32_t code) {
  if (code == ChrelFourCC("gtht")) {
    // Order is preference: the "Preview 2" profile wins when both are installed, and the older
    // name is only tried after it is missing.
    for (const char* name : {"Kodak 2383 Theater Preview 2 (by Nelvo)",
                             "Kodak 2383 Theater Preview (by Nelvo)"})
      if (ChrelProfile* found = FindByDescription(context, name)) return found;
    ThrowChrelException(kChrelMissingProfile);
  }
  if (code == ChrelFourCC("ginp")) {
    if (ChrelProfile* found =
            FindByDescription(context, kChrelPrintingDensityDescription))
      return found;
    // The bytes are a local that ends with this function, so the profile must be made from a copy
    // of them.
    const ChrelProfileBytes bytes = ChrelMakePrintingDensityProfile(context);
    return ChrelMakeMemoryProfileCopy(context, bytes.data(),
                                      uint32_t(bytes.size()));
  }
  ThrowChrelException(kChrelBadParameter);
}

ChrelProfile* ChrelOpenProfileFile(ChrelGlobals* context,
                                   const ChrelPath& name) {
  // An empty name counts as not found. ChrelOpenProfileByName turns that into
  // kChrelUnsupportedProfile.
  if (name.empty()) return nullptr;
  // A path names its file; a bare name is looked for in the colour folders.
  if (name.find(kChrelPathSeparator) != ChrelPath::npos)
    return OpenIfFile(context, name);
  ChrelPath folder;
  // The system folder comes first, so a file there hides one of the same name in the user's
  // folder. If a folder can't be determined, its step is skipped and the search goes on.
  if (ChrelGetSystemColorFolder(context, false, folder)) {
    ChrelPath path = folder;
    ChrelJoinPath(path, name);
    if (ChrelProfile* found = OpenIfFile(context, path)) return found;
  }
  // Reuses `folder`, overwriting the system path, and joins the name onto it in place because
  // nothing needs the bare folder afterwards.
  if (ChrelGetUserICCFolder(folder)) {
    ChrelJoinPath(folder, name);
    if (ChrelProfile* found = OpenIfFile(context, folder)) return found;
  }
  return nullptr;
}

// The throwing form of ChrelOpenProfileFile, for callers such as ChrelOpenNamedProfile that want a
// missing file reported as a status instead of a null.
ChrelProfile* ChrelOpenProfileByName(ChrelGlobals* context,
                                     const ChrelPath& name) {
  ChrelProfile* found = ChrelOpenProfileFile(context, name);
  if (!found) ThrowChrelException(kChrelUnsupportedProfile);
  return found;
}

uint32_t ChrelFindFilmEmulationProfile(ChrelGlobals* context,
                                       ChrelProfile** result, uint32_t code) {
  // Checked outside ChrelEntry, because both the work and the failure handler write through this
  // pointer.
  if (!result) return kChrelBadParameter;
  *result = nullptr;
  return ChrelEntry(
      context, [&] { *result = ChrelFindFilmProfile(context, code); },
      [&] { *result = nullptr; });
}

uint32_t ChrelOpenNamedProfile(ChrelGlobals* context, ChrelProfile** result,
                               const char* name) {
  if (!result) return kChrelBadParameter;
  *result = nullptr;
  // No name is a bad argument, not a missing profile.
  if (!name) return kChrelBadParameter;
  return ChrelEntry(
      context,
      [&] {
        ChrelPath wide = ChrelUTF8ToWide(name);
        // An empty conversion of a non-empty name is the sign of invalid UTF-8. For example, a
        // lone byte 0xE9 followed by "n" is not UTF-8 but is "én" in Windows-1252. An empty name
        // skips this branch and ends as kChrelUnsupportedProfile.
        if (wide.empty() && *name) {
          // Not UTF-8: the bytes are taken as Windows-1252 text.
          ChrelRef<ChrelString> text(
              ChrelMakeStringFromCodePage(context, name, ChrelFourCC("MSFT")));
          wide = ChrelPathFromString(*text.Get());
        }
        *result = ChrelOpenProfileByName(context, wide);
      },
      [&] { *result = nullptr; });
}

uint32_t ChrelGetRGBDisplayParameters(ChrelGlobals* context,
                                      ChrelProfile* profile,
                                      ChrelRGBDisplayParameters* result,
                                      uint8_t* flag) {
  return ReadingEntry(context, profile, result, [&] {
    // The flag carries the analysis's own verdict. A flag of 0 is not a failure: the call still
    // returns kChrelOK.
    StoreFlag(flag, ChrelAnalyzeRGBProfile(*profile, *result));
  });
}

uint32_t ChrelGetRGBPrimaries(ChrelGlobals* context, ChrelProfile* profile,
                              ChrelRGBPrimaries* result, uint8_t* flag) {
  return ReadingEntry(context, profile, result, [&] {
    ChrelRGBDisplayParameters parameters;
    uint8_t analysed = 0;
    // Goes through the public reader, which checks the profile and locks again, so its failure
    // arrives as a code and not as an exception.
    const uint32_t code =
        ChrelGetRGBDisplayParameters(context, profile, &parameters, &analysed);
    // Thrown again so that the outer ReadingEntry handles it: a resource code passes through and
    // the others become kChrelBadProfile.
    if (code) ThrowChrelException(code);
    bool exact = false;
    if (!XYZToPrimaries(parameters, *result, exact))
      ThrowChrelException(kChrelBadProfile);
    // 1 only when the analysis said yes and the conversion to primaries was exact. Either one
    // alone gives 0.
    StoreFlag(flag, analysed && exact);
  });
}

uint32_t ChrelGetProfileGamma(ChrelGlobals* context, ChrelProfile* profile,
                              double* result, bool estimate) {
  // Preset so that the caller has a gamma of 1 even when the profile is rejected or the analysis
  // fails.
  if (result) *result = 1;
  return ReadingEntry(context, profile, result, [&] {
    // The estimate looks at the profile directly and doesn't need it to have usable RGB primaries.
    // The other path does, and fails if they can't be derived.
    if (estimate) {
      *result = ChrelEstimateProfileGamma(*profile);
      return;
    }
    ChrelRGBPrimaries primaries;
    const uint32_t code =
        ChrelGetRGBPrimaries(context, profile, &primaries, nullptr);
    if (code) ThrowChrelException(code);
    *result = primaries.gamma;
  });
}

uint32_t ChrelGetGrayDisplayParameters(ChrelGlobals* context,
                                       ChrelProfile* profile,
                                       ChrelGrayDisplayParameters* result,
                                       uint8_t* flag) {
  return ReadingEntry(context, profile, result, [&] {
    ChrelGrayAnalysis gray;
    // The analysis fills a wider local record; only gamma, white and black are handed on to the
    // caller's record below.
    StoreFlag(flag, ChrelAnalyzeGrayProfile(*profile, gray));
    result->gamma = gray.gamma;
    for (int k = 0; k < 3; ++k) {
      result->white[k] = gray.white[k];
      result->black[k] = gray.black[k];
    }
  });
}

uint32_t ChrelGetGrayToneTable(ChrelGlobals* context, ChrelProfile* profile,
                               ChrelCurveTable* table, uint8_t* flag) {
  // A malformed table is refused before the profile is looked at. A null table skips this test and
  // gets the same code from ReadingEntry, after the profile check. Counts of 3 and 4097 are
  // accepted, 2 and 4098 are not.
  if (table && (!table->data ||
                (table->bytesPerEntry != 1 && table->bytesPerEntry != 2) ||
                table->count < 3 || table->count > 4097))
    return kChrelBadParameter;
  return ReadingEntry(context, profile, table, [&] {
    ChrelGrayToneRecord record;
    // Copies the descriptor, not the entries: the copy shares the caller's data pointer, so
    // samples stored through it land in the caller's buffer.
    record.table = *table;
    StoreFlag(flag, ChrelSampleGrayProfile(*profile, record));
  });
}

uint32_t ChrelGetLabProfileRange(ChrelGlobals* context, ChrelProfile* profile,
                                 ChrelLabProfileParameters* result,
                                 uint8_t* flag) {
  return ReadingEntry(context, profile, result, [&] {
    ChrelLabAnalysis lab;
    StoreFlag(flag, ChrelAnalyzeLabProfile(*profile, lab));
    for (int k = 0; k < 3; ++k) {
      result->white[k] = lab.white[k];
      // The black point travels in the record's field named `unused`, so callers that want it must
      // read it from there.
      result->unused[k] = lab.black[k];
    }
    result->aMin = lab.aMin;
    result->aMax = lab.aMax;
    result->bMin = lab.bMin;
    result->bMax = lab.bMax;
  });
}

namespace {

// Writing: the text, or only its length without a buffer; the length is
// reported on failure too.
uint32_t WritingEntry(ChrelGlobals* context, ChrelProfile* profile,
                      int32_t intent, uint32_t capacity, uint32_t* length,
                      uint8_t* buffer,
                      void (*write)(ChrelProfile&, int32_t, ChrelPSBuffer&)) {
  return ChrelEntry(context, [&] {
    ChrelCheckObject(profile, context);
    // Declared outside the inner try so that the handler can still ask it for the length after
    // `write` has thrown.
    ChrelPSBuffer out(buffer, capacity);
    try {
      write(*profile, intent, out);
    } catch (...) {
      if (length) *length = out.Length();
      // Rethrows the same exception, so ChrelEntry still maps it to its proper status after the
      // length has been stored.
      throw;
    }
    if (length) *length = out.Length();
  });
}

}  // namespace

// Meant to be called twice when the size is unknown: first with a null buffer to learn the length,
// then with a buffer of at least that many bytes.
uint32_t ChrelWritePostScriptCSA(ChrelGlobals* context, ChrelProfile* profile,
                                 int32_t intent, uint32_t capacity,
                                 uint32_t* length, uint8_t* buffer) {
  return WritingEntry(context, profile, intent, capacity, length, buffer,
                      &ChrelMakePostScriptCSA);
}

uint32_t ChrelWritePostScriptCRD(ChrelGlobals* context, ChrelProfile* profile,
                                 int32_t intent, uint32_t capacity,
                                 uint32_t* length, uint8_t* buffer) {
  return WritingEntry(context, profile, intent, capacity, length, buffer,
                      &ChrelMakePostScriptCRD);
}

uint32_t ChrelGetVersion2InputProfile(ChrelGlobals* context,
                                      ChrelProfile* profile,
                                      ChrelProfile** result, uint8_t* flag,
                                      const ChrelOptionList* options) {
  // Done before ReadingEntry because that wrapper, unlike ChrelMakingEntry, doesn't clear the
  // result itself.
  if (result) *result = nullptr;
  return ReadingEntry(
      context, profile, result,
      [&] {
        ChrelOptionBlock block = context->Options();
        ChrelApplyOptions(block, *context, options);
        const uint32_t space = profile->ColorSpace();
        bool lut = false;
        // Any one of these lookup-table tags makes the profile more than a plain curve or matrix
        // profile. Once one is found, `lut ||` skips the remaining HasTag calls.
        for (const char* name :
             {"A2B0", "A2B1", "A2B2", "B2A0", "B2A1", "B2A2"}) {
          // The loop variable is a plain pointer, while ChrelFourCC is given an array of four
          // characters and a terminator, so the code is rebuilt as one.
          const char code[5] = {name[0], name[1], name[2], name[3], 0};
          lut = lut || profile->HasTag(ChrelFourCC(code));
        }
        // All of these must hold for the profile to be handed out as it is. A version 2 matrix
        // profile of class "mntr", for example, fails the class test and goes on to the modified
        // copy.
        if ((space == kChrelSpaceRGB || space == kChrelSpaceGray) && !lut &&
            profile->ConnectionSpace() == kChrelSpaceXYZ &&
            profile->DeviceClass() == ChrelFourCC("scnr") &&
            profile->MajorVersion() == 2) {
          StoreFlag(flag, true);
          // The caller gets a reference of its own, so it releases the result the same way whether
          // it is this profile or a new copy.
          profile->Retain();
          *result = profile;
          return;
        }
        StoreFlag(flag, false);
        // Gray needs no further test, while RGB must also behave like a display. The order of the
        // conditions means the transform in IsDisplayLikeRGB is built only for RGB profiles.
        if (!ChrelCanMakeModifiedProfile(*profile) ||
            !((space == kChrelSpaceRGB && IsDisplayLikeRGB(*profile)) ||
              space == kChrelSpaceGray))
          ThrowChrelException(kChrelUnsupportedProfile);
        const ChrelProfileBytes bytes =
            ChrelMakeModifiedInputProfile(context, *profile);
        *result = ChrelMakeMemoryProfileCopy(context, bytes.data(),
                                             uint32_t(bytes.size()));
      },
      kChrelUnsupportedProfile);
}

uint32_t ChrelGetVersion2OutputProfile(ChrelGlobals* context,
                                       ChrelProfile* profile,
                                       ChrelProfile** result, uint8_t* flag,
                                       const ChrelOptionList* options) {
  if (result) *result = nullptr;
  return ReadingEntry(
      context, profile, result,
      [&] {
        ChrelOptionBlock block = context->Options();
        ChrelApplyOptions(block, *context, options);
        // Looser than the input variant: the version alone decides, so lookup tables, class and
        // colour space don't matter here.
        if (profile->MajorVersion() == 2) {
          StoreFlag(flag, true);
          profile->Retain();
          *result = profile;
          return;
        }
        StoreFlag(flag, false);
        if (!ChrelCanMakeModifiedProfile(*profile))
          ThrowChrelException(kChrelUnsupportedProfile);
        const ChrelProfileBytes bytes =
            ChrelMakeModifiedOutputProfile(context, *profile);
        *result = ChrelMakeMemoryProfileCopy(context, bytes.data(),
                                             uint32_t(bytes.size()));
      },
      kChrelUnsupportedProfile);
}

// Pushes seven fixed colours through a transform from the profile to Lab and checks that each
// lands on the expected side of neutral. This rejects profiles whose channels are swapped or
// inverted, without looking at tags.
bool IsDisplayLikeRGB(ChrelProfile& profile) {
  ChrelGlobals* context = profile.Owner();
  ChrelRef<ChrelProfile> lab(ChrelLabD50Profile(context, false));
  ChrelEngineRequest request;
  request.source = &profile;
  request.destination = lab.Get();
  // The same intent that IntentOf supplies for -1.
  request.intent = 1;
  ChrelRef<ChrelTransform> transform(MakeEngineTransform(context, request));
  // Cyan, magenta, yellow, red, green, blue, black.
  const uint8_t rgb[7][4] = {
      {0, 0, 255, 255}, {0, 255, 0, 255}, {0, 255, 255, 0}, {0, 255, 0, 0},
      {0, 0, 255, 0},   {0, 0, 0, 255},   {0, 0, 0, 0}};
  uint8_t out[7][4] = {};
  transform->ApplyToBuffers(rgb, out, 7, ChrelFourCC("prgb"),
                            ChrelFourCC("plab"), false);
  // Each output pixel is four bytes with L, a and b at positions 1 to 3; the input pixels likewise
  // keep R, G and B there, after a padding byte. In 8-bit Lab, 128 is neutral for a and b, so
  // lower a is greener and lower b is bluer.
  auto L = [&](int i) { return out[i][1]; };
  auto a = [&](int i) { return out[i][2]; };
  auto b = [&](int i) { return out[i][3]; };
  enum { kCyan, kMagenta, kYellow, kRed, kGreen, kBlue, kBlack };
  // Black must be no lighter than blue and nearly neutral: a and b may each differ from 128 by at
  // most 19. A black with a = 150 fails, since 150 is above 147.
  return a(kCyan) < 128 && b(kCyan) < 128 && a(kMagenta) > 128 &&
         b(kYellow) > 128 && a(kRed) + b(kRed) > 128 && a(kGreen) < 128 &&
         b(kBlue) < 128 && L(kBlack) <= L(kBlue) && a(kBlack) >= 109 &&
         a(kBlack) <= 147 && b(kBlack) >= 109 && b(kBlack) <= 147;
}

}  // namespace chrel
