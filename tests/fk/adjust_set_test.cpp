// The adjustment set: the parameter table, defaults by mode, relevance,
// equality, baking the enable switches in, and the hue bands; the whole
// settings record around it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_matrix.h"
#include "dng/negative/dng_negative.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_hue_bands.h"
#include "fk/settings/fk_params.h"

namespace adjust_set_test {

// Walks one object through its states in order, each check building on the state left before it,
// then compares two objects whose custom and effective points are made to differ one at a time.
TEST(WhiteBalance, ModesPointsAndComparison) {
  fk_white_balance wb;
  EXPECT_EQ(wb.Mode(), fk_white_balance::kAsShot);
  // A fresh object already holds a custom point although its mode is as shot, while its effective
  // point stays invalid until something sets it.
  EXPECT_EQ(wb.CustomWhite(), dng_chroma_xy(0.3457, 0.3585));
  EXPECT_FALSE(wb.EffectiveWhite().IsValid());

  const dng_chroma_xy warm(0.40, 0.39);
  wb.SetCustomWhiteBalance(warm);
  EXPECT_EQ(wb.Mode(), fk_white_balance::kCustom);
  EXPECT_EQ(wb.CustomWhite(), warm);
  EXPECT_EQ(wb.EffectiveWhite(), warm);
  wb.ForgetEffective();  // a custom white is not worked out per image
  EXPECT_EQ(wb.EffectiveWhite(), warm);

  // The custom point is still warm here, so the copy first gives the effective point a real value.
  // The check then shows that ForgetEffective clears it in these two modes, which it did not do in
  // custom mode.
  for (int32_t mode : {fk_white_balance::kAsShot, fk_white_balance::kAuto}) {
    wb.SetMode(mode);
    wb.CopyCustomToEffective();
    wb.ForgetEffective();
    EXPECT_FALSE(wb.EffectiveWhite().IsValid()) << mode;
  }

  // The undefined state also wipes the custom point to an empty chroma_xy, not back to the point a
  // fresh object starts with.
  wb.SetUndefined();
  EXPECT_TRUE(wb.IsUndefined());
  EXPECT_EQ(wb.CustomWhite(), dng_chroma_xy());

  // Custom points count only in custom mode; effective ones only strictly.
  fk_white_balance a;
  fk_white_balance b;
  // This sets b's effective point as well as its custom one. That is why a is given warm as its
  // effective point below: the custom points are then the only difference left for the strict
  // comparison to trip on.
  b.SetCustomWhiteBalance(warm);
  b.SetMode(fk_white_balance::kDaylight);
  a.SetMode(fk_white_balance::kDaylight);
  a.SetEffective(warm);
  EXPECT_TRUE(a.IsEqual(b, true));
  a.SetMode(fk_white_balance::kCustom);
  b.SetMode(fk_white_balance::kCustom);
  EXPECT_FALSE(a.IsEqual(b, false));
  a.SetCustomWhiteBalance(warm);
  // The custom points now agree and only the effective ones differ, so the loose comparison passes
  // and the strict one fails. As the inequality below holds too, the operators must follow the
  // strict form.
  b.SetEffective(dng_chroma_xy(0.3, 0.3));
  EXPECT_TRUE(a.IsEqual(b, false));
  EXPECT_FALSE(a.IsEqual(b, true));
  EXPECT_NE(a, b);
}

TEST(AdjustParams, TheTableAnswersByIndex) {
  // One expected entry of the table. The standard value is the default for mode 1 and the neutral
  // one for mode 2; the group is the enable switch that governs the parameter. A null name marks
  // an index past the end.
  struct Row {
    uint32_t index;
    const char* name;
    int32_t min, max, standard, neutral, scale, group;
  } rows[] = {
      {0, "Exposure", -400, 400, 0, 0, 100, kAdjustNoGroup},
      {1, "Shadows", 0, 100, 5, 0, 1, kAdjustNoGroup},
      {2, "Brightness", -150, 150, 50, 0, 1, kAdjustNoGroup},
      {3, "Contrast", -50, 100, 25, 0, 1, kAdjustNoGroup},
      {5, "Sharpness", 0, 150, 25, 0, 1, kFlagEnableDetail},
      {7, "ColorNoiseReduction", 0, 100, 25, 0, 1, kFlagEnableDetail},
      {11, "VignetteMidpoint", 0, 100, 50, 50, 1, kFlagEnableLensCorrections},
      {18, "BlueSaturation", -100, 100, 0, 0, 1, kFlagEnableCalibration},
      {23, "Defringe", 0, 2, 0, 0, 1, kFlagEnableLensCorrections},
      {25, "GrayMixerOrange", -100, 100, 0, 0, 1, kFlagEnableGrayscaleMix},
      {39, "HueAdjustmentMagenta", -100, 100, 0, 0, 1,
       kFlagEnableColorAdjustments},
      {52, "LuminanceAdjustmentAqua", -100, 100, 0, 0, 1,
       kFlagEnableColorAdjustments},
      {58, "SplitToningHighlightHue", 0, 360, 0, 0, 1, kFlagEnableSplitToning},
      {65, "ParametricShadowSplit", 10, 70, 25, 25, 1, kFlagEnableToneCurve},
      {68, "SharpenRadius", 5, 30, 10, 10, 10, kFlagEnableDetail},
      {75, "PostCropVignetteStyle", 1, 3, 1, 1, 1, kFlagEnableEffects},
      {81, "ColorNoiseReductionDetail", 0, 100, 50, 50, 1, kFlagEnableDetail},
      {87, "PerspectiveRotate", -100, 100, 0, 0, 10,
       kFlagEnableLensCorrections},
      {88, "PerspectiveScale", 50, 150, 100, 100, 1,
       kFlagEnableLensCorrections},
      // Outside the table.
      {89, nullptr, -100, 100, 0, 0, 1, kAdjustNoGroup},
      {1000, nullptr, -100, 100, 0, 0, 1, kAdjustNoGroup},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    if (r.name)
      EXPECT_STREQ(AdjustParamName(r.index), r.name);
    else
      EXPECT_EQ(AdjustParamName(r.index), nullptr);
    // These checks run for the rows past the end too. Such an index gets a stock answer, -100 to
    // 100 with default 0, scale 1 and no group, instead of an error, so only the null name tells
    // it apart.
    EXPECT_EQ(AdjustParamMin(r.index), r.min);
    EXPECT_EQ(AdjustParamMax(r.index), r.max);
    EXPECT_EQ(AdjustParamDefault(r.index, 1), r.standard);
    EXPECT_EQ(AdjustParamDefault(r.index, 2), r.neutral);
    EXPECT_EQ(AdjustParamDefault(r.index, 0), kAdjustUnset);
    EXPECT_EQ(AdjustParamScale(r.index), r.scale);
    EXPECT_EQ(AdjustParamGroup(r.index), r.group);
  }

  // Every index has a distinct name; modes differ only at 1, 2, 3, 5, 7.
  for (uint32_t i = 0; i < kAdjustParamCount; ++i) {
    ASSERT_NE(AdjustParamName(i), nullptr) << i;
    // Comparing with the smaller indices alone covers each pair once and never sets a name against
    // itself.
    for (uint32_t j = 0; j < i; ++j)
      EXPECT_STRNE(AdjustParamName(i), AdjustParamName(j));
    const bool differs = i == 1 || i == 2 || i == 3 || i == 5 || i == 7;
    EXPECT_EQ(AdjustParamDefault(i, 1) != AdjustParamDefault(i, 2), differs)
        << i;
    EXPECT_EQ(AdjustParamDefault(i, 0), kAdjustUnset);
    // A default must lie inside its own range, and 0 does not always do so: index 65 runs from 10
    // to 70 with default 25, and index 88 from 50 to 150 with default 100.
    EXPECT_GE(AdjustParamDefault(i, 1), AdjustParamMin(i)) << i;
    EXPECT_LE(AdjustParamDefault(i, 1), AdjustParamMax(i)) << i;
  }

  // Each name lookup is tried at its last named index and at the next one, which must give null.
  // Index 4 is a real parameter all the same; it just has no automatic switch.
  EXPECT_STREQ(AdjustAutoName(0), "AutoExposure");
  EXPECT_STREQ(AdjustAutoName(3), "AutoContrast");
  EXPECT_EQ(AdjustAutoName(4), nullptr);
  EXPECT_STREQ(AdjustFlagName(0), "ConvertToGrayscale");
  EXPECT_STREQ(AdjustFlagName(14), "EnableGradientBasedCorrections");
  EXPECT_EQ(AdjustFlagName(15), nullptr);
}

TEST(AdjustParams, IndexSets) {
  uint32_t autoTone = 0, gray = 0, colour = 0, enable = 0, autoFlag = 0;
  // The loop runs past 88, the last index in the table, so a predicate that wrongly accepts larger
  // indices raises its count. Each true adds 1. IsEnableFlag reads i as a flag index, the others
  // as a parameter index.
  for (uint32_t i = 0; i < 100; ++i) {
    autoTone += IsAutoToneParam(i);
    gray += IsGrayMixerParam(i);
    colour += IsColorAdjustmentParam(i);
    enable += IsEnableFlag(i);
    autoFlag += HasAutoFlag(i);
  }
  EXPECT_EQ(autoTone, 6u);
  EXPECT_TRUE(IsAutoToneParam(kAdjustFillLight));
  EXPECT_TRUE(IsAutoToneParam(kAdjustHighlightRecovery));
  EXPECT_FALSE(IsAutoToneParam(kAdjustSaturation));
  EXPECT_EQ(gray, 8u);
  // Together with the count of 8, the two ends fit the run 24 to 31. In the same way the 24 colour
  // adjustments fit 32 to 55.
  EXPECT_TRUE(IsGrayMixerParam(24) && IsGrayMixerParam(31));
  EXPECT_EQ(colour, 24u);
  EXPECT_TRUE(IsColorAdjustmentParam(32) && IsColorAdjustmentParam(55));
  EXPECT_EQ(enable, 12u);
  EXPECT_FALSE(IsEnableFlag(2));
  EXPECT_EQ(autoFlag, 4u);
  EXPECT_EQ(DefaultFlagValue(kFlagConvertToGrayscale), 0);
  EXPECT_EQ(DefaultFlagValue(kFlagAutoTone), 0);
  EXPECT_EQ(DefaultFlagValue(kFlagEnableDetail), 1);

  // Which values the process version lets apply.
  const uint32_t v50 = fk_process_version::kVersion5_0;
  const uint32_t v57 = fk_process_version::kVersion5_7;
  // An unset version supports none of these, just like 5.0, so a set without a version does not
  // count as the newest.
  for (uint32_t i : {5u, 6u, 7u, 68u, 69u, 70u, 80u, 81u, 82u}) {
    EXPECT_FALSE(IsParamSupported(i, v50)) << i;
    EXPECT_TRUE(IsParamSupported(i, v57)) << i;
    EXPECT_FALSE(IsParamSupported(i, fk_process_version::kUnset)) << i;
  }
  // Defringe is refused even at 5.7, so a newer version alone does not make a parameter apply.
  EXPECT_FALSE(IsParamSupported(kAdjustDefringe, v57));
  EXPECT_TRUE(IsParamSupported(kAdjustExposure, v50));
  fk_params params;
  // This overload takes the version from the settings record. A default record carries 5.7, so
  // sharpness applies until the word is changed below.
  EXPECT_TRUE(IsParamSupported(kAdjustSharpness, params));
  params.fAdjust.fProcessVersion.SetWord(v50);
  EXPECT_FALSE(IsParamSupported(kAdjustSharpness, params));
}

TEST(AdjustSet, DefaultsByMode) {
  // Mode 0 gives a set in which nothing has been chosen: values and flags hold their unset marks
  // and the lists are absent, which differs from being present and empty.
  const fk_adjust_set unset(0);
  for (uint32_t i = 0; i < kAdjustParamCount; ++i) {
    EXPECT_EQ(unset.fValues[i], kAdjustUnset) << i;
    EXPECT_EQ(unset.fAutoMarks[i], 0) << i;
  }
  for (uint32_t i = 0; i < kAdjustFlagCount; ++i)
    EXPECT_EQ(unset.fFlags[i], kFlagUnset) << i;
  EXPECT_EQ(unset.fWhiteBalance.Mode(), fk_white_balance::kUndefined);
  EXPECT_TRUE(unset.fProcessVersion.IsUnset());
  EXPECT_EQ(unset.fToneCurve.fCount, 0);
  EXPECT_FALSE(unset.fRedEye.Present());
  EXPECT_FALSE(unset.fRetouch.Present());
  EXPECT_FALSE(unset.fLocalCorrections.List(0).Enabled());
  EXPECT_FALSE(unset.fLocalCorrections.List(1).Enabled());
  // The third list is enabled even in an unset set. It stands apart elsewhere as well: equality
  // skips it and ApplyEnableFlags leaves it alone.
  EXPECT_TRUE(unset.fLocalCorrections.List(2).Enabled());
  EXPECT_EQ(unset.fLensProfile.Mode(), fk_lens_profile_setup::kNone);

  // The points that mode 1 must start with, written out so that the curve is checked against plain
  // numbers and not just against the preset index. It lowers 64 to 56 and raises 192 to 196, while
  // 0, 128 and 255 stay put.
  fk_tone_curve medium;
  medium.fCount = 6;
  const int32_t xy[6][2] = {{0, 0},     {32, 22},   {64, 56},
                            {128, 128}, {192, 196}, {255, 255}};
  for (int i = 0; i < 6; ++i) {
    medium.fPoint[i].x = xy[i][0];
    medium.fPoint[i].y = xy[i][1];
  }

  struct Mode {
    uint32_t mode;
    int32_t shadows, brightness, contrast, sharpness, colorNoise;
    bool mediumCurve;
  } modes[] = {{1, 5, 50, 25, 25, 25, true}, {2, 0, 0, 0, 0, 0, false}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.mode);
    const fk_adjust_set set(m.mode);
    EXPECT_EQ(set.Param(kAdjustShadows), m.shadows);
    EXPECT_EQ(set.Param(kAdjustBrightness), m.brightness);
    EXPECT_EQ(set.Param(kAdjustContrast), m.contrast);
    EXPECT_EQ(set.Param(kAdjustSharpness), m.sharpness);
    EXPECT_EQ(set.Param(kAdjustColorNoiseReduction), m.colorNoise);
    // Neutral does not mean 0 for every parameter: the scale is 100 in mode 2 as well.
    EXPECT_EQ(set.Param(kAdjustPerspectiveScale), 100);
    if (m.mediumCurve) {
      EXPECT_EQ(set.fToneCurve, medium);
      EXPECT_EQ(BuiltInCurvePresetIndex(set.fToneCurve), 1u);
    } else {
      EXPECT_TRUE(set.fToneCurve.IsDefault());
    }
    for (uint32_t i = 0; i < kAdjustFlagCount; ++i)
      EXPECT_EQ(set.fFlags[i], DefaultFlagValue(i)) << i;
    EXPECT_EQ(set.fWhiteBalance.Mode(), fk_white_balance::kAsShot);
    EXPECT_EQ(set.fProcessVersion.Word(), fk_process_version::kVersion5_7);
    // Modes 1 and 2 have the spot list present though no spot was added; in mode 0 it is absent.
    EXPECT_TRUE(set.fRedEye.Present());
    EXPECT_TRUE(set.fLocalCorrections.List(0).Enabled());
    EXPECT_FALSE(set.fCameraProfile.IsValid());
  }
}

