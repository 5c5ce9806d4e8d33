#include "fk/pipe/fk_render_pending.h"

#include "dng/image/dng_image.h"
#include "fk/detail/fk_capture_sharpen.h"
#include "fk/detail/fk_defringe.h"
#include "fk/detail/fk_legacy_sharpen.h"
#include "fk/host/fk_negative.h"
#include "fk/pipe/fk_grain.h"
#include "fk/pipe/fk_render_context.h"

namespace fk_render_pending {

std::unique_ptr<dng_image> RenderSourceImage(dng_host& host,
                                             const fk_negative& negative,
                                             const fk_params& settings,
                                             uint32_t level) {
  return negative.RetouchedLevelImage(host, settings, level);
}

void AppendDefringeHighlightsStage(fk_render_context& context) {
  ::AppendDefringeHighlightsStage(context.fHost, context.fPipe);
}
void AppendDefringeEdgesStage(dng_host& host, fk_pipe& pipe, const fk_params&) {
  ::AppendDefringeEdgesStage(host, pipe);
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

bool WantsLegacySharpening(bool detail, const fk_params& settings) {
  return ::WantsLegacySharpening(detail, settings);
}
bool HasLegacySharpenPreview(const fk_params& settings) {
  return ::HasLegacySharpenPreview(settings);
}
void AppendLegacySharpenStage(dng_host& host, fk_pipe& pipe, uint32_t planes,
                              const fk_params& settings,
                              double baselineSharpness) {
  ::AppendLegacySharpenStage(host, pipe, planes, settings, baselineSharpness);
}
bool WantsCaptureSharpening(bool detail, const fk_negative& negative,
                            const fk_params& settings) {
  return ::WantsCaptureSharpening(detail, negative, settings);
}
bool IsModernSharpenPreview(const fk_params& settings) {
  return ::IsModernSharpenPreview(settings);
}
void AppendCaptureSharpenStage(fk_render_context& context,
                               const fk_render_geometry& geometry) {
  ::AppendCaptureSharpenStage(context, geometry);
}

void AppendLocalContrastStage(fk_render_context&, const fk_render_geometry&) {}

void AppendGrainStage(fk_render_context& context, bool detail, double scale,
                      const fk_render_geometry& geometry) {
  ::AppendGrainStage(context, detail, scale, geometry);
}

bool OutputSharpenIsNone(const fk_params&) { return true; }
void AppendOutputSharpenStage(dng_host&, fk_pipe&, const fk_params&) {}

}  // namespace fk_render_pending
