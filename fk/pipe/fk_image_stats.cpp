/*
 * Finds the largest sample of an image area, maps samples through a table, and derives a mean, a
 * histogram and a clipping level from one 16-bit plane. The first two run as area tasks through
 * the host, one tile buffer at a time, handing the tile to a kernel as three counts and three
 * steps. The statistics run on the calling thread and share one tile-walking loop, and the
 * clipping level is read off the histogram.
 */
#include "fk/pipe/fk_image_stats.h"

#include <algorithm>
#include <cstring>

#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/base/dng_tile_iterator.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_reference.h"
#include "fk/pipe/fk_kernel_suite.h"

dng_max_value_task::dng_max_value_task(const dng_image& image, uint32_t plane,
                                       uint32_t planes)
    : fImage(image), fPlane(plane), fPlanes(planes) {
  // Limits the task to two threads.
  fMaxThreads = 2;
}

dng_rect_int32 dng_max_value_task::RepeatArea1() const {
  return fImage.RepeatTileArea();
}

void dng_max_value_task::ProcessTile(uint32_t t, const dng_rect_int32& tile,
                                     dng_abort_sniffer*) {
  dng_const_tile_buffer buffer(fImage, tile);
  void* p = buffer.PixelAddress(tile.t, tile.l, fPlane);
  uint32_t c0 = tile.H(), c1 = tile.W(), c2 = fPlanes;
  int32_t s0 = buffer.fRowStep, s1 = buffer.fColStep, s2 = buffer.fPlaneStep;
  // Reorders the three loops to suit the memory layout, so from here c0, c1 and c2 need not mean
  // rows, columns and planes. Neither a maximum nor a per-sample mapping depends on the visiting
  // order.
  OptimizeLoopOrder(p, buffer.fPixelSize, c0, c1, c2, s0, s1, s2);
  uint32_t best = 0;
  switch (fImage.PixelType()) {
    case kPixelType_uint8:
      best = gFkKernels.MaxValue8(static_cast<const uint8_t*>(p), c0, c1, c2,
                                  s0, s1, s2);
      break;
    case kPixelType_uint16:
      best = gFkKernels.MaxValue16(static_cast<const uint16_t*>(p), c0, c1, c2,
                                   s0, s1, s2);
      break;
    case kPixelType_uint32:
      best = gFkKernels.MaxValue32(static_cast<const uint32_t*>(p), c0, c1, c2,
                                   s0, s1, s2);
      break;
    default:
      break;  // other types count as 0
  }
  // Each thread writes only its own slot, so no lock is needed. The old value is kept in the
  // comparison because one thread may handle many tiles.
  fMaximum[t] = std::max(fMaximum[t], best);
}

uint32_t dng_max_value_task::Result() const {
  // Slots of threads that never ran are still 0 and cannot raise an unsigned maximum; an area with
  // no tiles gives 0.
  return *std::max_element(fMaximum, fMaximum + kMaxDngThreads);
}

dng_map_area_task::dng_map_area_task(dng_image& image, const uint16_t* table,
                                     uint32_t plane, uint32_t planes)
    : fImage(image), fTable(table), fPlane(plane), fPlanes(planes) {}

dng_rect_int32 dng_map_area_task::RepeatArea1() const {
  return fImage.RepeatTileArea();
}

void dng_map_area_task::ProcessTile(uint32_t, const dng_rect_int32& tile,
                                    dng_abort_sniffer*) {
  // The tile is opened for writing and the samples are replaced in place.
  dng_dirty_tile_buffer buffer(fImage, tile);
  void* p = buffer.DirtyPixel(tile.t, tile.l, fPlane);
  uint32_t c0 = tile.H(), c1 = tile.W(), c2 = fPlanes;
  int32_t s0 = buffer.fRowStep, s1 = buffer.fColStep, s2 = buffer.fPlaneStep;
  OptimizeLoopOrder(p, buffer.fPixelSize, c0, c1, c2, s0, s1, s2);
  // The cast takes the samples as uint16_t, so the image must be 16-bit. With 65536 table entries,
  // every such value is a valid index.
  gDngKernels.MapArea16(static_cast<uint16_t*>(p), c0, c1, c2, s0, s1, s2,
                        fTable);
}

