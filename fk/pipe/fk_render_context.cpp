/*
 * Creates the colour-mask data on first request and returns it thereafter.
 */
#include "fk/pipe/fk_render_context.h"

fk_color_mask_ref fk_render_context::ChannelCache() {
  if (!fColorMask)
    fColorMask = fk_color_mask_ref::Adopt(
        new fk_color_mask_data(fHost, fNegative, fSettings));
  return fColorMask;
}
