// The manual chromatic-aberration warp's per-plane radial scales, from the
// red and blue settings and the negative's plane model, and the
// inequality of two lens-correction settings records.
#pragma once

#include <cstdint>

#include "dng/color/dng_matrix.h"

class fk_ca_plane_model;
class fk_lens_profile_setup;

// One scale per plane, normalised so that their weighted mean is 1; empty
// when the model has fewer than three weights.
dng_vector ManualCAScaleVector(const fk_ca_plane_model& model,
                               int32_t redSetting, int32_t blueSetting);

bool LensSettingsDiffer(const fk_lens_profile_setup& a,
                        const fk_lens_profile_setup& b);
