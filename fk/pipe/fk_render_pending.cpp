/*
 * Thin adapters between the render chain and the code that builds the individual stages. The
 * forwarding functions unpack a context or geometry into the narrower arguments their targets
 * take, and the stage calls pass on geometry.area, the crop of the chosen level. No state is kept
 * here, so the results depend on the arguments and on the objects they refer to.
 */
#include "fk/pipe/fk_render_pending.h"

#include "dng/image/dng_image.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_render_caches.h"
#include "fk/lens/vignette/fk_post_crop_vignette.h"
#include "fk/lens/vignette/fk_stage_post_crop_vignette.h"
#include "fk/lens/vignette/fk_stage_vignette.h"
#include "fk/lens/warp/fk_stage_warp_mask.h"
#include "fk/local/redeye/fk_redeye_stage.h"
#include "fk/pipe/fk_render_context.h"
#include "fk/settings/fk_params.h"

namespace fk_render_pending {

// The cache belongs to the negative; its answer is returned unchanged, null included.
std::unique_ptr<dng_image> RenderSourceImage(dng_host& host,
                                             const fk_negative& negative,
                                             const fk_params& settings,
                                             uint32_t level) {
  // With retouch spots, a copy of the retouched level; warps do not reach
  // renders through here yet.
  return negative.PrerenderCache().RetouchedLevel(host, settings, level);
}

// Two rectangles go along, in this order: the caller's area and the level's crop from the
// geometry.
void AppendVignetteStage(dng_host& host, fk_pipe& pipe,
                         const fk_negative& negative, const fk_params& settings,
                         const dng_rect_int32& area,
                         const fk_render_geometry& geometry) {
  AddVignetteStages(host, pipe, negative, settings, area, geometry.area);
}
// Of the settings, only the fAdjust part is handed to the decision.
bool UsesPostCropVignette(const fk_params& settings, int32_t position,
                          bool previewDisplay) {
  return PostCropVignetteAtPosition(settings.fAdjust, position, previewDisplay);
}
void AppendPostCropVignetteStage(fk_render_context& context,
                                 const fk_render_geometry& geometry) {
  AddPostCropVignetteStage(context.fHost, context.fPipe, context.fNegative,
                           context.fSettings, geometry.area);
}
// The transform used is the argument, not geometry.transform, and the transform size is ignored.
void AppendWarpMaskStage(fk_render_context& context, const dng_rect_int32& area,
                         const fk_render_geometry& geometry,
                         const dng_matrix_3by3& transform,
                         const dng_point_int32&) {
  AddWarpMaskStage(context, area, geometry.area, transform);
}
// The leading :: names the global function of the same name, which takes the context's parts one
// by one.
void AppendRedEyeStage(fk_render_context& context,
                       const fk_render_geometry& geometry) {
  ::AppendRedEyeStage(context.fPipe, context.fNegative, context.fSettings,
                      geometry.area);
}
void AppendRolloverMaskStage(fk_render_context&) {}

}  // namespace fk_render_pending
