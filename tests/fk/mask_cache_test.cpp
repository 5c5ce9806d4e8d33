// The composite cache tree and its holder cache: trees shaped from the
// corrections, holders shared by content, strokes grown from their
// shorter versions, the budget, and renders equal to direct ones.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "dng/base/dng_abort_sniffer.h"
#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/local/cache/fk_cache_image.h"
#include "fk/local/cache/fk_holder_cache.h"
#include "fk/local/cache/fk_mask_cache.h"
#include "fk/local/fk_local_corrections.h"
#include "fk/local/masks/fk_mask.h"
#include "fk/local/masks/fk_mask_render.h"
#include "fk/local/masks/fk_mask_render_context.h"

namespace mask_cache_test {

using tree = fk_composite_cache_tree;

// Renders local corrections through a composite cache and holds the result against an uncached
// render of the same corrections. Small builders make strokes and gradients whose content depends
// on their arguments alone, so equal calls give masks the cache should recognise as one. After a
// render the tests walk the tree kept for a channel and compare its nodes, holders and sizes,
// which shows what was reused and what was computed. The last tests drive the holder cache more
// directly, down to eviction, purging and reference counts.
const dng_rect_int32 kLevel(0, 0, 90, 120);

fk_paint_dab Dab(double v, double h, float flow = 1.0f, bool autoMask = false) {
  fk_paint_dab d;
  d.center = dng_point_real64(v, h);
  d.radius = 0.08f;
  d.flow = flow;
  d.centerWeight = 0.5f;
  d.autoMask = autoMask;
  return d;
}

// Dab i depends on its index alone: (0.2, 0.1), (0.25, 0.17), (0.3, 0.24) and so on. A shorter
// stroke is therefore an exact beginning of a longer one, which the stroke growth test needs.
// Another firstV moves just the first dab and so breaks that relation.
fk_mask_ref<fk_mask> Stroke(uint32_t dabs, double value = 1.0,
                            double firstV = 0.2) {
  auto p = MakeMask<fk_mask_paint>();
  for (uint32_t i = 0; i < dabs; ++i)
    p->AppendDab(Dab(i == 0 ? firstV : 0.2 + 0.05 * i, 0.1 + 0.07 * i));
  p->SetMaskValue(value);
  return p;
}

// Both points share the horizontal position 0.5, so the ramp runs along the rows. Points outside 0
// to 1 put the ramp off the image and leave it constant there.
fk_mask_ref<fk_mask> Gradient(double zeroV, double fullV, double value = 1.0) {
  auto g = MakeMask<fk_mask_gradient>();
  g->SetZeroPoint(dng_point_real64(zeroV, 0.5));
  g->SetFullPoint(dng_point_real64(fullV, 0.5));
  g->SetMaskValue(value);
  return g;
}

// The samples start at -3, a value no expected result contains, so a sample that a render fails to
// write shows up. The buffer points into the vector of the same object, so the two must stay
// together.
struct Plane {
  std::vector<float> data;
  dng_pixel_buffer buffer;
  explicit Plane(const dng_rect_int32& area)
      : data(size_t(area.H()) * area.W(), -3.0f) {
    buffer = FloatTileBuffer(area, data.data());
  }
};

// Two contexts describe the same level, but only one has the cache set; the other gives the
// reference renders. With the default budget of 0 idle images still survive from one render to the
// next, which the reuse tests depend on.
struct Fixture {
  std::shared_ptr<fk_mask_cache> cache;
  fk_mask_render_context context{kLevel, 120.0 / 90.0};
  fk_mask_render_context plain{kLevel, 120.0 / 90.0};
  dng_memory_allocator allocator;
  explicit Fixture(int64_t budget = 0)
      : cache(std::make_shared<fk_mask_cache>(budget, false, false,
                                              dng_point_int32(32, 32))) {
    context.SetCache(cache);
  }
  fk_holder_cache& Holders() { return cache->Holders(); }

  // Passes on through `any` whether the render reported drawing something; the samples are
  // returned either way.
  std::vector<float> Render(const fk_local_corrections& c, uint32_t n,
                            const dng_rect_int32& area, bool* any = nullptr) {
    Plane p(area);
    const bool drew = c.RenderChannel(n, area, p.buffer, context, {}, nullptr,
                                      allocator, nullptr);
    if (any) *any = drew;
    return p.data;
  }
  // Uses the context without a cache, so a reference render neither profits from cached tiles nor
  // adds to them.
  std::vector<float> Direct(const fk_local_corrections& c, uint32_t n,
                            const dng_rect_int32& area) {
    Plane p(area);
    (void)c.RenderChannelDirect(n, area, p.buffer, plain, {}, nullptr,
                                allocator);
    return p.data;
  }
};

// The sizes are compared first because the loop indexes both vectors. A failed assertion leaves
// just this helper, and the calling test goes on.
void ExpectNear(const std::vector<float>& a, const std::vector<float>& b,
                float tolerance) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], tolerance) << i;
}

