// The whole settings record: the white balance's record form, reading and
// writing a complete adjustment set, and the settings subsets.
#include <gtest/gtest.h>

#include <string>

#include "fk/local/fk_settings_subset.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_params.h"
#include "fk/settings/fk_white_balance_values.h"
#include "settings_test_support.h"

namespace settings_record_test {

using fktest::SettingsRecordTest;

// Checks how a whole set of adjustments goes to and from the XMP record, and which of its parts a
// subset selects. Most tests put raw texts in the packet and read them into an object, or write an
// object and look at the stored texts. What the object held before a read matters, since a missing
// property may keep, clear or reset a value depending on the rest of the record. Likewise,
// properties left from an earlier write show what a later write removes. The subset tests work on
// objects in memory without a packet.
class WhiteBalanceRecord : public SettingsRecordTest {};

TEST_F(WhiteBalanceRecord, TemperatureTintRoundTrip) {
  fk_white_balance wb;
  // The last argument picks the form: false for an absolute temperature and tint, true for an
  // incremental pair. Each form has its own limits, as the clamped values below show.
  wb.SetFromTemperatureTint(5500, 10, false);
  EXPECT_EQ(wb.Mode(), fk_white_balance::kCustom);
  const auto tt = wb.EffectiveTemperatureTint(false);
  EXPECT_STREQ(tt.name, "Custom");
  EXPECT_EQ(tt.temperature, 5500);
  EXPECT_EQ(tt.tint, 10);

  // Out-of-range pairs are clamped, not refused.
  wb.SetFromTemperatureTint(90000, -400, false);
  const auto clamped = wb.EffectiveTemperatureTint(false);
  EXPECT_EQ(clamped.temperature, 50000);
  EXPECT_EQ(clamped.tint, -150);

  wb.SetFromTemperatureTint(250, -250, true);
  const auto inc = wb.EffectiveTemperatureTint(true);
  // Incremental values stop at 100 either way, so 250 becomes 100 and -250 becomes -100.
  EXPECT_EQ(inc.temperature, 100);
  EXPECT_EQ(inc.tint, -100);
}

TEST_F(WhiteBalanceRecord, NamesAndMissingPoints) {
  fk_white_balance wb;  // as shot, no effective point yet
  auto tt = wb.EffectiveTemperatureTint(false);
  EXPECT_STREQ(tt.name, "As Shot");
  // -999999 stands for a missing number, so callers must test for it before using the pair. An
  // undefined balance goes further and has a null name.
  EXPECT_EQ(tt.temperature, -999999);
  EXPECT_EQ(tt.tint, -999999);
  wb.SetUndefined();
  EXPECT_EQ(wb.EffectiveTemperatureTint(false).name, nullptr);
  wb.SetMode(fk_white_balance::kAuto);
  EXPECT_STREQ(wb.EffectiveTemperatureTint(true).name, "Auto");
  wb.SetMode(fk_white_balance::kTungsten);
  EXPECT_STREQ(wb.EffectiveTemperatureTint(false).name, "Tungsten");
  // The incremental form has no name for a light source such as Tungsten, so it is reported as
  // "Custom"; "Auto" above keeps its name there.
  EXPECT_STREQ(wb.EffectiveTemperatureTint(true).name, "Custom");
}

TEST_F(WhiteBalanceRecord, DaylightWrittenIncrementalIsCustom) {
  fk_white_balance wb;
  wb.SetMode(fk_white_balance::kDaylight);
  wb.SetEffective(DaylightWhiteBalance());
  // The incremental write gives up the name Daylight but keeps its white point, stored as the
  // incremental pair.
  wb.Write(writer, true);
  EXPECT_EQ(Value("WhiteBalance"), "Custom");
  EXPECT_NE(Value("IncrementalTemperature"), "(none)");
  EXPECT_EQ(Value("Temperature"), "(none)");

  // Writing the absolute form over the incremental record must remove the other pair, or a reader
  // would find two answers for one white point.
  wb.Write(writer, false);
  EXPECT_EQ(Value("WhiteBalance"), "Daylight");
  EXPECT_EQ(Value("IncrementalTemperature"), "(none)");
  EXPECT_EQ(Value("Temperature").find('+'), std::string::npos);
  // Tint is written with a sign unless it is zero, while the temperature above carries no plus.
  EXPECT_EQ(Value("Tint").substr(0, 1) == "+" || Value("Tint") == "0" ||
                Value("Tint")[0] == '-',
            true);
}

TEST_F(WhiteBalanceRecord, UndefinedWritesNothingAndNoPointRemoves) {
  writer.SetText("WhiteBalance", "Flash");
  writer.SetText("Temperature", "5000");
  fk_white_balance wb;
  // Undefined means there is nothing to say, so the stored mode and temperature survive the write.
  wb.SetUndefined();
  wb.Write(writer, false);
  EXPECT_EQ(Value("WhiteBalance"), "Flash");
  EXPECT_EQ(Value("Temperature"), "5000");

  fk_white_balance asShot;  // no effective point: the pair goes
  asShot.Write(writer, false);
  // Here the mode is known and replaces "Flash". The old 5000 belonged to that earlier balance, so
  // leaving it would pair "As Shot" with a foreign white point.
  EXPECT_EQ(Value("WhiteBalance"), "As Shot");
  EXPECT_EQ(Value("Temperature"), "(none)");
  fk_white_balance::Remove(writer);
  EXPECT_EQ(Value("WhiteBalance"), "(none)");
}

TEST_F(WhiteBalanceRecord, ReadPairsAndMode) {
  struct Case {
    const char* t;
    const char* tint;
    const char* it;
    const char* itint;
    int32_t wantT;  // absolute temperature read back
  };
  // The second row gives an incremental pair of 0 and 0, which means D50 itself, and its -1
  // selects the chromaticity check below. The third row mixes the forms, and the absolute
  // temperature is the one that counts.
  const Case cases[] = {
      {"6500", "+5", nullptr, nullptr, 6500},
      {nullptr, nullptr, "0", "0", -1},  // incremental pair: D50
      {"4000", nullptr, nullptr, "+10", 4000},
  };
  for (const Case& c : cases) {
    // Without this the pair from the row before would still be in the packet and could be read in
    // place of this row's.
    xmp.RemoveNamespaceProperties(fktest::kSettingsNS);
    if (c.t) writer.SetText("Temperature", c.t);
    if (c.tint) writer.SetText("Tint", c.tint);
    if (c.it) writer.SetText("IncrementalTemperature", c.it);
    if (c.itint) writer.SetText("IncrementalTint", c.itint);
    // The lower-case spelling shows that mode names are matched without regard to case.
    writer.SetText("WhiteBalance", "daylight");
    fk_white_balance wb;
    wb.Read(reader);
    // The named mode wins; the point read stays custom and effective.
    EXPECT_EQ(wb.Mode(), fk_white_balance::kDaylight);
    EXPECT_EQ(wb.CustomWhite(), wb.EffectiveWhite());
    if (c.wantT > 0) {
      // Under Daylight the balance reports that name, so a copy is switched to custom to get at
      // the pair that was read.
      fk_white_balance custom = wb;
      custom.SetMode(fk_white_balance::kCustom);
      EXPECT_EQ(custom.EffectiveTemperatureTint(false).temperature, c.wantT);
    } else {
      // 0.3457 is the x coordinate of D50.
      EXPECT_NEAR(wb.CustomWhite().x, 0.3457, 1e-9);
    }
  }
}

class AdjustSetRecord : public SettingsRecordTest {};

TEST_F(AdjustSetRecord, ExposureAndItsAutoMark) {
  writer.SetText("Exposure", "+0.50");
  writer.SetBoolean("AutoExposure", true);
  fk_adjust_set set;
  set.Read(reader, true);
  // Exposure is kept in hundredths, so "+0.50" becomes 50. The stored value also beats the
  // automatic mark that stands beside it.
  EXPECT_EQ(set.Param(kAdjustExposure), 50);
  EXPECT_FALSE(set.AutoMark(kAdjustExposure));

  xmp.RemoveNamespaceProperties(fktest::kSettingsNS);
  writer.SetBoolean("AutoExposure", true);
  fk_adjust_set autoSet;
  autoSet.Read(reader, true);
  EXPECT_EQ(autoSet.Param(kAdjustExposure), kAdjustUnset);
  EXPECT_TRUE(autoSet.AutoMark(kAdjustExposure));

  xmp.RemoveNamespaceProperties(fktest::kSettingsNS);
  // The last argument decides what happens to an unset value: true stores the marker, false
  // removes the property. The marker is written as -999999 and not scaled to hundredths like a
  // real exposure.
  autoSet.Write(writer, false, false, true);
  EXPECT_EQ(Value("AutoExposure"), "True");
  EXPECT_EQ(Value("Exposure"), "-999999");
  autoSet.Write(writer, false, false, false);
  EXPECT_EQ(Value("AutoExposure"), "True");
  EXPECT_EQ(Value("Exposure"), "(none)");
}

TEST_F(AdjustSetRecord, AutoToneForcesUnlessAValueIsStored) {
  writer.SetBoolean("AutoTone", true);
  writer.SetText("Exposure", "+1.00");
  fk_adjust_set set;
  // This earlier value must not survive: with AutoTone on, a tone value missing from the record
  // becomes unset, while the stored exposure is kept.
  set.SetParam(kAdjustBrightness, 70);
  set.Read(reader, true);
  EXPECT_EQ(set.Param(kAdjustExposure), 100);
  EXPECT_EQ(set.Param(kAdjustBrightness), kAdjustUnset);
  EXPECT_EQ(set.Flag(kFlagAutoTone), kFlagTrue);
}

TEST_F(AdjustSetRecord, VersionedRecordRevertsMissingValues) {
  for (bool versioned : {true, false}) {
    xmp.RemoveNamespaceProperties(fktest::kSettingsNS);
    if (versioned) WriteSettingsVersion(writer);
    // Both passes name the process version, so the settings version is the one difference between
    // them. With it the record counts as complete and the missing sharpness goes back to its
    // default of 25; without it the 40 already in the set stays.
    writer.SetText("ProcessVersion", "5.7");
    fk_adjust_set set;
    set.SetParam(kAdjustSharpness, 40);
    set.Read(reader, true);
    EXPECT_EQ(set.Param(kAdjustSharpness), versioned ? 25 : 40);
  }
  WriteSettingsVersion(writer);
  EXPECT_EQ(Value("Version"), "6.3");
  // The major number fills the top byte and the minor number the next, so "6.3" reads as
  // 0x06030000. Text without a number gives all bits set, which no such pair of small numbers
  // yields.
  EXPECT_EQ(ReadSettingsVersion(reader), 0x06030000u);
  writer.SetText("Version", "x");
  EXPECT_EQ(ReadSettingsVersion(reader), 0xFFFFFFFFu);
}

TEST_F(AdjustSetRecord, ProcessVersionGuessAndLegacyVignetteStyle) {
  writer.SetText("Sharpness", "30");
  writer.SetText("PostCropVignetteAmount", "-20");
  fk_adjust_set set;
  set.Read(reader, true);
  // The record names no process version, so the read infers one from what is present and settles
  // on 5.0. The vignette amount has no style beside it either, and that is read as style 3.
  EXPECT_EQ(set.fProcessVersion.Word(), 0x05000000u);
  EXPECT_EQ(set.Param(kAdjustPostCropVignetteStyle), 3);

  xmp.RemoveNamespaceProperties(fktest::kSettingsNS);
  writer.SetText("Contrast", "+10");
  fk_adjust_set modern;
  modern.fProcessVersion.SetWord(0x05000000);
  modern.Read(reader, true);
  // This record has neither property of the first one, so the inferred version is 5.7, replacing
  // the 5.0 that the set held.
  EXPECT_EQ(modern.fProcessVersion.Word(), 0x05070000u);

  fk_adjust_set kept;
  kept.fProcessVersion.SetWord(0x05000000);
  // With false as the second argument nothing is inferred, and the version already in the set
  // stays.
  kept.Read(reader, false);
  EXPECT_EQ(kept.fProcessVersion.Word(), 0x05000000u);
}

TEST_F(AdjustSetRecord, GrayscaleOffWritesColourNotMixer) {
  // A leftover from a grayscale record: writing with grayscale off has to remove it, not just skip
  // it.
  writer.SetText("GrayMixerRed", "+5");
  fk_adjust_set set;
  set.SetFlag(kFlagConvertToGrayscale, kFlagFalse);
  set.SetParam(kAdjustSaturation, 12);
  set.Write(writer, false, false, false);
  EXPECT_EQ(Value("GrayMixerRed"), "(none)");
  EXPECT_EQ(Value("Saturation"), "+12");
  EXPECT_EQ(Value("ConvertToGrayscale"), "False");
  EXPECT_EQ(Value("AutoTone"), "(none)");
  EXPECT_EQ(Value("AutoGrayscaleMix"), "(none)");
  // Values not set above come out as defaults, each in its own spelling: Shadows has no sign,
  // Contrast has one.
  EXPECT_EQ(Value("Shadows"), "5");
  EXPECT_EQ(Value("Contrast"), "+25");
  EXPECT_EQ(Value("ToneCurveName"), "Medium Contrast");
  EXPECT_EQ(Value("ProcessVersion"), "5.7");
}

TEST_F(AdjustSetRecord, EnableSwitchWrittenOnlyWhenOff) {
  fk_adjust_set set;
  set.SetFlag(kFlagEnableDetail, kFlagTrue);
  // An absent switch means on, so a stored "False" must be removed when the flag is true, or the
  // record would go on saying off.
  writer.SetBoolean("EnableDetail", false);
  set.Write(writer, false, false, false);
  EXPECT_EQ(Value("EnableDetail"), "(none)");
  set.SetFlag(kFlagEnableDetail, kFlagFalse);
  set.Write(writer, false, false, false);
  EXPECT_EQ(Value("EnableDetail"), "False");
}

TEST_F(AdjustSetRecord, TenthsScale) {
  fk_adjust_set set;
  // The radius is kept in tenths, so 10 is written as "+1.0" and read texts are multiplied by ten.
  set.SetParam(kAdjustSharpenRadius, 10);
  set.Write(writer, false, false, false);
  EXPECT_EQ(Value("SharpenRadius"), "+1.0");

  struct Case {
    const char* text;
    int32_t want;
  };
  // 1.04 gives 10.4 and rounds to 10, and 1.05 gives 10.5 and rounds up to 11. The other three are
  // refused and leave the preset 7. NaN compares false with both limits, and 1e30 does not fit an
  // integer, so the range has to be settled before the conversion.
  for (const Case& c : {Case{"1.04", 10}, Case{"1.05", 11}, Case{"3.5", 7},
                        Case{"nan", 7}, Case{"1e30", 7}}) {
    writer.SetText("SharpenRadius", c.text);
    fk_adjust_set read;
    read.SetParam(kAdjustSharpenRadius, 7);
    read.Read(reader, false);
    EXPECT_EQ(read.Param(kAdjustSharpenRadius), c.want) << c.text;
  }
}

TEST_F(AdjustSetRecord, MonochromeLeavesColourGroups) {
  fk_adjust_set set;
  set.SetCustomWhiteBalance(dng_chroma_xy(0.35, 0.36));
  set.fCameraProfile = dng_profile_name_digest("Studio");
  writer.SetText("Vibrance", "+3");
  writer.SetText("CameraProfile", "Old");
  set.Write(writer, true, false, false);
  // The monochrome write removes the colour value stored earlier, whereas the calibration group
  // keeps its old text.
  EXPECT_EQ(Value("Vibrance"), "(none)");
  EXPECT_EQ(Value("WhiteBalance"), "(none)");
  EXPECT_EQ(Value("CameraProfile"), "Old");  // calibration is left alone
  EXPECT_EQ(Value("ConvertToGrayscale"), "(none)");
  EXPECT_EQ(Value("Exposure"), "0.00");

  set.Write(writer, false, false, false);
  EXPECT_EQ(Value("CameraProfile"), "Studio");
  // The profile was built from a name alone, so there is no digest to store.
  EXPECT_EQ(Value("CameraProfileDigest"), "(none)");
  EXPECT_EQ(Value("WhiteBalance"), "Custom");
}

TEST_F(AdjustSetRecord, WriteThenReadIsEqual) {
  fk_adjust_set set;
  set.SetParam(kAdjustExposure, -135);
  set.SetParam(kAdjustClarity, 40);
  set.SetCustomWhiteBalance(NumbersToWhiteBalance(4500, -7, false));
  set.SetFlag(kFlagEnableEffects, kFlagFalse);
  set.Write(writer, false, false, false);
  // Reading into standard defaults and not into a copy of the set makes the record responsible for
  // each difference that comes back.
  fk_adjust_set back(kAdjustDefaultsStandard);
  back.Read(reader, true);
  EXPECT_EQ(back.Param(kAdjustExposure), -135);
  EXPECT_EQ(back.Flag(kFlagEnableEffects), kFlagFalse);
  EXPECT_TRUE(back.IsEqual(set, false));
}

TEST_F(AdjustSetRecord, LegacyAutoToneGivesWayToValues) {
  // An old record carries tone values without saying "AutoTone".
  writer.SetText("Exposure", "+0.30");
  fk_adjust_set set;
  // The set starts with automatic tone on. Since the record has a tone value but no "AutoTone",
  // the value turns the flag off, and the missing tone values become defaults (brightness 50,
  // shadows 5) instead of staying unset.
  set.SetAutoTone();
  set.Read(reader, true);
  EXPECT_EQ(set.Flag(kFlagAutoTone), kFlagFalse);
  EXPECT_EQ(set.Param(kAdjustExposure), 30);
  EXPECT_EQ(set.Param(kAdjustBrightness), 50);
  EXPECT_EQ(set.Param(kAdjustShadows), 5);

  // The same for the gray mixer.
  xmp.RemoveNamespaceProperties(fktest::kSettingsNS);
  writer.SetText("GrayMixerRed", "-10");
  fk_adjust_set gray;
  gray.SetAutoGrayscaleMix();
  gray.Read(reader, true);
  EXPECT_EQ(gray.Flag(kFlagAutoGrayscaleMix), kFlagFalse);
  EXPECT_EQ(gray.Param(kAdjustGrayMixerRed), -10);
  // The blue value is not in the record, but with the automatic mix off it needs a number, so it
  // may not remain unset.
  EXPECT_NE(gray.Param(kAdjustGrayMixerBlue), kAdjustUnset);
}

TEST_F(AdjustSetRecord, ProfileAndListsRoundTrip) {
  fk_adjust_set set;
  dng_md5_fingerprint digest;
  // One byte that is not zero is enough for the fingerprint to count as present, so the digest is
  // written beside the name.
  digest.data[3] = 0x5A;
  set.fCameraProfile =
      dng_profile_name_digest(fktest::Text("Portrait"), digest);
  set.fRetouch.Add(fk_retouch_spot(dng_point_real64(0.25, 0.5), 0.05,
                                   fk_retouch_spot::kHeal));
  set.Write(writer, false, false, false);
  EXPECT_EQ(Value("CameraProfile"), "Portrait");
  EXPECT_EQ(Value("CameraProfileDigest").size(), 32u);

  fk_adjust_set back;
  back.Read(reader, true);
  EXPECT_EQ(back.fCameraProfile, set.fCameraProfile);
  ASSERT_EQ(back.fRetouch.Count(), 1u);
  // The spot passes through decimal text, so the numbers are compared with a tolerance.
  EXPECT_NEAR(back.fRetouch.Spot(0).fCenter.v, 0.25, 1e-6);
  EXPECT_NEAR(back.fRetouch.Spot(0).fRadius, 0.05, 1e-6);
  EXPECT_TRUE(back.fRetouch.Present());

  // An empty name leaves the reference alone on read and removes both on
  // write.
  writer.SetText("CameraProfile", "");
  fk_adjust_set kept;
  kept.fCameraProfile = dng_profile_name_digest("Vivid");
  kept.Read(reader, true);
  EXPECT_EQ(kept.fCameraProfile, dng_profile_name_digest("Vivid"));
  fk_adjust_set none;
  // The digest of "Portrait" is still in the packet at this point. It must go together with the
  // name, or it would be left pointing at a profile that the record no longer mentions.
  none.Write(writer, false, false, false);
  EXPECT_EQ(Value("CameraProfile"), "(none)");
  EXPECT_EQ(Value("CameraProfileDigest"), "(none)");
}

TEST_F(AdjustSetRecord, HasAnySettings) {
  EXPECT_FALSE(HasAnySettings(reader));
  writer.SetText("Temperature", "5000");
  // A temperature without its tint is half a white point and does not count. The tint of "0" below
  // completes it, because presence matters and not the value.
  EXPECT_FALSE(HasAnySettings(reader));
  writer.SetText("Tint", "0");
  EXPECT_TRUE(HasAnySettings(reader));
  xmp.RemoveNamespaceProperties(fktest::kSettingsNS);
  for (const char* name :
       {"AutoShadows", "EnableRetouch", "LensProfileName", "Defringe"}) {
    // Clearing before each name makes it stand alone, so one that was found earlier cannot answer
    // for the next.
    xmp.RemoveNamespaceProperties(fktest::kSettingsNS);
    writer.SetText(name, "1");
    EXPECT_TRUE(HasAnySettings(reader)) << name;
  }
}

TEST(SettingsSubset, MonochromeAndAutoTone) {
  const fk_settings_subset mono(true);
  // These all act on colour, which a monochrome image lacks. The list after it holds tone, detail,
  // effect and lens values that must stay included.
  for (uint32_t i :
       {kAdjustSaturation, kAdjustVibrance, kAdjustColorNoiseReduction,
        kAdjustColorNoiseReductionDetail, kAdjustChromaticAberrationR,
        kAdjustDefringe, kAdjustRedHue, kAdjustGrayMixerBlue,
        kAdjustLuminanceAdjustmentAqua})
    EXPECT_FALSE(mono.IncludesAdjustment(i)) << i;
  for (uint32_t i : {kAdjustExposure, kAdjustSharpness, kAdjustGrainAmount,
                     kAdjustPerspectiveScale, kAdjustLensProfileEnable})
    EXPECT_TRUE(mono.IncludesAdjustment(i)) << i;
  EXPECT_FALSE(mono.IncludesWhiteBalance());
  EXPECT_FALSE(mono.IncludesCalibration());
  for (uint32_t f :
       {kFlagConvertToGrayscale, kFlagAutoGrayscaleMix, kFlagEnableGrayscaleMix,
        kFlagEnableColorAdjustments, kFlagEnableCalibration})
    EXPECT_FALSE(mono.IncludesEnableFlag(f)) << f;
  EXPECT_TRUE(mono.IncludesEnableFlag(kFlagEnableDetail));
  EXPECT_FALSE(fk_settings_subset(false).Includes(fk_settings_subset::kUnused));

  fk_settings_subset only;
  // A default subset starts with its groups selected, so it has to be cleared before one can be
  // tried alone.
  only.Clear();
  EXPECT_TRUE(only.IsEmpty());
  EXPECT_FALSE(only.IncludesEnableFlag(kFlagAutoTone));
  only.Set(fk_settings_subset::kBrightness, true);
  // The AutoTone flag belongs to several tone groups at once, and any one of the two tried here,
  // brightness or exposure, is enough to include it.
  EXPECT_TRUE(only.IncludesEnableFlag(kFlagAutoTone));
  only.Clear();
  only.Set(fk_settings_subset::kExposure, true);
  EXPECT_TRUE(only.IncludesEnableFlag(kFlagAutoTone));

  fk_settings_subset all;
  // Intersecting keeps what both sides select. The result equals the monochrome subset because the
  // default one already contains all of it.
  all.Intersect(mono);
  EXPECT_EQ(all, mono);
}

TEST(SettingsSubset, CopySelected) {
  fk_params from(kAdjustDefaultsStandard);
  fk_params to(kAdjustDefaultsStandard);
  from.fAdjust.SetParam(kAdjustExposure, 80);
  from.fAdjust.SetAutoMark(kAdjustExposure, true);
  from.fAdjust.SetParam(kAdjustSaturation, 30);
  // Unset is a state to copy like any other: the target must end up unset and not keep its own
  // default.
  from.fAdjust.SetFlag(kFlagEnableDetail, kFlagUnset);
  from.fAdjust.SetCustomWhiteBalance(dng_chroma_xy(0.4, 0.4));
  fk_settings_subset subset(true);
  subset.CopySelected(from, to);
  EXPECT_EQ(to.fAdjust.Param(kAdjustExposure), 80);
  // The automatic mark travels with its value. Copying the number alone would change how the
  // target's exposure is understood.
  EXPECT_TRUE(to.fAdjust.AutoMark(kAdjustExposure));
  // Saturation and white balance lie outside the monochrome subset, so the target keeps its own 0
  // and "As Shot" despite the source's 30 and custom point.
  EXPECT_EQ(to.fAdjust.Param(kAdjustSaturation), 0);
  EXPECT_EQ(to.fAdjust.Flag(kFlagEnableDetail), kFlagUnset);
  EXPECT_EQ(to.fAdjust.fWhiteBalance.Mode(), fk_white_balance::kAsShot);
}

}  // namespace settings_record_test