TEST(AdjustSet, ValuesSwitchesAndAutoMarks) {
  fk_adjust_set set(1);
  // Value raises this flag for a nonzero result and otherwise leaves it as it was. A caller can
  // thus read several values and test once at the end, but must set it to false first.
  bool any = false;
  EXPECT_EQ(set.Value(kAdjustExposure, &any), 0.0);
  EXPECT_FALSE(any);
  EXPECT_EQ(set.Value(kAdjustBrightness, &any), 50.0);
  EXPECT_TRUE(any);
  EXPECT_EQ(set.Value(kAdjustExposure, &any), 0.0);
  EXPECT_TRUE(any);  // never cleared
  // The set's own accessors throw on an index equal to the count, unlike the free table functions,
  // which answer with a fallback.
  EXPECT_THROW(set.Value(kAdjustParamCount), dng_exception);
  EXPECT_THROW(set.SetFlag(kAdjustFlagCount, 1), dng_exception);

  // Turning on automatic tone also drops the six values it governs to unset, so that no earlier
  // manual number is left to be read. Saturation is outside that group and keeps its 0.
  set.SetAutoTone();
  EXPECT_EQ(set.Flag(kFlagAutoTone), kFlagTrue);
  for (uint32_t i : {0u, 1u, 2u, 3u, 19u, 21u})
    EXPECT_EQ(set.Param(i), kAdjustUnset) << i;
  EXPECT_EQ(set.Param(kAdjustSaturation), 0);

  set.SetAutoGrayscaleMix();
  EXPECT_EQ(set.Flag(kFlagAutoGrayscaleMix), kFlagTrue);
  for (uint32_t i = 24; i <= 31; ++i) EXPECT_EQ(set.Param(i), kAdjustUnset);

  // Forgetting what automatic choices resolved to.
  fk_adjust_set resolved(1);
  // Exposure alone is marked, so its 35 counts as worked out and is dropped, while the unmarked
  // contrast keeps its 40. Setting the value after the mark must leave the mark in place, or the
  // 35 would survive.
  resolved.SetAutoMark(kAdjustExposure, true);
  resolved.SetParam(kAdjustExposure, 35);
  resolved.SetParam(kAdjustContrast, 40);
  resolved.fWhiteBalance.SetEffective(dng_chroma_xy(0.31, 0.32));
  resolved.ResetAutoValues();
  EXPECT_EQ(resolved.Param(kAdjustExposure), kAdjustUnset);
  EXPECT_EQ(resolved.Param(kAdjustContrast), 40);
  EXPECT_FALSE(resolved.fWhiteBalance.EffectiveWhite().IsValid());
  resolved.fWhiteBalance.SetCustomWhiteBalance(dng_chroma_xy(0.31, 0.32));
  resolved.ResetAutoValues();  // a custom white stays
  EXPECT_TRUE(resolved.fWhiteBalance.EffectiveWhite().IsValid());
}

