/*
 * Works out which camera planes act as red and blue, the signed step for each and the luminance
 * weights. The constructor evaluates the camera's colour record at D50: three channels get fixed
 * planes, while four go through ChooseRedBlue, which compares the planes' normalised responses to
 * the sRGB primaries. With another channel count the model keeps its empty defaults.
 * fk_channel_analysis builds the model for the profile named in the settings.
 */
#include "fk/lens/fk_ca_plane_model.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "dng/base/dng_utils.h"
#include "dng/color/dng_camera_color.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_color_space.h"
#include "dng/negative/dng_negative.h"
#include "fk/settings/fk_params.h"

namespace {

constexpr double kCAStep = 0.002;

// How strongly a plane singles out one primary against the two others:
// positive when it answers that primary most, negative when least.
double PrimaryScore(double own, double other1, double other2) {
  // Being lowest counts half as much as being highest: 0.9 against 0.4 and 0.2 scores 0.5, while
  // 0.1 against 0.5 and 0.7 scores (0.1 - 0.5) / 2 = -0.2. A middle or tied value scores 0.
  if (own > other1 && own > other2) return own - std::max(other1, other2);
  if (own < other1 && own < other2)
    return (own - std::min(other1, other2)) / 2.0;
  return 0.0;
}

// The camera's answer to one sRGB primary, its largest entry 1.
dng_vector PrimaryResponse(const dng_matrix& m, uint32_t primary) {
  dng_vector v(m.Rows());
  double largest = 0.0;
  for (uint32_t e = 0; e < m.Rows(); ++e) {
    v[e] = m[e][primary];
    if (e == 0 || v[e] > largest) largest = v[e];
  }
  if (largest != 0.0)
    for (uint32_t e = 0; e < m.Rows(); ++e) v[e] /= largest;
  return v;
}

}  // namespace

namespace fk_ca_planes {

dng_vector LuminanceWeights(const dng_vector& cameraWhite,
                            const dng_matrix& cameraToPCS) {
  const uint32_t n = cameraWhite.Count();
  dng_vector weights(n);
  double sum = 0.0;
  for (uint32_t i = 0; i < n; ++i) {
    // Pinning drops negative shares, which would otherwise cancel positive ones in the sum and
    // push weights above 1.
    weights[i] = PinReal64(0.0, cameraWhite[i] * cameraToPCS[1][i], 1.0);
    sum += weights[i];
  }
  // A luminance row with no positive share (or a broken one) would
  // divide by zero and leave every later plane scale NaN.
  for (uint32_t i = 0; i < n; ++i)
    weights[i] = sum > 0.0 ? weights[i] / sum : 1.0 / double(n);
  return weights;
}

void ChooseRedBlue(const dng_matrix& srgbToCamera, fk_ca_plane_model& model) {
  const dng_vector red = PrimaryResponse(srgbToCamera, 0);
  const dng_vector green = PrimaryResponse(srgbToCamera, 1);
  const dng_vector blue = PrimaryResponse(srgbToCamera, 2);
  const uint32_t n = srgbToCamera.Rows();
  double redScore[4] = {};
  double blueScore[4] = {};
  for (uint32_t e = 0; e < n && e < 4; ++e) {
    redScore[e] = PrimaryScore(red[e], green[e], blue[e]);
    blueScore[e] = PrimaryScore(blue[e], red[e], green[e]);
  }
  // The strict comparison from 0 means that a plane scoring 0 is not picked and that the lower
  // index wins a tie; if no plane scores, the index and step stay as they came in.
  double best = 0.0;
  for (uint32_t e = 0; e < n && e < 4; ++e)
    if (std::fabs(redScore[e]) > best) {
      best = std::fabs(redScore[e]);
      model.fRedPlane = int32_t(e);
    }
  best = 0.0;
  for (uint32_t e = 0; e < n && e < 4; ++e)
    if (int32_t(e) != model.fRedPlane && std::fabs(blueScore[e]) > best) {
      best = std::fabs(blueScore[e]);
      model.fBluePlane = int32_t(e);
    }
  // A plane picked for answering its primary least gets the opposite step: red is -0.002 for a
  // positive score and 0.002 for a negative one, blue the reverse.
  if (model.fRedPlane >= 0)
    model.fRedStep = redScore[model.fRedPlane] < 0.0 ? kCAStep : -kCAStep;
  if (model.fBluePlane >= 0)
    model.fBlueStep = blueScore[model.fBluePlane] < 0.0 ? -kCAStep : kCAStep;
}

}  // namespace fk_ca_planes

fk_ca_plane_model::fk_ca_plane_model(const dng_negative& negative,
                                     const dng_camera_profile* profile) {
  const uint32_t planes = negative.ColorChannels();
  if (planes != 3 && planes != 4) return;
  const dng_profile_name_digest reference =
      profile ? profile->NameDigest() : dng_profile_name_digest();
  std::unique_ptr<dng_color_spec> spec = negative.MakeColorSpec(reference);
  spec->SetWhiteChromaticity(D50WhiteAsXY());
  fWeights = fk_ca_planes::LuminanceWeights(spec->CameraWhiteVector(),
                                            spec->CameraToPCSMatrix());
  if (planes == 3) {
    fRedPlane = 0;
    fBluePlane = 2;
    fRedStep = -kCAStep;
    fBlueStep = kCAStep;
    return;
  }
  // Dividing each row by the camera's response to white balances the planes, so that their
  // responses can be compared.
  const dng_matrix m =
      MatrixMultiply(MatrixInvert(spec->CameraWhiteVector().AsDiagonalMatrix()),
                     MatrixMultiply(spec->PCSToCameraMatrix(),
                                    dng_space_sRGB::Get().MatrixToPCS()));
  fk_ca_planes::ChooseRedBlue(m, *this);
}

fk_channel_analysis::fk_channel_analysis(const dng_negative& negative,
                                         const fk_params& params)
    : fModel(negative, negative.ProfileByNameDigest(
                           params.fAdjust.fCameraProfile, true)) {}
