// Incremental retouch rendering: what a changed list restores and renders
// again, counted on an image that records what is written into it, and
// seeded edit sequences against a full render.
#include "fk/local/retouch/fk_retouch_incremental.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/image/dng_simple_image.h"

namespace retouch_incremental_test {

// Counts the pixels written through its tiles and their union.
struct write_log {
  uint64_t pixels = 0;
  dng_rect_int32 area;
  void Reset() { *this = write_log(); }
};

class counting_image : public dng_simple_image {
 public:
  counting_image(const dng_rect_int32& bounds, dng_memory_allocator& allocator,
                 std::shared_ptr<write_log> log)
      : dng_simple_image(bounds, 1, kPixelType_real32, allocator),
        fAllocator(allocator),
        fLog(std::move(log)) {}

  std::unique_ptr<dng_image> Clone() const override {
    auto copy = std::make_unique<counting_image>(Bounds(), fAllocator, fLog);
    dng_pixel_buffer b;
    GetPixelBuffer(b);
    dng_pixel_buffer d;
    copy->GetPixelBuffer(d);
    d.CopyAreaFrom(b, Bounds(), 0, 0, 1);
    return copy;
  }

  void AcquireTile(dng_tile_buffer& tile, const dng_rect_int32& area,
                   bool dirty) const override {
    if (dirty) {
      fLog->pixels += uint64_t(area.W()) * area.H();
      fLog->area = UnionRects(fLog->area, area);
    }
    dng_simple_image::AcquireTile(tile, area, dirty);
  }

 private:
  dng_memory_allocator& fAllocator;
  std::shared_ptr<write_log> fLog;
};

constexpr int32_t kSide = 600;
const dng_rect_int32 kArea(0, 0, kSide, kSide);

std::unique_ptr<counting_image> Base(dng_host& host,
                                     std::shared_ptr<write_log> log) {
  auto image = std::make_unique<counting_image>(kArea, host.Allocator(), log);
  std::vector<float> data(size_t(kSide) * kSide);
  for (int32_t r = 0; r < kSide; ++r)
    for (int32_t c = 0; c < kSide; ++c)
      data[size_t(r) * kSide + c] =
          0.3f + 0.2f * float(std::sin(r * 0.21) * std::cos(c * 0.13)) +
          0.0005f * float(r + c);
  dng_pixel_buffer b;
  b.fArea = kArea;
  b.fRowStep = kSide;
  b.fPlaneStep = kSide * kSide;
  b.fPixelType = kPixelType_real32;
  b.fPixelSize = 4;
  b.fData = data.data();
  image->WritePixels(b);
  log->Reset();
  return image;
}

// A spot at pixel (v, h) of radius `px`, its source `dh` columns right.
fk_retouch_spot Spot(double v, double h, double px, int32_t type,
                     double dh = 40, double opacity = 1.0) {
  fk_retouch_spot s(dng_point_real64(v / kSide, h / kSide), px / kSide, type);
  s.fSourceState = fk_retouch_spot::kSourceSetExplicitly;
  s.fSource = dng_point_real64(v / kSide, (h + dh) / kSide);
  s.fOpacity = opacity;
  return s;
}

fk_retouch_info List(std::initializer_list<fk_retouch_spot> spots) {
  fk_retouch_info list;
  for (const fk_retouch_spot& s : spots) list.Add(s);
  return list;
}

bool SameImages(const dng_image& a, const dng_image& b) {
  return a.AreasEqual(b, a.Bounds(), 0, 1);
}

std::unique_ptr<dng_image> FullRender(dng_host& host, const dng_image& base,
                                      const fk_retouch_info& list) {
  auto image = base.Clone();
  (void)list.RenderFrom(host, *image, kArea, 1.0, 0);
  return image;
}

class RetouchIncremental : public ::testing::Test {
 protected:
  dng_host host;
  std::shared_ptr<write_log> log = std::make_shared<write_log>();
  std::unique_ptr<counting_image> base = Base(host, log);
  std::unique_ptr<dng_image> result;
  std::unique_ptr<fk_retouch_incremental_state> state;