uint32_t MaxImageValue(dng_host& host, const dng_image& image,
                       const dng_rect_int32& area, uint32_t plane,
                       uint32_t planes) {
  dng_max_value_task task(image, plane, planes);
  host.RunAreaTask(task, area);
  // Read only after the run has returned, when the per-thread maxima are complete.
  return task.Result();
}

void MapImageArea16(dng_host& host, dng_image& image,
                    const dng_rect_int32& area, const uint16_t* table,
                    uint32_t plane, uint32_t planes) {
  dng_map_area_task task(image, table, plane, planes);
  host.RunAreaTask(task, area);
}

namespace {

// Calls f(sample) for every sample of one 16-bit plane over the area, tile
// by tile.
template <class F>
void ForEachSample16(const dng_image& image, const dng_rect_int32& area,
                     uint32_t plane, F f) {
  // Walking the image's own tile grid keeps each buffer within one tile, and the buffer is
  // released before the next is opened.
  dng_tile_walker walker(image.RepeatTileArea(), area);
  dng_rect_int32 tile;
  while (walker.NextTile(tile)) {
    dng_const_tile_buffer buffer(image, tile);
    for (int32_t r = tile.t; r < tile.b; ++r) {
      const uint16_t* p = buffer.ConstPixel_uint16(r, tile.l, plane);
      for (uint32_t c = 0; c < tile.W(); ++c)
        f(p[ptrdiff_t(c) * buffer.fColStep]);
    }
  }
}

}  // namespace

double MeanImagePlane16(const dng_image& image, const dng_rect_int32& area,
                        uint32_t plane) {
  const uint64_t n = uint64_t(area.H()) * area.W();
  // An empty area would otherwise divide 0 by 0.
  if (n == 0) return 0.0;
  // 64 bits are needed: 65538 samples of 65535 already overflow a 32-bit sum.
  uint64_t sum = 0;
  ForEachSample16(image, area, plane, [&sum](uint16_t v) { sum += v; });
  return double(sum) / double(n);
}

void ImageHistogram16(const dng_image& image, const dng_rect_int32& area,
                      uint32_t* histogram, uint32_t topValue, uint32_t plane) {
  // Cleared before the empty test, so an empty area still yields a valid histogram of zeros.
  std::fill_n(histogram, size_t(topValue) + 1, 0u);
  if (area.IsEmpty()) return;
  ForEachSample16(image, area, plane, [&](uint16_t v) {
    if (v <= topValue) ++histogram[v];
  });
}

uint32_t ClipLevelFromHistogram(dng_memory_allocator& allocator,
                                const dng_image& image,
                                const dng_rect_int32& area, uint32_t floor,
                                uint32_t topValue, double fraction,
                                uint32_t span) {
  std::unique_ptr<dng_memory_block> block =
      allocator.NewBlock((topValue + 1) * uint32_t(sizeof(uint32_t)));
  uint32_t* count = static_cast<uint32_t*>(block->Data());
  ImageHistogram16(image, area, count, topValue, 0);
  // Stays -1 when no counter is used, which the test below turns into floor. Signed 64-bit values
  // let the loop run past 0 and let highest - span go negative.
  int64_t highest = -1;
  for (int64_t v = topValue; v >= 0; --v)
    if (count[v]) {
      highest = v;
      break;
    }
  if (highest < 0 || highest <= int64_t(floor)) return floor;
  const double pixels = double(uint64_t(area.H()) * area.W());
  // The number of pixels that may be clipped, rounded to nearest; the share is taken of the whole
  // area, including samples above topValue that were not counted.
  const uint64_t target = uint64_t(pixels * fraction + 0.5);
  uint64_t sum = 0;
  // For 1000 pixels and a fraction of 0.01 the target is 10. With 6 samples at 4000 and 5 at 3990,
  // the sum passes 10 at 3990, which is returned; a span of 5 stops the walk at 3995 instead. A
  // fraction of 0 returns the highest used value.
  for (int64_t v = topValue; v > int64_t(floor); --v) {
    sum += count[v];
    if (sum > target || v == highest - int64_t(span)) return uint32_t(v);
  }
  return floor;
}
