// The recipe turned into camera profiles: the exported profile and the
// preview and sampler profiles of the open images.
#include "source/tw_recipe_profile.h"

#include <cmath>
#include <limits>

#include "dng/base/dng_utils.h"
#include "dng/color/dng_camera_color.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_color_space.h"
#include "source/tw_assert.h"
#include "source/tw_image_document.h"
#include "source/tw_recipe.h"

namespace Project {

namespace {

double Clamp02(double x) { return x < 0.0 ? 0.0 : (x > 2.0 ? 2.0 : x); }

// One unit in the last place above the nearest double: the tuners' factors
// as the program has always used them.
double JustAbove(double x) {
  return std::nextafter(x, std::numeric_limits<double>::infinity());
}

}  // namespace

dng_matrix_3by3 TemperatureTintMatrix(int32_t temperature, int32_t tint) {
  // Temperature moves the first and third entries in opposite directions, and tint moves the
  // second against both. Temperature 100 with tint 0 gives the diagonal (0.35, 1, 1.65);
  // temperature 200 would give (-0.3, 1, 2.3) and is pinned to (0, 1, 2).
  const double c = JustAbove(0.0065) * temperature;
  const double d = 0.001 * tint;
  return dng_matrix_3by3(Clamp02(1.0 - c - d), Clamp02(1.0 + d),
                         Clamp02(1.0 + c - d));
}

dng_matrix_3by3 HueSatTunerMatrix(int32_t redHue, int32_t redSat,
                                  int32_t greenHue, int32_t greenSat,
                                  int32_t blueHue, int32_t blueSat) {
  const double k = JustAbove(0.0033);
  const double hr = k * redHue;
  const double hg = k * greenHue;
  const double hb = k * blueHue;
  // The off-diagonal terms of a column belong to one primary, and each diagonal term takes up what
  // its row gained or lost. Red hue 10 alone gives hr = 0.033 and the rows (1, 0, 0), (0.033,
  // 0.967, 0), (-0.033, 0, 1.033): pure red gains green and loses blue, while equal channels stay
  // equal.
  const dng_matrix_3by3 Q(1.0 + hg - hb, -hg, hb,  //
                          hr, 1.0 + hb - hr, -hb,  //
                          -hr, hg, 1.0 + hr - hg);
  const double sr = 0.004 * redSat;
  const double sg = 0.004 * greenSat;
  const double sb = 0.004 * blueSat;
  // Red saturation 50 alone gives sr = 0.2, which turns pure red (1, 0, 0) into (1, -0.2, -0.2)
  // and leaves (1, 1, 1) as it is.
  const dng_matrix_3by3 P(1.0 + sg + sb, -sg, -sb,  //
                          -sr, 1.0 + sr + sb, -sb,  //
                          -sr, -sg, 1.0 + sr + sg);
  // Hue acts on the colour first, then saturation; swapping the factors would give other colours.
  // The row sums of 1 survive the product.
  return dng_matrix_3by3(P * Q);
}

dng_matrix_3by3 TunerMatrixInPCS(int32_t redHue, int32_t redSat,
                                 int32_t greenHue, int32_t greenSat,
                                 int32_t blueHue, int32_t blueSat) {
  const dng_color_space& proPhoto = dng_space_ProPhoto::Get();
  const dng_matrix_3by3 tuner =
      HueSatTunerMatrix(redHue, redSat, greenHue, greenSat, blueHue, blueSat);
  // Read from the right: XYZ to ProPhoto, the tuner, then back to XYZ.
  return dng_matrix_3by3(proPhoto.MatrixToPCS() * tuner *
                         proPhoto.MatrixFromPCS());
}

bool IsIdentityHueSatMap(const dng_hue_sat_map& map) {
  if (!map.IsValid()) return true;
  const dng_hue_sat_map::HSBModify* deltas = map.GetConstDeltas();
  for (uint32_t i = 0; i < map.DeltasCount(); ++i)
    if (deltas[i].fHueShift != 0.0f || deltas[i].fSatScale != 1.0f ||
        deltas[i].fValScale != 1.0f)
      return false;
  return true;
}

namespace {

// Colour matrix 1 or 2 of the output: the source's times the white-balance
// shift D, with a forward matrix derived from it and turned by T. The
// reduction matrix stays empty.
void SetTunedMatrices(dng_camera_profile& output, bool second,
                      const dng_matrix& sourceColorMatrix,
                      const dng_matrix_3by3& D, const dng_matrix_3by3& T) {
  // D stands on the XYZ input side of the colour matrix, while T below acts on the XYZ output of
  // the forward matrix. The output's calibration illuminants must already be set, because the
  // forward matrix is derived from them.
  if (second)
    output.SetColorMatrix2(sourceColorMatrix * D);
  else
    output.SetColorMatrix1(sourceColorMatrix * D);
  // Derived from the matrix as the setter stored it.
  dng_matrix F =
      T * ForwardMatrixFromColorMatrix(
              second ? output.ColorMatrix2() : output.ColorMatrix1(),
              second ? output.ReductionMatrix2() : output.ReductionMatrix1(),
              second ? output.CalibrationIlluminant2()
                     : output.CalibrationIlluminant1());
  // Normalised after T is multiplied in, so that the scaling covers the tuned matrix.
  NormalizeForwardMatrix(F);
  if (second)
    output.SetForwardMatrix2(F);
  else
    output.SetForwardMatrix1(F);
}

}  // namespace

// ---- Recipe members ----

bool Recipe::TunersAreZero() const {
  for (int32_t tuner : tuners_)
    if (tuner != 0) return false;
  return true;
}

// Combines matrices from the chosen source, hue/saturation maps the recipe has already built, and
// the remaining tags from the base profile. No map is rebuilt here, so RebuildHueSatMaps must have
// run after the last change to the edits or the base profile.
void Recipe::MakeCameraProfile(const char* name, ImageDocumentRecord* document,
                               const char* model, bool useEdits,
                               bool applyToneCurve,
                               dng_camera_profile& output) {
  TW_ASSERT(baseProfile_ != nullptr,
            "MakeCameraProfile () requires valid base profile");
  if (document)
    TW_ASSERT(document->defaultBaseProfile != nullptr,
              "MakeCameraProfile () requires valid default base profile");
  const dng_camera_profile& base = baseProfile_->profile;

  // Illuminants and matrices come from the base profile only when it is
  // made for the image's camera; else from the image's own profile.
  const dng_camera_profile* source = &base;
  if (document) {
    // A base profile without a camera restriction counts as made for another camera, so the
    // image's own profile supplies the matrices then too. A null model compares as empty text and
    // cannot match.
    const dng_utf8_string& restriction = base.UniqueCameraModelRestriction();
    const bool forThisCamera =
        restriction.NotEmpty() && std::string_view(restriction.Text()) ==
                                      std::string_view(model ? model : "");
    if (!forThisCamera) source = document->defaultBaseProfile;
  }

  // Clears whatever the caller's object held, since several fields below are set only under a
  // condition. The output must not be the base or default profile itself, as both are still read
  // after this.
  output = dng_camera_profile();
  output.SetProfileName(name);
  output.SetUniqueCameraModelRestriction(model);
  output.SetEmbedPolicy(uint32_t(embedPolicy_));
  if (copyright_.NotEmpty()) output.SetProfileCopyright(copyright_.Text());
  output.SetProfileCalibrationSignature(
      base.ProfileCalibrationSignature().Text());

  TW_ASSERT(source != nullptr, "Invalid default profile");
  // Set before the matrices, because SetTunedMatrices reads the illuminants back from the output.
  output.SetCalibrationIlluminant1(source->CalibrationIlluminant1());
  output.SetCalibrationIlluminant2(source->CalibrationIlluminant2());

  TW_ASSERT(source != nullptr, "invalid base profile");
  // With no tuner in use the matrices are copied unchanged, reduction matrices included. A single
  // nonzero tuner switches both illuminants to derived forward matrices.
  if (TunersAreZero()) {
    output.SetColorMatrix1(source->ColorMatrix1());
    output.SetColorMatrix2(source->ColorMatrix2());
    output.SetForwardMatrix1(source->ForwardMatrix1());
    output.SetForwardMatrix2(source->ForwardMatrix2());
    output.SetReductionMatrix1(source->ReductionMatrix1());
    output.SetReductionMatrix2(source->ReductionMatrix2());
  } else {
    const dng_matrix_3by3 D =
        TemperatureTintMatrix(tuners_[kTemperatureTuner], tuners_[kTintTuner]);
    const dng_matrix_3by3 T =
        TunerMatrixInPCS(tuners_[kRedHueTuner], tuners_[kRedSatTuner],
                         tuners_[kGreenHueTuner], tuners_[kGreenSatTuner],
                         tuners_[kBlueHueTuner], tuners_[kBlueSatTuner]);
    const dng_matrix& cm1 = source->ColorMatrix1();
    const dng_matrix& cm2 = source->ColorMatrix2();
    // Tuning needs three columns, and at least two rows in the first matrix. The second must match
    // the first in row count, so the empty second matrix of a single-illuminant profile is passed
    // over here.
    if (cm1.Cols() == 3 && cm1.Rows() >= 2)
      SetTunedMatrices(output, false, cm1, D, T);
    if (cm2.Cols() == 3 && cm2.Rows() == cm1.Rows())
      SetTunedMatrices(output, true, cm2, D, T);
  }

  const dng_hue_sat_map& map1 = useEdits ? editedMap1_ : baseMap1_;
  const dng_hue_sat_map& map2 = useEdits ? editedMap2_ : baseMap2_;
  const bool identity1 = useEdits ? editedIdentity1_ : baseIdentity1_;
  const bool identity2 = useEdits ? editedIdentity2_ : baseIdentity2_;
  // The maps are left out only when both are identity. Otherwise the first is written even if it
  // is identity itself, so the second does not stand alone; equal maps are stored once, which
  // LoadBaseTables reads back as two equal tables.
  if (!(identity1 && identity2)) {
    output.SetHueSatDeltas1(map1);
    if (map1 != map2) output.SetHueSatDeltas2(map2);
  }

  if (applyToneCurve && toneCurveFlag_) output.SetToneCurve(combinedToneCurve_);

  if (base.LookTable().IsValid() && !IsIdentityHueSatMap(base.LookTable()))
    output.SetLookTable(base.LookTable());

  // The tags that say how the base's tables are encoded, and its exposure
  // offset and black rendering: without them the same tables render other
  // colours.
  output.SetExtraTags(base.ExtraTags());
}

std::unique_ptr<dng_camera_profile> Recipe::MakeSamplerProfile(
    const dng_camera_profile& preview) {
  // The copy keeps the preview's matrices, tuners included, but loses its tone curve and look
  // table and gets the base maps. Sampled colours therefore do not shift with the colour edits.
  auto sampler = std::make_unique<dng_camera_profile>(preview);
  dng_curve_point_list noCurve;
  noCurve.Clear();
  sampler->SetToneCurve(noCurve);
  sampler->SetHueSatDeltas1(baseMap1_);
  sampler->SetHueSatDeltas2(baseMap2_);
  sampler->SetLookTable(dng_hue_sat_map());
  return sampler;
}

void Recipe::UpdatePreviewProfiles(ImageDocumentRecord& document) {
  dng_camera_profile preview;
  MakeCameraProfile("Preview", &document, document.negative->ModelName().Text(),
                    host_->PreviewColorTableAdjustments(), true, preview);
  // Replaces whatever curve MakeCameraProfile set, so this option alone decides which curve the
  // preview shows.
  preview.SetToneCurve(host_->PreviewToneCurveAdjustments()
                           ? combinedToneCurve_
                           : BaseToneCurvePoints());

  auto shown = std::make_unique<dng_camera_profile>(preview);
  std::unique_ptr<dng_camera_profile> sampler = MakeSamplerProfile(*shown);
  // The digest is taken after the last change to the profile, because the fingerprint depends on
  // its contents, and before the move below, which leaves the pointer null.
  document.params.fAdjust.fCameraProfile =
      dng_profile_name_digest(shown->ProfileName(), shown->GetFingerprint());
  document.negative->ClearProfiles();
  document.negative->AddProfile(std::move(shown));

  dng_utf8_string samplerName;
  samplerName.AssignText("Sampler");
  document.samplerReference =
      dng_profile_name_digest(samplerName, sampler->GetFingerprint());
  document.negative->AddProfile(std::move(sampler));
}

}  // namespace Project
