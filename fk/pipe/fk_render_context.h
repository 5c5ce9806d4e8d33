// What one render hands its stage installers: the context (host, pipe,
// negative, settings, level and the colour-mask samples its local
// corrections share) and the geometry (source area, transforms, pending
// scalings, full-detail decision and output scale).
#pragma once

#include <cstdint>

#include "dng/base/dng_rect.h"
#include "dng/color/dng_matrix.h"
#include "fk/pipe/fk_color_mask.h"

class dng_host;
class fk_negative;
class fk_params;
class fk_pipe;

struct fk_render_geometry {
  // The crop of the chosen level.
  dng_rect_int32 area;
  // Source pixel (row, column, 1) to transform-size pixel.
  dng_matrix_3by3 transform;
  bool hasPreScale = false;
  dng_matrix_3by3 preScale;
  bool hasPostScale = false;
  dng_matrix_3by3 postScale;
  bool detail = false;
  // Output pixels per source pixel.
  double scale = 1.0;
};

class fk_render_context {
 public:
  fk_render_context(dng_host& host, fk_pipe& pipe, const fk_negative& negative,
                    const fk_params& settings, uint32_t level)
      : fHost(host),
        fPipe(pipe),
        fNegative(negative),
        fSettings(settings),
        fLevel(level) {}
  fk_render_context(const fk_render_context&) = delete;
  fk_render_context& operator=(const fk_render_context&) = delete;

  // The render's shared colour-mask samples, made on first use; each call
  // hands out a new reference. The context keeps its own until it ends.
  fk_color_mask_ref ChannelCache();
  // Whether ChannelCache has made the data (for tests and the builder).
  bool HasChannelCache() const { return bool(fColorMask); }

  dng_host& fHost;
  fk_pipe& fPipe;
  const fk_negative& fNegative;
  const fk_params& fSettings;
  uint32_t fLevel;

 private:
  fk_color_mask_ref fColorMask;
};
