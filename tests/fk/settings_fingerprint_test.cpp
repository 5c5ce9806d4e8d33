// The settings fingerprint: which differences count, and the exact text
// sequence it digests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_matrix.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_image_settings.h"
#include "fk/host/fk_negative.h"

namespace settings_fingerprint_test {

std::unique_ptr<fk_negative> Negative(fk_host& host, uint32_t channels) {
  auto negative = fk_negative::Make(host);
  negative->SetColorChannels(channels);
  return negative;
}

// The texts are digested back to back with no separator or length between them, so the joined
// characters matter and not where one text ends.
dng_md5_fingerprint Md5Of(const std::vector<std::string>& texts) {
  dng_md5_printer printer;
  for (const std::string& t : texts)
    printer.AddBytes(t.data(), uint32_t(t.size()));
  return printer.DigestResult();
}

// Every value at its neutral, so that only the always-fed ones speak.
fk_image_settings Plain() {
  fk_image_settings s;
  // Begins with a complete default set, and the loop then takes every parameter to 0 with its auto
  // mark off. The lines after it must follow the loop, or it would undo them.
  s.fAdjust = fk_adjust_set(kAdjustDefaultsStandard);
  for (uint32_t i = 0; i < kAdjustParamCount; ++i) {
    s.fAdjust.SetParam(i, 0);
    s.fAdjust.SetAutoMark(i, false);
  }
  // For these four parameters 0 is not neutral: the splits rest at 25, 50 and 75 and the scale at
  // 100. Left at 0 they would add texts of their own.
  s.fAdjust.SetParam(kAdjustParametricShadowSplit, 25);
  s.fAdjust.SetParam(kAdjustParametricMidtoneSplit, 50);
  s.fAdjust.SetParam(kAdjustParametricHighlightSplit, 75);
  s.fAdjust.SetParam(kAdjustPerspectiveScale, 100);
  s.fAdjust.SetFlag(kFlagAutoTone, kFlagFalse);
  s.fAdjust.SetFlag(kFlagConvertToGrayscale, kFlagFalse);
  s.fAdjust.fWhiteBalance.SetMode(fk_white_balance::kAsShot);
  s.fAdjust.fToneCurve.Reset();
  s.fAdjust.fCameraProfile = dng_profile_name_digest();
  // A set version, so that the unset case, which is read as another one, can be tested separately.
  s.fAdjust.fProcessVersion.SetWord(fk_process_version::kVersion5_7);
  s.fAdjust.ClearLists();
  return s;
}

// Values 1 to 18 at 0 but VignetteMidpoint, which without a vignette
// renders nothing.
std::vector<std::string> PlainTexts(const char* white, const char* exposure) {
  // White balance and Exposure come first and are given by the caller. Then follow 17 zeros, for
  // values 1 to 18 less the midpoint, which makes 19 texts in all.
  std::vector<std::string> t = {white, exposure};
  for (uint32_t i = 1; i < 19; ++i)
    if (i != kAdjustVignetteMidpoint) t.push_back(" 0");
  return t;
}

TEST(SettingsFingerprint, IsTheDigestOfItsTexts) {
  fk_host host;
  auto negative = Negative(host, 3);

  fk_image_settings s = Plain();
  std::vector<std::string> texts = PlainTexts("P 0", " 0");
  // The version is printed as its decimal word: 5.7 is 0x05070000, or 84344832.
  texts.push_back("ProcessVersion 84344832");
  EXPECT_EQ(s.Fingerprint(*negative), Md5Of(texts));

  // Custom white, an auto Exposure, Vibrance 10, an unset process
  // version (read as 5.0).
  s.fAdjust.SetCustomWhiteBalance(dng_chroma_xy(0.3457, 0.3585));
  s.fAdjust.SetParam(kAdjustExposure, 123);
  s.fAdjust.SetAutoMark(kAdjustExposure, true);
  s.fAdjust.SetParam(kAdjustVibrance, 10);
  s.fAdjust.fProcessVersion.SetWord(fk_process_version::kUnset);
  // The custom white appears in ten-thousandths, 0.3457 as 3457. " A" takes the place of Exposure,
  // so the stored 123 is not digested.
  texts = PlainTexts("3457 3585", " A");
  // Vibrance lies beyond the values that are fed regardless. It joins under its name when it is
  // off neutral, which is why PlainTexts does not list it. 83886080 is 0x05000000, version 5.0.
  texts.insert(texts.end(), {"Vibrance", " 10", "ProcessVersion 83886080"});
  EXPECT_EQ(s.Fingerprint(*negative), Md5Of(texts));
}

TEST(SettingsFingerprint, OnlyWhatRendersCounts) {
  fk_host host;
  auto color = Negative(host, 3);
  auto mono = Negative(host, 1);

  // Base sets up both sides alike and change touches one of them. With same set the change must
  // not show in the fingerprint, otherwise it must.
  struct Case {
    const char* what;
    void (*base)(fk_image_settings&);
    void (*change)(fk_image_settings&);
    bool same;
    const fk_negative* negative;
  };
  const Case cases[] = {
      {"saturation under grayscale",
       [](fk_image_settings& s) {
         // Saturation has no effect once the image is converted to grey, so its value drops out.
         // The next case makes the same change without the flag.
         s.fAdjust.SetFlag(kFlagConvertToGrayscale, kFlagTrue);
       },
       [](fk_image_settings& s) { s.fAdjust.SetParam(kAdjustSaturation, 40); },
       true, color.get()},
      {"saturation in colour", [](fk_image_settings&) {},
       [](fk_image_settings& s) { s.fAdjust.SetParam(kAdjustSaturation, 40); },
       false, color.get()},
      {"grain size without grain", [](fk_image_settings&) {},
       [](fk_image_settings& s) { s.fAdjust.SetParam(kAdjustGrainSize, 80); },
       true, color.get()},
      {"grain size with grain",
       [](fk_image_settings& s) { s.fAdjust.SetParam(kAdjustGrainAmount, 30); },
       [](fk_image_settings& s) { s.fAdjust.SetParam(kAdjustGrainSize, 80); },
       false, color.get()},
      {"auto exposure's stored value",
       [](fk_image_settings& s) {
         // With the mark on, the fixed text " A" is digested, so two different stored exposures
         // give one fingerprint.
         s.fAdjust.SetAutoMark(kAdjustExposure, true);
       },
       [](fk_image_settings& s) { s.fAdjust.SetParam(kAdjustExposure, 90); },
       true, color.get()},
      {"profile of a monochrome negative", [](fk_image_settings&) {},
       [](fk_image_settings& s) {
         // The same profile change is tried on a one-channel and a three-channel negative, because
         // the negative decides whether a profile matters.
         s.fAdjust.fCameraProfile = dng_profile_name_digest("Vivid");
       },
       true, mono.get()},
      {"profile of a colour negative", [](fk_image_settings&) {},
       [](fk_image_settings& s) {
         s.fAdjust.fCameraProfile = dng_profile_name_digest("Vivid");
       },
       false, color.get()},
      {"orientation, rating and label", [](fk_image_settings&) {},
       [](fk_image_settings& s) {
         // These three describe the image without changing how its settings render, so editing
         // them must not alter the fingerprint.
         s.fOrientation = 3;
         s.fRating = 4;
         s.fLabel.AssignText("Red");
       },
       true, color.get()},
      {"sharpen radius without sharpening", [](fk_image_settings&) {},
       [](fk_image_settings& s) {
         // A radius counts when there is sharpening to apply it to. The next case sets Sharpness
         // to 25 on both sides, and the same change then shows.
         s.fAdjust.SetParam(kAdjustSharpenRadius, 20);
       },
       true, color.get()},
      {"sharpen radius with sharpening",
       [](fk_image_settings& s) { s.fAdjust.SetParam(kAdjustSharpness, 25); },
       [](fk_image_settings& s) {
         s.fAdjust.SetParam(kAdjustSharpenRadius, 20);
       },
       false, color.get()},
      {"vignette midpoint without a vignette", [](fk_image_settings&) {},
       [](fk_image_settings& s) {
         s.fAdjust.SetParam(kAdjustPostCropVignetteMidpoint, 30);
       },
       true, color.get()},
      {"perspective scale off 100", [](fk_image_settings&) {},
       [](fk_image_settings& s) {
         // Neutral is 100 here, so 110 is a real change although no other perspective value is
         // set.
         s.fAdjust.SetParam(kAdjustPerspectiveScale, 110);
       },
       false, color.get()},
      {"tone curve", [](fk_image_settings&) {},
       [](fk_image_settings& s) { s.fAdjust.fToneCurve.SetStandard(); }, false,
       color.get()},
      {"retouch spot", [](fk_image_settings&) {},
       [](fk_image_settings& s) {
         s.fAdjust.fRetouch.Add(fk_retouch_spot(dng_point_real64(0.5, 0.5),
                                                0.05, fk_retouch_spot::kHeal));
       },
       false, color.get()},
      {"valid crop", [](fk_image_settings&) {},
       [](fk_image_settings& s) {
         // SetFull makes the crop valid, and pulling the bottom up to 0.5 leaves half the height,
         // so it differs from an uncropped image.
         s.fCrop.SetFull();
         s.fCrop.fBottom = 0.5;
       },
       false, color.get()},
  };
  for (const Case& c : cases) {
    fk_image_settings a = Plain();
    fk_image_settings b = Plain();
    // Applied to both a and b, so that the one difference between them is what change does.
    c.base(a);
    c.base(b);
    c.change(b);
    EXPECT_EQ(a.Fingerprint(*c.negative) == b.Fingerprint(*c.negative), c.same)
        << c.what;
  }
}

TEST(SettingsFingerprint, ProcessVersionsSnap) {
  fk_host host;
  auto negative = Negative(host, 3);
  // Builds a new plain set for each word, so two results can differ through the process version
  // alone.
  auto withVersion = [&](uint32_t word) {
    fk_image_settings s = Plain();
    s.fAdjust.fProcessVersion.SetWord(word);
    return s.Fingerprint(*negative);
  };
  // An unset version is read as 5.0, so the two must share a fingerprint. The check after it shows
  // that 5.0 and 5.7 are still kept apart.
  EXPECT_EQ(withVersion(fk_process_version::kUnset),
            withVersion(fk_process_version::kVersion5_0));
  EXPECT_NE(withVersion(fk_process_version::kVersion5_0),
            withVersion(fk_process_version::kVersion5_7));
}

}  // namespace settings_fingerprint_test
