/*
 * Keeps finished channel renders as tiles, in two slots for each level and channel. A render takes
 * the slot whose parameters, context and bounds match, or refills the one next in turn, and counts
 * itself as a user so that the slot stays. It then walks the tiles over its area, copying stored
 * ones and rendering, copying and storing the others; what lies outside the slot's bounds is
 * rendered directly. The entry's mutex guards slots, user counts and the set of tiles being
 * computed, but is not held while tiles render.
 */
#include "fk/local/cache/fk_render_channel_cache_impl.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

#include "dng/base/dng_abort_sniffer.h"
#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/base/dng_mutex.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/local/cache/fk_cache_image.h"
#include "fk/local/fk_local_corrections.h"
#include "fk/pipe/fk_pipe_stage.h"

namespace {

using tile_key = std::tuple<const void*, int32_t, int32_t, int32_t, int32_t>;

// The image's address is part of the key because both slots can be computing tiles with the same
// rectangle.
tile_key KeyOf(const void* image, const dng_rect_int32& r) {
  return {image, r.t, r.l, r.b, r.r};
}

void CopyArea(const dng_pixel_buffer& src, dng_pixel_buffer& dst,
              const dng_rect_int32& area) {
  for (int32_t r = area.t; r < area.b; ++r)
    std::memcpy(dst.DirtyPixel_real32(r, area.l, 0),
                src.ConstPixel_real32(r, area.l, 0),
                size_t(area.W()) * sizeof(float));
}

bool PassesOn(const dng_exception& e) {
  return e.ErrorCode() == dng_error_cancelled ||
         e.ErrorCode() == dng_error_memory_full;
}

}  // namespace

// A slot's image: whole tiles of a fixed grid over its bounds, each stored
// once complete and never changed after.
struct fk_render_channel_cache_impl::slot_image {
  // Partial tiles at the edges count as whole ones: width 266 with tiles of 256 gives (266 + 255)
  // / 256 = 2 across. `tiles` is sized from across and down, so it must stay declared after them.
  // A null block marks a tile not stored yet.
  slot_image(const dng_rect_int32& b, const dng_point_int32& tile)
      : bounds(b),
        tileSize(tile),
        across((b.W() + tile.h - 1) / tile.h),
        down((b.H() + tile.v - 1) / tile.v),
        tiles(size_t(across) * size_t(down)) {}

  dng_rect_int32 bounds;
  dng_point_int32 tileSize;
  int32_t across, down;
  std::vector<std::unique_ptr<dng_memory_block>> tiles;
};

struct fk_render_channel_cache_impl::entry {
  struct slot {
    dng_md5_fingerprint parameters;
    dng_md5_fingerprint context;
    std::unique_ptr<slot_image> image;
    int32_t users = 0;
  };

  dng_mutex mutex{"fk_render_channel_cache_entry tiles being computed mutex",
                  18};
  dng_wait_condition slotCondition;
  slot slots[2];
  // The slot to refill next; a render without a match waits while it has users.
  uint32_t next = 0;
  std::set<tile_key> computing;
  dng_wait_condition tileCondition;
};

fk_render_channel_cache_impl::fk_render_channel_cache_impl(
    const dng_point_int32& tileSize)
    : fTileSize(tileSize.v > 0 && tileSize.h > 0 ? tileSize
                                                 : dng_point_int32(256, 256)),
      fEntries(std::make_unique<entry[]>(kLevels * kChannels)) {}

fk_render_channel_cache_impl::~fk_render_channel_cache_impl() = default;

