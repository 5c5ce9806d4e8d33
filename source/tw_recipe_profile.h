// Building DNG camera profiles from the recipe: the matrix tuners as
// matrices, forward matrices derived from tuned colour matrices, and the
// test for an identity map. The profile-building members themselves are
// Recipe's (MakeCameraProfile, UpdatePreviewProfiles, MakeSamplerProfile).
#pragma once

#include <cstdint>

#include "dng/color/dng_hue_sat_map.h"
#include "dng/color/dng_matrix.h"
#include "fk/camera/fk_camera_profile.h"

namespace Project {

// Diagonal white-balance shift of the temperature and tint tuners.
dng_matrix_3by3 TemperatureTintMatrix(int32_t temperature, int32_t tint);
// Saturation matrix times hue matrix of the six primary tuners (red hue,
// red saturation, green hue, ...). Rows sum to 1: neutrals stay neutral.
dng_matrix_3by3 HueSatTunerMatrix(int32_t redHue, int32_t redSat,
                                  int32_t greenHue, int32_t greenSat,
                                  int32_t blueHue, int32_t blueSat);
// The same acting on linear ProPhoto RGB, as a D50 XYZ to D50 XYZ matrix.
dng_matrix_3by3 TunerMatrixInPCS(int32_t redHue, int32_t redSat,
                                 int32_t greenHue, int32_t greenSat,
                                 int32_t blueHue, int32_t blueSat);
// Forward matrices come from the engine's camera-profile helpers.
using ::ForwardMatrixFromColorMatrix;
// True without a valid table, or when every entry is exactly (0, 1, 1).
bool IsIdentityHueSatMap(const dng_hue_sat_map& map);

}  // namespace Project
