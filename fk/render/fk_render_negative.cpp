/*
 * Renders a negative through the crop in its settings, either into a caller's pipe stage or into a
 * newly made image. The entry points narrow down to one path: the default render asks the negative
 * for a size, the sized render turns that size into a full area, the image render picks planes and
 * sample depth from the settings, and the last step builds the pipe and runs it. Nothing is kept
 * between calls.
 */
#include "fk/render/fk_render_negative.h"

#include "dng/base/dng_host.h"
#include "dng/color/dng_color_space.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/host/fk_negative.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/render/fk_render.h"
#include "fk/settings/fk_params.h"

namespace fk_render_negative {

void RenderNegativeInto(dng_host& host, fk_pipe_stage& output,
                        const fk_negative& negative, const fk_params& settings,
                        const dng_point_int32& size, const dng_rect_int32& area,
                        uint32_t level) {
  dng_matrix_3by3 m(1.0, 1.0, 1.0);
  // Without a valid crop m stays the identity.
  if (settings.fCrop.IsValid()) {
    const dng_rect_int32 crop = negative.LevelCropArea(1.0, 1.0, 0);
    // The crop maps (x, y) = (column, row); the render works in (row,
    // column), so the swap goes on both sides.
    const dng_matrix_3by3 xy = settings.fCrop.MakeTransform(
        negative.DefaultOutputAspectRatio(), dng_rect_int32(0, 0, 1, 1), 1.0,
        1.0, dng_point_int32(crop.H(), crop.W()));
    // Exchanges the first two coordinates, so (2, 5) becomes (5, 2). It is its own inverse, which
    // is why the same matrix stands on both sides.
    const dng_matrix_3by3 swap(0.0, 1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0);
    m = dng_matrix_3by3(swap * xy * swap);
  }
  fk_render render(negative, output);
  // The pipe has to be built before Perform runs it. It is given the address of the local m, which
  // outlives both calls.
  render.BuildPipe(host, settings, size, size, area, level, &m, 0);
  render.Perform(host, area);
}

std::unique_ptr<dng_image> RenderNegativeToNewImage(
    dng_host& host, const fk_negative& negative, const fk_params& settings,
    const dng_point_int32& size, const dng_rect_int32& area, uint32_t level) {
  const bool gray = IsGraySpace(uint32_t(
      settings.OutputSpace(negative.RenderIsMonochrome(settings.fAdjust))));
  // Any depth other than 16 gives 8-bit samples. The put stage below is told the depth by the same
  // test, so the two must change together.
  std::unique_ptr<dng_image> image = host.MakeImage(
      area, gray ? 1 : 3,
      settings.fBitDepth == 16 ? kPixelType_uint16 : kPixelType_uint8);
  fk_stage_put_image put(*image, settings.fBitDepth != 16);
  RenderNegativeInto(host, put, negative, settings, size, area, level);
  return image;
}

std::unique_ptr<dng_image> RenderNegativeAtSize(dng_host& host,
                                                const fk_negative& negative,
                                                const fk_params& settings,
                                                const dng_point_int32& size,
                                                uint32_t level) {
  return RenderNegativeToNewImage(host, negative, settings, size,
                                  dng_rect_int32(0, 0, size.v, size.h), level);
}

std::unique_ptr<dng_image> RenderNegativeDefault(dng_host& host,
                                                 const fk_negative& negative,
                                                 const fk_params& settings) {
  return RenderNegativeAtSize(host, negative, settings,
                              negative.OutputSize(settings), 0);
}

}  // namespace fk_render_negative
