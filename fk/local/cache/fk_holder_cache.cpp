/*
 * Maps content keys to shared holders and keeps their images near a sample budget. A caller gets a
 * holder from FindOrInsert, brackets its use of the image with AcquireImage and ReleaseImage, and
 * brackets the rendering of a missing tile with GuardTile and EndGuard, reporting new pixels
 * through AddSize. One mutex covers the index, the stroke map and the linked list; a second covers
 * the set of tiles being rendered. Reference counts protect holders from Purge, while user counts
 * protect images from being evicted or given to another stroke.
 */
#include "fk/local/cache/fk_holder_cache.h"

#include <cstring>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "fk/local/masks/fk_mask_render_context.h"
#include "fk/pipe/fk_pipe_stage.h"

namespace {

constexpr int64_t kDefaultBudget = 20000000;
// Node images cover the level grown by this much.
constexpr int32_t kMargin = 5;

// The cast holds because FindOrInsert sets stroke only for paint masks with at least one dab.
const fk_mask_paint* StrokeOf(const fk_cache_holder& h) {
  return h.stroke ? static_cast<const fk_mask_paint*>(h.stroke.Get()) : nullptr;
}

bool SameDab(const fk_paint_dab& a, const fk_paint_dab& b) {
  return a.center == b.center && a.radius == b.radius && a.flow == b.flow &&
         a.centerWeight == b.centerWeight && a.autoMask == b.autoMask;
}

}  // namespace

bool fk_holder_cache::key_less::operator()(const dng_md5_fingerprint& a,
                                           const dng_md5_fingerprint& b) const {
  return std::memcmp(a.data, b.data, sizeof a.data) < 0;
}

fk_holder_cache::fk_holder_cache(int64_t budget,
                                 const dng_point_int32& tileSize)
    : fBudget(budget > 0 ? budget : kDefaultBudget), fTileSize(tileSize) {}

fk_holder_cache::~fk_holder_cache() {
  for (fk_cache_holder* h = fHead; h;) {
    fk_cache_holder* next = h->next;
    delete h;
    h = next;
  }
}

size_t fk_holder_cache::HolderCount() const {
  dng_mutex_guard lock(fMutex);
  return fIndex.size();
}

// Call with fMutex held. A missing neighbour means the holder is at that end of the list, so the
// head or tail moves instead.
void fk_holder_cache::Unlink(fk_cache_holder* h) {
  (h->previous ? h->previous->next : fHead) = h->next;
  (h->next ? h->next->previous : fTail) = h->previous;
  h->previous = h->next = nullptr;
}

void fk_holder_cache::Append(fk_cache_holder* h) {
  h->previous = fTail;
  h->next = nullptr;
  (fTail ? fTail->next : fHead) = h;
  fTail = h;
}

void fk_holder_cache::MoveToTail(fk_cache_holder* h) {
  if (fTail == h) return;
  Unlink(h);
  Append(h);
}

fk_cache_holder* fk_holder_cache::FindOrInsert(
    const dng_md5_fingerprint& key, const fk_mask_ref<fk_mask>& mask) {
  dng_mutex_guard lock(fMutex);
  auto it = fIndex.find(key);
  if (it == fIndex.end()) {
    auto h = std::make_unique<fk_cache_holder>();
    h->key = key;
    // Strokes are also filed under their first dab, since a stroke that grew keeps its start while
    // its key changes. The dab count is checked first because Dab(0) needs a dab.
    if (mask && mask->Kind() == fk_mask::kPaint &&
        static_cast<const fk_mask_paint&>(*mask).DabCount() > 0) {
      h->stroke = mask;
      h->firstDab = static_cast<const fk_mask_paint&>(*mask).Dab(0).center;
      fStrokes.emplace(h->firstDab, h.get());
    }
    Append(h.get());
    it = fIndex.emplace(key, h.release()).first;
  }
  // A new holder starts at 1 for the index, so its first caller brings it to 2.
  ++it->second->references;
  return it->second;
}

void fk_holder_cache::ReleaseHolder(fk_cache_holder* holder) {
  // The index keeps its own reference: holders go only through Purge.
  if (holder) --holder->references;
}

// Picks the idle stroke whose dabs are the longest strict prefix of this one. For a stroke of 5
// dabs with matching versions of 2 and 4, the one with 4 wins. The holder must have a stroke,
// because mine is used without a null check.
fk_cache_holder* fk_holder_cache::FindDonor(const fk_cache_holder& holder,
                                            const dng_rect_int32& bounds) {
  const fk_mask_paint* mine = StrokeOf(holder);
  fk_cache_holder* best = nullptr;
  const auto range = fStrokes.equal_range(holder.firstDab);
  for (auto it = range.first; it != range.second; ++it) {
    fk_cache_holder* d = it->second;
    const fk_mask_paint* theirs = StrokeOf(*d);
    if (d == &holder || !theirs || !d->image || d->image->Bounds() != bounds ||
        d->users.load() != 0)
      continue;
    if (theirs->Radius() != mine->Radius() || theirs->Flow() != mine->Flow() ||
        theirs->CenterWeight() != mine->CenterWeight() ||
        theirs->DabCount() >= mine->DabCount())
      continue;
    bool same = true;
    for (uint32_t i = 0; i < theirs->DabCount() && same; ++i)
      same = SameDab(theirs->Dab(i), mine->Dab(i));
    if (!same) continue;
    if (!best || theirs->DabCount() > StrokeOf(*best)->DabCount()) best = d;
  }
  return best;
}

