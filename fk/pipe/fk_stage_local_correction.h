// The base of every stage whose effect follows the settings' local
// corrections: it holds the corrections, where their masks land on the
// render's level and the render's shared colour-mask samples, and answers
// how much of a local parameter applies over a tile.
#pragma once

#include <cstdint>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_rect.h"
#include "fk/local/fk_local_corrections.h"
#include "fk/local/fk_mask_geometry.h"
#include "fk/pipe/fk_color_mask.h"
#include "fk/pipe/fk_pipe_stage.h"

class dng_pixel_buffer;
class fk_render_context;

template <class Base>
class fk_stage_local_correction : public Base {
 public:
  explicit fk_stage_local_correction(fk_render_context& context);
  // Parts given directly (tests, and callers without a render).
  fk_stage_local_correction(dng_memory_allocator& allocator,
                            const fk_local_corrections& corrections,
                            const fk_mask_set& maskSet,
                            fk_color_mask_ref colorMask)
      : fAllocator(allocator),
        fCorrections(corrections),
        fMaskSet(maskSet),
        fColorMask(std::move(colorMask)) {}

  // True, with the combined amount, when every mask setting parameter `n`
  // is constant over the area.
  virtual bool MaskAmountInArea(uint32_t n, const dng_rect_int32& area,
                                float& amount) const;
  // Fills a one-plane float buffer with the combined amount of parameter
  // `n`; false when no mask touches it (the buffer is then all 0).
  virtual bool RenderMaskArea(uint32_t n, const dng_rect_int32& area,
                              dng_pixel_buffer& buffer, void* scratch) const;

  const fk_mask_set& MaskSet() const { return fMaskSet; }
  const fk_color_mask_ref& ColorMask() const { return fColorMask; }

 protected:
  dng_memory_allocator& fAllocator;
  fk_local_corrections fCorrections;
  fk_mask_set fMaskSet;
  fk_color_mask_ref fColorMask;
  // The correction whose mask the render shows instead.
  fk_local_exclusion fExcluded;
};

extern template class fk_stage_local_correction<fk_pipe_stage>;
