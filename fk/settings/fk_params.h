// The document's rendering parameters. For now only what the profile
// recipe touches: the reference to the camera profile that the negative
// renders with. The adjustment set and the local-correction lists join it
// with the settings model.
#pragma once

#include "dng/color/dng_camera_profile.h"

class fk_params {
 public:
  // Names the profile (by name and fingerprint) among the negative's.
  dng_profile_name_digest fCameraProfile;
};
