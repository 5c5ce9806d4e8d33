/*
 * Condenses the adjustments, the crop and the negative's own contribution into one MD5.
 * Fingerprint goes through the settings in a fixed order, while the helpers decide whether a
 * parameter is skipped, marked as automatic or written as a number. Settings that are irrelevant
 * or at a given neutral value add nothing, so sets that differ only there share a fingerprint.
 * Order, labels and number formats are all part of the result: changing one gives different
 * digests for unchanged settings, and these no longer match digests computed before.
 */
#include "fk/host/fk_image_settings.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dng/io/dng_parse_utils.h"
#include "fk/camera/fk_builtin_camera_profiles.h"
#include "fk/host/fk_negative.h"
#include "fk/settings/fk_fingerprint_structured_writer.h"

namespace {

// Passed as the neutral value, this means there is none: DigestValue then writes the number even
// when it is zero.
constexpr int32_t kAlways = kAdjustUnset;

void DigestFormat(dng_md5_printer& printer, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

void DigestFormat(dng_md5_printer& printer, const char* format, ...) {
  // Longer text is cut to 255 characters plus the terminator.
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  DigestText(printer, text);
}

// Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
int32_t RoundSetting(double x) { return int32_t(std::lround(x)); }

void DigestRange(dng_md5_printer& printer, const fk_adjust_set& set,
                 uint32_t first, uint32_t last, int32_t neutral) {
  // Both ends are included, so the range depends on the order of the parameter indices. A
  // parameter inserted between them joins the digest.
  for (uint32_t i = first; i <= last; ++i)
    DigestValue(printer, set, i, neutral);
}

void DigestProfile(dng_md5_printer& printer, const fk_adjust_set& set,
                   const dng_negative& negative) {
  // The set's own name and digest are only a fallback. When the negative has a matching profile,
  // that profile's values are used.
  dng_utf8_string name = set.fCameraProfile.fName;
  dng_md5_fingerprint digest = set.fCameraProfile.fDigest;
  if (const dng_camera_profile* profile =
          negative.ProfileByNameDigest(set.fCameraProfile, false)) {
    name = profile->ProfileName();
    digest = profile->GetFingerprint();
  }
  DigestText(printer, name.Text());
  // Legacy profiles are known by name alone.
  if (digest.IsValid() && !IsLegacyProfileName(name))
    printer.AddBytes(digest.data, 16);
}

void DigestCorrections(dng_md5_printer& printer, const fk_adjust_set& set,
                       uint32_t kind, const char* label) {
  const fk_local_correction_list& list = set.fLocalCorrections.List(kind);
  if (list.IsEmpty()) return;
  DigestText(printer, label);
  fk_fingerprint_structured_writer writer;
  // If the list cannot be written, the label alone still marks that corrections exist.
  if (list.Write(writer)) {
    const dng_md5_fingerprint digest = writer.Finish();
    printer.AddBytes(digest.data, 16);
  }
}

}  // namespace

void DigestText(dng_md5_printer& printer, const char* text) {
  // Null and empty text add nothing, and no separator is added. Spacing comes from the pieces
  // themselves, such as the blank in " %d".
  if (text && *text) printer.AddBytes(text, uint32_t(std::strlen(text)));
}

void DigestValue(dng_md5_printer& printer, const fk_adjust_set& set,
                 uint32_t index, int32_t neutral) {
  // A value the others make irrelevant (a saturation in a grayscale
  // render) cannot change the pixels.
  if (!set.IsParamRelevant(index)) return;
  // An automatic value counts only as " A", whatever number is stored beside it. This is tested
  // before the neutral value, so an automatic parameter is recorded even when its number is
  // neutral.
  if (set.AutoMark(index)) {
    DigestText(printer, " A");
    return;
  }
  const int32_t value = set.Param(index);
  // With a neutral value of 0, a parameter at 0 adds nothing and one at 20 adds its name and "
  // 20". The name is needed because skipped parameters leave no gap. With kAlways only " 20" is
  // written, and its position identifies it.
  if (neutral != kAdjustUnset) {
    if (value == neutral) return;
    DigestText(printer, AdjustParamName(index));
  }
  DigestFormat(printer, " %d", value);
}

dng_md5_fingerprint fk_image_settings::Fingerprint(
    const fk_negative& negative) const {
  const fk_adjust_set& s = fAdjust;
  dng_md5_printer p;

  if (const uint32_t version = negative.CameraModelProcessVersion())
    DigestFormat(p, "CameraModelProcessingVersion=%ud", version);

  // A custom white is rounded to four decimals, so x = 0.34567 is written as 3457. Other modes
  // write just the mode number, and the custom coordinates are not read.
  if (s.fWhiteBalance.Mode() == fk_white_balance::kCustom) {
    const dng_chroma_xy& white = s.fWhiteBalance.CustomWhite();
    DigestFormat(p, "%d %d", RoundSetting(white.x * 10000.0),
                 RoundSetting(white.y * 10000.0));
  } else {
    DigestFormat(p, "P %d", s.fWhiteBalance.Mode());
  }

  // Under automatic tone the exposure-to-contrast range is replaced by one word, and fill light
  // and highlight recovery are left out further down. Differences in those stored numbers then do
  // not change the fingerprint.
  const bool autoTone = s.Flag(kFlagAutoTone) == kFlagTrue;
  if (autoTone)
    DigestText(p, "AutoTone");
  else
    DigestRange(p, s, kAdjustExposure, kAdjustContrast, kAlways);
  DigestRange(p, s, kAdjustSaturation, kAdjustBlueSaturation, kAlways);

  // A default curve adds nothing. Otherwise each point is written in order.
  if (!s.fToneCurve.IsDefault())
    for (int32_t i = 0; i < s.fToneCurve.fCount; ++i)
      DigestFormat(p, "TC %d %d", s.fToneCurve.fPoint[i].x,
                   s.fToneCurve.fPoint[i].y);

  // A negative with one color channel gets no profile entry, so changing the profile in its
  // settings has no effect here.
  if (negative.ColorChannels() != 1) DigestProfile(p, s, negative);

  if (fCrop.IsValid())
    DigestFormat(p, "C %0.6f %0.6f %0.6f %0.6f %0.6f %d %0.3f %0.3f",
                 fCrop.fTop, fCrop.fLeft, fCrop.fBottom, fCrop.fRight,
                 fCrop.fAngle, int32_t(fCrop.fUnit), fCrop.fWidth,
                 fCrop.fHeight);

  if (!autoTone) {
    DigestValue(p, s, kAdjustFillLight, 0);
    DigestValue(p, s, kAdjustHighlightRecovery, 0);
  }
  DigestValue(p, s, kAdjustVibrance, 0);

  // The gray mixer and the hue-to-luminance adjustments exclude each other, so switching to
  // grayscale hides edits to the color ranges from the digest.
  if (s.Flag(kFlagConvertToGrayscale) == kFlagTrue) {
    DigestText(p, "ConvertToGrayscale");
    if (s.Flag(kFlagAutoGrayscaleMix) == kFlagTrue)
      DigestText(p, "AutoGrayscaleMix");
    else
      DigestRange(p, s, kAdjustGrayMixerRed, kAdjustGrayMixerMagenta, 0);
  } else {
    DigestRange(p, s, kAdjustHueAdjustmentRed,
                kAdjustLuminanceAdjustmentMagenta, 0);
  }

  DigestRange(p, s, kAdjustSplitToningShadowHue, kAdjustSplitToningBalance, 0);
  DigestRange(p, s, kAdjustParametricShadows, kAdjustParametricHighlights, 0);
  // The three splits have neutral positions of 25, 50 and 75. A shadow split of 25 adds nothing,
  // while 30 adds its name and " 30".
  DigestValue(p, s, kAdjustParametricShadowSplit, 25);
  DigestValue(p, s, kAdjustParametricMidtoneSplit, 50);
  DigestValue(p, s, kAdjustParametricHighlightSplit, 75);

  // Spots are written in list order, so reordering them changes the digest.
  if (!s.fRetouch.IsEmpty())
    for (uint32_t i = 0; i < s.fRetouch.Count(); ++i)
      DigestText(p, s.fRetouch.Spot(i).ToText().c_str());

  if (!s.fRedEye.IsEmpty()) {
    dng_utf8_string_list texts;
    s.fRedEye.ToTextList(texts);
    for (uint32_t i = 0; i < texts.Count(); ++i) DigestText(p, texts[i].Text());
  }

  DigestCorrections(p, s, fk_local_corrections::kPaintBased,
                    "PaintBasedCorrections");
  DigestCorrections(p, s, fk_local_corrections::kGradientBased,
                    "GradientBasedCorrections");

  DigestValue(p, s, kAdjustClarity, 0);
  DigestValue(p, s, kAdjustDefringe, 0);

  // With sharpness at zero, the radius-to-masking parameters are left out.
  if (s.Param(kAdjustSharpness) != 0)
    DigestRange(p, s, kAdjustSharpenRadius, kAdjustSharpenEdgeMasking, kAlways);

  const int32_t vignette = s.Param(kAdjustPostCropVignetteAmount);
  if (vignette != 0) {
    DigestText(p, "PostCropVignette");
    DigestRange(p, s, kAdjustPostCropVignetteAmount,
                kAdjustPostCropVignetteStyle, kAlways);
    const int32_t style = s.Param(kAdjustPostCropVignetteStyle);
    // Highlight contrast counts only for styles 1 and 2 with a negative amount: style 1 at -20
    // includes it, style 1 at +20 does not.
    if ((style == 1 || style == 2) && vignette < 0)
      DigestValue(p, s, kAdjustPostCropVignetteHighlightContrast, kAlways);
  }

  DigestValue(p, s, kAdjustGrainAmount, 0);
  // Size and frequency have no neutral value, so this test keeps them out when there is no grain.
  if (s.Param(kAdjustGrainAmount) != 0) {
    DigestText(p, "Grain");
    DigestValue(p, s, kAdjustGrainSize, kAlways);
    DigestValue(p, s, kAdjustGrainFrequency, kAlways);
  }

  // The detail setting is left out while color noise reduction is zero.
  if (s.Param(kAdjustColorNoiseReduction) != 0)
    DigestValue(p, s, kAdjustColorNoiseReductionDetail, kAlways);
  if (s.IsParamRelevant(kAdjustLuminanceNoiseReductionDetail))
    DigestValue(p, s, kAdjustLuminanceNoiseReductionDetail, kAlways);
  if (s.IsParamRelevant(kAdjustLuminanceNoiseReductionContrast))
    DigestValue(p, s, kAdjustLuminanceNoiseReductionContrast, kAlways);

  DigestValue(p, s, kAdjustLensProfileEnable, 0);
  // A lens profile that is chosen but not enabled leaves no trace in the digest.
  if (s.Param(kAdjustLensProfileEnable) != 0) s.fLensProfile.WriteDigest(p);

  DigestValue(p, s, kAdjustLensManualDistortionAmount, 0);
  DigestValue(p, s, kAdjustPerspectiveVertical, 0);
  DigestValue(p, s, kAdjustPerspectiveHorizontal, 0);
  DigestValue(p, s, kAdjustPerspectiveRotate, 0);
  // Scale is neutral at 100, unlike the parameters above it, which are neutral at 0.
  DigestValue(p, s, kAdjustPerspectiveScale, 100);

  // This is written for every set. Process versions that snap to the same value give the same
  // text.
  DigestFormat(p, "%s %u", "ProcessVersion",
               SnapProcessVersion(s.fProcessVersion.Word()));

  return p.DigestResult();
}
