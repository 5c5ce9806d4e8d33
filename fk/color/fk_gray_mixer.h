// The gray mixer: the black-and-white conversion. Each pixel's gray lies
// between its smallest and largest channel at a fraction set by its hue,
// interpolated between eight band weights that the settings' gray-mixer
// sliders give. Also the slider-to-weight mapping and its inverse, which
// the automatic gray mix uses to turn weights back into sliders.
#pragma once

#include <cstdint>

#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class fk_adjust_set;
class fk_params;
class fk_pipe;

// Table steps over one turn of hue (12 per sextant).
inline constexpr uint32_t kGrayMixTableSteps = 72;

// Three planes in, one gray plane out; float only (16-bit pipes convert).
class fk_stage_GrayMixer : public fk_stage_simple_32 {
 public:
  explicit fk_stage_GrayMixer(const fk_params& params);
  explicit fk_stage_GrayMixer(const fk_adjust_set& set);

  // The band weights sampled every 5 degrees, the first two repeated.
  const float* Table() const { return fTable; }

  void Process32(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_32& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  float fTable[kGrayMixTableSteps + 2] = {};
};

// Band n's weight for a slider value (-1..1; pinned): -2 at -1, the band's
// base weight at 0, base + 2.25 at +1. A band outside 0..7 is a program
// error.
double GrayMixWeight(uint32_t n, double slider);
// The slider that gives a weight. Weights are pinned to -2..2.25 first for
// every band, so the top of the scale is never reached exactly.
double GrayMixSlider(uint32_t n, double weight);

// Appends the stage unconditionally: whether to convert is the caller's
// choice.
void AppendGrayMixerStage(dng_host& host, fk_pipe& pipe,
                          const fk_params& params);