// One set is used throughout, so earlier changes stay in force: grayscale remains on from the
// first block to the end.
TEST(AdjustSet, RelevanceFollowsTheOtherValues) {
  fk_adjust_set set(1);
  EXPECT_TRUE(set.IsParamRelevant(kAdjustSaturation));
  EXPECT_FALSE(set.IsParamRelevant(kAdjustGrayMixerRed));
  EXPECT_FALSE(set.IsFlagRelevant(kFlagAutoGrayscaleMix));
  set.SetFlag(kFlagConvertToGrayscale, kFlagTrue);
  EXPECT_FALSE(set.IsParamRelevant(kAdjustSaturation));
  EXPECT_FALSE(set.IsParamRelevant(kAdjustVibrance));
  EXPECT_FALSE(set.IsParamRelevant(kAdjustHueAdjustmentRed));
  EXPECT_TRUE(set.IsParamRelevant(kAdjustGrayMixerRed));
  EXPECT_TRUE(set.IsFlagRelevant(kFlagAutoGrayscaleMix));

  // The midpoint has no effect while the vignette amount is still at its default of 0, so it
  // becomes relevant only once an amount is set.
  EXPECT_FALSE(set.IsParamRelevant(kAdjustVignetteMidpoint));
  set.SetParam(kAdjustVignetteAmount, -10);
  EXPECT_TRUE(set.IsParamRelevant(kAdjustVignetteMidpoint));

  // The post-crop highlight contrast needs style 1 or 2 and a darkening.
  struct Case {
    int32_t amount, style;
    bool relevant;
  } cases[] = {{-20, 1, true},
               {-20, 2, true},
               {-20, 3, false},
               {20, 1, false},
               {0, 1, false}};
  for (const Case& c : cases) {
    set.SetParam(kAdjustPostCropVignetteAmount, c.amount);
    set.SetParam(kAdjustPostCropVignetteStyle, c.style);
    EXPECT_EQ(set.IsParamRelevant(kAdjustPostCropVignetteHighlightContrast),
              c.relevant)
        << c.amount << " " << c.style;
    // The feather depends on the amount alone. An amount of 20 with style 1 therefore makes the
    // feather relevant but not the highlight contrast.
    EXPECT_EQ(set.IsParamRelevant(kAdjustPostCropVignetteFeather),
              c.amount != 0);
  }

  EXPECT_FALSE(set.IsParamRelevant(kAdjustGrainSize));
  set.SetParam(kAdjustGrainAmount, 5);
  EXPECT_TRUE(set.IsParamRelevant(kAdjustGrainFrequency));

  // Noise-reduction details: 5.7 or newer and their amount not 0.
  set.SetParam(kAdjustLuminanceSmoothing, 0);
  EXPECT_FALSE(set.IsParamRelevant(kAdjustLuminanceNoiseReductionDetail));
  set.SetParam(kAdjustLuminanceSmoothing, 10);
  EXPECT_TRUE(set.IsParamRelevant(kAdjustLuminanceNoiseReductionDetail));
  EXPECT_TRUE(set.IsParamRelevant(kAdjustLuminanceNoiseReductionContrast));
  // The colour detail is relevant without any setup because mode 1 starts with a colour noise
  // reduction of 25.
  EXPECT_TRUE(set.IsParamRelevant(kAdjustColorNoiseReductionDetail));
  // The amounts stay at 10 and 25, so the version alone switches the details off here.
  set.fProcessVersion.SetWord(fk_process_version::kVersion5_0);
  EXPECT_FALSE(set.IsParamRelevant(kAdjustLuminanceNoiseReductionDetail));
  EXPECT_FALSE(set.IsParamRelevant(kAdjustColorNoiseReductionDetail));
  EXPECT_TRUE(set.IsParamRelevant(kAdjustExposure));
}

