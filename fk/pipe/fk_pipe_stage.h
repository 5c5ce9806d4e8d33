// The contract of a render-pipe stage: which buffer kinds and 16-bit
// encodings it takes, whether it works in place, how many planes it makes,
// which source area a destination area needs, and the per-tile processing
// the pipe calls from its worker threads. Also the base of float-only
// stages that still run in 16-bit pipes by converting each tile band.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "dng/image/dng_area_task.h"
#include "fk/pipe/fk_local_change_lists.h"

class dng_abort_sniffer;
class fk_pipe;
class fk_pipe_buffer_16;
class fk_pipe_buffer_32;
class fk_pipe_buffer_gpu;

// `area` grown by `n` on every side: the source of a stage that reads `n`
// samples around each one it writes.
inline dng_rect_int32 Grow(const dng_rect_int32& area, int32_t n) {
  return dng_rect_int32(area.t - n, area.l - n, area.b + n, area.r + n);
}

class fk_pipe_stage {
 public:
  fk_pipe_stage() = default;
  virtual ~fk_pipe_stage();
  fk_pipe_stage(const fk_pipe_stage&) = delete;
  fk_pipe_stage& operator=(const fk_pipe_stage&) = delete;

  // The area the stage must read to produce `dstArea`.
  virtual dng_rect_int32 SrcArea(const dng_rect_int32& dstArea) const;
  // Replaces every rectangle by its MapArea image, in order.
  virtual void MapAreaList(fk_area_list& list, fk_local_change_lists& changes);
  // Moves changed source areas forward; nothing by default.
  virtual void ForwardAreaList(fk_area_list& list,
                               fk_local_change_lists& changes);
  // The destination area a changed source area affects.
  virtual dng_rect_int32 MapArea(const dng_rect_int32& srcArea) const;
  // The source tile for a destination tile placed at `dstArea`'s top-left
  // corner and clipped to it.
  virtual dng_point_int32 SrcTileSize(const dng_point_int32& dstTileSize,
                                      const dng_rect_int32& dstArea) const;
  // Once per run, before any tile: reserve scratch through the pipe or
  // make per-thread memory.
  virtual void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
                       const dng_point_int32& dstTileSize,
                       const dng_rect_int32& dstArea,
                       dng_memory_allocator& allocator,
                       dng_abort_sniffer* sniffer);
  // The process operations fail with the program error unless overridden.
  virtual void Process16(fk_pipe& pipe, uint32_t threadIndex,
                         fk_pipe_buffer_16& buffer,
                         const dng_rect_int32& dstArea);
  virtual void Process16Into(fk_pipe& pipe, uint32_t threadIndex,
                             fk_pipe_buffer_16& src, fk_pipe_buffer_16& dst);
  virtual void Process32(fk_pipe& pipe, uint32_t threadIndex,
                         fk_pipe_buffer_32& buffer,
                         const dng_rect_int32& dstArea);
  virtual void Process32Into(fk_pipe& pipe, uint32_t threadIndex,
                             fk_pipe_buffer_32& src, fk_pipe_buffer_32& dst);
  virtual void ProcessGPU(fk_pipe& pipe, fk_pipe_buffer_gpu& buffer,
                          const dng_rect_int32& dstArea,
                          dng_abort_sniffer* sniffer);

  // Capabilities, set by the derived constructor and read by the pipe.
  bool fSupports16 = false;
  bool fSupports32 = false;
  bool fSupportsGPU = false;
  bool fAcceptsSigned16 = false;
  bool fAcceptsUnsigned16 = true;
  bool fInPlace = true;
  uint32_t fDstPlanes = 0;
};

// A stage whose arithmetic exists only in float. In a 16-bit pipe each
// tile is converted band by band into per-thread float scratch (at most
// 16 KB, at least one row), run through Process32 and converted back.
class fk_stage_simple_32 : public fk_pipe_stage {
 public:
  fk_stage_simple_32();

  void Prepare(fk_pipe& pipe, uint32_t threadCount, uint32_t bufferKind,
               const dng_point_int32& dstTileSize,
               const dng_rect_int32& dstArea, dng_memory_allocator& allocator,
               dng_abort_sniffer* sniffer) override;
  void Process16(fk_pipe& pipe, uint32_t threadIndex, fk_pipe_buffer_16& buffer,
                 const dng_rect_int32& dstArea) override;

  // Bytes of thread `t`'s float scratch (0 when none).
  uint32_t ScratchBytes(uint32_t t) const {
    return fScratch[t] ? fScratch[t]->ByteCount() : 0;
  }

 protected:
  bool fConvert16 = true;
  uint32_t fScratchPlanes = 0;
  std::unique_ptr<dng_memory_block> fScratch[kMaxDngThreads];
};
