// The flat entry points that make profiles from parameters, read such
// parameters back out of profiles and hand out version 2 copies. Each
// checks its arguments, works under the context's lock and answers a
// four-character status (0 for success).
#pragma once

#include <cstdint>

#include "chrel/api/chrel_entry.h"
#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_options.h"
#include "chrel/icc/chrel_display_parameters.h"
#include "chrel/icc/chrel_profile_analysis.h"
#include "chrel/io/chrel_files.h"
#include "chrel/profiles/chrel_device_model.h"
#include "chrel/profiles/chrel_generic_profiles.h"
#include "chrel/profiles/chrel_jpx_profiles.h"
#include "chrel/profiles/chrel_profile_kinds.h"

namespace chrel {

class ChrelProfile;
class ChrelString;

// Making: a null result is 'parm' before anything else; failures leave the
// result null.
uint32_t ChrelCreateRGBDisplayProfile(ChrelGlobals* context,
                                      ChrelProfile** result,
                                      const ChrelRGBDisplayParameters* display,
                                      int32_t intent, const void* options);
uint32_t ChrelCreateRGBProfileFromPrimaries(ChrelGlobals* context,
                                            ChrelProfile** result,
                                            const ChrelRGBPrimaries* primaries,
                                            int32_t intent,
                                            const void* options);
uint32_t ChrelCreateGrayDisplayProfile(
    ChrelGlobals* context, ChrelProfile** result,
    const ChrelGrayDisplayParameters* display, int32_t intent,
    const void* options);
uint32_t ChrelCreateLabProfile(ChrelGlobals* context, ChrelProfile** result,
                               const ChrelLabProfileParameters* parameters,
                               int32_t intent, const void* options);
uint32_t ChrelCreateBlackOutputProfile(
    ChrelGlobals* context, ChrelProfile** result,
    const ChrelBlackOutputParameters* parameters, int32_t intent,
    const void* options);
// `reserved` must be 0.
uint32_t ChrelCreateCMYKModelProfile(ChrelGlobals* context,
                                     ChrelProfile** result,
                                     const ChrelCMYKModel* model,
                                     int32_t intent, const void* options,
                                     uint32_t reserved);
uint32_t ChrelCreateCMYKProfile(ChrelGlobals* context, ChrelProfile** result,
                                const ChrelCMYKProfileParameters* parameters,
                                int32_t intent, const void* options);
// The model is copied before the lock is taken.
uint32_t ChrelCreateDeviceModelProfile(ChrelGlobals* context,
                                       ChrelProfile** result,
                                       const ChrelDeviceModel* model,
                                       int32_t intent, const void* options);
uint32_t ChrelCreateJPXLabProfile(ChrelGlobals* context, ChrelProfile** result,
                                  const uint8_t* bits,
                                  const ChrelJPXLabParameters* parameters);
uint32_t ChrelCreateLUTProfile(ChrelGlobals* context, ChrelProfile** result,
                               const ChrelString* path, uint32_t format,
                               const ChrelString* description, uint32_t extra);
uint32_t ChrelCreateLinearRGBProfile(ChrelGlobals* context,
                                     ChrelProfile** result,
                                     ChrelProfile* source,
                                     const ChrelString* description);
// Film codes "gtht" (theater preview, 'misP' when the database has none)
// and "ginp" (printing density, built in when the database has none);
// 'parm' for other codes.
uint32_t ChrelFindFilmEmulationProfile(ChrelGlobals* context,
                                       ChrelProfile** result, uint32_t code);
// A profile file by path, or by file name in the colour folders; 'uPro'
// when there is none, 'parm' for a null name.
uint32_t ChrelOpenNamedProfile(ChrelGlobals* context, ChrelProfile** result,
                               const char* name);
uint32_t ChrelGetLabD50Profile(ChrelGlobals* context, ChrelProfile** result,
                               uint32_t sixteenBit);

// Reading: 'parm' for a null record; failures other than resource ones are
// 'bPro'. `flag` may be null.
uint32_t ChrelGetRGBDisplayParameters(ChrelGlobals* context,
                                      ChrelProfile* profile,
                                      ChrelRGBDisplayParameters* result,
                                      uint8_t* flag);
uint32_t ChrelGetRGBPrimaries(ChrelGlobals* context, ChrelProfile* profile,
                              ChrelRGBPrimaries* result, uint8_t* flag);
uint32_t ChrelGetProfileGamma(ChrelGlobals* context, ChrelProfile* profile,
                              double* result, bool estimate);
uint32_t ChrelGetGrayDisplayParameters(ChrelGlobals* context,
                                       ChrelProfile* profile,
                                       ChrelGrayDisplayParameters* result,
                                       uint8_t* flag);
// The table needs data, 1 or 2 bytes per entry and 3 to 4097 entries.
uint32_t ChrelGetGrayToneTable(ChrelGlobals* context, ChrelProfile* profile,
                               ChrelCurveTable* table, uint8_t* flag);
uint32_t ChrelGetLabProfileRange(ChrelGlobals* context, ChrelProfile* profile,
                                 ChrelLabProfileParameters* result,
                                 uint8_t* flag);

// Writing: the CSA or CRD text into `buffer` of `capacity` bytes, or only
// its length with no buffer; 'strO' when it does not fit.
uint32_t ChrelWritePostScriptCSA(ChrelGlobals* context, ChrelProfile* profile,
                                 int32_t intent, uint32_t capacity,
                                 uint32_t* length, uint8_t* buffer);
uint32_t ChrelWritePostScriptCRD(ChrelGlobals* context, ChrelProfile* profile,
                                 int32_t intent, uint32_t capacity,
                                 uint32_t* length, uint8_t* buffer);

// The profile itself (flag 1) when it already is a plain version 2 input
// profile, else a modified copy (flag 0); 'uPro' when neither can be.
uint32_t ChrelGetVersion2InputProfile(ChrelGlobals* context,
                                      ChrelProfile* profile,
                                      ChrelProfile** result, uint8_t* flag,
                                      const ChrelOptionList* options);

// The profile itself (flag 1) for a version 2 profile, else a modified
// output copy (flag 0).
uint32_t ChrelGetVersion2OutputProfile(ChrelGlobals* context,
                                       ChrelProfile* profile,
                                       ChrelProfile** result, uint8_t* flag,
                                       const ChrelOptionList* options);

// The workers of the two above (one reference for the caller).
[[nodiscard]] ChrelProfile* ChrelFindFilmProfile(ChrelGlobals* context,
                                                 uint32_t code);
// Null when no such profile file exists.
[[nodiscard]] ChrelProfile* ChrelOpenProfileFile(ChrelGlobals* context,
                                                 const ChrelPath& name);
// 'uPro' when no such profile file exists.
[[nodiscard]] ChrelProfile* ChrelOpenProfileByName(ChrelGlobals* context,
                                                   const ChrelPath& name);

// Whether an RGB profile maps cyan, magenta, yellow, the primaries and
// black where a display's would land in Lab.
[[nodiscard]] bool IsDisplayLikeRGB(ChrelProfile& profile);

// The shared wrapper of the making entry points, open for tests: `build`
// returns profile bytes.
template <class Build>
uint32_t ChrelMakingEntry(ChrelGlobals* context, ChrelProfile** result,
                          Build&& build) {
  if (!result) return kChrelBadParameter;
  *result = nullptr;
  return ChrelEntry(
      context,
      [&] {
        const ChrelProfileBytes bytes = build();
        *result = ChrelMakeMemoryProfileCopy(context, bytes.data(),
                                             uint32_t(bytes.size()));
      },
      [&] { *result = nullptr; });
}

}  // namespace chrel
