/*
 * Builds a tree of keyed nodes for a channel's corrections or a mask list and renders it tile by
 * tile, computing a tile only when its node's image has none stored. Building ties each node to a
 * holder found by a digest of its inputs. Rendering first acquires the images of the whole tree,
 * then asks the root for tiles, which pull their children's tiles, and releases the images at the
 * end. fk_mask_cache keeps one tree per level and channel and rebuilds it under its mutex when
 * participants or context change, while rendering runs outside that mutex. Nodes refer to the
 * holder cache, so every tree must go before it.
 */
#include "fk/local/cache/fk_mask_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "dng/base/dng_abort_sniffer.h"
#include "dng/base/dng_exceptions.h"
#include "fk/local/fk_digest_bytes.h"
#include "fk/local/masks/fk_mask_render_context.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe_stage.h"

namespace {

using tree = fk_composite_cache_tree;

// How far beyond the context's bounds the tree still renders; whatever lies farther out is
// rendered directly. Bounds of 0 to 100 give -5 to 105.
constexpr int32_t kMaskMargin = 5;

// Writes the bytes lowest first, whatever the machine's own order, so a key depends on the value
// alone: 2 enters the digest as 02 00 00 00.
void AddInt(dng_md5_printer& p, int32_t v) {
  const uint8_t le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16),
                         uint8_t(v >> 24)};
  p.AddBytes(le, 4);
}

void AddKey(dng_md5_printer& p, const dng_md5_fingerprint& key) {
  p.AddBytes(key.data, 16);
}

// A tile's samples whatever its kind: pixels, or a constant spread over
// a plane when a kernel needs one.
struct tile_plane {
  fk_cache_image::tile tile;
  std::vector<float> filled;
  // The samples are packed rows of t.W() for both kinds, so kernels can take the same step for
  // either. For a constant the pointer leads into `filled` and holds until the next call or the
  // end of this object.
  const float* Pixels(const dng_rect_int32& t) {
    if (!tile.constant) return tile.pixels;
    filled.assign(size_t(t.W()) * t.H(), tile.value);
    return filled.data();
  }
};

// One render of a tree: the images of its nodes, held in use until it
// ends.
struct render_record {
  const fk_mask_render_context& context;
  fk_auto_mask_source* source;
  dng_memory_allocator& allocator;
  dng_abort_sniffer* sniffer;
  fk_holder_cache& holders;
  // One entry per node, and one ReleaseImage for each AcquireImage, with the same nearEnd.
  std::unordered_map<const tree::node*, fk_cache_image*> images;

  // Also runs when an abort or an error unwinds Render, so no image stays in use after a render
  // that failed.
  ~render_record() {
    for (auto& [n, image] : images)
      holders.ReleaseImage(*n->holder, n->nearEnd);
  }
  // Walks with its own stack because a mask chain is as deep as its list is long. It is called
  // after construction, so if it throws halfway the destructor still releases what was acquired.
  void Acquire(const tree::node& root) {
    std::vector<const tree::node*> stack{&root};
    while (!stack.empty()) {
      const tree::node* n = stack.back();
      stack.pop_back();
      // An absent right side of a mask composite is pushed as null and dropped here.
      if (!n) continue;
      // The right side of the assignment is evaluated first, so a throw from AcquireImage leaves
      // no null entry for the destructor to release.
      if (!images.count(n))
        images[n] = &holders.AcquireImage(*n->holder, context, source,
                                          allocator, n->nearEnd);
      switch (n->kind) {
        case tree::kMaskComposite: {
          auto* c = static_cast<const tree::mask_composite*>(n);
          stack.push_back(c->left.get());
          stack.push_back(c->right.get());
          break;
        }
        case tree::kCorrectionParameters:
          stack.push_back(
              static_cast<const tree::correction_parameters*>(n)->child.get());
          break;
        case tree::kCorrectionComposite: {
          auto* c = static_cast<const tree::correction_composite*>(n);
          stack.push_back(c->left.get());
          stack.push_back(c->right.get());
          break;
        }
        default:
          break;
      }
    }
  }
};

