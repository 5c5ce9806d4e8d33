// Automatic white balance: the stage-3 image runs once through a pipe whose
// last stage sums the camera values of every unclipped pixel; the mean
// colour, taken as the scene's neutral, becomes a white point through the
// negative's camera colour model, moved 20 mired warmer, limited and
// snapped to what the settings can express.
#pragma once

#include <cstdint>

#include "dng/base/dng_utils.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class dng_negative;
class dng_profile_name_digest;

class fk_stage_AutoWhite : public fk_pipe_stage {
 public:
  fk_stage_AutoWhite();

  // Adds the tile's unclipped sums into the calling thread's totals.
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

  // The sum of one plane over every thread.
  uint64_t PlaneTotal(uint32_t plane) const;

 private:
  uint64_t fTotals[kMaxDngThreads][4] = {};
};

// Samples at or above this count as clipped.
inline constexpr uint32_t kAutoWhiteClipLimit = 64511;

// The automatic white point of the negative's stage-3 image for the
// profile the reference names. D50 for a one-plane image or one whose
// every pixel is clipped; the program error without a stage-3 image.
dng_chroma_xy ComputeAutoWhiteBalance(
    dng_host& host, const dng_negative& negative,
    const dng_profile_name_digest& profileReference);