TEST(AdjustSet, EqualityIgnoresWhatDoesNotMatter) {
  fk_adjust_set a(1);
  fk_adjust_set b(1);
  EXPECT_EQ(a, b);

  // Saturation does not count in grayscale.
  b.SetParam(kAdjustSaturation, 30);
  EXPECT_NE(a, b);
  // The flag has to be set on both sides, since a difference in the flag itself would count. After
  // that the saturations 0 and 30 no longer matter.
  a.SetFlag(kFlagConvertToGrayscale, kFlagTrue);
  b.SetFlag(kFlagConvertToGrayscale, kFlagTrue);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(a.IsEqual(b, false));

  // Switches: 0 and unset agree; AutoGrayscaleMix only in grayscale.
  fk_adjust_set c(1);
  fk_adjust_set d(1);
  d.SetFlag(kFlagAutoTone, kFlagUnset);
  EXPECT_EQ(c, d);
  d.SetFlag(kFlagAutoGrayscaleMix, kFlagTrue);
  EXPECT_EQ(c, d);
  // The difference in AutoGrayscaleMix was there already; turning grayscale on in both sets is
  // what makes it count.
  c.SetFlag(kFlagConvertToGrayscale, kFlagTrue);
  d.SetFlag(kFlagConvertToGrayscale, kFlagTrue);
  EXPECT_NE(c, d);

  // Auto marks: must agree; loosely, a marked value matches anything.
  fk_adjust_set e(1);
  fk_adjust_set f(1);
  e.SetAutoMark(kAdjustExposure, true);
  EXPECT_FALSE(e.IsEqual(f, false));
  // Both sides are now marked, with exposures of 0 and 120. The loose comparison ignores values
  // that were worked out automatically, while the strict one still sees them differ.
  f.SetAutoMark(kAdjustExposure, true);
  f.SetParam(kAdjustExposure, 120);
  EXPECT_TRUE(e.IsEqual(f, false));
  EXPECT_FALSE(e.IsEqual(f, true));

  // White balance: the effective point only strictly.
  fk_adjust_set g(1);
  fk_adjust_set h(1);
  h.fWhiteBalance.SetEffective(dng_chroma_xy(0.3, 0.31));
  EXPECT_TRUE(g.IsEqual(h, false));
  EXPECT_FALSE(g.IsEqual(h, true));

  // Members beside the values.
  struct Change {
    const char* what;
    void (*apply)(fk_adjust_set&);
  } changes[] = {
      {"curve", [](fk_adjust_set& s) { s.fToneCurve.SetLinear(); }},
      {"profile",
       [](fk_adjust_set& s) {
         s.fCameraProfile = dng_profile_name_digest("p");
       }},
      {"process version",
       [](fk_adjust_set& s) {
         s.fProcessVersion.SetWord(fk_process_version::kVersion5_0);
       }},
      {"red eye", [](fk_adjust_set& s) { s.fRedEye.Add(fk_redeye_spot()); }},
      {"retouch",
       [](fk_adjust_set& s) {
         s.fRetouch.Add(fk_retouch_spot(dng_point_real64(0.5, 0.5), 0.05,
                                        fk_retouch_spot::kHeal));
       }},
      {"paint list",
       [](fk_adjust_set& s) {
         s.fLocalCorrections.List(0).Append(fk_local_correction());
       }},
      {"lens", [](fk_adjust_set& s) { s.fLensProfile.Clear(); }},
      {"white balance mode",
       [](fk_adjust_set& s) { s.fWhiteBalance.SetMode(2); }},
  };
  for (const Change& change : changes) {
    fk_adjust_set changed(1);
    change.apply(changed);
    EXPECT_NE(changed, fk_adjust_set(1)) << change.what;
  }
  // The third list is neither compared nor dropped by a copy.
  fk_adjust_set third(1);
  third.fLocalCorrections.List(2).Append(fk_local_correction());
  EXPECT_EQ(third, fk_adjust_set(1));
  // Equality cannot show whether the third list came along, because it skips that list, so the
  // copy's count is checked directly.
  const fk_adjust_set copy = third;
  EXPECT_EQ(copy.fLocalCorrections.List(2).Count(), 1u);
}