fk_local_corrections One(fk_mask_ref<fk_mask> mask, float amount = 1.0f) {
  fk_local_corrections c;
  fk_local_correction k(mask, fk_local_exposure, 0.5f);
  k.SetAmount(amount);
  c.List(0).Append(k);
  return c;
}

// Runs f on a detached thread so that a render stuck waiting gives false after 60 seconds instead
// of hanging the program. The future of std::async would not do, as its destructor waits for the
// task. The promise is shared because the thread may outlast this call.
bool FinishesInTime(std::function<void()> f) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ready = done->get_future();
  std::thread([f = std::move(f), done] {
    f();
    done->set_value();
  }).detach();
  return ready.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

// Lets n checks pass and throws on the next: with 3, the counter goes 2, 1, 0 and the fourth check
// finds it below zero. The counter is atomic so that checks from several threads are counted
// correctly.
class AbortAfter : public dng_abort_sniffer {
 public:
  explicit AbortAfter(int n) : fLeft(n) {}
  void CheckForAbort() override {
    if (--fLeft < 0) throw dng_exception(dng_error_cancelled);
  }

 private:
  std::atomic<int> fLeft;
};

TEST(MaskCacheTree, ShapesFollowTheCorrections) {
  Fixture f;
  bool any = true;
  const fk_local_corrections none;
  // Without corrections the render reports nothing drawn, yet it must still overwrite the -3 fill
  // with zeros.
  EXPECT_EQ(f.Render(none, 0, kLevel, &any),
            std::vector<float>(size_t(90) * 120, 0.0f));
  EXPECT_FALSE(any);

  (void)f.Render(One(Stroke(3)), 0, kLevel);
  const tree::node* root = f.cache->Tree(0, 0)->Root();
  // The kind decides which node type the static_cast below may name, so it has to be asserted
  // before the cast.
  ASSERT_EQ(root->kind, tree::kCorrectionParameters);
  const tree::node* child =
      static_cast<const tree::correction_parameters*>(root)->child.get();
  EXPECT_EQ(child->kind, tree::kMaskNode);

  (void)f.Render(One(Stroke(3, 0.5)), 0, kLevel);
  // The tree for this channel was replaced by the last render, so the root must be fetched again.
  root = f.cache->Tree(0, 0)->Root();
  child = static_cast<const tree::correction_parameters*>(root)->child.get();
  // A mask of value 1 hangs directly under the parameters node. The value 0.5 has to be applied by
  // someone, so a composite with a single child carries it as leftValue.
  ASSERT_EQ(child->kind, tree::kMaskComposite);
  const auto* c = static_cast<const tree::mask_composite*>(child);
  EXPECT_EQ(c->left->kind, tree::kMaskNode);
  EXPECT_EQ(c->right, nullptr);
  EXPECT_EQ(c->leftValue, 0.5);
}

TEST(MaskCacheTree, FullyOnGradientsMakeAConstantTileWithoutPixels) {
  Fixture f;
  fk_local_corrections c;
  // Both gradients reach full strength above row 0, so the mask is 1 over the whole level and the
  // result is 1 * 0.5.
  fk_local_correction k(Gradient(-2.0, -1.0), fk_local_exposure, 0.5f);
  k.AddMask(Gradient(-3.0, -2.5));
  c.List(1).Append(k);
  // Tiles measure 32 x 32 and the grid starts 5 samples outside the level, so the first ends at -5
  // + 32 = 27.
  const dng_rect_int32 tile(-5, -5, 27, 27);  // the images' first tile
  EXPECT_EQ(f.Render(c, 0, dng_rect_int32(0, 0, 20, 20)),
            std::vector<float>(400, 0.5f));
  const tree::node* root = f.cache->Tree(0, 0)->Root();
  const tree::node* masks =
      static_cast<const tree::correction_parameters*>(root)->child.get();
  ASSERT_EQ(masks->kind, tree::kMaskComposite);
  const fk_cache_image& image = *masks->holder->image;
  const fk_cache_image::tile t = image.Tile(tile);
  EXPECT_TRUE(t.stored && t.constant);
  EXPECT_EQ(t.value, 1.0f);
  // A constant tile keeps its value alone, so neither the mask image nor the holder total may
  // count any samples.
  EXPECT_EQ(image.PixelSamples(), 0);
  EXPECT_EQ(f.Holders().Total(), 0);
}

