// The simpler cache of local-correction renders: per level (0 to 5) and
// channel (0 to 9) two slots, each a float image of the level's bounds
// grown by 5 pixels, filled tile by tile as renders ask for tiles and
// keyed by the channel's parameter digest and the mask geometry. A
// repaint with unchanged corrections copies finished tiles; the two slots
// of an entry act as a least-recently-used pair, and a slot is replaced
// only while no render reads it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "dng/base/dng_point.h"
#include "fk/local/masks/fk_mask_render.h"

class fk_render_channel_cache_impl : public fk_render_channel_cache {
 public:
  // Slot images cover the context's bounds grown by this much.
  static constexpr int32_t kMargin = 5;

  explicit fk_render_channel_cache_impl(
      const dng_point_int32& tileSize = dng_point_int32(256, 256));
  ~fk_render_channel_cache_impl() override;

  // A render that leaves a correction out goes direct. Errors while tiles
  // render end the walk and are swallowed, but for user cancel and memory
  // full, which pass on. Mask lists are not cached here.
  bool RenderChannel(const fk_channel_render& render) override;

  // Tiles rendered into slot images so far.
  uint64_t TileRenders() const { return fTileRenders.load(); }

 private:
  struct slot_image;
  struct entry;

  const dng_point_int32 fTileSize;
  std::unique_ptr<entry[]> fEntries;
  std::atomic<uint64_t> fTileRenders{0};
};
