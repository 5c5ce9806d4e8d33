// The per-level channel cache of local-correction renders: slots shared
// by equal renders, replaced least recently used, bypassed for the
// rollover correction, and left in order when a tile's render fails.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/local/cache/fk_render_channel_cache_impl.h"
#include "fk/local/fk_local_corrections.h"
#include "fk/local/masks/fk_mask.h"
#include "fk/local/masks/fk_mask_render.h"
#include "fk/local/masks/fk_mask_render_context.h"

namespace channel_cache_test {

// Counts mask-list renders and can run a hook inside each.
class CountingCache : public fk_render_channel_cache_impl {
 public:
  CountingCache() : fk_render_channel_cache_impl(dng_point_int32(32, 32)) {}
  bool RenderMaskList(const fk_mask_list& list, const dng_rect_int32& area,
                      dng_pixel_buffer& dst, uint32_t dstPlane,
                      dng_pixel_buffer& scratch, uint32_t scratchPlane,
                      const fk_mask_render_context& context,
                      fk_auto_mask_source* source,
                      std::unique_ptr<fk_temp_pixel_buffer>& holder,
                      dng_memory_allocator& allocator, bool keep) override {
    ++maskRenders;
    if (hook) hook();
    return fk_render_channel_cache_impl::RenderMaskList(
        list, area, dst, dstPlane, scratch, scratchPlane, context, source,
        holder, allocator, keep);
  }
  std::atomic<int> maskRenders{0};
  std::function<void()> hook;
};

const dng_rect_int32 kLevel(0, 0, 100, 140);
// The slot image (bounds grown by 5) in tiles of 32: 4 x 5.
constexpr uint64_t kTiles = 20;

fk_local_corrections Ramp(float amount) {
  auto g = MakeMask<fk_mask_gradient>();
  g->SetZeroPoint(dng_point_real64(0.1, 0.2));
  g->SetFullPoint(dng_point_real64(0.9, 0.7));
  g->SetMaskValue(1.0);
  fk_local_corrections c;
  fk_local_correction k(g, fk_local_exposure, 0.5f);
  k.SetAmount(amount);
  c.List(fk_local_corrections::kGradientBased).Append(k);
  return c;
}

struct Plane {
  std::vector<float> data;
  dng_pixel_buffer buffer;
  explicit Plane(const dng_rect_int32& area)
      : data(size_t(area.H()) * area.W(), -7.0f) {
    buffer.fArea = area;
    buffer.fPlanes = 1;
    buffer.fRowStep = area.W();
    buffer.fColStep = 1;
    buffer.fPlaneStep = 1;
    buffer.fPixelType = kPixelType_real32;
    buffer.fPixelSize = 4;
    buffer.fData = data.data();
  }
};

struct Fixture {
  std::shared_ptr<CountingCache> cache = std::make_shared<CountingCache>();
  fk_mask_render_context context{kLevel, 1.4};
  fk_mask_render_context plain{kLevel, 1.4};
  dng_memory_allocator allocator;
  Fixture() { context.SetCache(cache); }

