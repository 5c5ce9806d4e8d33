// The recipe as a document: construction and reset, matrix tuners, tone
// curves, options and document flags, and the base profiles.
#include "source/tw_recipe.h"

#include <iterator>

#include "dng/base/dng_utils.h"
#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_spline.h"
#include "source/tw_assert.h"
#include "source/tw_utils.h"
#include "source/tw_xmp.h"

namespace Project {

Recipe::Recipe(RecipeHost* host) : host_(host), name_("Untitled Recipe") {
  if (!host_) {
    ownHost_ = std::make_unique<HeadlessRecipeHost>();
    host_ = ownHost_.get();
  }
  const uint32_t bytes = uint32_t(hueSteps_ * satSteps_) * sizeof(TableEntry);
  for (dng_owned_buffer& table : tables_) table.Reallocate(bytes);
  ResetTables();
  Reset();
  RecomputeCombinedToneCurve();
  // The toolkit counts its starts; the recipe file needs it running.
  (void)TXMPMeta::Initialize();
  (void)TXMPMeta::RegisterNamespace(kRecipeNamespace, kRecipeNamespacePrefix,
                                    nullptr);
}

Recipe::~Recipe() {
  TXMPMeta::Terminate();
  baseProfiles_.clear();
}

void Recipe::Reset() {
  for (int32_t& tuner : tuners_) tuner = 0;
  edits1_.clear();
  edits2_.clear();
  lookEdits_.clear();
  embedPolicy_ = dng_camera_profile::kEmbedPolicyNoRestrictions;
  copyright_.Clear();
  internalName_.Clear();
  UpdateEmbedPolicy();
  toneCurve_ = LinearToneCurve();
  baseToneCurve_ = kBaseCurveBaseProfile;
  // The combined curve follows the reset curves, so that what is exported
  // after a reset is what the editor shows.
  RecomputeCombinedToneCurve();
}

void Recipe::AddLookEdit(const LookEdit& edit) { lookEdits_.push_back(edit); }

void Recipe::RefreshAndRerender(bool refresh) {
  if (refresh) host_->UpdateFromRecipe();
  host_->RerenderAllImages(*this, true);
}

void Recipe::ClearAll(bool refresh) {
  Reset();
  RefreshAndRerender(refresh);
}

// ---- Matrix tuners ----

int32_t Recipe::GetMatrixTuner(int32_t index) const {
  TW_ASSERT(index >= 0 && index < kTunerCount, "bad color matrix tuner param");
  return tuners_[index];
}

void Recipe::SetMatrixTuner(int32_t index, int32_t value) {
  TW_ASSERT(index >= 0 && index < kTunerCount, "bad color matrix tuner param");
  tuners_[index] = PinInt32(-100, value, 100);
}

void Recipe::ClearMatrixTuners(bool refresh) {
  for (int32_t& tuner : tuners_) tuner = 0;
  RefreshAndRerender(refresh);
}

// ---- Tone curves ----

void Recipe::SetToneCurve(const fk_tone_curve& curve) {
  toneCurve_ = curve;
  RecomputeCombinedToneCurve();
}

void Recipe::SetBaseToneCurve(int32_t choice) {
  if (choice < 3) baseToneCurve_ = choice;
  RecomputeCombinedToneCurve();
}

fk_tone_curve Recipe::LinearToneCurve() { return fk_tone_curve(); }

dng_curve_point_list Recipe::DefaultBaseToneCurve() {
  static constexpr int32_t kPoints[][2] = {
      {0, 0}, {5, 5}, {15, 25}, {50, 107}, {100, 181}, {200, 243}, {255, 255}};
  constexpr int32_t kCount = int32_t(std::size(kPoints));
  dng_curve_point_list list;
  list.Clear();
  list.Add(dng_point_real64(0.0, 0.0));
  for (int32_t i = 1; i + 1 < kCount; ++i)
    list.Add(dng_point_real64(kPoints[i][1] / 255.0, kPoints[i][0] / 255.0));
  list.Add(dng_point_real64(1.0, 1.0));
  return list;
}

namespace {

// A curve the spline passes through unchanged: every point on the diagonal
// (an invalid curve acts as the linear one).
bool UserCurveIsIdentity(const fk_tone_curve& curve) {
  if (!curve.IsValid()) return true;
  for (int32_t i = 0; i < curve.fCount; ++i)
    if (curve.fPoint[i].x != curve.fPoint[i].y) return false;
  return true;
}

}  // namespace

dng_curve_point_list Recipe::BaseToneCurvePoints() const {
  switch (baseToneCurve_) {
    case kBaseCurveBaseProfile:
      if (baseProfile_ && baseProfile_->profile.ToneCurve().IsValid())
        return baseProfile_->profile.ToneCurve();
      return DefaultBaseToneCurve();
    case kBaseCurveLinear:
      return dng_curve_point_list();
    default:
      return DefaultBaseToneCurve();
  }
}

void Recipe::RecomputeCombinedToneCurve() {
  // An identity user curve leaves the base curve as it is: resampled at 96
  // points, a base curve with a finer toe (a profile's 1025 points) would
  // render its deep shadows differently.
  const dng_curve_point_list basePoints = BaseToneCurvePoints();
  if (UserCurveIsIdentity(toneCurve_) && basePoints.IsValid()) {
    combinedToneCurve_ = basePoints;
    return;
  }
  dng_spline_solver user;
  toneCurve_.SetupSpline(user);
  dng_spline_solver base;
  basePoints.SolveInto(base);
  const dng_1d_function& gamma = dng_function_GammaEncode_2_2::Get();

  combinedToneCurve_.Clear();
  combinedToneCurve_.Add(dng_point_real64(0.0, 0.0));
  // The user's curve acts on gamma-2.2-encoded values.
  for (int32_t i = 1; i <= 94; ++i) {
    const float x = float(i) / 95.0f;
    double y = PinReal64(0.0, base.Evaluate(x), 1.0);
    y = gamma.Evaluate(y);
    y = PinReal64(0.0, user.Evaluate(y), 1.0);
    y = gamma.EvaluateInverse(y);
    combinedToneCurve_.Add(dng_point_real64(y, x));
  }
  combinedToneCurve_.Add(dng_point_real64(1.0, 1.0));
}

// ---- Options and document state ----

void Recipe::SetEmbedPolicy(int32_t policy) {
  SetModified(true, true);
  embedPolicy_ = policy;
}

void Recipe::SetCopyright(const char* text) {
  dng_utf8_string value;
  value.AssignText(text);
  if (value != copyright_) SetModified(true, true);
  copyright_ = value;
}

void Recipe::SetInternalName(const char* text, bool refresh) {
  dng_utf8_string value;
  value.AssignText(text);
  if (value != internalName_) SetModified(true, true);
  internalName_ = value;
  if (refresh) host_->UpdateOptions();
}

void Recipe::SetModified(bool value, bool refresh) {
  if (value == modified_) return;
  modified_ = value;
  if (refresh) host_->UpdateTitle();
}

void Recipe::SetUntitled(bool value, bool refresh) {
  if (value == untitled_) return;
  untitled_ = value;
  if (refresh) host_->UpdateTitle();
}

void Recipe::SetName(const Ormund::CString& name, bool refresh) {
  name_ = name;
  if (refresh) host_->UpdateTitle();
}

// ---- Base profiles ----

bool Recipe::AddBaseProfileToList(const BaseProfileEntry& entry) {
  const dng_md5_fingerprint& fingerprint = entry.profile.GetFingerprint();
  for (const auto& listed : baseProfiles_)
    if (listed->modelName == entry.modelName &&
        listed->profile.GetFingerprint() == fingerprint)
      return false;
  baseProfiles_.push_back(std::make_unique<BaseProfileEntry>(entry));
  return true;
}

const BaseProfileEntry* Recipe::FindBaseProfileByUIName(
    const std::string& displayName) const {
  for (const auto& listed : baseProfiles_)
    if (listed->displayName == displayName) return listed.get();
  return nullptr;
}

void Recipe::SetBaseProfile(const BaseProfileEntry& entry, bool refresh) {
  baseProfile_ = std::make_unique<BaseProfileEntry>(entry);
  UpdateEmbedPolicy();
  LoadBaseTables();
  if (refresh) {
    host_->UpdateFromRecipe();
    host_->RerenderAllImages(*this, true);
  }
}

void Recipe::UpdateEmbedPolicy() {
  if (!baseProfile_) return;
  uint32_t base = baseProfile_->profile.EmbedPolicy();
  // A policy the DNG format does not define is read as the strictest,
  // rather than stopping the program over one byte of a profile file.
  if (base > dng_camera_profile::kEmbedPolicyNoRestrictions)
    base = dng_camera_profile::kEmbedPolicyEmbedNever;
  using profile = dng_camera_profile;
  int32_t& p = embedPolicy_;
  switch (base) {
    case profile::kEmbedPolicyAllowCopying:
      if (p == profile::kEmbedPolicyNoRestrictions)
        p = profile::kEmbedPolicyAllowCopying;
      break;
    case profile::kEmbedPolicyEmbedIfUsed:
      if (p == profile::kEmbedPolicyAllowCopying ||
          p == profile::kEmbedPolicyNoRestrictions)
        p = profile::kEmbedPolicyEmbedIfUsed;
      break;
    case profile::kEmbedPolicyEmbedNever:
      p = profile::kEmbedPolicyEmbedNever;
      break;
    default:
      break;
  }
  host_->UpdateOptions();
}

}  // namespace Project
