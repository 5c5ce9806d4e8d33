/*
 * Builds a pipe from local stages and runs it over the destination's bounds. The mosaic plane is
 * scaled by the gains, log encoded, repaired and balanced, then leaves the core as three planes
 * that are decoded and have the same gains undone. The order of the appends is the order of
 * processing, so each stage must be added where the values are in the space it works in. Stages
 * passed by address must stay alive until Run returns.
 */
#include "fk/demosaic/fk_full_bayer_pipe.h"

#include <memory>

#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "fk/color/fk_table_stages.h"
#include "fk/demosaic/fk_bayer_core.h"
#include "fk/demosaic/fk_bayer_gain.h"
#include "fk/demosaic/fk_bayer_hot_pixel.h"
#include "fk/demosaic/fk_green_balance.h"
#include "fk/noise/fk_noise_model.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_pipe.h"

void RunFullBayerPipe(dng_host& host, const dng_image& src, dng_image& dst,
                      uint32_t srcPlane, uint32_t greenSplit, double noiseScale,
                      const char* model, uint32_t iso,
                      double noiseReductionApplied,
                      const dng_vector& cameraWhite,
                      const fk_negative& negative, bool quick) {
  fk_pipe pipe;
  fk_stage_cfa_get_image get(src, srcPlane, 2, 2);
  pipe.Append(&get, false);

  dng_noise_profile profile;
  dng_noise_function function;
  bool substituted = false;
  bool rawModel = false;
  const std::unique_ptr<fk_flatten_raw_noise_curve> flatten =
      fk_noise_utils::GetRawNoiseCurve(negative, profile, function, substituted,
                                       rawModel);

  const dng_vector gains = ComputeBayerGains(cameraWhite);
  AppendBayerGainStage(pipe, gains, 1, false);
  const fk_function_log_encode encode;
  const fk_function_log_decode decode;
  Append1DTableStage(host, pipe, encode, 1);
  fk_stage_bayer_hot_pixel hot;
  pipe.Append(&hot, false);

  const fk_green_split_params split =
      GreenSplitForCamera(model, iso, noiseReductionApplied);
  // A camera without limits still gets this stage, which then moves the greens unrestricted; the
  // noise-level balance below is left out in that case.
  if (greenSplit != 0)
    pipe.Append(std::make_unique<fk_stage_bayer_balance3>(host, split, gains));

  // High noise gets a balance within the noise level in its flattened
  // space, whatever the camera's limits.
  if (!quick && !substituted && flatten &&
      (greenSplit == 0 || split.IsActive())) {
    const double k = flatten->Normaliser();
    // With k = 0.02 the product is 1310.7, so the stage is added with limits of -0.01 and 0.01,
    // which it halves to 0.005 either way for each site.
    if (k * 65535.0 > 1000.0) {
      // The flattening curve takes linear values, so the log code is decoded first; `back`
      // restores it, so that the decode after the core still fits.
      const dng_1d_concatenate toFlat(decode, *flatten);
      Append1DTableStage(host, pipe, toFlat, 1);
      dng_vector unit(3);
      unit[0] = unit[1] = unit[2] = 1.0;
      pipe.Append(std::make_unique<fk_stage_bayer_balance3>(
          host, fk_green_split_params(true, -k / 2.0, k / 2.0, dng_vector()),
          unit));
      const dng_1d_inverse fromFlat(*flatten);
      const dng_1d_concatenate back(fromFlat, encode);
      Append1DTableStage(host, pipe, back, 1);
    }
  }

  fk_stage_bayer_core3 core(noiseScale, quick);
  pipe.Append(&core, false);
  Append1DTableStage(host, pipe, decode, 3);
  AppendBayerGainStage(pipe, gains, 3, true);
  fk_stage_put_image put(dst, false);
  pipe.Append(&put, false);
  pipe.Run(host, dst.Bounds());
}