bool fk_render_channel_cache_impl::RenderChannel(const fk_channel_render& r) {
  const auto& [corrections, channel, area, dst, context, excluded, source,
               allocator, sniffer] = r;
  // Through r itself: clang before 16 (the fuzz build's is 14) cannot
  // capture a structured binding.
  auto direct = [&r](const dng_rect_int32& a) { return r.Direct(a, r.dst); };
  // The rollover correction's renders never enter the entries.
  if (excluded.kind >= 0 && excluded.kind <= 2 && excluded.index >= 0 &&
      uint32_t(excluded.index) <
          corrections.List(uint32_t(excluded.kind)).Count())
    return direct(area);
  const int32_t level = context.Level();
  if (level < 0 || level >= int32_t(kLevels) || channel >= kChannels)
    return direct(area);
  if (area.IsEmpty()) return false;

  entry& e = fEntries[size_t(level) * kChannels + channel];
  const dng_rect_int32 keyBounds = Grow(context.Bounds(), kMargin);
  const dng_md5_fingerprint P = corrections.ParameterFingerprint(channel);
  const dng_md5_fingerprint& C = context.Fingerprint();

  // 1 to 4: find or take a slot and count this render as its user.
  uint32_t used = 0;
  {
    dng_mutex_guard lock(e.mutex);
    auto match = [&]() -> int {
      for (int i = 0; i < 2; ++i) {
        const entry::slot& s = e.slots[i];
        if (s.image && s.parameters == P && s.context == C &&
            s.image->bounds == keyBounds)
          return i;
      }
      return -1;
    };
    int found = match();
    // Both the match and `next` are looked at again after each wait, since another render may have
    // filled a slot with the wanted content or moved the turn.
    while (found < 0 && e.slots[e.next].users > 0) {
      e.slotCondition.Wait(e.mutex);
      found = match();
    }
    if (found < 0) {
      entry::slot& s = e.slots[e.next];
      // Destroys the slot's former image, which is allowed only because its user count is zero
      // here. The turn then passes to the other slot, and waiting renders are woken to check for a
      // match again.
      s.image = std::make_unique<slot_image>(keyBounds, fTileSize);
      s.parameters = P;
      s.context = C;
      found = int(e.next);
      e.next = 1 - e.next;
      e.slotCondition.Broadcast();
    }
    used = uint32_t(found);
    // Counted under the same lock that chose the slot, so nobody can refill it in between. From
    // here on the image can be used without the lock.
    ++e.slots[used].users;
  }
  slot_image& image = *e.slots[used].image;

  // 7: let the slot go on every exit.
  struct release {
    entry& e;
    uint32_t used;
    ~release() {
      dng_mutex_guard lock(e.mutex);
      // Moves the turn off the slot just used. With both slots busy and next 0, slot 0 finishing
      // sets next to 1, still busy, so nobody is woken; slot 1 finishing sets it back to 0, now
      // free, and wakes the waiting renders.
      if (e.next == used) {
        e.next = 1 - used;
        if (e.slots[e.next].users == 0) e.slotCondition.Broadcast();
      }
      --e.slots[used].users;
    }
  } releaser{e, used};

  // 5: the tiles of the slot's grid over the area.
  const dng_point_int32 T = image.tileSize;
  const dng_rect_int32& B = image.bounds;
  // The area may begin before the bounds, and plain division rounds toward zero: -1 / 256 would
  // give tile 0, while this gives -1.
  auto floorDiv = [](int32_t a, int32_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
  };
  const int32_t i0 = floorDiv(area.t - B.t, T.v);
  const int32_t i1 = floorDiv(area.b - 1 - B.t, T.v);
  const int32_t j0 = floorDiv(area.l - B.l, T.h);
  const int32_t j1 = floorDiv(area.r - 1 - B.l, T.h);
  try {
    for (int32_t i = i0; i <= i1; ++i)
      for (int32_t j = j0; j <= j1; ++j) {
        const dng_rect_int32 tile(B.t + i * T.v, B.l + j * T.h,
                                  B.t + (i + 1) * T.v, B.l + (j + 1) * T.h);
        const dng_rect_int32 L = IntersectRects(tile, B);
        const dng_rect_int32 M = IntersectRects(tile, area);
        if (M.IsEmpty()) continue;
        // A tile wholly outside the bounds has no place in the grid. Past this point i and j are
        // valid grid positions, which the index below depends on.
        if (L.IsEmpty()) {
          (void)direct(M);
          continue;
        }
        if (sniffer) sniffer->CheckForAbort();
        const size_t index = size_t(i) * size_t(image.across) + size_t(j);
        const tile_key key = KeyOf(&image, L);
        bool ready = false;
        {
          // Checking and claiming under one lock lets a single thread compute a tile. If that
          // thread fails, those waiting find the tile still null, and one of them computes it.
          dng_mutex_guard lock(e.mutex);
          while (e.computing.count(key)) e.tileCondition.Wait(e.mutex);
          ready = image.tiles[index] != nullptr;
          if (!ready) e.computing.insert(key);
        }
        if (ready) {
          // Stored tiles never change while the slot has users.
          const dng_pixel_buffer src =
              FloatTileBuffer(L, image.tiles[index]->Data());
          CopyArea(src, dst, IntersectRects(L, area));
        } else {
          // Out of the set and everyone woken on every exit; stored only
          // once complete.
          struct unguard {
            entry& e;
            const tile_key& key;
            ~unguard() {
              dng_mutex_guard lock(e.mutex);
              e.computing.erase(key);
              e.tileCondition.Broadcast();
            }
          } done{e, key};
          std::unique_ptr<dng_memory_block> block =
              allocator.NewBlock(uint32_t(L.W()) * uint32_t(L.H()) * 4u);
          dng_pixel_buffer b = FloatTileBuffer(L, block->Data());
          // Renders all of L even if the area needs just a part, so that the stored tile is
          // complete for later renders.
          ++fTileRenders;
          (void)r.Direct(L, b);
          CopyArea(b, dst, IntersectRects(L, area));
          // Declared after `done`, so it unlocks before done's destructor takes the same mutex;
          // the other way round would deadlock. The tile is thus stored before its key leaves the
          // set, and woken threads find it ready.
          dng_mutex_guard lock(e.mutex);
          image.tiles[index] = std::move(block);
        }
        // The parts of M outside the slot image.
        const dng_rect_int32 bands[4] = {
            {M.t, M.l, std::min(M.b, L.t), M.r},
            {std::max(M.t, L.t), M.l, std::min(M.b, L.b), std::min(M.r, L.l)},
            {std::max(M.t, L.t), std::max(L.r, M.l), std::min(M.b, L.b), M.r},
            {std::max(M.t, L.b), M.l, M.b, M.r}};
        // Not empty only where the bounds cut through a tile: with bounds ending at row 200 and an
        // area ending at row 230, rows 200 to 230 are rendered directly and not kept.
        for (const dng_rect_int32& band : bands)
          if (band.NotEmpty()) (void)direct(band);
      }
  } catch (const dng_exception& x) {
    // 6: the walk ends; what was written stays.
    if (PassesOn(x)) throw;
  }
  // Tells nothing about the samples: zeros alone also give true, unlike the early exits, which
  // pass on Direct's own answer.
  return true;
}
