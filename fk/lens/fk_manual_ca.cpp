/*
 * Turns two percent settings into per-plane radial factors around 1, and compares two lens
 * settings records by negating their equality.
 */
#include "fk/lens/fk_manual_ca.h"

#include "fk/lens/fk_ca_plane_model.h"
#include "fk/lens/fk_lens_profile_setup.h"

dng_vector ManualCAScaleVector(const fk_ca_plane_model& model,
                               int32_t redSetting, int32_t blueSetting) {
  const uint32_t n = model.fWeights.Count();
  if (n < 3) return dng_vector();
  dng_vector v(n);
  for (uint32_t i = 0; i < n; ++i) v[i] = 1.0;
  if (model.fRedPlane >= 0 && uint32_t(model.fRedPlane) < n)
    v[model.fRedPlane] = redSetting * 0.01 * model.fRedStep + 1.0;
  if (model.fBluePlane >= 0 && uint32_t(model.fBluePlane) < n)
    v[model.fBluePlane] = blueSetting * 0.01 * model.fBlueStep + 1.0;
  double sum = 0.0;
  for (uint32_t i = 0; i < n; ++i) sum += v[i] * model.fWeights[i];
  // Dividing by the weighted sum brings it to 1: with weights 0.25, 0.5, 0.25 and red at 1.001,
  // the sum is 1.00025 and green becomes about 0.99975.
  const double scale = 1.0 / sum;
  for (uint32_t i = 0; i < n; ++i) v[i] *= scale;
  return v;
}

bool LensSettingsDiffer(const fk_lens_profile_setup& a,
                        const fk_lens_profile_setup& b) {
  return !(a == b);
}
