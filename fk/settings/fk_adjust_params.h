// The vocabulary of the adjustment settings: 89 integer values and 15
// three-state switches, each known by index. The index is a value's
// identity; its name is its property name in the settings namespace. Every
// reader, writer, comparer and render stage goes through the functions
// here for names, ranges, defaults, scales and the switch that governs a
// value.
#pragma once

#include <cstdint>

class fk_params;

// A value that was not given or is to be worked out automatically.
inline constexpr int32_t kAdjustUnset = -999999;

// Switch states.
inline constexpr int32_t kFlagFalse = 0;
inline constexpr int32_t kFlagTrue = 1;
inline constexpr int32_t kFlagUnset = 2;

inline constexpr uint32_t kAdjustParamCount = 89;
inline constexpr uint32_t kAdjustFlagCount = 15;

// What a value's group answers when no switch governs it.
inline constexpr int32_t kAdjustNoGroup = -1000;

// Defaults modes: 0 everything unset, 1 standard, 2 neutral.
enum : uint32_t {
  kAdjustDefaultsUnset = 0,
  kAdjustDefaultsStandard = 1,
  kAdjustDefaultsNeutral = 2
};

// Value indexes.
enum : uint32_t {
  kAdjustExposure = 0,
  kAdjustShadows = 1,
  kAdjustBrightness = 2,
  kAdjustContrast = 3,
  kAdjustSaturation = 4,
  kAdjustSharpness = 5,
  kAdjustLuminanceSmoothing = 6,
  kAdjustColorNoiseReduction = 7,
  kAdjustChromaticAberrationR = 8,
  kAdjustChromaticAberrationB = 9,
  kAdjustVignetteAmount = 10,
  kAdjustVignetteMidpoint = 11,
  kAdjustShadowTint = 12,
  kAdjustRedHue = 13,
  kAdjustRedSaturation = 14,
  kAdjustGreenHue = 15,
  kAdjustGreenSaturation = 16,
  kAdjustBlueHue = 17,
  kAdjustBlueSaturation = 18,
  kAdjustFillLight = 19,
  kAdjustVibrance = 20,
  kAdjustHighlightRecovery = 21,
  kAdjustClarity = 22,
  kAdjustDefringe = 23,
  kAdjustGrayMixerRed = 24,
  kAdjustGrayMixerOrange = 25,
  kAdjustGrayMixerYellow = 26,
  kAdjustGrayMixerGreen = 27,
  kAdjustGrayMixerAqua = 28,
  kAdjustGrayMixerBlue = 29,
  kAdjustGrayMixerPurple = 30,
  kAdjustGrayMixerMagenta = 31,
  kAdjustHueAdjustmentRed = 32,
  kAdjustHueAdjustmentOrange = 33,
  kAdjustHueAdjustmentYellow = 34,
  kAdjustHueAdjustmentGreen = 35,
  kAdjustHueAdjustmentAqua = 36,
  kAdjustHueAdjustmentBlue = 37,
  kAdjustHueAdjustmentPurple = 38,
  kAdjustHueAdjustmentMagenta = 39,
  kAdjustSaturationAdjustmentRed = 40,
  kAdjustSaturationAdjustmentOrange = 41,
  kAdjustSaturationAdjustmentYellow = 42,
  kAdjustSaturationAdjustmentGreen = 43,
  kAdjustSaturationAdjustmentAqua = 44,
  kAdjustSaturationAdjustmentBlue = 45,
  kAdjustSaturationAdjustmentPurple = 46,
  kAdjustSaturationAdjustmentMagenta = 47,
  kAdjustLuminanceAdjustmentRed = 48,
  kAdjustLuminanceAdjustmentOrange = 49,
  kAdjustLuminanceAdjustmentYellow = 50,
  kAdjustLuminanceAdjustmentGreen = 51,
  kAdjustLuminanceAdjustmentAqua = 52,
  kAdjustLuminanceAdjustmentBlue = 53,
  kAdjustLuminanceAdjustmentPurple = 54,
  kAdjustLuminanceAdjustmentMagenta = 55,
  kAdjustSplitToningShadowHue = 56,
  kAdjustSplitToningShadowSaturation = 57,
  kAdjustSplitToningHighlightHue = 58,
  kAdjustSplitToningHighlightSaturation = 59,
  kAdjustSplitToningBalance = 60,
  kAdjustParametricShadows = 61,
  kAdjustParametricDarks = 62,
  kAdjustParametricLights = 63,
  kAdjustParametricHighlights = 64,
  kAdjustParametricShadowSplit = 65,
  kAdjustParametricMidtoneSplit = 66,
  kAdjustParametricHighlightSplit = 67,
  kAdjustSharpenRadius = 68,
  kAdjustSharpenDetail = 69,
  kAdjustSharpenEdgeMasking = 70,
  kAdjustPostCropVignetteAmount = 71,
  kAdjustPostCropVignetteMidpoint = 72,
  kAdjustPostCropVignetteFeather = 73,
  kAdjustPostCropVignetteRoundness = 74,
  kAdjustPostCropVignetteStyle = 75,
  kAdjustPostCropVignetteHighlightContrast = 76,
  kAdjustGrainAmount = 77,
  kAdjustGrainSize = 78,
  kAdjustGrainFrequency = 79,
  kAdjustLuminanceNoiseReductionDetail = 80,
  kAdjustColorNoiseReductionDetail = 81,
  kAdjustLuminanceNoiseReductionContrast = 82,
  kAdjustLensProfileEnable = 83,
  kAdjustLensManualDistortionAmount = 84,
  kAdjustPerspectiveVertical = 85,
  kAdjustPerspectiveHorizontal = 86,
  kAdjustPerspectiveRotate = 87,
  kAdjustPerspectiveScale = 88,
};

