// The default cache of local-correction renders: every render becomes a
// tree of partial results (mask coverage, masks composed in order, a
// correction's amount times its masks, sums of corrections) whose images
// live in the shared holder cache under content keys. A changed amount
// recomputes only the nodes above it, a grown stroke paints only its new
// dabs, and constant tiles take no pixel memory.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_mutex.h"
#include "fk/local/cache/fk_holder_cache.h"
#include "fk/local/fk_local_corrections.h"
#include "fk/local/masks/fk_mask_render.h"

class fk_composite_cache_tree {
 public:
  enum kind : int32_t {
    kMaskNode = 1,
    kMaskComposite = 2,
    kCorrectionParameters = 3,
    kCorrectionComposite = 4
  };

  struct node {
    node(int32_t k, fk_holder_cache& c) : kind(k), cache(c) {}
    virtual ~node();
    node(const node&) = delete;
    node& operator=(const node&) = delete;

    int32_t kind;
    fk_holder_cache& cache;
    dng_md5_fingerprint key;
    fk_cache_holder* holder = nullptr;
    // Tiles of nodes at the end of their list are rendered by one thread.
    bool nearEnd = true;
  };
  struct mask_node : node {
    explicit mask_node(fk_holder_cache& c) : node(kMaskNode, c) {}
    fk_mask_ref<fk_mask> mask;
  };
  struct mask_composite : node {
    explicit mask_composite(fk_holder_cache& c) : node(kMaskComposite, c) {}
    ~mask_composite() override;         // unlinks its chain without recursing
    std::unique_ptr<node> left, right;  // right may be absent
    double leftValue = 1.0, rightValue = 1.0;
  };
  struct correction_parameters : node {
    explicit correction_parameters(fk_holder_cache& c)
        : node(kCorrectionParameters, c) {}
    std::unique_ptr<node> child;
    float amount = 0.0f;
  };
  struct correction_composite : node {
    explicit correction_composite(fk_holder_cache& c)
        : node(kCorrectionComposite, c) {}
    std::unique_ptr<node> left, right;
  };

  explicit fk_composite_cache_tree(std::unique_ptr<node> root)
      : fRoot(std::move(root)) {}
  const node* Root() const { return fRoot.get(); }

  // The mask tree of a list (null for none), its value through `value`.
  static std::unique_ptr<node> BuildMaskTree(
      fk_holder_cache& cache, const fk_mask_list& list, int32_t level,
      const dng_md5_fingerprint& contextFingerprint, double& value);
  // The sum of the corrections' amounts times their mask trees.
  static std::unique_ptr<node> BuildCorrectionTree(
      fk_holder_cache& cache, const fk_local_correction* const* corrections,
      uint32_t count, uint32_t channel, int32_t level,
      const dng_md5_fingerprint& contextFingerprint);

  // Fills plane `plane` of dst over area ∩ the node images' bounds; false
  // when only zeros were written. Without a root, zeros over area.
  bool Render(const dng_rect_int32& area, dng_pixel_buffer& dst, uint32_t plane,
              const fk_mask_render_context& context,
              fk_auto_mask_source* source, dng_memory_allocator& allocator,
              dng_abort_sniffer* sniffer) const;

 private:
  std::unique_ptr<node> fRoot;
};

class fk_mask_cache : public fk_render_channel_cache {
 public:
  // `budget` samples for all node images (0: 20,000,000). `compare` also
  // renders directly and compares, changing nothing; `logging` does
  // nothing.
  fk_mask_cache(int64_t budget, bool compare, bool logging,
                const dng_point_int32& tileSize = dng_point_int32(256, 256));
  ~fk_mask_cache() override;

  bool RenderChannel(const fk_channel_render& render) override;
  bool RenderMaskList(const fk_mask_list& list, const dng_rect_int32& area,
                      dng_pixel_buffer& dst, uint32_t dstPlane,
                      dng_pixel_buffer& scratch, uint32_t scratchPlane,
                      const fk_mask_render_context& context,
                      fk_auto_mask_source* source,
                      std::unique_ptr<fk_temp_pixel_buffer>& scratchHolder,
                      dng_memory_allocator& allocator, bool keep) override;

  int64_t Budget() const { return fHolders->Budget(); }
  bool Compare() const { return fCompare; }
  bool Logging() const { return fLogging; }
  fk_holder_cache& Holders() { return *fHolders; }
  // The tree of (level, channel) last built, for tests.
  std::shared_ptr<const fk_composite_cache_tree> Tree(uint32_t level,
                                                      uint32_t channel);
  // Renders whose direct twin differed (compare option).
  uint64_t CompareMismatches() const { return fMismatches.load(); }

 private:
  struct entry {
    bool filled = false;
    fk_local_corrections corrections;
    fk_local_exclusion excluded;
    dng_md5_fingerprint context;
    std::shared_ptr<const fk_composite_cache_tree> tree;
  };

  std::unique_ptr<fk_holder_cache> fHolders;
  dng_mutex fMutex{"fk_mask_cache mutex", 18};
  std::unique_ptr<entry[]> fEntries;
  bool fCompare;
  bool fLogging;
  std::atomic<uint64_t> fMismatches{0};
};
