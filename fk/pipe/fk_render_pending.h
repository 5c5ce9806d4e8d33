// Call sites of the chain of render stages that other families fill in:
// the lens and post-crop vignettes and the warp mask (built, forwarded to
// fk/lens), red eye, the rollover mask and the retouched source image (the
// retouched level when the settings have spots). Those not built yet do
// nothing (or answer "none"), so a render runs without those corrections;
// a family plugs in by replacing its body here.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_rect.h"
#include "dng/color/dng_matrix.h"

class dng_host;
class dng_image;
class fk_negative;
class fk_params;
class fk_pipe;
class fk_render_context;
struct fk_render_geometry;

namespace fk_render_pending {

// The image a render reads for a level under these settings, owned by the
// caller: the retouched level when the settings have retouch spots; null
// reads the negative's level image in place.
std::unique_ptr<dng_image> RenderSourceImage(dng_host& host,
                                             const fk_negative& negative,
                                             const fk_params& settings,
                                             uint32_t level);

// Lens and mask corrections.
void AppendVignetteStage(dng_host& host, fk_pipe& pipe,
                         const fk_negative& negative, const fk_params& settings,
                         const dng_rect_int32& area,
                         const fk_render_geometry& geometry);
bool UsesPostCropVignette(const fk_params& settings, int32_t position,
                          bool previewDisplay);
void AppendPostCropVignetteStage(fk_render_context& context,
                                 const fk_render_geometry& geometry);
void AppendWarpMaskStage(fk_render_context& context, const dng_rect_int32& area,
                         const fk_render_geometry& geometry,
                         const dng_matrix_3by3& transform,
                         const dng_point_int32& transformSize);
void AppendRedEyeStage(fk_render_context& context,
                       const fk_render_geometry& geometry);
void AppendRolloverMaskStage(fk_render_context& context);

}  // namespace fk_render_pending