// Switch indexes; 3 and up are the enable switches.
enum : uint32_t {
  kFlagConvertToGrayscale = 0,
  kFlagAutoGrayscaleMix = 1,
  kFlagAutoTone = 2,
  kFlagEnableToneCurve = 3,
  kFlagEnableSplitToning = 4,
  kFlagEnableGrayscaleMix = 5,
  kFlagEnableColorAdjustments = 6,
  kFlagEnableDetail = 7,
  kFlagEnableLensCorrections = 8,
  kFlagEnableEffects = 9,
  kFlagEnableCalibration = 10,
  kFlagEnableRetouch = 11,
  kFlagEnableRedEye = 12,
  kFlagEnablePaintBasedCorrections = 13,
  kFlagEnableGradientBasedCorrections = 14,
};

// The first value of each hue-band family (eight values each, in the
// order Red, Orange, Yellow, Green, Aqua, Blue, Purple, Magenta).
inline constexpr uint32_t kAdjustGrayMixerFirst = kAdjustGrayMixerRed;
inline constexpr uint32_t kAdjustHueFirst = kAdjustHueAdjustmentRed;
inline constexpr uint32_t kAdjustSaturationFirst =
    kAdjustSaturationAdjustmentRed;
inline constexpr uint32_t kAdjustLuminanceFirst = kAdjustLuminanceAdjustmentRed;

// Outside the table: no name, range -100..100, default 0, scale 1, no
// group.
const char* AdjustParamName(uint32_t index);
// "AutoExposure", "AutoShadows", "AutoBrightness", "AutoContrast" for
// 0..3, else none.
const char* AdjustAutoName(uint32_t index);
const char* AdjustFlagName(uint32_t index);
int32_t AdjustParamMin(uint32_t index);
int32_t AdjustParamMax(uint32_t index);
// Mode 0 gives the unset marker for every index.
int32_t AdjustParamDefault(uint32_t index, uint32_t mode);
// Stored units per displayed unit: 100 for Exposure, 10 for the tenths.
int32_t AdjustParamScale(uint32_t index);
// The governing enable switch, or kAdjustNoGroup.
int32_t AdjustParamGroup(uint32_t index);

// Values 0..3 carry an auto mark.
bool HasAutoFlag(uint32_t index);
// What automatic tone works out: 0..3, FillLight, HighlightRecovery.
bool IsAutoToneParam(uint32_t index);
bool IsGrayMixerParam(uint32_t index);
bool IsColorAdjustmentParam(uint32_t index);
// Switches 3..14.
bool IsEnableFlag(uint32_t index);
// The switch's value in a newly built set.
int32_t DefaultFlagValue(uint32_t index);
// Whether the value applies under the settings' process version: the
// sharpening and noise-reduction values only under 5.7 or newer,
// Defringe never, every other value always.
bool IsParamSupported(uint32_t index, const fk_params& params);
bool IsParamSupported(uint32_t index, uint32_t processVersion);
