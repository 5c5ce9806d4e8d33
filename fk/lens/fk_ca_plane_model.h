// Which camera colour planes stand for red and blue, which way a
// chromatic-aberration correction of each scales them, and how much each
// plane weighs in luminance. The manual aberration correction scales
// planes with it; the four-channel colour merges ask it for their red and
// blue channels.
#pragma once

#include <cstdint>

#include "dng/color/dng_matrix.h"

class dng_camera_profile;
class dng_negative;
class fk_params;

class fk_ca_plane_model {
 public:
  // No planes: indices -1, steps 0, no weights.
  fk_ca_plane_model() = default;
  // `profile` is the one the negative makes its camera colour record for
  // (null for the negative's default).
  fk_ca_plane_model(const dng_negative& negative,
                    const dng_camera_profile* profile);

  int32_t fRedPlane = -1;
  int32_t fBluePlane = -1;
  double fRedStep = 0.0;
  double fBlueStep = 0.0;
  dng_vector fWeights;
};

namespace fk_ca_planes {

// Each plane's pinned share of the luminance row, normalised to sum 1;
// equal shares when no plane gives a positive one.
dng_vector LuminanceWeights(const dng_vector& cameraWhite,
                            const dng_matrix& cameraToPCS);

// The four-plane choice from `srgbToCamera` (linear sRGB to white-balanced
// camera values, 4 rows by 3 columns): fills the indices and steps.
void ChooseRedBlue(const dng_matrix& srgbToCamera, fk_ca_plane_model& model);

}  // namespace fk_ca_planes

// The most red and most blue camera channel of a negative for the
// settings' camera profile (each -1 when not found; 0 and 2 for three
// channels).
class fk_channel_analysis {
 public:
  fk_channel_analysis(const dng_negative& negative, const fk_params& params);

  int32_t RedChannel() const { return fModel.fRedPlane; }
  int32_t BlueChannel() const { return fModel.fBluePlane; }
  const fk_ca_plane_model& Model() const { return fModel; }

 private:
  fk_ca_plane_model fModel;
};