// Get, Guarded and Compute call each other down the tree: Get looks for a stored tile, Guarded
// claims the computing, and Compute fetches the children through Get.
class tile_computer {
 public:
  explicit tile_computer(render_record& r) : fR(r) {}

  // Node n's tile t, computed when not stored yet.
  fk_cache_image::tile Get(const tree::node& n, const dng_rect_int32& t) {
    // `at` relies on Acquire having visited the node's whole tree before the first tile is asked
    // for.
    fk_cache_image& image = *fR.images.at(&n);
    fk_cache_image::tile s = image.Tile(t);
    if (s.stored) return s;
    // A chain of composites computes bottom up, without recursing.
    if (n.kind == tree::kMaskComposite) {
      // Collects the composites below n that still lack tile t, then computes the deepest first,
      // so each finds its left tile stored. For C1(M0,M1), C2(C1,M2), C3(C2,M3), Get(C3) collects
      // C2 and C1, computes C1, then C2, and last C3. A stored tile ends the walk, since nothing
      // beneath it is needed.
      std::vector<const tree::mask_composite*> chain;
      const tree::node* c =
          static_cast<const tree::mask_composite&>(n).left.get();
      while (c && c->kind == tree::kMaskComposite &&
             !fR.images.at(c)->Tile(t).stored) {
        chain.push_back(static_cast<const tree::mask_composite*>(c));
        c = chain.back()->left.get();
      }
      for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        (void)Guarded(**it, t);
    }
    return Guarded(n, t);
  }

 private:
  // When GuardTile returns true the tile is read back from the image. When it returns false this
  // call computes the tile and owes an EndGuard, which end_guard's destructor makes even if
  // Compute throws. The abort check comes first, while there is no guard to end yet.
  fk_cache_image::tile Guarded(const tree::node& n, const dng_rect_int32& t) {
    fk_cache_image& image = *fR.images.at(&n);
    if (fR.sniffer) fR.sniffer->CheckForAbort();
    if (fR.holders.GuardTile(true, image, t)) return image.Tile(t);
    struct end_guard {
      fk_holder_cache& h;
      fk_cache_image& image;
      const dng_rect_int32& t;
      ~end_guard() { h.EndGuard(image, t); }
    } done{fR.holders, image, t};
    Compute(n, image, t);
    return image.Tile(t);
  }

  // Four bytes for each float sample, in packed rows without padding.
  std::unique_ptr<dng_memory_block> Block(const dng_rect_int32& t) {
    return fR.allocator.NewBlock(uint32_t(t.W()) * uint32_t(t.H()) * 4u);
  }

  // Hands the block over to the image and counts its samples, not its bytes, because the budget is
  // in samples: a full 256 by 256 tile adds 65,536. Constant tiles do not come through here and
  // add nothing.
  void StorePixels(const tree::node& n, fk_cache_image& image,
                   const dng_rect_int32& t,
                   std::unique_ptr<dng_memory_block> block) {
    image.StorePixels(t, std::move(block));
    fR.holders.AddSize(*n.holder, int64_t(t.W()) * t.H());
  }

