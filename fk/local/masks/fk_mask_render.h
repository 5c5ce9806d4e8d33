// Masks turned into coverage planes: 32-bit float planes over an area of
// the rendered level, 0 where a correction does not act, up to 1 where it
// acts fully. A correction's mask list renders in order, later masks
// painting over earlier ones (value 0 erases); a cheap test tells when a
// list is constant over an area, and a stroke's dabs can render in part
// so caches can extend a stroke by its new dabs. Paint and gradient masks
// give coverage; ellipses only report whether their box meets the area;
// polygon and clip masks render nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_rect.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/local/masks/fk_mask.h"
#include "fk/local/masks/fk_mask_render_context.h"

class dng_abort_sniffer;
class fk_color_mask_data;
class fk_local_corrections;
struct fk_local_exclusion;

// The auto-mask source: its level images and colour references.
using fk_auto_mask_source = fk_color_mask_data;

// A scratch buffer shaped like another (area, type, steps) with its own
// memory, sized as a float pipe buffer of that area.
class fk_temp_pixel_buffer : public dng_pixel_buffer {
 public:
  // `planes` 0 takes the model's plane count.
  fk_temp_pixel_buffer(dng_memory_allocator& allocator,
                       const dng_pixel_buffer& model, uint32_t planes);
  virtual ~fk_temp_pixel_buffer();
  fk_temp_pixel_buffer(const fk_temp_pixel_buffer&) = delete;
  fk_temp_pixel_buffer& operator=(const fk_temp_pixel_buffer&) = delete;

 private:
  std::unique_ptr<dng_memory_block> fBlock;
};

using fk_mask_list = std::vector<fk_mask_ref<fk_mask>>;

// Renders the list into plane `dstPlane` of dst over area, using plane
// `scratchPlane` of scratch for masks after the first. Unless `keep`, dst
// is zeroed first. False when the plane holds only zeros.
[[nodiscard]] bool RenderMaskList(
    const fk_mask_list& list, const dng_rect_int32& area, dng_pixel_buffer& dst,
    uint32_t dstPlane, dng_pixel_buffer& scratch, uint32_t scratchPlane,
    const fk_mask_render_context& context, fk_auto_mask_source* source,
    std::unique_ptr<fk_temp_pixel_buffer>& scratchHolder,
    dng_memory_allocator& allocator, bool keep);

// One channel render as the caches are asked for it: channel `channel` of
// the corrections, leaving out `excluded`, into plane 0 of the float
// buffer dst over area.
struct fk_channel_render {
  const fk_local_corrections& corrections;
  uint32_t channel;
  const dng_rect_int32& area;
  dng_pixel_buffer& dst;
  const fk_mask_render_context& context;
  const fk_local_exclusion& excluded;
  fk_auto_mask_source* source;
  dng_memory_allocator& allocator;
  dng_abort_sniffer* sniffer;

  // The same channel over `part` of `into`, rendered without a cache.
  bool Direct(const dng_rect_int32& part, dng_pixel_buffer& into) const;
};

// The caches of local-correction renders: whole channels, and mask lists
// under the same contract as the free RenderMaskList above. Render
// threads call them at once; each does its own locking.
class fk_render_channel_cache {
 public:
  // Entries are kept per level of the render and channel.
  static constexpr uint32_t kLevels = 6;
  static constexpr uint32_t kChannels = 10;

  virtual ~fk_render_channel_cache() = default;

  // False when only zeros were written.
  [[nodiscard]] virtual bool RenderChannel(const fk_channel_render& render) = 0;
  // A cache that keeps no mask lists renders them directly.
  [[nodiscard]] virtual bool RenderMaskList(
      const fk_mask_list& list, const dng_rect_int32& area,
      dng_pixel_buffer& dst, uint32_t dstPlane, dng_pixel_buffer& scratch,
      uint32_t scratchPlane, const fk_mask_render_context& context,
      fk_auto_mask_source* source,
      std::unique_ptr<fk_temp_pixel_buffer>& scratchHolder,
      dng_memory_allocator& allocator, bool keep) {
    return ::RenderMaskList(list, area, dst, dstPlane, scratch, scratchPlane,
                            context, source, scratchHolder, allocator, keep);
  }
};

// One mask painted over what dst holds; false when it drew nothing.
[[nodiscard]] bool RenderMask(
    const fk_mask& mask, const dng_rect_int32& area, dng_pixel_buffer& dst,
    uint32_t dstPlane, const fk_mask_render_context& context,
    fk_auto_mask_source* source,
    std::unique_ptr<fk_temp_pixel_buffer>& scratchHolder,
    dng_memory_allocator& allocator);

// Dabs first .. first + count - 1 of the stroke. `painted` tells whether a
// painting dab came before; eraser dabs before it do nothing unless forced.
void RenderDabs(const fk_mask_paint& paint, uint32_t first, uint32_t count,
                const dng_rect_int32& area, dng_pixel_buffer& dst,
                uint32_t dstPlane, const fk_mask_render_context& context,
                fk_auto_mask_source* source,
                std::unique_ptr<fk_temp_pixel_buffer>& scratchHolder,
                dng_memory_allocator& allocator, bool& painted, bool forced);

[[nodiscard]] bool RenderGradient(const fk_mask_gradient& gradient,
                                  const dng_rect_int32& area,
                                  dng_pixel_buffer& dst, uint32_t dstPlane,
                                  const fk_mask_render_context& context);

// True, with the value, when the list (mask) is constant over area.
[[nodiscard]] bool MaskListConstant(const fk_mask_render_context& context,
                                    const fk_mask_list& list,
                                    const dng_rect_int32& area, float& value);
[[nodiscard]] bool MaskConstant(const fk_mask_render_context& context,
                                const fk_mask& mask, const dng_rect_int32& area,
                                float& value);

// The union of the bounds of the range's dabs that have flow.
[[nodiscard]] dng_rect_int32 StrokeBounds(const fk_mask_paint& paint,
                                          const fk_mask_render_context& context,
                                          uint32_t first, uint32_t count);

// The box around an ellipse mask that its render result tests.
[[nodiscard]] dng_rect_int32 EllipseMaskBox(
    const fk_mask_ellipse& ellipse, const fk_mask_render_context& context);