TEST(MaskCacheTree, AChangedAmountKeepsEveryMaskNodeAndRendersNoMask) {
  Fixture f;
  fk_local_corrections c;
  fk_local_correction a(Stroke(4), fk_local_exposure, 0.5f);
  a.AddMask(Gradient(0.3, 0.7, 0.5));
  c.List(0).Append(a);
  c.List(1).Append(fk_local_correction(Gradient(0.9, 0.2), 0, 0.25f));
  ExpectNear(f.Render(c, 0, kLevel), f.Direct(c, 0, kLevel), 1e-6f);
  // Collects the mask nodes with an explicit stack. The visiting order follows from the tree's
  // shape alone, so before and after an amount change the same index means the same mask. A mask
  // composite may lack its right child; a correction composite has both.
  auto masksOf = [&] {
    std::vector<const tree::node*> out, stack{f.cache->Tree(0, 0)->Root()};
    while (!stack.empty()) {
      const tree::node* n = stack.back();
      stack.pop_back();
      if (n->kind == tree::kMaskNode) out.push_back(n);
      if (n->kind == tree::kMaskComposite) {
        auto* m = static_cast<const tree::mask_composite*>(n);
        stack.push_back(m->left.get());
        if (m->right) stack.push_back(m->right.get());
      } else if (n->kind == tree::kCorrectionParameters) {
        stack.push_back(
            static_cast<const tree::correction_parameters*>(n)->child.get());
      } else if (n->kind == tree::kCorrectionComposite) {
        auto* m = static_cast<const tree::correction_composite*>(n);
        stack.push_back(m->left.get());
        stack.push_back(m->right.get());
      }
    }
    return out;
  };
  // The old tree goes when the amount changes: keep what it held.
  std::vector<dng_md5_fingerprint> keys;
  std::vector<fk_cache_holder*> holders;
  std::vector<int64_t> sizes;
  for (const tree::node* n : masksOf()) {
    keys.push_back(n->key);
    holders.push_back(n->holder);
    sizes.push_back(n->holder->size.load());
  }
  ASSERT_EQ(keys.size(), 3u);

  // The amount belongs to the parameters, not to the mask, so the keys of the mask nodes must not
  // depend on it.
  c.List(1)[0].SetAmount(0.5f);
  ExpectNear(f.Render(c, 0, kLevel), f.Direct(c, 0, kLevel), 1e-6f);
  const std::vector<const tree::node*> after = masksOf();
  ASSERT_EQ(after.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // An equal key and holder show that the node was found again, and an unchanged size that no
    // further mask tile was stored.
    EXPECT_TRUE(after[i]->key == keys[i]);
    EXPECT_EQ(after[i]->holder, holders[i]);
    EXPECT_EQ(after[i]->holder->size.load(), sizes[i]);
  }
}

TEST(MaskCacheTree, SeededCorrectionSetsMatchDirectRendering) {
  std::mt19937 rng(20261217);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double values[] = {0.0, 0.5, 1.0};
  // One fixture serves the 30 sets, so later ones run against a cache already filled by earlier
  // ones, where a wrong key match would show as a difference.
  Fixture f;
  for (int set = 0; set < 30; ++set) {
    fk_local_corrections c;
    // The draws lie below 1, so this gives 1 to 4 corrections; in the same way there are 1 to 3
    // masks and 1 to 6 dabs.
    const int count = 1 + int(u(rng) * 4);
    for (int k = 0; k < count; ++k) {
      fk_local_correction correction;
      const int masks = 1 + int(u(rng) * 3);
      for (int m = 0; m < masks; ++m) {
        fk_mask_ref<fk_mask> mask;
        if (u(rng) < 0.4) {
          mask = Gradient(u(rng), u(rng), values[int(u(rng) * 3)]);
        } else {
          auto p = MakeMask<fk_mask_paint>();
          const int dabs = 1 + int(u(rng) * 6);
          for (int d = 0; d < dabs; ++d)
            p->AppendDab(Dab(u(rng), u(rng), u(rng) < 0.25 ? -1.0f : 0.7f,
                             u(rng) < 0.3));
          p->SetMaskValue(values[int(u(rng) * 3)]);
          mask = p;
        }
        correction.AddMask(mask);
      }
      correction.SetParameter(fk_local_exposure, float(u(rng) * 2 - 1));
      correction.SetParameter(fk_local_toning_hue, float(u(rng) * 360));
      correction.SetParameter(fk_local_toning_saturation, float(u(rng)));
      c.List(u(rng) < 0.5 ? 0 : 1).Append(correction);
    }
    for (uint32_t n :
         {uint32_t(fk_local_exposure), uint32_t(fk_local_toning_blue_yellow)}) {
      SCOPED_TRACE(testing::Message() << "set " << set << " channel " << n);
      ExpectNear(f.Render(c, n, kLevel), f.Direct(c, n, kLevel), 1e-6f);
      // Rows -20 to 100 and columns 30 to 150 leave the level of 90 x 120 on three sides, so
      // samples beyond the cached images are compared as well.
      const dng_rect_int32 wide(-20, 30, 100, 150);  // past bounds + 5
      ExpectNear(f.Render(c, n, wide), f.Direct(c, n, wide), 1e-6f);
    }
  }
}