TEST(AdjustSet, EnableSwitchesAreBakedIn) {
  fk_adjust_set set(1);
  set.SetFlag(kFlagEnableDetail, kFlagFalse);
  set.SetParam(kAdjustSharpenRadius, 25);
  set.SetParam(kAdjustSharpenDetail, 80);
  set.SetParam(kAdjustLuminanceNoiseReductionDetail, 10);
  set.SetParam(kAdjustColorNoiseReductionDetail, 90);
  set.SetParam(kAdjustExposure, 120);
  // Values in a disabled group go to their neutral defaults, not the standard ones: sharpness
  // drops from 25 to 0, the radius from 25 to 10 and the sharpening detail from 80 to 25. The
  // switch then reads true, as the values themselves now carry its effect.
  set.ApplyEnableFlags();
  EXPECT_EQ(set.Param(kAdjustSharpness), 0);
  EXPECT_EQ(set.Param(kAdjustColorNoiseReduction), 0);
  EXPECT_EQ(set.Param(kAdjustSharpenRadius), 10);
  EXPECT_EQ(set.Param(kAdjustSharpenDetail), 25);
  EXPECT_EQ(set.Param(kAdjustLuminanceNoiseReductionDetail), 50);
  EXPECT_EQ(set.Param(kAdjustColorNoiseReductionDetail), 50);
  EXPECT_EQ(set.Param(kAdjustExposure), 120);  // governed by none
  EXPECT_EQ(set.Flag(kFlagEnableDetail), kFlagTrue);

  // The curve, profile, gray mix and lists of disabled groups.
  fk_adjust_set off(1);
  // Odd switches are set to false and even ones to unset, to show that both count as disabled.
  for (uint32_t i = 0; i < kAdjustFlagCount; ++i)
    if (IsEnableFlag(i)) off.SetFlag(i, i % 2 ? kFlagFalse : kFlagUnset);
  off.SetFlag(kFlagAutoGrayscaleMix, kFlagTrue);
  off.fCameraProfile = dng_profile_name_digest("Nelvo Standard");
  off.fRedEye.Add(fk_redeye_spot());
  off.fRetouch.Add(fk_retouch_spot(dng_point_real64(0.5, 0.5), 0.05,
                                   fk_retouch_spot::kHeal));
  off.fLocalCorrections.List(0).Append(fk_local_correction());
  off.fLocalCorrections.List(1).Append(fk_local_correction());
  off.fLocalCorrections.List(2).Append(fk_local_correction());
  off.SetParam(kAdjustParametricDarks, 30);
  off.SetParam(kAdjustGrainAmount, 30);
  off.ApplyEnableFlags();
  EXPECT_TRUE(off.fToneCurve.IsDefault());
  EXPECT_FALSE(off.fCameraProfile.IsValid());
  EXPECT_EQ(off.Flag(kFlagAutoGrayscaleMix), kFlagFalse);
  EXPECT_TRUE(off.fRedEye.IsEmpty());
  EXPECT_TRUE(off.fRetouch.IsEmpty());
  EXPECT_TRUE(off.fLocalCorrections.List(0).IsEmpty());
  EXPECT_TRUE(off.fLocalCorrections.List(1).IsEmpty());
  // No enable switch governs the third list, so its entry stays while the other two lists are
  // emptied.
  EXPECT_EQ(off.fLocalCorrections.List(2).Count(), 1u);
  EXPECT_EQ(off.Param(kAdjustParametricDarks), 0);
  EXPECT_EQ(off.Param(kAdjustGrainAmount), 0);
  for (uint32_t i = 0; i < kAdjustFlagCount; ++i)
    if (IsEnableFlag(i)) {
      EXPECT_EQ(off.Flag(i), kFlagTrue) << i;
    }

  // Everything enabled: nothing changes.
  fk_adjust_set on(1);
  on.fCameraProfile = dng_profile_name_digest("Nelvo Standard");
  on.SetParam(kAdjustParametricDarks, 30);
  // The copy is taken before the call so that the profile and the 30 are compared as they were.
  // The switches are on by default in mode 1.
  const fk_adjust_set before = on;
  on.ApplyEnableFlags();
  EXPECT_EQ(on, before);

  fk_adjust_set lists(1);
  lists.fRedEye.Add(fk_redeye_spot());
  lists.fLocalCorrections.List(1).Append(fk_local_correction());
  lists.ClearLists();
  EXPECT_TRUE(lists.fRedEye.IsEmpty());
  // Clearing removes the entries but keeps the list present, so the set does not fall back to the
  // unset state.
  EXPECT_TRUE(lists.fRedEye.Present());
  EXPECT_TRUE(lists.fLocalCorrections.List(1).IsEmpty());
}

