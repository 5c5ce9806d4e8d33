// Per-channel gains on a Bayer mosaic (one plane, canonical phase) or on
// demosaicked RGB (three planes), in fixed point. The full-size Bayer
// pipe runs it forward so that a neutral grey reads alike in every
// channel while it is balanced and demosaicked, and inverse afterwards.
#pragma once

#include <cstdint>

#include "dng/color/dng_matrix.h"
#include "fk/pipe/fk_pipe_stage.h"

class fk_pipe;

class fk_stage_bayer_gain : public fk_pipe_stage {
 public:
  // Program error for a plane count other than 1 or 3 ("Bad number of
  // planes."), gains that are not three values in (0, 128) ("Bad gain.")
  // or that need 8 fraction bits or fewer ("Bad gain bits.").
  fk_stage_bayer_gain(const dng_vector& gains, uint32_t planes, bool inverse);

  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

  uint32_t Bits() const { return fBits; }
  bool Clips() const { return fClip; }
  uint32_t FixedGain(uint32_t channel) const { return fFixed[channel]; }
  const dng_vector& WorkingGains() const { return fWorking; }

 private:
  // Chooses the fraction bits for the working gains and replaces them by
  // their quantised values.
  void QuantizeGains();

  dng_vector fGains;
  uint32_t fFixed[3] = {};
  dng_vector fWorking;
  uint32_t fBits = 15;
  bool fClip = false;
};

void AppendBayerGainStage(fk_pipe& pipe, const dng_vector& gains,
                          uint32_t planes, bool inverse);