TEST(MaskCacheTree, ThreadsShareOneResultAndAnAbortLeavesNoKey) {
  Fixture f;
  fk_local_corrections c = One(Stroke(8, 0.5));
  c.List(1).Append(fk_local_correction(Gradient(0.2, 0.8), 0, 0.5f));
  const std::vector<float> expected = f.Direct(c, 0, kLevel);
  // Sized before the threads start: each writes its own element, and the vector must not
  // reallocate meanwhile.
  std::vector<std::vector<float>> results(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] { results[t] = f.Render(c, 0, kLevel); });
  for (std::thread& t : threads) t.join();
  for (const auto& r : results) ExpectNear(r, expected, 1e-6f);

  // A fresh fixture, since with the tiles already cached the render might finish before the fourth
  // check.
  Fixture g;
  AbortAfter abort(3);
  Plane p(kLevel);
  EXPECT_THROW((void)c.RenderChannel(0, kLevel, p.buffer, g.context, {},
                                     nullptr, g.allocator, &abort),
               dng_exception);
  std::vector<float> again;
  // If the aborted render left a tile marked as under way, this one would wait for it forever,
  // hence the time limit.
  EXPECT_TRUE(FinishesInTime([&] { again = g.Render(c, 0, kLevel); }));
  ExpectNear(again, expected, 1e-6f);
}

TEST(HolderCache, TreesHoldingOneMaskShareItsHolderAndTiles) {
  Fixture f;
  const fk_local_corrections a = One(Stroke(5));
  // A separate stroke object with equal content: sharing has to come from the content, not from
  // the pointer.
  fk_local_corrections b = One(Stroke(5));
  b.List(0)[0].SetAmount(0.5f);
  (void)f.Render(a, 0, kLevel);
  const int64_t total = f.Holders().Total();
  EXPECT_GT(total, 0);
  (void)f.Render(b, 3, kLevel);  // another channel's tree, same mask
  b.List(0)[0].SetParameter(3, 0.5f);
  (void)f.Render(b, 3, kLevel);
  auto maskOf = [&](uint32_t channel) {
    return static_cast<const tree::correction_parameters*>(
               f.cache->Tree(0, channel)->Root())
        ->child->holder;
  };
  EXPECT_EQ(maskOf(0), maskOf(3));
  // Only the parameters node of channel 3 was computed.
  const fk_cache_holder* params3 = f.cache->Tree(0, 3)->Root()->holder;
  // Had channel 3 rendered the stroke again, the total would have grown by more than its
  // parameters node.
  EXPECT_EQ(f.Holders().Total(), total + params3->size.load());
}