TEST(AdjustSet, TheProfileReferenceResolvesAgainstTheNegative) {
  dng_host host;
  std::unique_ptr<dng_negative> negative = host.MakeNegative();
  negative->SetColorChannels(3);
  // Both profiles get the same matrix, so the name is what tells them apart. The negative takes
  // ownership of each, and index 1 is the second one added.
  for (const char* name : {"Standard", "Vivid"}) {
    auto profile = std::make_unique<dng_camera_profile>();
    profile->SetProfileName(name);
    profile->SetColorMatrix1(dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1));
    negative->AddProfile(std::move(profile));
  }
  const dng_camera_profile& vivid = negative->ProfileByIndex(1);

  fk_adjust_set set(1);
  // The reference starts with a name alone. Resolving it finds the profile of that name in the
  // negative and fills in its digest, which is why the digest must not be null afterwards.
  set.fCameraProfile = dng_profile_name_digest("Vivid");
  EXPECT_TRUE(set.ApplyEnableFlagsAndProfile(*negative));
  EXPECT_EQ(set.fCameraProfile, vivid.NameDigest());
  EXPECT_FALSE(set.fCameraProfile.fDigest.IsNull());

  // No profile at all: failure, reference kept.
  dng_host other;
  std::unique_ptr<dng_negative> bare = other.MakeNegative();
  bare->SetColorChannels(3);
  // The call above filled in the digest, so the reference is put back to the bare name. The
  // comparison after the failed call then shows that nothing was changed.
  set.fCameraProfile = dng_profile_name_digest("Vivid");
  EXPECT_FALSE(set.ApplyEnableFlagsAndProfile(*bare));
  EXPECT_EQ(set.fCameraProfile, dng_profile_name_digest("Vivid"));

  // Monochrome: no reference.
  negative->SetColorChannels(1);
  EXPECT_TRUE(set.ApplyEnableFlagsAndProfile(*negative));
  EXPECT_FALSE(set.fCameraProfile.IsValid());
}