  // Every path stores tile t or throws; Guarded depends on this when it reads the tile back
  // afterwards. A new node kind has to keep to it.
  void Compute(const tree::node& n, fk_cache_image& image,
               const dng_rect_int32& t) {
    const uint32_t rows = uint32_t(t.H()), cols = uint32_t(t.W());
    const int32_t step = t.W();
    switch (n.kind) {
      case tree::kMaskNode: {
        const fk_mask& mask = *static_cast<const tree::mask_node&>(n).mask;
        float v = 0.0f;
        // Asked before a block is allocated, so a tile with one value throughout costs neither
        // pixels nor painting.
        if (MaskConstant(fR.context, mask, t, v)) {
          image.StoreConstant(t, v);
          return;
        }
        auto block = Block(t);
        // Samples that RenderMask leaves untouched must read as zero coverage.
        std::memset(block->Data(), 0, block->ByteCount());
        dng_pixel_buffer b = FloatTileBuffer(t, block->Data());
        std::unique_ptr<fk_temp_pixel_buffer> scratch;
        // A false result means nothing was painted: the block is dropped and the tile becomes a
        // constant zero, which also lets the nodes above take their constant paths.
        if (!RenderMask(mask, t, b, 0, fR.context, fR.source, scratch,
                        fR.allocator))
          image.StoreConstant(t, 0.0f);
        else
          StorePixels(n, image, t, std::move(block));
        return;
      }
      case tree::kMaskComposite: {
        const auto& c = static_cast<const tree::mask_composite&>(n);
        tile_plane L{Get(*c.left, t), {}};
        tile_plane R;
        // An absent right side is treated as a constant, so a constant left side still gives a
        // constant tile.
        R.tile.stored = R.tile.constant = true;
        if (c.right) R.tile = Get(*c.right, t);
        const float vL = float(c.leftValue), vR = float(c.rightValue);
        // Starts from zero, moves to vL by the left coverage, then moves the result toward vR by
        // the right coverage. With both coverages 0.5 and vL 1, l is 0.5; vR 1 raises it to 0.5 +
        // 0.5 * 0.5 = 0.75, while vR 0 lowers it to 0.25.
        if (L.tile.constant && R.tile.constant) {
          const float l = L.tile.value * vL;
          image.StoreConstant(t, l + R.tile.value * (vR - l));
          return;
        }
        auto block = Block(t);
        float* out = static_cast<float*>(block->Data());
        // The left side is blended into this plane as its base, so the plane has to start at zero.
        // The right side then goes over that result, and swapping the two calls would change the
        // order in which masks apply.
        std::memset(out, 0, block->ByteCount());
        gFkKernels.BlendMaskPlane32(L.Pixels(t), step, out, step, vL, 1.0f,
                                    rows, cols);
        if (c.right)
          gFkKernels.BlendMaskPlane32(R.Pixels(t), step, out, step, vR, 1.0f,
                                      rows, cols);
        StorePixels(n, image, t, std::move(block));
        return;
      }
      case tree::kCorrectionParameters: {
        const auto& p = static_cast<const tree::correction_parameters&>(n);
        tile_plane C{Get(*p.child, t), {}};
        if (C.tile.constant) {
          image.StoreConstant(t, p.amount * C.tile.value);
          return;
        }
        auto block = Block(t);
        // The child's pixels can be read without Pixels() because a constant child has already
        // returned above.
        gFkKernels.ScalePlane32(p.amount, C.tile.pixels, step,
                                static_cast<float*>(block->Data()), step, rows,
                                cols, false);
        StorePixels(n, image, t, std::move(block));
        return;
      }
      case tree::kCorrectionComposite: {
        const auto& c = static_cast<const tree::correction_composite&>(n);
        // A parameters child is read through its mask tree and amount.
        auto side = [&](const tree::node& k,
                        float& weight) -> const tree::node& {
          // Reading past the parameters node avoids computing and storing a scaled tile that only
          // this sum would use. Amounts 0.5 and -0.25 over coverages 0.8 and 0.4 give 0.4 - 0.1 =
          // 0.3. Other children keep weight 1, as their tiles already include their amounts.
          weight = 1.0f;
          if (k.kind != tree::kCorrectionParameters) return k;
          const auto& p = static_cast<const tree::correction_parameters&>(k);
          weight = p.amount;
          return *p.child;
        };
        float wL = 1.0f, wR = 1.0f;
        const tree::node& l = side(*c.left, wL);
        const tree::node& r = side(*c.right, wR);
        tile_plane A{Get(l, t), {}}, B{Get(r, t), {}};
        if (A.tile.constant && B.tile.constant) {
          image.StoreConstant(t, wL * A.tile.value + wR * B.tile.value);
          return;
        }
        auto block = Block(t);
        float* out = static_cast<float*>(block->Data());
        // The plain sum serves two unweighted sides, and also amounts of exactly 1.
        if (wL == 1.0f && wR == 1.0f)
          gFkKernels.SumPlanes32(A.Pixels(t), step, B.Pixels(t), step, out,
                                 step, rows, cols, false);
        else
          gFkKernels.WeightedSumPlanes32(A.Pixels(t), step, wL, B.Pixels(t),
                                         step, wR, out, step, rows, cols,
                                         false);
        StorePixels(n, image, t, std::move(block));
        return;
      }
      default:
        ThrowProgramError("bad cache tree node");
    }
  }

