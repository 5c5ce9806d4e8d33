// Images of cached render nodes shared by content: nodes with the same
// 16-byte key get the same holder, so an unchanged mask renders once for
// every tree that holds it. The cache keeps holders in least-recently-used
// order, drops idle images when their samples pass a budget, lets a paint
// stroke that grew start from its shorter version's image, and guards
// tiles so one thread renders each.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_memory.h"
#include "dng/base/dng_mutex.h"
#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "fk/local/cache/fk_cache_image.h"
#include "fk/local/masks/fk_mask.h"
#include "fk/local/masks/fk_mask_render.h"

struct fk_cache_holder {
  std::atomic<int32_t> references{1};
  dng_md5_fingerprint key;
  fk_cache_holder* previous = nullptr;
  fk_cache_holder* next = nullptr;
  std::atomic<int32_t> users{0};
  std::unique_ptr<fk_cache_image> image;
  // Samples of the image's computed pixel tiles.
  std::atomic<int64_t> size{0};
  // The stroke of a mask holder whose mask paints dabs, and where its
  // first dab lies.
  fk_mask_ref<fk_mask> stroke;
  dng_point_real64 firstDab;
};

class fk_holder_cache {
 public:
  // `budget` samples in all images; 0 gives 20,000,000.
  explicit fk_holder_cache(int64_t budget, const dng_point_int32& tileSize =
                                               dng_point_int32(256, 256));
  ~fk_holder_cache();
  fk_holder_cache(const fk_holder_cache&) = delete;
  fk_holder_cache& operator=(const fk_holder_cache&) = delete;

  // The holder of `key` with one reference for the caller; `mask` is the
  // node's mask (none for composites).
  [[nodiscard]] fk_cache_holder* FindOrInsert(const dng_md5_fingerprint& key,
                                              const fk_mask_ref<fk_mask>& mask);
  void ReleaseHolder(fk_cache_holder* holder);

  // The holder's image over the context's bounds grown by 5, counted as in
  // use until ReleaseImage. A grown stroke starts from the idle image of
  // its longest shorter version, painting in only the new dabs.
  fk_cache_image& AcquireImage(fk_cache_holder& holder,
                               const fk_mask_render_context& context,
                               fk_auto_mask_source* source,
                               dng_memory_allocator& allocator, bool nearEnd);
  void ReleaseImage(fk_cache_holder& holder, bool nearEnd);

  // Drops the holders no node holds that have no image.
  void Purge();

  // A computed pixel tile's samples.
  void AddSize(fk_cache_holder& holder, int64_t samples);

  // Whether the tile is ready. When it is not and `useSet`, the caller
  // renders it and must call EndGuard, also when the render fails.
  [[nodiscard]] bool GuardTile(bool useSet, const fk_cache_image& image,
                               const dng_rect_int32& tile);
  void EndGuard(const fk_cache_image& image, const dng_rect_int32& tile);

  int64_t Budget() const { return fBudget; }
  int64_t Total() const { return fTotal.load(); }
  size_t HolderCount() const;
  const dng_point_int32& TileSize() const { return fTileSize; }

 private:
  using tile_key = std::tuple<const void*, int32_t, int32_t, int32_t, int32_t>;
  struct key_less {
    bool operator()(const dng_md5_fingerprint& a,
                    const dng_md5_fingerprint& b) const;
  };
  struct point_less {
    bool operator()(const dng_point_real64& a,
                    const dng_point_real64& b) const {
      return a.h != b.h ? a.h < b.h : a.v < b.v;
    }
  };

  void Unlink(fk_cache_holder* h);
  void Append(fk_cache_holder* h);
  void MoveToTail(fk_cache_holder* h);
  fk_cache_holder* FindDonor(const fk_cache_holder& holder,
                             const dng_rect_int32& bounds);
  void EnforceBudget();

  mutable dng_mutex fMutex{"fk_holder_cache mutex", 19};
  fk_cache_holder* fHead = nullptr;  // used longest ago
  fk_cache_holder* fTail = nullptr;
  std::map<dng_md5_fingerprint, fk_cache_holder*, key_less> fIndex;
  std::multimap<dng_point_real64, fk_cache_holder*, point_less> fStrokes;
  const int64_t fBudget;
  std::atomic<int64_t> fTotal{0};
  const dng_point_int32 fTileSize;

  dng_mutex fSetMutex{"fk_tiles_being_computed_set", 19};
  std::set<tile_key> fComputing;
  dng_wait_condition fSetCondition;
};
