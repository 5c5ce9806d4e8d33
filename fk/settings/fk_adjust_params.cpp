/*
 * Two constant tables describe the adjustment values and switches, and small lookup functions read
 * them by index, so a name, range, default, scale or governing switch is stated in one place. A
 * row's position is its index, which ties the tables to the enums in the header. The lookups check
 * the index before they touch a table and answer a fallback for one past the end. Several
 * classifying functions use index ranges instead of table columns and therefore depend on the
 * order of the enum. The tables are constant, so no call depends on an earlier one.
 */
#include "fk/settings/fk_adjust_params.h"

#include <iterator>

#include "fk/settings/fk_params.h"
#include "fk/settings/fk_process_version.h"

namespace {

// One row of the value table. Limits and defaults are stored integers with the scale already
// multiplied in: SharpenRadius with 5, 30 and scale 10 runs from 0.5 to 3.0 as displayed.
struct ParamInfo {
  const char* name;
  int32_t min;
  int32_t max;
  // Differs from the neutral default for five values only: Shadows 5, Brightness 50, Contrast 25,
  // Sharpness 25 and ColorNoiseReduction 25, all of which are 0 when neutral.
  int32_t standard;  // defaults mode 1
  // Not always zero: PerspectiveScale is neutral at 100, and PostCropVignetteStyle at 1 because
  // its range 1 to 3 has no zero. fk_adjust_set::ApplyEnableFlags writes this number when the
  // value's group is switched off.
  int32_t neutral;   // defaults mode 2
  // An Exposure of 125 with scale 100 stands for 1.25. A new scale changes what stored numbers
  // mean, so the limits and defaults of the row have to move with it.
  int32_t scale;
  // A switch index that serves directly as a subscript into the flags of a set, or kNoGroup, which
  // must be ruled out first.
  int32_t group;
};

// Negative, so it cannot be mistaken for a switch; 0 would not do, because it is the index of
// ConvertToGrayscale.
constexpr int32_t kNoGroup = kAdjustNoGroup;

// clang-format off
const ParamInfo kParams[kAdjustParamCount] = {
    {"Exposure", -400, 400, 0, 0, 100, kNoGroup},  // 0
    {"Shadows", 0, 100, 5, 0, 1, kNoGroup},  // 1
    {"Brightness", -150, 150, 50, 0, 1, kNoGroup},  // 2
    {"Contrast", -50, 100, 25, 0, 1, kNoGroup},  // 3
    {"Saturation", -100, 100, 0, 0, 1, kNoGroup},  // 4
    {"Sharpness", 0, 150, 25, 0, 1, kFlagEnableDetail},  // 5
    {"LuminanceSmoothing", 0, 100, 0, 0, 1, kFlagEnableDetail},  // 6
    {"ColorNoiseReduction", 0, 100, 25, 0, 1, kFlagEnableDetail},  // 7
    {"ChromaticAberrationR", -100, 100, 0, 0, 1, kFlagEnableLensCorrections},  // 8
    {"ChromaticAberrationB", -100, 100, 0, 0, 1, kFlagEnableLensCorrections},  // 9
    {"VignetteAmount", -100, 100, 0, 0, 1, kFlagEnableLensCorrections},  // 10
    {"VignetteMidpoint", 0, 100, 50, 50, 1, kFlagEnableLensCorrections},  // 11
    {"ShadowTint", -100, 100, 0, 0, 1, kFlagEnableCalibration},  // 12
    {"RedHue", -100, 100, 0, 0, 1, kFlagEnableCalibration},  // 13
    {"RedSaturation", -100, 100, 0, 0, 1, kFlagEnableCalibration},  // 14
    {"GreenHue", -100, 100, 0, 0, 1, kFlagEnableCalibration},  // 15
    {"GreenSaturation", -100, 100, 0, 0, 1, kFlagEnableCalibration},  // 16
    {"BlueHue", -100, 100, 0, 0, 1, kFlagEnableCalibration},  // 17
    {"BlueSaturation", -100, 100, 0, 0, 1, kFlagEnableCalibration},  // 18
    {"FillLight", 0, 100, 0, 0, 1, kNoGroup},  // 19
    {"Vibrance", -100, 100, 0, 0, 1, kNoGroup},  // 20
    {"HighlightRecovery", 0, 100, 0, 0, 1, kNoGroup},  // 21
    {"Clarity", -100, 100, 0, 0, 1, kNoGroup},  // 22
    {"Defringe", 0, 2, 0, 0, 1, kFlagEnableLensCorrections},  // 23
    {"GrayMixerRed", -100, 100, 0, 0, 1, kFlagEnableGrayscaleMix},  // 24
    {"GrayMixerOrange", -100, 100, 0, 0, 1, kFlagEnableGrayscaleMix},  // 25
    {"GrayMixerYellow", -100, 100, 0, 0, 1, kFlagEnableGrayscaleMix},  // 26
    {"GrayMixerGreen", -100, 100, 0, 0, 1, kFlagEnableGrayscaleMix},  // 27
    {"GrayMixerAqua", -100, 100, 0, 0, 1, kFlagEnableGrayscaleMix},  // 28
    {"GrayMixerBlue", -100, 100, 0, 0, 1, kFlagEnableGrayscaleMix},  // 29
    {"GrayMixerPurple", -100, 100, 0, 0, 1, kFlagEnableGrayscaleMix},  // 30
    {"GrayMixerMagenta", -100, 100, 0, 0, 1, kFlagEnableGrayscaleMix},  // 31
    {"HueAdjustmentRed", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 32
    {"HueAdjustmentOrange", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 33
    {"HueAdjustmentYellow", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 34
    {"HueAdjustmentGreen", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 35
    {"HueAdjustmentAqua", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 36
    {"HueAdjustmentBlue", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 37
    {"HueAdjustmentPurple", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 38
    {"HueAdjustmentMagenta", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 39
    {"SaturationAdjustmentRed", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 40
    {"SaturationAdjustmentOrange", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 41
    {"SaturationAdjustmentYellow", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 42
    {"SaturationAdjustmentGreen", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 43
    {"SaturationAdjustmentAqua", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 44
    {"SaturationAdjustmentBlue", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 45
    {"SaturationAdjustmentPurple", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 46
    {"SaturationAdjustmentMagenta", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 47
    {"LuminanceAdjustmentRed", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 48
    {"LuminanceAdjustmentOrange", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 49
    {"LuminanceAdjustmentYellow", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 50
    {"LuminanceAdjustmentGreen", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 51
    {"LuminanceAdjustmentAqua", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 52
    {"LuminanceAdjustmentBlue", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 53
    {"LuminanceAdjustmentPurple", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 54
    {"LuminanceAdjustmentMagenta", -100, 100, 0, 0, 1, kFlagEnableColorAdjustments},  // 55
    {"SplitToningShadowHue", 0, 360, 0, 0, 1, kFlagEnableSplitToning},  // 56
    {"SplitToningShadowSaturation", 0, 100, 0, 0, 1, kFlagEnableSplitToning},  // 57
    {"SplitToningHighlightHue", 0, 360, 0, 0, 1, kFlagEnableSplitToning},  // 58
    {"SplitToningHighlightSaturation", 0, 100, 0, 0, 1, kFlagEnableSplitToning},  // 59
    {"SplitToningBalance", -100, 100, 0, 0, 1, kFlagEnableSplitToning},  // 60
    {"ParametricShadows", -100, 100, 0, 0, 1, kFlagEnableToneCurve},  // 61
    {"ParametricDarks", -100, 100, 0, 0, 1, kFlagEnableToneCurve},  // 62
    {"ParametricLights", -100, 100, 0, 0, 1, kFlagEnableToneCurve},  // 63
    {"ParametricHighlights", -100, 100, 0, 0, 1, kFlagEnableToneCurve},  // 64
    {"ParametricShadowSplit", 10, 70, 25, 25, 1, kFlagEnableToneCurve},  // 65
    {"ParametricMidtoneSplit", 20, 80, 50, 50, 1, kFlagEnableToneCurve},  // 66
    {"ParametricHighlightSplit", 30, 90, 75, 75, 1, kFlagEnableToneCurve},  // 67
    {"SharpenRadius", 5, 30, 10, 10, 10, kFlagEnableDetail},  // 68
    {"SharpenDetail", 0, 100, 25, 25, 1, kFlagEnableDetail},  // 69
    {"SharpenEdgeMasking", 0, 100, 0, 0, 1, kFlagEnableDetail},  // 70
    {"PostCropVignetteAmount", -100, 100, 0, 0, 1, kFlagEnableEffects},  // 71
    {"PostCropVignetteMidpoint", 0, 100, 50, 50, 1, kFlagEnableEffects},  // 72
    {"PostCropVignetteFeather", 0, 100, 50, 50, 1, kFlagEnableEffects},  // 73
    {"PostCropVignetteRoundness", -100, 100, 0, 0, 1, kFlagEnableEffects},  // 74
    {"PostCropVignetteStyle", 1, 3, 1, 1, 1, kFlagEnableEffects},  // 75
    {"PostCropVignetteHighlightContrast", 0, 100, 0, 0, 1, kFlagEnableEffects},  // 76
    {"GrainAmount", 0, 100, 0, 0, 1, kFlagEnableEffects},  // 77
    {"GrainSize", 0, 100, 25, 25, 1, kFlagEnableEffects},  // 78
    {"GrainFrequency", 0, 100, 50, 50, 1, kFlagEnableEffects},  // 79
    {"LuminanceNoiseReductionDetail", 0, 100, 50, 50, 1, kFlagEnableDetail},  // 80
    {"ColorNoiseReductionDetail", 0, 100, 50, 50, 1, kFlagEnableDetail},  // 81
    {"LuminanceNoiseReductionContrast", 0, 100, 0, 0, 1, kFlagEnableDetail},  // 82
    {"LensProfileEnable", 0, 1, 0, 0, 1, kFlagEnableLensCorrections},  // 83
    {"LensManualDistortionAmount", -100, 100, 0, 0, 1, kFlagEnableLensCorrections},  // 84
    {"PerspectiveVertical", -100, 100, 0, 0, 1, kFlagEnableLensCorrections},  // 85
    {"PerspectiveHorizontal", -100, 100, 0, 0, 1, kFlagEnableLensCorrections},  // 86
    {"PerspectiveRotate", -100, 100, 0, 0, 10, kFlagEnableLensCorrections},  // 87
    {"PerspectiveScale", 50, 150, 100, 100, 1, kFlagEnableLensCorrections},  // 88
};
// clang-format on

struct FlagInfo {
  const char* name;
  // Either kFlagFalse or kFlagTrue in the rows below; the unset state comes only from sets built
  // or made undefined without defaults.
  int32_t initial;
};

// Rows follow the kFlag indexes. The three mode switches start off and the twelve enable switches
// start on, so a set with defaults hides none of its groups.
const FlagInfo kFlags[kAdjustFlagCount] = {
    {"ConvertToGrayscale", 0},              // 0
    {"AutoGrayscaleMix", 0},                // 1
    {"AutoTone", 0},                        // 2
    {"EnableToneCurve", 1},                 // 3
    {"EnableSplitToning", 1},               // 4
    {"EnableGrayscaleMix", 1},              // 5
    {"EnableColorAdjustments", 1},          // 6
    {"EnableDetail", 1},                    // 7
    {"EnableLensCorrections", 1},           // 8
    {"EnableEffects", 1},                   // 9
    {"EnableCalibration", 1},               // 10
    {"EnableRetouch", 1},                   // 11
    {"EnableRedEye", 1},                    // 12
    {"EnablePaintBasedCorrections", 1},     // 13
    {"EnableGradientBasedCorrections", 1},  // 14
};

// Entry i belongs to value i, so these have to stay the first four values. The length also decides
// HasAutoFlag, and through it which auto marks fk_adjust_set::IsEqual compares.
const char* const kAutoNames[] = {"AutoExposure", "AutoShadows",
                                  "AutoBrightness", "AutoContrast"};

static_assert(std::size(kParams) == kAdjustParamCount);

}  // namespace

// The pointer refers to a string literal, so the caller neither frees it nor has to copy it to
// keep it.
const char* AdjustParamName(uint32_t index) {
  return index < kAdjustParamCount ? kParams[index].name : nullptr;
}

const char* AdjustAutoName(uint32_t index) {
  return index < std::size(kAutoNames) ? kAutoNames[index] : nullptr;
}

const char* AdjustFlagName(uint32_t index) {
  return index < kAdjustFlagCount ? kFlags[index].name : nullptr;
}

int32_t AdjustParamMin(uint32_t index) {
  return index < kAdjustParamCount ? kParams[index].min : -100;
}

int32_t AdjustParamMax(uint32_t index) {
  return index < kAdjustParamCount ? kParams[index].max : 100;
}

// Any mode other than unset and neutral is taken as standard. Brightness gives 50 for mode 1, 0
// for mode 2 and -999999 for mode 0.
int32_t AdjustParamDefault(uint32_t index, uint32_t mode) {
  // Tested before the index, so that mode 0 also answers the unset marker for an index outside the
  // table; index 200 gives -999999 here but 0 in the other modes.
  if (mode == kAdjustDefaultsUnset) return kAdjustUnset;
  if (index >= kAdjustParamCount) return 0;
  return mode == kAdjustDefaultsNeutral ? kParams[index].neutral
                                        : kParams[index].standard;
}

int32_t AdjustParamScale(uint32_t index) {
  return index < kAdjustParamCount ? kParams[index].scale : 1;
}

// Callers compare the answer with kAdjustNoGroup before using it as a switch index.
int32_t AdjustParamGroup(uint32_t index) {
  return index < kAdjustParamCount ? kParams[index].group : kAdjustNoGroup;
}

bool HasAutoFlag(uint32_t index) { return index < std::size(kAutoNames); }

// Wider than HasAutoFlag: FillLight and HighlightRecovery are worked out by automatic tone
// although they have no auto name of their own. The first comparison relies on Contrast being
// index 3, with the other three tone values below it.
bool IsAutoToneParam(uint32_t index) {
  return index <= kAdjustContrast || index == kAdjustFillLight ||
         index == kAdjustHighlightRecovery;
}

// Covers the eight indexes 24 to 31; a value inserted between them would be treated as part of the
// gray mix.
bool IsGrayMixerParam(uint32_t index) {
  return index >= kAdjustGrayMixerRed && index <= kAdjustGrayMixerMagenta;
}

// One range test covers three families of eight, hue, saturation and luminance, because they lie
// side by side at 32 to 55.
bool IsColorAdjustmentParam(uint32_t index) {
  return index >= kAdjustHueAdjustmentRed &&
         index <= kAdjustLuminanceAdjustmentMagenta;
}

// The lower bound keeps out the three mode switches, which ApplyEnableFlags must not force on.
bool IsEnableFlag(uint32_t index) {
  return index >= kFlagEnableToneCurve && index < kAdjustFlagCount;
}

int32_t DefaultFlagValue(uint32_t index) {
  return index < kAdjustFlagCount ? kFlags[index].initial : kFlagFalse;
}

// Asks only about the process version. Whether a value matters beside the other settings, such as
// a vignette midpoint without a vignette, is answered by fk_adjust_set::IsParamRelevant.
bool IsParamSupported(uint32_t index, uint32_t processVersion) {
  switch (index) {
    case kAdjustSharpness:
    case kAdjustSharpenRadius:
    case kAdjustSharpenDetail:
    case kAdjustSharpenEdgeMasking:
    case kAdjustLuminanceSmoothing:
    case kAdjustColorNoiseReduction:
    case kAdjustLuminanceNoiseReductionDetail:
    case kAdjustColorNoiseReductionDetail:
    case kAdjustLuminanceNoiseReductionContrast:
      return fk_process_version(processVersion).Is5_7OrNewer();
    case kAdjustDefringe:
      // The value keeps its row and index all the same, since removing them would shift every
      // later index.
      return false;
    default:
      // An index outside the table also ends here and counts as supported, so this is no range
      // check.
      return true;
  }
}

// Reads the version word from the settings' own adjustment set and leaves the decision to the
// overload above, so both give the same answer for the same version.
bool IsParamSupported(uint32_t index, const fk_params& params) {
  return IsParamSupported(index, params.fAdjust.fProcessVersion.Word());
}
