/*
 * Finds a white point by treating the mean colour of a whole image as neutral.
 * ComputeAutoWhiteBalance runs a two-stage pipe over the stage-3 image, and each thread adds its
 * row sums to its own totals, so the summing needs no lock. The totals are read after the run,
 * scaled to add up to 1, and turned into a temperature and tint that are shifted, limited and
 * snapped.
 */
#include "fk/pipe/fk_auto_white.h"

#include <algorithm>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_camera_color.h"
#include "dng/color/dng_matrix.h"
#include "dng/color/dng_temperature.h"
#include "dng/image/dng_image.h"
#include "dng/negative/dng_negative.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/settings/fk_white_balance_values.h"

fk_stage_AutoWhite::fk_stage_AutoWhite() {
  fSupports16 = true;
  fInPlace = true;
  // Neither sign accepted: the pipe hands it unsigned samples.
  fAcceptsSigned16 = false;
  fAcceptsUnsigned16 = false;
  fDstPlanes = 0;
}

void fk_stage_AutoWhite::Process16(fk_pipe&, uint32_t t, fk_pipe_buffer_16& b,
                                   const dng_rect_int32& a) {
  const uint32_t planes = b.Planes();
  auto kernel = planes == 3   ? gFkKernels.AutoWhiteSums3
                : planes == 4 ? gFkKernels.AutoWhiteSums4
                              : nullptr;
  // The thread test protects the index into fTotals. A two-plane image also ends here, since the
  // caller turns away only one-plane images.
  if (!kernel || t >= kMaxDngThreads)
    ThrowProgramError("auto white needs 3 or 4 planes");
  uint64_t* totals = fTotals[t];
  for (int32_t r = a.t; r < a.b; ++r) {
    uint32_t sums[4] = {};
    // Rows are at most one tile (512) wide: 32-bit sums cannot overflow.
    kernel(b.Unsigned(r, a.l), a.W(), b.PlaneStep(), kAutoWhiteClipLimit, sums);
    // A full row can reach 512 * 64510 = 33029120, so 32 bits would hold only 130 such rows; hence
    // the 64-bit totals.
    for (uint32_t p = 0; p < planes; ++p) totals[p] += sums[p];
  }
}

uint64_t fk_stage_AutoWhite::PlaneTotal(uint32_t plane) const {
  uint64_t sum = 0;
  for (const auto& totals : fTotals) sum += totals[plane];
  return sum;
}

dng_chroma_xy ComputeAutoWhiteBalance(
    dng_host& host, const dng_negative& negative,
    const dng_profile_name_digest& profileReference) {
  const dng_image* image = negative.Stage3Image();
  if (!image) ThrowProgramError("auto white needs a stage-3 image");
  const uint32_t planes = image->Planes();
  if (planes == 1) return D50WhitePoint();

  fk_pipe pipe;
  auto* stage = new fk_stage_AutoWhite;
  pipe.Append(new fk_stage_get_image(*image), true);
  pipe.Append(stage, true);
  pipe.Run(host, image->Bounds());

  dng_vector neutral(planes);
  double total = 0;
  for (uint32_t p = 0; p < planes; ++p) {
    neutral[p] = double(stage->PlaneTotal(p));
    total += neutral[p];
  }
  // No sample was counted, and the scaling that follows would divide by zero.
  if (total == 0) return D50WhitePoint();
  for (uint32_t p = 0; p < planes; ++p) neutral[p] /= total;

  std::unique_ptr<dng_color_spec> spec =
      negative.MakeColorSpec(profileReference);
  // The shift is made in mired: 5000 K is 200 mired, and 180 mired is about 5556 K.
  const dng_temperature_tint measured(spec->NeutralToChromaticity(neutral));
  // A little warmer than measured looks more natural.
  double kelvin = 1.0e6 / (1.0e6 / measured.Temperature() - 20.0);
  double tint = measured.Tint();
  // An output-referred negative carries a relative white balance.
  const bool relative = negative.ColorimetricReference() != 0;
  if (relative) {
    kelvin = std::clamp(kelvin, RelativeToTemperature(-50),
                        RelativeToTemperature(50));
    tint = std::clamp(tint, RelativeToTint(-25), RelativeToTint(25));
  } else {
    // Limits apply after the shift: 6800 K measured becomes about 7870 K and is held at 7500.
    kelvin = std::clamp(kelvin, 2850.0, 7500.0);
    tint = std::clamp(tint, 0.0, 30.0);
  }
  return SnapWhiteBalance(dng_temperature_tint(kelvin, tint).ToChromaticity(),
                          relative);
}