  render_record& fR;
};

// Area minus the rectangle `inner`: up to four bands (above, left, right,
// below); with `align` the side bands keep widths and offsets from the
// area's left edge multiples of 4.
std::vector<dng_rect_int32> OuterBands(const dng_rect_int32& area,
                                       const dng_rect_int32& inner,
                                       bool align) {
  std::vector<dng_rect_int32> bands;
  const dng_rect_int32 I = IntersectRects(area, inner);
  // Without an overlap the whole area is one band. It is not checked for being empty, so callers
  // turn empty areas away first.
  if (I.IsEmpty()) {
    bands.push_back(area);
    return bands;
  }
  int32_t leftEdge = std::min(area.r, I.l);
  int32_t rightStart = std::max(I.r, area.l);
  // Rounds the side bands outward into the inner rectangle, so some columns are rendered twice.
  // With the area from column 10 and an inner rectangle of columns 15 to 31, the left band becomes
  // 10 to 18 and the right one starts at 30.
  if (align) {
    leftEdge = area.l + ((leftEdge - area.l + 3) & ~3);
    // Rounding up can pass the area's right edge, and rounding down can run back into the left
    // band. An inner rectangle of columns 15 to 16 gives a left edge of 18 and a right start of
    // 14, which is raised to 18.
    leftEdge = std::min(leftEdge, area.r);
    rightStart = area.l + ((rightStart - area.l) & ~3);
    rightStart = std::max(rightStart, leftEdge);
  }
  // The top and bottom bands take the full width and the side bands only the inner rows, so no two
  // bands overlap. Bands of no height or width are dropped below.
  const dng_rect_int32 all[4] = {
      {area.t, area.l, std::min(area.b, I.t), area.r},
      {std::max(area.t, I.t), area.l, std::min(area.b, I.b), leftEdge},
      {std::max(area.t, I.t), rightStart, std::min(area.b, I.b), area.r},
      {std::max(area.t, I.b), area.l, area.b, area.r}};
  for (const dng_rect_int32& b : all)
    if (b.NotEmpty()) bands.push_back(b);
  return bands;
}

}  // namespace

// The holder is still null when building threw before FindOrInsert; otherwise the node gives back
// the one it took.
tree::node::~node() {
  if (holder) cache.ReleaseHolder(holder);
}

tree::mask_composite::~mask_composite() {
  std::unique_ptr<node> l = std::move(left);
  // Takes each composite's left link away before that composite is destroyed, so its own
  // destructor finds nothing to follow. A long list would otherwise nest one destructor call per
  // mask.
  while (l && l->kind == kMaskComposite) {
    std::unique_ptr<node> next =
        std::move(static_cast<mask_composite&>(*l).left);
    l = std::move(next);
  }
}

