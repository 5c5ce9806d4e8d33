/*
 * Checks how an area task divides an area into tiles and how a filter task feeds each tile with
 * source pixels. Small recording tasks stand in for real work: they are either handed to
 * dng_host::RunAreaTask or driven by hand through BeginTask, RunOnThread or ProcessTile, and
 * EndTask. What they recorded, or the destination image, is then compared with expected values.
 * Rectangles are given as top, left, bottom, right, and sizes as rows, then columns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/base/dng_thread_layer.h"
#include "dng/image/dng_area_task.h"
#include "dng/image/dng_filter_task.h"
#include "dng/image/dng_simple_image.h"
#include "dng_test_util.h"

namespace area_task_test {

using twtest::ErrorOf;

// Records every tile it is given.
class TileTask : public dng_area_task {
 public:
  void ProcessTile(uint32_t, const dng_rect_int32& tile,
                   dng_abort_sniffer*) override {
    // The list has no lock, so this task suits a run in which one thread handles the tiles.
    tiles.push_back(tile);
  }
  void SetUnitCell(int32_t v, int32_t h) { fUnitCell = dng_point_int32(v, h); }
  void SetTileLimit(int32_t v, int32_t h) {
    fMaxTileSize = dng_point_int32(v, h);
  }
  dng_rect_int32 RepeatArea1() const override { return repeat; }

  dng_rect_int32 repeat;
  std::vector<dng_rect_int32> tiles;
};

TEST(DngAreaTask, Defaults) {
  TileTask task;
  EXPECT_EQ(task.ThreadLimit(), 8u);
  EXPECT_EQ(task.TaskAreaUnit(), 65536u);
  EXPECT_EQ(task.UnitCell(), dng_point_int32(1, 1));
  EXPECT_EQ(task.TileSizeLimit(), dng_point_int32(256, 256));
  EXPECT_TRUE(task.RepeatArea2().IsEmpty());
}

TEST(DngAreaTask, ChooseTileSize) {
  struct Case {
    dng_rect_int32 area;
    int32_t unit;
    dng_point_int32 want;
  };
  // The limit is 256 per side. 1000 rows need four tiles, so 250 each, and 600 columns need three,
  // so 200 each. With a unit of 3, 250 becomes the multiple 252, while 256 columns get 255,
  // because 258 would pass the limit. 257 rows need two tiles, rounded up to 129.
  const Case cases[] = {
      {dng_rect_int32(0, 0, 1000, 600), 1, dng_point_int32(250, 200)},
      {dng_rect_int32(5, 5, 15, 12), 1, dng_point_int32(10, 7)},  // one tile
      {dng_rect_int32(0, 0, 1000, 256), 3, dng_point_int32(252, 255)},
      {dng_rect_int32(0, 0, 257, 512), 1, dng_point_int32(129, 256)},
  };
  for (const Case& c : cases) {
    TileTask task;
    task.SetUnitCell(c.unit, c.unit);
    EXPECT_EQ(task.ChooseTileSize(c.area), c.want) << c.area.H();
  }
}

// An empty area has no tiles; choosing a size for it divides nothing by 0.
TEST(DngAreaTask, EmptyAreaYieldsNoTiles) {
  TileTask task;
  // Zero rows but six columns: one empty side is enough to make the area empty.
  const dng_rect_int32 empty(4, 4, 4, 10);
  const dng_point_int32 size = task.ChooseTileSize(empty);
  EXPECT_GT(size.v, 0);
  EXPECT_GT(size.h, 0);
  dng_host host;
  host.RunAreaTask(task, empty);
  EXPECT_TRUE(task.tiles.empty());
}

TEST(DngAreaTask, TilesStayInsideRepeatCells) {
  TileTask task;
  task.SetUnitCell(2, 2);
  task.repeat = dng_rect_int32(0, 0, 2, 2);
  const dng_rect_int32 area(0, 0, 10, 10);
  EXPECT_EQ(task.ChooseTileSize(area), dng_point_int32(2, 2));
  dng_host host;
  host.RunAreaTask(task, area);
  // The 2 x 2 repeat area holds tiles down to 2 x 2 although the limit is 256, so 10 x 10 pixels
  // give 5 x 5 tiles.
  ASSERT_EQ(task.tiles.size(), 25u);
  for (const dng_rect_int32& t : task.tiles) {
    EXPECT_EQ(t.Size(), dng_point_int32(2, 2));
    EXPECT_EQ(t.t % 2, 0);
    EXPECT_EQ(t.l % 2, 0);
  }
}

// Counts how often each pixel of an area is processed, from any thread.
class CoverageTask : public dng_area_task {
 public:
  // One zeroed counter per pixel, sized once here because a vector of atomics cannot grow.
  explicit CoverageTask(const dng_rect_int32& area)
      : fArea(area), fCounts(size_t(area.H()) * area.W()) {}

  void BeginTask(uint32_t threads, const dng_point_int32&,
                 dng_memory_allocator&, dng_abort_sniffer*) override {
    begun = threads;
  }
  void ProcessTile(uint32_t thread, const dng_rect_int32& tile,
                   dng_abort_sniffer*) override {
    // Thread indexes run from 0 to the count given to BeginTask less one. As begun starts at 0, a
    // tile processed before BeginTask is flagged too.
    if (thread >= begun) bad = true;
    // Counters lie row by row relative to the area's corner. With the area (3, 7, 603, 1007),
    // pixel (4, 9) is counter 1 * 1000 + 2 = 1002.
    for (int32_t r = tile.t; r < tile.b; ++r)
      for (int32_t c = tile.l; c < tile.r; ++c)
        ++fCounts[size_t(r - fArea.t) * fArea.W() + size_t(c - fArea.l)];
  }
  void EndTask(uint32_t threads) override { ended = threads; }

  bool EachOnce() const {
    return std::all_of(fCounts.begin(), fCounts.end(),
                       [](const std::atomic<int>& n) { return n == 1; });
  }

  uint32_t begun = 0;
  uint32_t ended = 0;
  std::atomic<bool> bad{false};

 private:
  dng_rect_int32 fArea;
  std::vector<std::atomic<int>> fCounts;
};

// Arguments for one thread, passed by pointer, so each Worker must stay in place until its thread
// is joined.
struct Worker {
  dng_area_task* task;
  uint32_t index;
  dng_rect_int32 area;
  dng_point_int32 tileSize;
};

void* RunWorker(void* argument) {
  Worker* w = static_cast<Worker*>(argument);
  w->task->RunOnThread(w->index, w->area, w->tileSize, nullptr);
  return nullptr;
}

// The calling order a multi-threaded runner uses: begin with the thread
// count, one worker per band, end after all have returned.
TEST(DngAreaTask, FourThreadsCoverEveryPixelOnce) {
  // An origin away from (0, 0) exposes code that mixes up positions and offsets.
  const dng_rect_int32 area(3, 7, 603, 1007);
  CoverageTask task(area);
  const uint32_t threads = 4;
  const dng_point_int32 tileSize = task.ChooseTileSize(area);
  task.BeginTask(threads, tileSize, DefaultMemoryAllocator(), nullptr);

  Worker workers[threads];
  dng_thread_id ids[threads];
  for (uint32_t t = 0; t < threads; ++t) {
    // Multiplying before dividing makes one band's bottom equal the next band's top, so no row is
    // lost or done twice. Here the edges are 3, 153, 303, 453 and 603.
    const int32_t top = area.t + int32_t(area.H() * t / threads);
    const int32_t bottom = area.t + int32_t(area.H() * (t + 1) / threads);
    workers[t] = {&task, t, dng_rect_int32(top, area.l, bottom, area.r),
                  tileSize};
    ASSERT_EQ(dng_thread_create(&ids[t], nullptr, RunWorker, &workers[t]), 0);
  }
  for (uint32_t t = 0; t < threads; ++t)
    ASSERT_EQ(dng_thread_join(ids[t], nullptr), 0);
  task.EndTask(threads);

  EXPECT_TRUE(task.EachOnce());
  EXPECT_FALSE(task.bad);
  EXPECT_EQ(task.ended, threads);
}

// Destination (r, c) takes the source at (r - 2, c - 2): the source area of
// a tile reaches 2 pixels beyond it on every side.
class ShiftTask : public dng_filter_task {
 public:
  ShiftTask(const dng_image& src, dng_image& dst) : dng_filter_task(src, dst) {
    // Keeps tiles small enough that the 20 x 30 image below needs several, with inner edges as
    // well as outer ones.
    fMaxTileSize = dng_point_int32(8, 8);
  }
  dng_rect_int32 SourceAreaFor(const dng_rect_int32& a) const override {
    // Must cover every pixel ProcessArea reads. Its reads at r - 2 and c - 2 use the top and left
    // margins.
    return dng_rect_int32(a.t - 2, a.l - 2, a.b + 2, a.r + 2);
  }
  void ProcessArea(uint32_t, dng_pixel_buffer& src,
                   dng_pixel_buffer& dst) override {
    ++areas;
    for (int32_t r = dst.fArea.t; r < dst.fArea.b; ++r)
      for (int32_t c = dst.fArea.l; c < dst.fArea.r; ++c)
        *dst.DirtyPixel_uint16(r, c) = *src.ConstPixel_uint16(r - 2, c - 2);
  }
  int areas = 0;
};

TEST(DngFilterTask, SourceBorderRepeatsEdgePixels) {
  const dng_rect_int32 bounds(0, 0, 20, 30);
  dng_simple_image src(bounds, 1, kPixelType_uint16, DefaultMemoryAllocator());
  dng_simple_image dst(bounds, 1, kPixelType_uint16, DefaultMemoryAllocator());
  dng_pixel_buffer all;
  src.GetPixelBuffer(all);
  // Columns stay below 100, so each value names its own pixel, and the largest, 1929, fits in 16
  // bits.
  for (int32_t r = 0; r < 20; ++r)
    for (int32_t c = 0; c < 30; ++c)
      *all.DirtyPixel_uint16(r, c) = uint16_t(r * 100 + c);

  ShiftTask task(src, dst);
  dng_host host;
  host.RunAreaTask(task, bounds);
  EXPECT_EQ(task.areas, 3 * 4);  // tiles of 7 x 8 (rows evened out)

  dng_pixel_buffer out;
  dst.GetPixelBuffer(out);
  // Source positions above or left of the image clamp to row or column 0: (0, 5) reads (-2, 3) and
  // gets 3, and (5, 0) reads (3, -2) and gets 300.
  for (int32_t r = 0; r < 20; ++r)
    for (int32_t c = 0; c < 30; ++c)
      ASSERT_EQ(*out.ConstPixel_uint16(r, c),
                std::max(r - 2, 0) * 100 + std::max(c - 2, 0))
          << r << "," << c;
}

// Per-thread buffers exist for at most eight threads, whatever the count.
TEST(DngFilterTask, ThreadBuffersAreCappedAtEight) {
  const dng_rect_int32 bounds(0, 0, 8, 8);
  dng_simple_image src(bounds, 1, kPixelType_uint16, DefaultMemoryAllocator());
  dng_simple_image dst(bounds, 1, kPixelType_uint16, DefaultMemoryAllocator());
  src.FillConstant(9, bounds);
  ShiftTask task(src, dst);
  task.BeginTask(12, dng_point_int32(8, 8), DefaultMemoryAllocator(), nullptr);
  task.ProcessTile(7, bounds, nullptr);
  // Index 8 lies within the twelve threads announced but has no buffer, whereas index 7 above used
  // the last one.
  EXPECT_EQ(ErrorOf([&] { task.ProcessTile(8, bounds, nullptr); }),
            dng_error_program);
  dng_pixel_buffer out;
  dst.GetPixelBuffer(out);
  EXPECT_EQ(*out.ConstPixel_uint16(7, 7), 9);

  // A tile larger than the buffers were sized for is refused, not overrun.
  task.BeginTask(1, dng_point_int32(4, 4), DefaultMemoryAllocator(), nullptr);
  EXPECT_EQ(ErrorOf([&] { task.ProcessTile(0, bounds, nullptr); }),
            dng_error_program);
}

}  // namespace area_task_test
