// Tiled work over an area. A subclass says how it wants to be cut and what
// to do with one tile; a host runs it, on the calling thread or on up to
// eight worker threads.
#pragma once

#include <cstdint>

#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"

class dng_abort_sniffer;
class dng_memory_allocator;

// Most threads any task runs on; per-thread state is sized by it.
inline constexpr uint32_t kMaxDngThreads = 8;

class dng_area_task {
 public:
  dng_area_task();
  virtual ~dng_area_task();
  dng_area_task(const dng_area_task&) = delete;
  dng_area_task& operator=(const dng_area_task&) = delete;

  virtual uint32_t ThreadLimit() const;
  // Smallest area, in pixels, worth one more thread.
  virtual uint32_t TaskAreaUnit() const;
  // Tile heights and widths are multiples of it.
  virtual dng_point_int32 UnitCell() const;
  virtual dng_point_int32 TileSizeLimit() const;

  // Up to three nested repeating tile patterns; tiles never cross their
  // boundaries. Empty means the whole area.
  virtual dng_rect_int32 RepeatArea1() const;
  virtual dng_rect_int32 RepeatArea2() const;
  virtual dng_rect_int32 RepeatArea3() const;

  // Runs on the calling thread before and after all workers.
  virtual void BeginTask(uint32_t threadCount, const dng_point_int32& tileSize,
                         dng_memory_allocator& allocator,
                         dng_abort_sniffer* sniffer);
  virtual void ProcessTile(uint32_t threadIndex, const dng_rect_int32& tile,
                           dng_abort_sniffer* sniffer) = 0;
  virtual void EndTask(uint32_t threadCount);

  // Evened-out tile size for the area, within the limits and the cell.
  dng_point_int32 ChooseTileSize(const dng_rect_int32& area) const;

  // Processes every tile of the area on the calling thread as worker
  // `threadIndex`, polling the sniffer before each tile.
  void RunOnThread(uint32_t threadIndex, const dng_rect_int32& area,
                   const dng_point_int32& tileSize, dng_abort_sniffer* sniffer);

  // Begin, one worker over the whole area, end.
  static void RunSingleThreaded(dng_area_task& task, const dng_rect_int32& area,
                                dng_memory_allocator& allocator,
                                dng_abort_sniffer* sniffer);

 protected:
  uint32_t fMaxThreads = kMaxDngThreads;
  uint32_t fMinTaskArea = 256 * 256;
  dng_point_int32 fUnitCell{1, 1};
  dng_point_int32 fMaxTileSize{256, 256};
};
