// Rendering a whole negative (or an area of it) into an image at a given
// size, through the settings' crop: what reduced copies, rendered samples
// and default-size renders of a negative are made with.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"

class dng_host;
class dng_image;
class fk_negative;
class fk_params;
class fk_pipe_stage;

namespace fk_render_negative {

// Renders `area` of an output of `size` (rows, columns) into `output`.
void RenderNegativeInto(dng_host& host, fk_pipe_stage& output,
                        const fk_negative& negative, const fk_params& settings,
                        const dng_point_int32& size, const dng_rect_int32& area,
                        uint32_t level);
// A new image over `area`: one plane for a gray output space, 16-bit
// samples for 16-bit output.
std::unique_ptr<dng_image> RenderNegativeToNewImage(
    dng_host& host, const fk_negative& negative, const fk_params& settings,
    const dng_point_int32& size, const dng_rect_int32& area, uint32_t level);
std::unique_ptr<dng_image> RenderNegativeAtSize(dng_host& host,
                                                const fk_negative& negative,
                                                const fk_params& settings,
                                                const dng_point_int32& size,
                                                uint32_t level);
// At the settings' output size, from level 0.
std::unique_ptr<dng_image> RenderNegativeDefault(dng_host& host,
                                                 const fk_negative& negative,
                                                 const fk_params& settings);

}  // namespace fk_render_negative