fk_cache_image& fk_holder_cache::AcquireImage(
    fk_cache_holder& holder, const fk_mask_render_context& context,
    fk_auto_mask_source* source, dng_memory_allocator& allocator,
    bool nearEnd) {
  dng_mutex_guard lock(fMutex);
  const dng_rect_int32 bounds = Grow(context.Bounds(), kMargin);
  if (!holder.image) {
    fk_cache_holder* donor =
        StrokeOf(holder) ? FindDonor(holder, bounds) : nullptr;
    if (donor) {
      // The image changes owner and the donor is left without one. Its samples move along with it,
      // so fTotal stays as it is.
      holder.image = std::move(donor->image);
      holder.size = donor->size.exchange(0);
      const fk_mask_paint& mine = *StrokeOf(holder);
      const uint32_t from = StrokeOf(*donor)->DabCount();
      // Only tiles touched by the added dabs need work. Going from 4 dabs to 7 paints dabs 4, 5
      // and 6.
      const dng_rect_int32 more =
          StrokeBounds(mine, context, from, mine.DabCount() - from);
      std::unique_ptr<fk_temp_pixel_buffer> scratch;
      for (const dng_rect_int32& t : holder.image->TilesOver(more)) {
        bool wasConstant = false;
        float* p = holder.image->OpenStored(t, allocator, wasConstant);
        if (!p) continue;  // computed whole when first asked for
        // A constant tile counted as no samples until it was opened; a full 256 by 256 tile now
        // adds 65536.
        if (wasConstant) {
          holder.size += int64_t(t.W()) * t.H();
          fTotal += int64_t(t.W()) * t.H();
        }
        dng_pixel_buffer b = FloatTileBuffer(t, p);
        bool painted = true;
        scratch.reset();
        RenderDabs(mine, from, mine.DabCount() - from, t, b, 0, context, source,
                   scratch, allocator, painted, true);
      }
    } else {
      holder.image = std::make_unique<fk_cache_image>(bounds, fTileSize);
    }
  }
  // Counted as in use before the budget is enforced, or the image about to be returned could be
  // dropped.
  ++holder.users;
  if (nearEnd) MoveToTail(&holder);
  EnforceBudget();
  return *holder.image;
}

void fk_holder_cache::ReleaseImage(fk_cache_holder& holder, bool nearEnd) {
  dng_mutex_guard lock(fMutex);
  if (--holder.users == 0 && nearEnd) MoveToTail(&holder);
}

// Call with fMutex held. Drops idle images from the oldest on until the total fits: at 21 million
// against 20 million, freeing one of 2 million ends the walk. Images in use are passed over, so
// the total can stay above the budget. Holders remain and can get a new image later.
void fk_holder_cache::EnforceBudget() {
  for (fk_cache_holder* h = fHead; h && fTotal.load() > fBudget; h = h->next) {
    if (!h->image || h->users.load() != 0) continue;
    h->image.reset();
    fTotal -= h->size.exchange(0);
  }
}

// Works on atomics without the lock and evicts nothing; the budget is applied at the next
// AcquireImage.
void fk_holder_cache::AddSize(fk_cache_holder& holder, int64_t samples) {
  holder.size += samples;
  fTotal += samples;
}

void fk_holder_cache::Purge() {
  dng_mutex_guard lock(fMutex);
  for (fk_cache_holder* h = fHead; h;) {
    fk_cache_holder* next = h->next;
    // A count of 1 is the index's own reference, so no caller holds this one.
    if (!h->image && h->references.load() == 1) {
      fIndex.erase(h->key);
      if (h->stroke) {
        const auto range = fStrokes.equal_range(h->firstDab);
        // Several strokes can share a first dab, so the entry is matched by its holder and not by
        // the point alone.
        for (auto it = range.first; it != range.second; ++it)
          if (it->second == h) {
            fStrokes.erase(it);
            break;
          }
      }
      Unlink(h);
      delete h;
    }
    h = next;
  }
}

bool fk_holder_cache::GuardTile(bool useSet, const fk_cache_image& image,
                                const dng_rect_int32& tile) {
  if (!useSet) return image.Tile(tile).stored;
  // The image's address is part of the key, so equal tile positions in different images do not
  // wait for each other.
  const tile_key key{&image, tile.t, tile.l, tile.b, tile.r};
  dng_mutex_guard lock(fSetMutex);
  while (fComputing.count(key)) fSetCondition.Wait(fSetMutex);
  // Checked again after the wait. If the other thread stored the tile there is nothing to do; if
  // its render failed, this caller takes the tile over.
  if (image.Tile(tile).stored) return true;
  fComputing.insert(key);
  return false;
}

// Call after storing the tile, or a woken thread finds it absent and renders it again. All waiters
// share one condition, so each is woken to test its own tile.
void fk_holder_cache::EndGuard(const fk_cache_image& image,
                               const dng_rect_int32& tile) {
  dng_mutex_guard lock(fSetMutex);
  fComputing.erase(tile_key{&image, tile.t, tile.l, tile.b, tile.r});
  fSetCondition.Broadcast();
}