// Builds a chain leaning left, each composite covering all masks up to its own: three masks give
// ((M0,M1),M2). A single mask of value 1 stays bare; with another value it gets a composite
// without a right side. `value` ends as 0 for no masks and 1 otherwise.
std::unique_ptr<tree::node> tree::BuildMaskTree(
    fk_holder_cache& cache, const fk_mask_list& list, int32_t level,
    const dng_md5_fingerprint& contextFingerprint, double& value) {
  std::vector<const fk_mask_ref<fk_mask>*> masks;
  for (const auto& m : list)
    if (m) masks.push_back(&m);
  std::unique_ptr<node> acc;
  double accValue = 0.0;
  for (size_t i = 0; i < masks.size(); ++i) {
    auto m = std::make_unique<mask_node>(cache);
    m->mask = *masks[i];
    {
      dng_md5_printer p;
      // The kind goes first to keep nodes of different kinds apart. Level and context are part of
      // the key because the same mask gives other samples under another level or context.
      AddInt(p, kMaskNode);
      AddKey(p, m->mask->Fingerprint());
      AddInt(p, level);
      AddKey(p, contextFingerprint);
      m->key = p.DigestResult();
    }
    m->holder = cache.FindOrInsert(m->key, m->mask);
    m->nearEnd = i + 1 == masks.size();
    const double v = m->mask->MaskValue();
    if (i == 0) {
      acc = std::move(m);
      accValue = v;
      if (masks.size() > 1 || v == 1.0) continue;
    }
    auto c = std::make_unique<mask_composite>(cache);
    c->left = std::move(acc);
    c->leftValue = accValue;
    if (i > 0) {
      c->right = std::move(m);
      c->rightValue = v;
    }
    // True for the last two composites: with five masks, those at i = 3 and i = 4.
    c->nearEnd = masks.size() - i < 3;
    {
      // The context is left out because it reaches this key through the children's keys. The
      // values must go in, since they change the composed result while the masks' own keys stay
      // the same.
      dng_md5_printer p;
      AddInt(p, kMaskComposite);
      if (!c->left->key.IsNull()) {
        AddKey(p, c->left->key);
        AddDigestReal64(p, c->leftValue);
      }
      if (c->right && !c->right->key.IsNull()) {
        AddKey(p, c->right->key);
        AddDigestReal64(p, c->rightValue);
      }
      AddInt(p, level);
      c->key = p.DigestResult();
    }
    c->holder = cache.FindOrInsert(c->key, fk_mask_ref<fk_mask>());
    acc = std::move(c);
    accValue = 1.0;
  }
  value = accValue;
  return acc;
}

// Splits the list in halves, so the depth grows with the logarithm of the count. A half without
// masks comes back null and the other half is passed up unwrapped; null for the whole means there
// is nothing to sum.
std::unique_ptr<tree::node> tree::BuildCorrectionTree(
    fk_holder_cache& cache, const fk_local_correction* const* corrections,
    uint32_t count, uint32_t channel, int32_t level,
    const dng_md5_fingerprint& contextFingerprint) {
  if (count == 0) return nullptr;
  if (count == 1) {
    const fk_local_correction& k = *corrections[0];
    // Not read afterwards: a mask tree that is not null leaves 1 here.
    double value = 0.0;
    std::unique_ptr<node> masks =
        BuildMaskTree(cache, k.Masks(), level, contextFingerprint, value);
    if (!masks) return nullptr;
    auto p = std::make_unique<correction_parameters>(cache);
    p->amount = k.WeightedValue(channel);
    p->child = std::move(masks);
    if (!p->child->key.IsNull()) {
      dng_md5_printer d;
      AddInt(d, kCorrectionParameters);
      AddDigestReal32(d, p->amount);
      AddKey(d, p->child->key);
      AddInt(d, level);
      p->key = d.DigestResult();
    }
    p->holder = cache.FindOrInsert(p->key, fk_mask_ref<fk_mask>());
    return p;
  }
  const uint32_t half = count / 2;
  std::unique_ptr<node> a = BuildCorrectionTree(
      cache, corrections, half, channel, level, contextFingerprint);
  std::unique_ptr<node> b =
      BuildCorrectionTree(cache, corrections + half, count - half, channel,
                          level, contextFingerprint);
  if (!a) return b;
  if (!b) return a;
  auto c = std::make_unique<correction_composite>(cache);
  c->left = std::move(a);
  c->right = std::move(b);
  // Children's keys make up the parent's key, so a change reaches only the path to the root. With
  // four corrections, a new amount in the third renews its own node, the sum of the last two and
  // the root; the sum of the first two keeps its key and its stored tiles.
  dng_md5_printer d;
  AddInt(d, kCorrectionComposite);
  if (!c->left->key.IsNull()) AddKey(d, c->left->key);
  if (!c->right->key.IsNull()) AddKey(d, c->right->key);
  AddInt(d, level);
  c->key = d.DigestResult();
  c->holder = cache.FindOrInsert(c->key, fk_mask_ref<fk_mask>());
  return c;
}

