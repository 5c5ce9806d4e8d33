#include "fk/pipe/fk_render_pending.h"

#include "dng/image/dng_image.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_render_caches.h"

namespace fk_render_pending {

std::unique_ptr<dng_image> RenderSourceImage(dng_host& host,
                                             const fk_negative& negative,
                                             const fk_params& settings,
                                             uint32_t level) {
  // With retouch spots, a copy of the retouched level; warps do not reach
  // renders through here yet.
  return negative.PrerenderCache().RetouchedLevel(host, settings, level);
}

void AppendVignetteStage(dng_host&, fk_pipe&, const fk_negative&,
                         const fk_params&, const dng_rect_int32&,
                         const fk_render_geometry&) {}
bool UsesPostCropVignette(const fk_params&, int32_t, bool) { return false; }
void AppendPostCropVignetteStage(fk_render_context&,
                                 const fk_render_geometry&) {}
void AppendWarpMaskStage(fk_render_context&, const dng_rect_int32&,
                         const fk_render_geometry&, const dng_matrix_3by3&,
                         const dng_point_int32&) {}
void AppendRedEyeStage(fk_render_context&) {}
void AppendRolloverMaskStage(fk_render_context&) {}

}  // namespace fk_render_pending