TEST(HueBands, LoadStoreAndSample) {
  fk_adjust_set set(1);
  const int32_t values[8] = {40, -20, 10, 0, 0, 100, -100, 60};
  for (uint32_t i = 0; i < 8; ++i) set.SetParam(kAdjustHueFirst + i, values[i]);

  fk_hue_bands bands;
  // The result says whether any of the eight values is nonzero: true here, false for the untouched
  // saturations below. Each value is divided by the given scale, so 40 becomes 0.4.
  EXPECT_TRUE(GetHueBands(set, kAdjustHueFirst, 100.0, bands));
  // The centres are unevenly spaced, so blending between two bands has to use the gap between
  // those neighbours and not a fixed step.
  const double centres[8] = {0, 30, 55, 95, 160, 230, 275, 330};
  for (uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(bands.band[i].hue, centres[i]);
    EXPECT_EQ(HueBandCentre(i), centres[i]);
    EXPECT_DOUBLE_EQ(bands.band[i].value, values[i] / 100.0);
  }
  fk_hue_bands none;
  EXPECT_FALSE(GetHueBands(set, kAdjustSaturationFirst, 1.0, none));
  // Eight bands starting at 82 would reach index 89, one past the last parameter.
  EXPECT_THROW(GetHueBands(set, 82, 1.0, none), dng_exception);

  // The table has 360 samples, one per degree, plus 2 that repeat the first ones, so a lookup can
  // step past 360 without wrapping. Sample 15 lies midway between the centres 0 and 30 and gives
  // (0.40 - 0.20) / 2 = 0.10.
  const std::vector<float> table = SampleHueBands(bands, 360, 2);
  ASSERT_EQ(table.size(), 362u);
  EXPECT_FLOAT_EQ(table[0], 0.40f);                  // red
  EXPECT_FLOAT_EQ(table[15], (0.40f - 0.20f) / 2);   // between red and orange
  EXPECT_FLOAT_EQ(table[30], -0.20f);                // orange
  EXPECT_FLOAT_EQ(table[345], (0.60f + 0.40f) / 2);  // magenta back to red
  EXPECT_FLOAT_EQ(table[360], table[0]);
  EXPECT_FLOAT_EQ(table[361], table[1]);
  EXPECT_TRUE(SampleHueBands(bands, 0, 4).empty());

  // Writing back: scaled, rounded half away from zero, pinned.
  fk_hue_bands out = bands;
  out.band[0].value = 0.125;   // × 100 = 12.5 → 13
  out.band[1].value = -0.125;  // → -13
  out.band[2].value = 3.0;     // → 100
  // Not a number must end up at the low end of the range, -100, as the check on green shows.
  // Converting it straight to an integer would be undefined.
  out.band[3].value = std::nan("");
  // The bands were read from the hue parameters but are written to the gray mixer: they do not
  // remember where they came from. Band 5 still holds 1.0, which becomes 100 for blue.
  SetHueBands(set, kAdjustGrayMixerFirst, out, 100.0);
  EXPECT_EQ(set.Param(kAdjustGrayMixerRed), 13);
  EXPECT_EQ(set.Param(kAdjustGrayMixerOrange), -13);
  EXPECT_EQ(set.Param(kAdjustGrayMixerYellow), 100);
  EXPECT_EQ(set.Param(kAdjustGrayMixerGreen), -100);
  EXPECT_EQ(set.Param(kAdjustGrayMixerBlue), 100);

  // Six primaries to eight bands.
  const double six[6] = {0.0, 60.0, 120.0, 180.0, 240.0, 300.0};
  // The six inputs sit at 0, 60 and so on up to 300 degrees. As each equals its own angle here, a
  // band between two of them must return its centre: 30 lies midway between 0 and 60 and gives 30.
  const fk_hue_bands fromSix = HueBandsFromSextants(six);
  for (uint32_t i = 0; i < 7; ++i)
    EXPECT_NEAR(fromSix.band[i].value, centres[i], 1e-12) << i;
  // From 300 back towards the first value across 360.
  EXPECT_NEAR(fromSix.band[7].value, 150.0, 1e-12);
  // With the first input alone at 1, the bands at 330 and 30 are each 30 degrees away from it, so
  // the blend must give 0.5 on both sides of the wrap.
  const double ramp[6] = {1.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  EXPECT_NEAR(HueBandsFromSextants(ramp).band[7].value, 0.5, 1e-12);  // 330
  EXPECT_NEAR(HueBandsFromSextants(ramp).band[1].value, 0.5, 1e-12);  // 30
}

TEST(Params, BuiltByModeAndComparedWhole) {
  const fk_params params;
  EXPECT_EQ(params.fOutputSpace, 2);
  EXPECT_EQ(params.fGrayOutputSpace, 0);
  EXPECT_EQ(params.fBitDepth, 8);
  EXPECT_EQ(params.fScale, 1.0);
  EXPECT_EQ(params.fResolution, 240);
  EXPECT_EQ(params.fResolutionUnit, fk_params::kPerInch);
  EXPECT_FALSE(params.fCrop.IsValid());
  EXPECT_EQ(params.fCrop.fConstrainToWarp, 1);
  EXPECT_EQ(params.fAdjust, fk_adjust_set(1));
  EXPECT_EQ(params.fRenderOptions.fRolloverMask, -1);
  EXPECT_TRUE(params.fRenderOptions.fFullDetail);
  EXPECT_EQ(fk_params(2).fAdjust, fk_adjust_set(2));
  EXPECT_EQ(fk_params(0).fAdjust.Param(kAdjustExposure), kAdjustUnset);

  // A gray output space of 0 means none was chosen, so a gray render falls back to the general
  // space, 2. Once it is 7, gray renders use it and others still get 2.
  EXPECT_EQ(params.OutputSpace(true), 2);
  fk_params gray;
  gray.fGrayOutputSpace = 7;
  EXPECT_EQ(gray.OutputSpace(true), 7);
  EXPECT_EQ(gray.OutputSpace(false), 2);

  EXPECT_EQ(params.ResolutionPerInch(), 240.0);
  fk_params metric;
  metric.fResolution = 100;
  metric.fResolutionUnit = fk_params::kPerCentimetre;
  // 100 per centimetre times 2.54 gives 254 per inch. The unknown unit 7 below is taken as per
  // inch, so the 100 comes back unchanged.
  EXPECT_DOUBLE_EQ(metric.ResolutionPerInch(), 254.0);
  metric.fResolutionUnit = 7;
  EXPECT_EQ(metric.ResolutionPerInch(), 100.0);

  // Each row changes one member of a default record. The last one changes just the effective
  // white, which a loose comparison would ignore, so it shows that records compare their
  // adjustments strictly.
  struct Change {
    const char* what;
    void (*apply)(fk_params&);
  } changes[] = {
      {"space", [](fk_params& p) { p.fOutputSpace = 5; }},
      {"gray space", [](fk_params& p) { p.fGrayOutputSpace = 5; }},
      {"depth", [](fk_params& p) { p.fBitDepth = 16; }},
      {"sharpening", [](fk_params& p) { p.fOutputSharpening.fEnabled = true; }},
      {"scale", [](fk_params& p) { p.fScale = 0.5; }},
      {"resolution", [](fk_params& p) { p.fResolution = 300; }},
      {"unit", [](fk_params& p) { p.fResolutionUnit = 2; }},
      {"crop", [](fk_params& p) { p.fCrop.SetFull(); }},
      {"render", [](fk_params& p) { p.fRenderOptions.fFast = true; }},
      {"adjust", [](fk_params& p) { p.fAdjust.SetParam(kAdjustExposure, 1); }},
      {"effective white",
       [](fk_params& p) {
         p.fAdjust.fWhiteBalance.SetEffective(dng_chroma_xy(0.3, 0.3));
       }},
  };
  for (const Change& change : changes) {
    fk_params changed;
    change.apply(changed);
    EXPECT_NE(changed, params) << change.what;
    // A changed record must still equal itself; otherwise the inequality above could come from a
    // member that never compares equal.
    EXPECT_EQ(changed, changed) << change.what;
  }
}

}  // namespace adjust_set_test