bool fk_composite_cache_tree::Render(const dng_rect_int32& area,
                                     dng_pixel_buffer& dst, uint32_t plane,
                                     const fk_mask_render_context& context,
                                     fk_auto_mask_source* source,
                                     dng_memory_allocator& allocator,
                                     dng_abort_sniffer* sniffer) const {
  if (!fRoot) {
    for (int32_t r = area.t; r < area.b; ++r)
      std::memset(dst.DirtyPixel_real32(r, area.l, plane), 0,
                  size_t(area.W()) * sizeof(float));
    return false;
  }
  // Holds every image in use until the function returns, which keeps the tile pixels copied from
  // below in place.
  render_record record{context, source, allocator, sniffer, fRoot->cache, {}};
  record.Acquire(*fRoot);
  tile_computer computer(record);
  fk_cache_image& image = *record.images.at(fRoot.get());
  bool any = false;
  for (const dng_rect_int32& t : image.TilesOver(area)) {
    if (sniffer) sniffer->CheckForAbort();
    const fk_cache_image::tile s = computer.Get(*fRoot, t);
    const dng_rect_int32 part = IntersectRects(t, area);
    // A tile with pixels counts as not zero without being scanned, so true can also come back when
    // the copied part holds zeros.
    if (!s.constant || s.value != 0.0f) any = true;
    // Tiles can reach past the area, so only the shared part is written. In a tile of width 256
    // starting at 0, 0, row 3 and column 5 lie at sample 3 * 256 + 5 = 773.
    for (int32_t r = part.t; r < part.b; ++r) {
      float* d = dst.DirtyPixel_real32(r, part.l, plane);
      if (s.constant)
        std::fill(d, d + part.W(), s.value);
      else
        std::memcpy(d, s.pixels + size_t(r - t.t) * t.W() + (part.l - t.l),
                    size_t(part.W()) * sizeof(float));
    }
  }
  return any;
}

// ---------------------------------------------------------------------------

fk_mask_cache::fk_mask_cache(int64_t budget, bool compare, bool logging,
                             const dng_point_int32& tileSize)
    : fHolders(std::make_unique<fk_holder_cache>(budget, tileSize)),
      fEntries(std::make_unique<entry[]>(kLevels * kChannels)),
      fCompare(compare),
      fLogging(logging) {}

fk_mask_cache::~fk_mask_cache() {
  // Trees hold holders of the holder cache: they go first.
  fEntries.reset();
}

namespace {

// The corrections taking part in channel n, paint-based list first.
std::vector<const fk_local_correction*> Participants(
    const fk_local_corrections& c, uint32_t n,
    const fk_local_exclusion& excluded) {
  // The pointers lead into c's lists and are used only while c is unchanged. Since neutral
  // corrections are left out, editing one that stays neutral in this channel does not rebuild the
  // channel's tree.
  std::vector<const fk_local_correction*> out;
  for (uint32_t kind : {fk_local_corrections::kPaintBased,
                        fk_local_corrections::kGradientBased}) {
    const fk_local_correction_list& list = c.List(kind);
    const int32_t leftOut = excluded.IndexIn(kind);
    for (uint32_t i = 0; i < list.Count(); ++i)
      if (int32_t(i) != leftOut && !list[i].KeptItem() && !list[i].IsNeutral(n))
        out.push_back(&list[i]);
  }
  return out;
}

// Compares by value and in order, because the two lists point into different copies of the
// corrections.
bool SameParticipants(const std::vector<const fk_local_correction*>& a,
                      const std::vector<const fk_local_correction*>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(*a[i] == *b[i])) return false;
  return true;
}

}  // namespace

// The caller's reference keeps the tree alive when a rebuild replaces the entry's, but it must be
// dropped before this cache is destroyed, as the nodes still call the holder cache.
std::shared_ptr<const fk_composite_cache_tree> fk_mask_cache::Tree(
    uint32_t level, uint32_t channel) {
  dng_mutex_guard lock(fMutex);
  if (level >= kLevels || channel >= kChannels) return nullptr;
  return fEntries[level * kChannels + channel].tree;
}

