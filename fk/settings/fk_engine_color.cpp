/*
 * Converts a camera neutral to a chromaticity first and snaps it second, by the rule fixed at
 * construction from the negative's colorimetric reference.
 */
#include "fk/settings/fk_engine_color.h"

#include "dng/negative/dng_negative.h"
#include "fk/settings/fk_white_balance_values.h"

fk_color_spec::fk_color_spec(const dng_negative& negative,
                             const dng_camera_profile* profile)
    : dng_color_spec(negative, profile),
      fIncremental(negative.ColorimetricReference() == 1) {}

dng_chroma_xy fk_color_spec::WhiteBalanceFromNeutral(
    const dng_vector& neutral) const {
  return SnapWhiteBalance(NeutralToChromaticity(neutral), fIncremental);
}
