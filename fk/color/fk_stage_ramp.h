// The exposure ramp: per-channel black offsets and white scales on linear
// RGB, with a small quadratic toe that rounds the black clip.
#pragma once

#include <cstdint>
#include <memory>

#include "fk/color/fk_lookup16.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_host;
class fk_pipe;

class fk_stage_ramp : public fk_pipe_stage {
 public:
  struct ramp {
    double slope = 0.0;
    double black = 0.0;
    double radius = 0.0;
    double factor = 0.0;
  };

  fk_stage_ramp();
  ~fk_stage_ramp() override;

  void Initialize(dng_host& host, const double offsets[3],
                  const double scales[3]);

  // One table for all planes when offsets and scales are all equal.
  bool Shared() const { return fShared; }
  const ramp& Ramp(uint32_t channel) const { return fRamp[channel]; }
  const uint16_t* Table(uint32_t plane) const;

  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  bool fShared = false;
  fk_lookup16 fTable[3];
  ramp fRamp[3];
};

// Nothing when every offset is 0 and every scale 1.
void AppendRampStage(dng_host& host, fk_pipe& pipe, const double offsets[3],
                     const double scales[3]);
