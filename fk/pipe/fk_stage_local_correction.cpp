#include "fk/pipe/fk_stage_local_correction.h"

#include <cstddef>

#include "dng/base/dng_host.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/pipe/fk_render_context.h"
#include "fk/settings/fk_params.h"

namespace {

bool AnyLocalParameter(const fk_local_corrections& c) {
  for (uint32_t n = 0; n < 8; ++n)
    if (c.UsesParameter(n)) return true;
  return false;
}

}  // namespace

template <class Base>
fk_stage_local_correction<Base>::fk_stage_local_correction(
    fk_render_context& context)
    : fAllocator(context.fHost.Allocator()),
      fCorrections(context.fSettings.fAdjust.fLocalCorrections),
      fMaskSet(context.fNegative, &context.fSettings, nullptr, context.fLevel) {
  // Colour-range masks sample through the render's shared data; without
  // any active correction there is nothing to sample.
  if (AnyLocalParameter(fCorrections)) fColorMask = context.ChannelCache();
}

template <class Base>
bool fk_stage_local_correction<Base>::RenderMaskArea(uint32_t,
                                                     const dng_rect_int32& area,
                                                     dng_pixel_buffer& buffer,
                                                     void*) const {
  for (int32_t r = area.t; r < area.b; ++r)
    for (int32_t c = area.l; c < area.r; ++c)
      *static_cast<float*>(buffer.DirtyPixel(r, c, 0)) = 0.0f;
  return false;
}

template class fk_stage_local_correction<fk_pipe_stage>;