  dng_rect_int32 Render(const fk_retouch_info& list) {
    log->Reset();
    return list.RenderIncremental(host, *base, result, kArea, 1.0, state);
  }
};

const fk_retouch_spot kA = Spot(100, 100, 8, fk_retouch_spot::kHeal);
const fk_retouch_spot kB = Spot(300, 100, 8, fk_retouch_spot::kClone);
const fk_retouch_spot kC = Spot(100, 300, 6, fk_retouch_spot::kHeal);
const fk_retouch_spot kD = Spot(300, 300, 7, fk_retouch_spot::kClone);

TEST_F(RetouchIncremental, AnUnchangedListWritesNothing) {
  const fk_retouch_info list = List({kA, kB, kC});
  EXPECT_TRUE(Render(list).NotEmpty());
  EXPECT_TRUE(Render(list).IsEmpty());
  EXPECT_EQ(log->pixels, 0u);
  // Also with a saved image held.
  const fk_retouch_info four = List({kA, kB, kC, kD});
  (void)Render(four);
  ASSERT_TRUE(state->fSaved);
  EXPECT_TRUE(Render(four).IsEmpty());
  EXPECT_EQ(log->pixels, 0u);
  // A spot without a source takes no part.
  fk_retouch_info withSourceless = four;
  withSourceless.Add(fk_retouch_spot(dng_point_real64(0.8, 0.8), 0.02,
                                     fk_retouch_spot::kHeal));
  EXPECT_TRUE(Render(withSourceless).IsEmpty());
  EXPECT_EQ(log->pixels, 0u);
}

TEST_F(RetouchIncremental, AnAddedOrChangedLastSpotAloneIsRendered) {
  (void)Render(List({kA, kB, kC}));
  const fk_retouch_info four = List({kA, kB, kC, kD});
  const dng_rect_int32 bounds = kD.Bounds(kArea, 1.0);
  EXPECT_EQ(Render(four), bounds);
  EXPECT_EQ(log->area, bounds);
  ASSERT_TRUE(state->fSaved);
  const dng_image* saved = state->fSaved.get();
  EXPECT_TRUE(SameImages(*result, *FullRender(host, *base, four)));

  // Moving the last spot restores it from the saved image.
  fk_retouch_spot moved = kD;
  moved.fCenter.h += 12.0 / kSide;
  const fk_retouch_info changed = List({kA, kB, kC, moved});
  const dng_rect_int32 dirty = Render(changed);
  EXPECT_EQ(dirty, UnionRects(bounds, moved.Bounds(kArea, 1.0)));
  EXPECT_EQ(state->fSaved.get(), saved);  // kept, not taken again
  EXPECT_TRUE(SameImages(*result, *FullRender(host, *base, changed)));
}

TEST_F(RetouchIncremental, AChangedFirstSpotRendersTheOverlappingOneAgain) {
  const fk_retouch_spot first = Spot(100, 100, 10, fk_retouch_spot::kHeal);
  const fk_retouch_spot second = Spot(106, 110, 10, fk_retouch_spot::kClone);
  (void)Render(List({first, second}));
  fk_retouch_spot changed = first;
  changed.fOpacity = 0.5;
  const fk_retouch_info list = List({changed, second});
  const dng_rect_int32 dirty = Render(list);
  EXPECT_EQ(dirty,
            UnionRects(first.Bounds(kArea, 1.0), second.Bounds(kArea, 1.0)));
  EXPECT_TRUE(SameImages(*result, *FullRender(host, *base, list)));
}

TEST_F(RetouchIncremental, SwappedDisjointSpotsRenderOneAgain) {
  (void)Render(List({kA, kB}));
  const fk_retouch_info swapped = List({kB, kA});
  EXPECT_EQ(Render(swapped), kA.Bounds(kArea, 1.0));
  EXPECT_TRUE(SameImages(*result, *FullRender(host, *base, swapped)));

  std::vector<bool> bits;
  swapped.MarkUnchanged(List({kA, kB}), bits, 2);
  EXPECT_EQ(bits, (std::vector<bool>{true, true}));  // same spots, sorted
  std::vector<dng_rect_int32> rects;
  swapped.ChangedAreas(List({kA, kB}), kArea, 1.0, rects);
  ASSERT_FALSE(rects.empty());
  for (const dng_rect_int32& r : rects) EXPECT_EQ(r, kA.Bounds(kArea, 1.0));
}

// Spots without a source are left out of the comparison, so they do not
// count towards which spot is the last: the saved image is taken before the
// last spot with a source, and a change of that spot alone restarts from
// it however many spots without one the list holds.
TEST_F(RetouchIncremental, SpotsWithoutASourceDoNotCountTowardsTheLast) {
  const fk_retouch_spot first = Spot(300, 300, 10, fk_retouch_spot::kClone);
  const fk_retouch_spot last = Spot(306, 310, 10, fk_retouch_spot::kHeal);
  fk_retouch_spot changed = last;
  changed.fOpacity = 0.5;
  const fk_retouch_spot none(dng_point_real64(0.8, 0.8), 0.02,
                             fk_retouch_spot::kHeal);
  const dng_rect_int32 lastBounds =
      UnionRects(last.Bounds(kArea, 1.0), changed.Bounds(kArea, 1.0));
  struct Case {
    const char* name;
    std::vector<fk_retouch_info> lists;  // rendered in turn
  };
  const Case cases[] = {
      // The spot without a source leaves as `last` is added: the saved
      // image must now hold `first`, which `last` overlaps.
      {"one leaves",
       {List({kA}), List({kA, first, none}), List({kA, first, last}),
        List({kA, first, changed})}},
      // With two spots without a source, a change of `last` still restarts
      // from the saved image, and `first` is not rendered again.
      {"two stay",
       {List({kA, first}), List({kA, first, none, none, last}),
        List({kA, first, none, none, changed})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    result.reset();
    state.reset();
    dng_rect_int32 written;
    size_t step = 0;
    for (; step < c.lists.size(); ++step) {
      (void)Render(c.lists[step]);
      written = log->area;
      if (!SameImages(*result, *FullRender(host, *base, c.lists[step]))) break;
    }
    EXPECT_EQ(step, c.lists.size())
        << "the render of list " << step << " differs";
    // Only the last spot's rectangles were restored and rendered.
    if (step == c.lists.size()) {
      EXPECT_EQ(written, lastBounds);
    }
  }
}

TEST_F(RetouchIncremental, SeededEditsMatchAFullRender) {
  // Spots live in cells of 200 pixels, so no spot's read area meets
  // another's bounds.
  for (uint32_t seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    auto fresh = [&](int cell) {
      const double v = 100 + 200 * (cell / 3) + pick(21) - 10;
      const double h = 100 + 200 * (cell % 3) + pick(21) - 10;
      fk_retouch_spot s =
          Spot(v, h, 5 + pick(4), pick(2), 35 + pick(11), 0.25 * (1 + pick(4)));
      if (pick(8) == 0) s.fSourceState = fk_retouch_spot::kSourceInvalid;
      return s;
    };
    std::vector<std::pair<int, fk_retouch_spot>> spots;  // (cell, spot)
    result.reset();
    state.reset();
    for (int step = 0; step < 20; ++step) {
      const int op = pick(5);
      if ((op == 0 || spots.empty()) && spots.size() < 9) {
        int cell;
        do cell = pick(9);
        while (std::any_of(spots.begin(), spots.end(),
                           [&](const auto& s) { return s.first == cell; }));
        spots.insert(spots.begin() + pick(int(spots.size()) + 1),
                     {cell, fresh(cell)});
      } else if (op == 1) {
        spots.erase(spots.begin() + pick(int(spots.size())));
      } else if (op == 2) {
        auto& s = spots[size_t(pick(int(spots.size())))];
        s.second = fresh(s.first);
      } else if (op == 3 && spots.size() > 1) {
        std::swap(spots[size_t(pick(int(spots.size())))],
                  spots[size_t(pick(int(spots.size())))]);
      }
      fk_retouch_info list;
      for (const auto& s : spots) list.Add(s.second);
      (void)Render(list);
      ASSERT_TRUE(SameImages(*result, *FullRender(host, *base, list)))
          << "seed " << seed << " step " << step;
    }
  }
}

}  // namespace retouch_incremental_test
