/*
 * Finds the colour temperatures and the camera model that the profile commands put into their
 * texts. GetColorTemperature reads the base profile or falls back to a fixed value; the edited and
 * other variants only choose its index, and the labels format its result. ProfileCameraModel tries
 * the image first and the base profile after it.
 */
#include "source/app/TWIlluminants.h"

#include "source/app/PApplication.h"
#include "source/app/PImageDocument.h"
#include "source/tw_assert.h"
#include "source/tw_recipe.h"
#include "source/tw_utils.h"

namespace Project {

namespace {

// The application counts illuminants from 1, this code from 0. Without an application the second
// one counts as edited, so that 1 minus the index still names a valid other one.
int32_t EditedIndex() {
  PApplication* app = PApplication::Current();
  return app ? app->IlluminantSelection() - 1 : 1;
}

Ormund::CString KelvinLabel(int32_t kelvin) {
  return Ormund::CString::FromUTF8(std::to_string(kelvin) + " K");
}

}  // namespace

int32_t GetColorTemperature(int32_t index) {
  if (!TW_ASSERT(index == 0 || index == 1,
                 "invalid index for GetColorTemperature ()"))
    return 0;
  const int32_t fallback = index == 0 ? 2850 : 6500;
  const Recipe* recipe = CurrentRecipe();
  if (!recipe || !recipe->HasBaseProfile()) return fallback;
  const dng_camera_profile& profile = recipe->BaseProfile()->profile;
  // A temperature of 0 stands for an illuminant whose temperature is not known, and the fallback
  // replaces it.
  const int32_t kelvin =
      LightSourceTemperature(index == 0 ? profile.CalibrationIlluminant1()
                                        : profile.CalibrationIlluminant2());
  return kelvin != 0 ? kelvin : fallback;
}

int32_t EditedIlluminantTemperature() {
  return GetColorTemperature(EditedIndex());
}

int32_t OtherIlluminantTemperature() {
  return GetColorTemperature(1 - EditedIndex());
}

Ormund::CString EditedIlluminantLabel() {
  return KelvinLabel(EditedIlluminantTemperature());
}

Ormund::CString OtherIlluminantLabel() {
  return KelvinLabel(OtherIlluminantTemperature());
}

std::string ProfileCameraModel(const PImageDocument* document) {
  if (document && document->negative)
    return document->negative->ModelName().Text();
  const Recipe* recipe = CurrentRecipe();
  const BaseProfileEntry* base = recipe ? recipe->BaseProfile() : nullptr;
  // The base profile matters only once the image has given no model, so a document with a negative
  // never reaches this check.
  if (!TW_ASSERT(base != nullptr, "invalid base profile")) return std::string();
  const dng_utf8_string& restriction =
      base->profile.UniqueCameraModelRestriction();
  if (!restriction.IsEmpty()) return restriction.Text();
  return base->modelName;
}

Ormund::CString ProfileCameraModelText(const PImageDocument* document) {
  return Ormund::CString::FromUTF8(ProfileCameraModel(document));
}

}  // namespace Project
