// Clipping displays of a render: a black-and-white view of the pixels past
// a highlight or shadow threshold, or clipped shadows painted blue and
// clipped highlights red. Installed after the conversion to the linear
// output space, before its encoding.
#pragma once

#include <cstdint>

#include "fk/pipe/fk_pipe_stage.h"
#include "fk/settings/fk_render_options.h"

class dng_host;
class fk_pipe;

// Samples above the threshold become white, the others black.
class fk_stage_threshold : public fk_pipe_stage {
 public:
  // `t` is linear (0..1); `planes` is 1 or 3.
  fk_stage_threshold(double t, uint32_t planes);

  int16_t Threshold() const { return fThreshold; }

  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  int16_t fThreshold;
};

class fk_stage_clip_warning : public fk_pipe_stage {
 public:
  // Levels are linear; colours are in the output space (0..1 nominal).
  fk_stage_clip_warning(bool shadows, bool highlights, double low, double high,
                        const double shadowColor[3],
                        const double highlightColor[3]);

  int16_t Low() const { return fLow; }
  int16_t High() const { return fHigh; }
  const int16_t* ShadowColor() const { return fShadowColor; }
  const int16_t* HighlightColor() const { return fHighlightColor; }

  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  bool fShadows;
  bool fHighlights;
  int16_t fLow;
  int16_t fHigh;
  int16_t fShadowColor[3];
  int16_t fHighlightColor[3];
};

// `outputSpaceType` is the linear output space's type code; it becomes 5
// (sRGB) where the display paints in sRGB colours.
void AppendClippingDisplayStages(dng_host& host, fk_pipe& pipe,
                                 const fk_clipping_display& options,
                                 uint32_t& outputSpaceType);
