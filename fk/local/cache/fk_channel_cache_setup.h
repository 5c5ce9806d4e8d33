// Which cache a negative keeps for local-correction renders (the tree by
// default, tuned by an optional file in the engine's user folder), and
// the overlay that shows the mask of the correction under the pointer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "fk/local/masks/fk_mask_render.h"
#include "fk/local/masks/fk_mask_render_context.h"
#include "fk/pipe/fk_color_mask.h"
#include "fk/pipe/fk_pipe_stage.h"

class fk_negative;
class fk_params;
class fk_render_context;

// What the tuning file asks for.
struct fk_channel_cache_setup {
  enum mode : uint32_t { kDirect = 0, kChannel = 1, kTree = 2 };
  uint32_t mode = kTree;
  int64_t budget = 60000000;
  bool compare = false;
  bool logging = false;

  // From the file's text: up to 16 tokens; the first picks the mode
  // ("direct", "channel", "tree", any case); after "tree", "logging",
  // "compare" and a positive 32-bit number (the budget) count.
  static fk_channel_cache_setup FromText(const std::string& text);
  // From "local_corrections_cache_params.txt" in the engine's user folder
  // when it is there, else the defaults.
  static fk_channel_cache_setup FromUserFolder();
};

// The cache for a negative of `size` samples (neither value is used);
// null when renders go direct.
[[nodiscard]] std::shared_ptr<fk_render_channel_cache> MakeRenderChannelCache(
    double size, uint32_t count);
[[nodiscard]] std::shared_ptr<fk_render_channel_cache> MakeRenderChannelCache(
    const fk_channel_cache_setup& setup);

[[nodiscard]] bool MaskListDependsOnImage(const fk_mask_list& masks);

// The overlay weight of mask value A before the opacity.
[[nodiscard]] float RolloverWeight(float A, bool inverted);

// Paints the correction's mask over the image: a tint of the overlay
// colour where the mask covers (or, inverted, where it does not).
class fk_stage_rollover_mask : public fk_pipe_stage {
 public:
  struct overlay {
    float color[3] = {1.0f, 0.0f, 0.0f};
    float opacity = 0.5f;
    float mix = 1.0f;  // 0 multiplies by the colour, 1 paints it
    bool inverted = false;
  };

  fk_stage_rollover_mask(dng_memory_allocator& allocator, fk_mask_list masks,
                         fk_mask_render_context context, const overlay& look,
                         fk_color_mask_ref source);

  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process32(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_32& buffer,
                 const dng_rect_int32& dstArea) override;

 private:
  dng_memory_allocator& fAllocator;
  fk_mask_list fMasks;
  fk_mask_render_context fContext;
  uint32_t fScratchSize = 0;
  fk_color_mask_ref fSource;
  overlay fLook;
};

// Appends the overlay when the render options name a correction of the
// settings' lists.
void AppendRolloverMaskStage(fk_render_context& context);
