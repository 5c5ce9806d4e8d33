// Simple models read back out of profiles: the gammas, colorants, white and
// black of an RGB profile, the gamma of a grey one, the a/b ranges of a Lab
// colour-space profile, and tone curves as one gamma or 256 entries. Each
// worker builds the profile's chain, simplifies it, sorts it into a
// decomposed chain and measures that colour by colour. The RGB, grey and
// Lab analyses are kept in the profile, so asking twice costs nothing.
#pragma once

#include <cstdint>

#include "chrel/icc/chrel_display_parameters.h"
#include "chrel/icc/chrel_matrix.h"
#include "chrel/profiles/chrel_profile_tags.h"

namespace chrel {

class ChrelProfile;
class ICCDecomposedChain;
struct ChrelLutDescription;

// 18 doubles: the gammas, then red, green, blue, white and black XYZ.
using ChrelRGBAnalysis = ChrelRGBDisplayParameters;

struct ChrelGrayAnalysis {
  double gamma = 0;
  double white[3] = {};
  double black[3] = {};
};

struct ChrelLabAnalysis {
  double white[3] = {};
  double black[3] = {};
  int32_t aMin = -128;
  int32_t aMax = 127;
  int32_t bMin = -128;
  int32_t bMax = 127;
};

// A grey tone table to fill: the caller gives bytes per entry (1 or 2),
// the count and the entries; white and black come back.
struct ChrelGrayToneRecord {
  ChrelCurveTable table;  // data points at writable entries
  double white[3] = {};
  double black[3] = {};
};

// Tone curves: one 8.8 gamma (count 1) or 256 entries of 2 bytes, each
// allocated from the context; FreeToneCurves gives them back.
struct ChrelMatrixTRCData {
  ChrelMatrix3by4 colorants;  // columns red, green, blue
  ChrelCurveTable curves[3];
};

struct ChrelGrayTRCData {
  ChrelCurveTable curve;
};

void FreeToneCurves(ChrelGlobals* context, ChrelCurveTable* curves, int count);

// The matrix from measured PCS XYZ to the media-relative XYZ of `profile`.
// 'bPro' for a white not above 0 or a singular "chad".
void AdaptationToMedia(ChrelProfile& profile, const ICCDecomposedChain& chain,
                       ChrelMatrix3by4& out);

[[nodiscard]] bool ChrelAnalyzeRGBProfile(ChrelProfile& profile,
                                          ChrelRGBAnalysis& out);
[[nodiscard]] bool ChrelAnalyzeGrayProfile(ChrelProfile& profile,
                                           ChrelGrayAnalysis& out);
[[nodiscard]] bool ChrelSampleGrayProfile(ChrelProfile& profile,
                                          ChrelGrayToneRecord& record);
[[nodiscard]] bool ChrelAnalyzeLabProfile(ChrelProfile& profile,
                                          ChrelLabAnalysis& out);
// False for another colour space or a failure other than a resource one.
[[nodiscard]] bool ChrelMakeMatrixTRCFromProfile(ChrelProfile& profile,
                                                 int32_t intent,
                                                 ChrelMatrixTRCData& record);
[[nodiscard]] bool ChrelMakeInverseTRCFromProfile(ChrelProfile& profile,
                                                  int32_t intent,
                                                  ChrelCurveTable curves[3]);
[[nodiscard]] bool ChrelMakeGrayTRCFromProfile(ChrelProfile& profile,
                                               int32_t intent,
                                               ChrelGrayTRCData& record);
// A 16-bit lut of the profile's device-to-PCS (`toPCS`) or PCS-to-device
// chain for `intent`, in the version 2 conventions; false when the chain
// cannot be put in that form (resource failures go on).
[[nodiscard]] bool ChrelExportLutFromProfile(ChrelProfile& profile,
                                             int32_t intent, bool toPCS,
                                             ChrelLutDescription& record);
[[nodiscard]] double ChrelEstimateProfileGamma(ChrelProfile& profile);

}  // namespace chrel
