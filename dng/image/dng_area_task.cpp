/*
 * Cuts an area into tiles and hands them one at a time to a subclass's ProcessTile. The tile size
 * is settled first, from the size limit, the unit cell and the repeat areas, because BeginTask
 * receives it and may size per-thread state by it. The tile loop then splits the area by the
 * nested repeat patterns and cuts the remaining pieces to that size.
 */
#include "dng/image/dng_area_task.h"

#include <algorithm>

#include "dng/base/dng_abort_sniffer.h"
#include "dng/base/dng_tile_iterator.h"

dng_area_task::dng_area_task() = default;

dng_area_task::~dng_area_task() = default;

uint32_t dng_area_task::ThreadLimit() const { return fMaxThreads; }

uint32_t dng_area_task::TaskAreaUnit() const { return fMinTaskArea; }

dng_point_int32 dng_area_task::UnitCell() const { return fUnitCell; }

dng_point_int32 dng_area_task::TileSizeLimit() const { return fMaxTileSize; }

dng_rect_int32 dng_area_task::RepeatArea1() const { return dng_rect_int32(); }

dng_rect_int32 dng_area_task::RepeatArea2() const { return dng_rect_int32(); }

dng_rect_int32 dng_area_task::RepeatArea3() const { return dng_rect_int32(); }

void dng_area_task::BeginTask(uint32_t, const dng_point_int32&,
                              dng_memory_allocator&, dng_abort_sniffer*) {}

void dng_area_task::EndTask(uint32_t) {}

namespace {

// One side of the tile size: the extent evened out over the whole span,
// rounded up to the cell, and kept within the limit.
int32_t ChooseTileSide(int64_t extent, int32_t limit, int32_t unit) {
  // Both values end up as divisors below, so zero or negative settings from a subclass are raised
  // to 1.
  unit = std::max(unit, 1);
  limit = std::max(limit, 1);
  // An empty span has no tiles; its side only has to be a valid size.
  if (extent <= 0) return unit;

  // Evening out avoids a thin last tile: extent 1000 with limit 256 needs 4 tiles, so the side
  // becomes 250 instead of 256, 256, 256 and 232. A unit of 4 then rounds 250 up to 252.
  int64_t side = std::min<int64_t>(limit, extent);
  const int64_t count = (extent + side - 1) / side;
  side = (extent + count - 1) / count;
  side = (side + unit - 1) / unit * unit;
  // Rounding up to the unit can pass the limit: with limit 250 and unit 16, 250 becomes 256 and is
  // cut back to 240. A unit larger than the limit wins over it, since a side of 0 would be
  // useless.
  if (side > limit) side = std::max<int64_t>(limit / unit * unit, unit);
  return int32_t(side);
}

dng_rect_int32 OrArea(const dng_rect_int32& repeat,
                      const dng_rect_int32& area) {
  return repeat.IsEmpty() ? area : repeat;
}

}  // namespace

dng_point_int32 dng_area_task::ChooseTileSize(
    const dng_rect_int32& area) const {
  const dng_rect_int32 r1 = OrArea(RepeatArea1(), area);
  const dng_rect_int32 r2 = OrArea(RepeatArea2(), area);
  const dng_rect_int32 r3 = OrArea(RepeatArea3(), area);

  // The smallest pattern bounds the tile, because RunOnThread would split a larger tile at that
  // pattern's edges anyway.
  const int64_t height =
      std::min({int64_t(r1.H()), int64_t(r2.H()), int64_t(r3.H())});
  const int64_t width =
      std::min({int64_t(r1.W()), int64_t(r2.W()), int64_t(r3.W())});

  const dng_point_int32 limit = TileSizeLimit();
  const dng_point_int32 unit = UnitCell();
  return dng_point_int32(ChooseTileSide(height, limit.v, unit.v),
                         ChooseTileSide(width, limit.h, unit.h));
}

void dng_area_task::RunOnThread(uint32_t threadIndex,
                                const dng_rect_int32& area,
                                const dng_point_int32& tileSize,
                                dng_abort_sniffer* sniffer) {
  if (area.IsEmpty()) return;
  const dng_rect_int32 r1 = OrArea(RepeatArea1(), area);
  const dng_rect_int32 r2 = OrArea(RepeatArea2(), area);
  const dng_rect_int32 r3 = OrArea(RepeatArea3(), area);

  // Pattern 3 is the outermost level and pattern 1 the innermost; each walker covers just the
  // piece its parent produced, so a tile stays inside one cell of all three patterns.
  dng_tile_walker walker3(r3, area);
  dng_rect_int32 t3;
  while (walker3.NextTile(t3)) {
    dng_tile_walker walker2(r2, t3);
    dng_rect_int32 t2;
    while (walker2.NextTile(t2)) {
      dng_tile_walker walker1(r1, t2);
      dng_rect_int32 t1;
      while (walker1.NextTile(t1)) {
        dng_tile_walker walker(tileSize, t1);
        dng_rect_int32 tile;
        while (walker.NextTile(tile)) {
          dng_abort_sniffer::PollForAbort(sniffer);
          ProcessTile(threadIndex, tile, sniffer);
        }
      }
    }
  }
}

void dng_area_task::RunSingleThreaded(dng_area_task& task,
                                      const dng_rect_int32& area,
                                      dng_memory_allocator& allocator,
                                      dng_abort_sniffer* sniffer) {
  const dng_point_int32 tileSize = task.ChooseTileSize(area);
  // BeginTask must come first so that per-thread state exists for worker 0. An exception from the
  // tile loop skips EndTask, so cleanup that must happen belongs in destructors.
  task.BeginTask(1, tileSize, allocator, sniffer);
  task.RunOnThread(0, area, tileSize, sniffer);
  task.EndTask(1);
}