bool fk_mask_cache::RenderChannel(const fk_channel_render& r) {
  const auto& [corrections, channel, area, dst, context, excluded, source,
               allocator, sniffer] = r;
  if (area.IsEmpty()) return false;
  const int32_t level = context.Level();
  if (level < 0 || level >= int32_t(kLevels) || channel >= kChannels)
    return r.Direct(area, dst);
  std::vector<float> direct;
  if (fCompare) {
    // The twin gets its own buffer, so dst receives the cached result alone.
    direct.resize(size_t(area.W()) * area.H());
    dng_pixel_buffer twin = FloatTileBuffer(area, direct.data());
    (void)r.Direct(area, twin);
  }

  std::shared_ptr<const fk_composite_cache_tree> tree;
  {
    dng_mutex_guard lock(fMutex);
    entry& e = fEntries[size_t(level) * kChannels + channel];
    const auto now = Participants(corrections, channel, excluded);
    const bool reuse =
        e.filled && e.context == context.Fingerprint() &&
        SameParticipants(Participants(e.corrections, channel, e.excluded), now);
    if (!reuse) {
      // The new tree is complete before the assignment drops the old one, so nodes with unchanged
      // keys can find holders the old tree still has. If building throws, the entry keeps its old
      // tree and the state that matches it.
      e.tree = std::make_shared<const fk_composite_cache_tree>(
          fk_composite_cache_tree::BuildCorrectionTree(
              *fHolders, now.data(), uint32_t(now.size()), channel, level,
              context.Fingerprint()));
      e.corrections = corrections;
      e.excluded = excluded;
      e.context = context.Fingerprint();
      e.filled = true;
      // Runs after the old tree has let its holders go, so that those can be dropped too.
      fHolders->Purge();
    }
    // This copy keeps the tree alive while it renders without the lock, even if another thread
    // rebuilds the entry meanwhile.
    tree = e.tree;
  }

  const dng_rect_int32 inside = Grow(context.Bounds(), kMaskMargin);
  bool any = tree->Render(IntersectRects(area, inside), dst, 0, context, source,
                          allocator, sniffer);
  // Direct stands left of ||, so a band is rendered even when `any` is already true.
  for (const dng_rect_int32& band : OuterBands(area, inside, true))
    any = r.Direct(band, dst) || any;

  if (fCompare) {
    size_t i = 0;
    bool same = true;
    // Walks the area row by row in the order of the packed twin, so i stays in step until the
    // first difference ends both loops. The tolerance allows for rounding between the two ways of
    // computing.
    for (int32_t r = area.t; r < area.b && same; ++r)
      for (int32_t c = area.l; c < area.r && same; ++c)
        same =
            std::fabs(*dst.ConstPixel_real32(r, c, 0) - direct[i++]) <= 1e-5f;
    if (!same) ++fMismatches;
  }
  return any;
}

bool fk_mask_cache::RenderMaskList(
    const fk_mask_list& list, const dng_rect_int32& area, dng_pixel_buffer& dst,
    uint32_t dstPlane, dng_pixel_buffer& scratch, uint32_t scratchPlane,
    const fk_mask_render_context& context, fk_auto_mask_source* source,
    std::unique_ptr<fk_temp_pixel_buffer>& scratchHolder,
    dng_memory_allocator& allocator, bool keep) {
  if (area.IsEmpty()) return false;
  // Only receives BuildMaskTree's result. The tree lives for this call alone and enters no entry,
  // so reuse between calls comes from the holder cache's keys.
  double value = 1.0;
  std::unique_ptr<fk_composite_cache_tree::node> root =
      fk_composite_cache_tree::BuildMaskTree(*fHolders, list, context.Level(),
                                             context.Fingerprint(), value);
  // The root holds the list's coverage whatever the masks' values.
  const fk_composite_cache_tree tree(std::move(root));
  const dng_rect_int32 inside = Grow(context.Bounds(), kMaskMargin);
  bool any = tree.Render(IntersectRects(area, inside), dst, dstPlane, context,
                         source, allocator, nullptr);
  // The scratch buffers and `keep` serve only these bands. The leading :: picks the free function;
  // without it the call would mean this method.
  for (const dng_rect_int32& band : OuterBands(area, inside, false))
    any = ::RenderMaskList(list, band, dst, dstPlane, scratch, scratchPlane,
                           context, source, scratchHolder, allocator, keep) ||
          any;
  return any;
}