  std::vector<float> Render(const fk_local_corrections& c,
                            const dng_rect_int32& area,
                            const fk_local_exclusion& excluded = {}) {
    Plane p(area);
    EXPECT_TRUE(c.RenderChannel(0, area, p.buffer, context, excluded, nullptr,
                                allocator, nullptr));
    return p.data;
  }
  std::vector<float> Direct(const fk_local_corrections& c,
                            const dng_rect_int32& area,
                            const fk_local_exclusion& excluded = {}) {
    Plane p(area);
    (void)c.RenderChannelDirect(0, area, p.buffer, plain, excluded, nullptr,
                                allocator);
    return p.data;
  }
};

// Runs f on its own thread; false when it has not finished in a minute
// (a hang, which the test then reports instead of hanging itself).
bool FinishesInTime(std::function<void()> f) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ready = done->get_future();
  std::thread([f = std::move(f), done] {
    f();
    done->set_value();
  }).detach();
  return ready.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

TEST(ChannelCache, EqualRendersShareASlotAndRenderEachTileOnce) {
  Fixture f;
  const fk_local_corrections c = Ramp(1.0f);
  EXPECT_EQ(f.Render(c, kLevel), f.Direct(c, kLevel));
  EXPECT_EQ(f.cache->TileRenders(), kTiles);
  // Another area of the same channel: copied, nothing rendered.
  const dng_rect_int32 part(13, 17, 77, 91);
  EXPECT_EQ(f.Render(c, part), f.Direct(c, part));
  EXPECT_EQ(f.cache->TileRenders(), kTiles);

  // Eight threads on overlapping areas of a fresh cache: one result, and
  // every tile rendered once.
  Fixture g;
  std::vector<std::vector<float>> results(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      results[t] =
          g.Render(c, dng_rect_int32(t, 2 * t, 60 + 5 * t, 80 + 7 * t));
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t)
    EXPECT_EQ(results[t],
              g.Direct(c, dng_rect_int32(t, 2 * t, 60 + 5 * t, 80 + 7 * t)));
  EXPECT_LE(g.cache->TileRenders(), kTiles);
}

TEST(ChannelCache, AlternatingParametersReplaceTheSlotUsedLongestAgo) {
  Fixture f;
  const fk_local_corrections a = Ramp(1.0f), b = Ramp(0.5f), c = Ramp(0.25f);
  auto renders = [&](const fk_local_corrections& k) {
    const uint64_t before = f.cache->TileRenders();
    EXPECT_EQ(f.Render(k, kLevel), f.Direct(k, kLevel));
    return f.cache->TileRenders() - before;
  };
  EXPECT_EQ(renders(a), kTiles);
  EXPECT_EQ(renders(b), kTiles);  // a changed amount: a new slot
  EXPECT_EQ(renders(a), 0u);
  EXPECT_EQ(renders(c), kTiles);  // replaces b, used longest ago
  EXPECT_EQ(renders(a), 0u);
  EXPECT_EQ(renders(b), kTiles);  // replaces c
  EXPECT_EQ(renders(a), 0u);
  EXPECT_EQ(renders(c), kTiles);  // replaces b
}

TEST(ChannelCache, ASlotInUseIsNotReplacedWhileAnotherRenderWaits) {
  Fixture f;
  const fk_local_corrections a = Ramp(1.0f), b = Ramp(0.5f), c = Ramp(0.25f);
  std::mutex m;
  std::condition_variable cv;
  bool inside = false, let = false;
  f.cache->hook = [&] {
    std::unique_lock<std::mutex> lock(m);
    if (inside) return;  // only the first render is held
    inside = true;
    cv.notify_all();
    cv.wait(lock, [&] { return let; });
  };
  std::thread holder([&] { (void)f.Render(a, dng_rect_int32(0, 0, 20, 20)); });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return inside; });
  }
  // a holds slot 0; b takes slot 1; c must wait for slot 0.
  (void)f.Render(b, kLevel);
  std::atomic<bool> cDone{false};
  std::thread waiter([&] {
    (void)f.Render(c, kLevel);
    cDone = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(cDone.load());
  {
    std::lock_guard<std::mutex> lock(m);
    let = true;
  }
  cv.notify_all();
  holder.join();
  waiter.join();
  EXPECT_TRUE(cDone.load());
  // a's slot stayed while a read it; once a was done it was the slot
  // used last, so c took b's.
  const uint64_t before = f.cache->TileRenders();
  const dng_rect_int32 aArea(0, 0, 20, 20);
  EXPECT_EQ(f.Render(a, aArea), f.Direct(a, aArea));
  EXPECT_EQ(f.cache->TileRenders(), before);
  EXPECT_EQ(f.Render(b, kLevel), f.Direct(b, kLevel));
  EXPECT_EQ(f.cache->TileRenders(), before + kTiles);
}

TEST(ChannelCache, RolloverBypassesAndFarAreasRenderDirectly) {
  Fixture f;
  fk_local_corrections c = Ramp(1.0f);
  c.List(1).Append(fk_local_correction(MakeMask<fk_mask_gradient>(), 0, 0.3f));
  const fk_local_exclusion rollover{1, 1};
  EXPECT_EQ(f.Render(c, kLevel, rollover), f.Direct(c, kLevel, rollover));
  EXPECT_EQ(f.cache->TileRenders(), 0u);
  // An index past the list names nothing: the entries are used.
  EXPECT_EQ(f.Render(c, kLevel, {1, 2}), f.Direct(c, kLevel));
  EXPECT_EQ(f.cache->TileRenders(), kTiles);

  // Past the bounds + 5: the outer bands render directly.
  Fixture g;
  const dng_rect_int32 wide(-30, -20, 40, 170);
  EXPECT_EQ(g.Render(c, wide), g.Direct(c, wide));
  // Only tiles meeting the slot image: rows -5..40 (2) x columns 0..145 (5).
  EXPECT_EQ(g.cache->TileRenders(), 10u);
}

TEST(ChannelCache, AFailedTileLeavesNoKeyAndCancelPassesOn) {
  Fixture f;
  const fk_local_corrections c = Ramp(1.0f);
  std::atomic<int> throwCode{dng_error_program};
  f.cache->hook = [&] {
    const int code = throwCode.exchange(0);
    if (code) throw dng_exception(code);
  };
  // Swallowed: the walk ends, the call reports success.
  EXPECT_TRUE(FinishesInTime([&] { (void)f.Render(c, kLevel); }));
  // The failed tile was not stored: the next render completes it.
  std::vector<float> again;
  EXPECT_TRUE(FinishesInTime([&] { again = f.Render(c, kLevel); }));
  EXPECT_EQ(again, f.Direct(c, kLevel));

  for (int code : {int(dng_error_cancelled), int(dng_error_memory_full)}) {
    Fixture g;
    std::atomic<int> once{code};
    g.cache->hook = [&] {
      const int x = once.exchange(0);
      if (x) throw dng_exception(x);
    };
    Plane p(kLevel);
    try {
      (void)c.RenderChannel(0, kLevel, p.buffer, g.context, {}, nullptr,
                            g.allocator, nullptr);
      ADD_FAILURE() << code << " did not pass on";
    } catch (const dng_exception& e) {
      EXPECT_EQ(e.ErrorCode(), code);
    }
    // The slot was let go and the tile's key erased.
    std::vector<float> next;
    EXPECT_TRUE(FinishesInTime([&] { next = g.Render(c, kLevel); }));
    EXPECT_EQ(next, g.Direct(c, kLevel));
  }
}

}  // namespace channel_cache_test
