// An open image as the recipe sees it: the negative it renders, its
// rendering parameters, the profile the image would use by itself, and the
// reference of the sampler profile. The image window grows it.
#pragma once

#include <memory>

#include "dng/color/dng_camera_profile.h"
#include "dng/negative/dng_negative.h"
#include "fk/settings/fk_params.h"

namespace Project {

struct PImageDocument {
  std::unique_ptr<dng_negative> negative;
  fk_params params;
  // The image's own default profile; not owned, may be null.
  const dng_camera_profile* defaultBaseProfile = nullptr;
  dng_profile_name_digest samplerReference;
};

}  // namespace Project