TEST(HolderCache, AGrownStrokeStartsFromItsLongestIdleShorterVersion) {
  Fixture f;
  fk_mask_ref<fk_mask> nine = Stroke(9), ten = Stroke(10), twelve = Stroke(12);
  Plane p(kLevel), s(kLevel);
  std::unique_ptr<fk_temp_pixel_buffer> holder;
  // Ten first: nine dabs cannot start from ten.
  for (const auto& m : {ten, nine})
    (void)f.cache->RenderMaskList({m}, kLevel, p.buffer, 0, s.buffer, 0,
                                  f.context, nullptr, holder, f.allocator,
                                  false);
  // Builds a tree just to learn which holder the mask's key leads to. The node goes on return, but
  // the holder stays in the cache while nothing purges it, so the pointer remains usable.
  auto holderOf = [&](const fk_mask_ref<fk_mask>& m) {
    double v = 0;
    auto node =
        tree::BuildMaskTree(f.Holders(), {m}, 0, f.context.Fingerprint(), v);
    return node->holder;
  };
  fk_cache_holder* h9 = holderOf(nine);
  fk_cache_holder* h10 = holderOf(ten);
  ASSERT_TRUE(h9->image && h10->image);
  const fk_cache_image* tenImage = h10->image.get();
  (void)f.cache->RenderMaskList({twelve}, kLevel, p.buffer, 0, s.buffer, 0,
                                f.context, nullptr, holder, f.allocator, false);
  fk_cache_holder* h12 = holderOf(twelve);
  // The image moves from the ten-dab holder to the twelve-dab one and is not copied: the same
  // address turns up here and the donor is left empty. Nine dabs would fit too, but ten leave
  // fewer to paint, so that image stays where it is.
  EXPECT_EQ(h12->image.get(), tenImage);
  EXPECT_EQ(h10->image, nullptr);
  EXPECT_NE(h9->image, nullptr);
  Plane direct(kLevel);
  (void)RenderMaskList({twelve}, kLevel, direct.buffer, 0, s.buffer, 0, f.plain,
                       nullptr, holder, f.allocator, false);
  ExpectNear(p.data, direct.data, 1e-6f);

  // A first dab elsewhere: no donor.
  fk_mask_ref<fk_mask> moved = Stroke(13, 1.0, 0.25);
  (void)f.cache->RenderMaskList({moved}, kLevel, p.buffer, 0, s.buffer, 0,
                                f.context, nullptr, holder, f.allocator, false);
  // The moved stroke has 13 dabs, but its first lies at row 0.25 instead of 0.2, so the twelve are
  // not its beginning and must keep their image.
  EXPECT_EQ(h12->image.get(), tenImage);
}

TEST(HolderCache, BudgetSparesImagesInUseAndPurgeForgetsIdleKeys) {
  fk_holder_cache cache(100, dng_point_int32(8, 8));
  const fk_mask_render_context context(dng_rect_int32(0, 0, 6, 6), 1.0);
  dng_memory_allocator allocator;
  dng_md5_fingerprint keys[3];
  fk_cache_holder* h[3];
  for (int i = 0; i < 3; ++i) {
    keys[i].data[0] = uint8_t(i + 1);
    h[i] = cache.FindOrInsert(keys[i], fk_mask_ref<fk_mask>());
    (void)cache.AcquireImage(*h[i], context, nullptr, allocator, true);
    // The sizes are booked by hand, without rendering: three times 60 makes 180 against a budget
    // of 100.
    cache.AddSize(*h[i], 60);
  }
  // The middle one is still in use; the others went idle.
  cache.ReleaseImage(*h[0], true);
  cache.ReleaseImage(*h[2], true);
  fk_cache_holder* extra = cache.FindOrInsert(dng_md5_fingerprint(), {});
  (void)cache.AcquireImage(*extra, context, nullptr, allocator, true);
  // Dropping one idle image leaves 120, still over 100, so both idle ones go and 60 remains. The
  // image in use must survive even if the budget could not be met otherwise.
  EXPECT_EQ(h[0]->image, nullptr);
  EXPECT_NE(h[1]->image, nullptr);
  EXPECT_EQ(h[2]->image, nullptr);
  EXPECT_EQ(cache.Total(), 60);
  cache.ReleaseImage(*extra, true);
  cache.ReleaseImage(*h[1], true);

  // FindOrInsert hands out a reference that the caller must give back; until then Purge has to
  // leave the holder alone.
  for (fk_cache_holder* x : h) cache.ReleaseHolder(x);
  cache.ReleaseHolder(extra);
  const size_t before = cache.HolderCount();
  cache.Purge();  // h[0] and h[2] have no image and no node
  EXPECT_EQ(cache.HolderCount(), before - 2);
  fk_cache_holder* again = cache.FindOrInsert(keys[0], {});
  // A holder with one caller counts 2 references, so the earlier ones were all returned. It comes
  // back without image or size.
  EXPECT_EQ(again->references.load(), 2);
  EXPECT_EQ(again->image, nullptr);
  EXPECT_EQ(again->size.load(), 0);
  cache.ReleaseHolder(again);
}

}  // namespace mask_cache_test
