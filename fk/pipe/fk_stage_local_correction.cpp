/*
 * Gathers a render's local corrections, mask placement and colour-mask samples once, then passes
 * them to the corrections object for each tile query.
 */
#include "fk/pipe/fk_stage_local_correction.h"

#include <cstddef>

#include "dng/base/dng_host.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/pipe/fk_render_context.h"
#include "fk/settings/fk_params.h"

namespace {

// Asks for parameters 0 to 7. One numbered higher would not make the constructor fetch the shared
// samples until this bound is raised.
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
  // Both queries below hand this exclusion on, so they agree about which mask is left out.
  const fk_render_options& options = context.fSettings.fRenderOptions;
  fExcluded.kind = options.fRolloverKind;
  fExcluded.index = options.fRolloverMask;
}

template <class Base>
bool fk_stage_local_correction<Base>::MaskAmountInArea(
    uint32_t n, const dng_rect_int32& area, float& amount) const {
  return fCorrections.EvaluateInArea(n, area, fMaskSet, fExcluded, amount);
}

// The scratch argument is not used here; working memory comes from fAllocator, a reference that
// must outlive the stage.
template <class Base>
bool fk_stage_local_correction<Base>::RenderMaskArea(uint32_t n,
                                                     const dng_rect_int32& area,
                                                     dng_pixel_buffer& buffer,
                                                     void*) const {
  return fCorrections.RenderChannel(n, area, buffer, fMaskSet, fExcluded,
                                    fColorMask.Get(), fAllocator, nullptr);
}

// The member bodies are visible only in this source, so another Base needs its own instantiation
// here.
template class fk_stage_local_correction<fk_pipe_stage>;
