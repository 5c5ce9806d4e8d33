#include "fk/pipe/fk_pipe_stage.h"

#include <algorithm>

#include "dng/base/dng_exceptions.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"

fk_pipe_stage::~fk_pipe_stage() = default;

dng_rect_int32 fk_pipe_stage::SrcArea(const dng_rect_int32& dstArea) const {
  return dstArea;
}

void fk_pipe_stage::MapAreaList(fk_area_list& list,
                                fk_local_change_lists& changes) {
  (void)changes;
  for (dng_rect_int32& r : list) r = MapArea(r);
}

void fk_pipe_stage::ForwardAreaList(fk_area_list&, fk_local_change_lists&) {}

dng_rect_int32 fk_pipe_stage::MapArea(const dng_rect_int32& srcArea) const {
  return srcArea;
}

dng_point_int32 fk_pipe_stage::SrcTileSize(
    const dng_point_int32& dstTileSize, const dng_rect_int32& dstArea) const {
  dng_rect_int32 tile = dstArea;
  tile.b = int32_t(std::min<int64_t>(tile.b, int64_t(tile.t) + dstTileSize.v));
  tile.r = int32_t(std::min<int64_t>(tile.r, int64_t(tile.l) + dstTileSize.h));
  return SrcArea(tile).Size();
}

void fk_pipe_stage::Prepare(fk_pipe&, uint32_t, uint32_t,
                            const dng_point_int32&, const dng_rect_int32&,
                            dng_memory_allocator&, dng_abort_sniffer*) {}

void fk_pipe_stage::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16&,
                              const dng_rect_int32&) {
  ThrowProgramError("stage has no 16-bit form");
}

void fk_pipe_stage::Process16Into(fk_pipe&, uint32_t, fk_pipe_buffer_16&,
                                  fk_pipe_buffer_16&) {
  ThrowProgramError("stage has no 16-bit form");
}

void fk_pipe_stage::Process32(fk_pipe&, uint32_t, fk_pipe_buffer_32&,
                              const dng_rect_int32&) {
  ThrowProgramError("stage has no float form");
}

void fk_pipe_stage::Process32Into(fk_pipe&, uint32_t, fk_pipe_buffer_32&,
                                  fk_pipe_buffer_32&) {
  ThrowProgramError("stage has no float form");
}

void fk_pipe_stage::ProcessGPU(fk_pipe&, fk_pipe_buffer_gpu&,
                               const dng_rect_int32&, dng_abort_sniffer*) {
  ThrowProgramError("stage has no GPU form");
}

fk_stage_simple_32::fk_stage_simple_32() {
  fSupports16 = true;
  fSupports32 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = true;
  fInPlace = true;
}

namespace {

// Float scratch is kept small so that the band stays in cache.
constexpr uint32_t kFloatScratchCap = 16384;

}  // namespace

void fk_stage_simple_32::Prepare(fk_pipe&, uint32_t threadCount,
                                 uint32_t bufferKind,
                                 const dng_point_int32& dstTileSize,
                                 const dng_rect_int32&,
                                 dng_memory_allocator& allocator,
                                 dng_abort_sniffer*) {
  if (bufferKind != kPipeBufferKind16 || !fConvert16) return;
  const uint32_t planes = std::max(fScratchPlanes, fDstPlanes);
  const uint32_t oneRow =
      fk_pipe_buffer_32::SpaceNeeded({1, dstTileSize.h}, planes);
  const uint32_t wholeTile = std::min(
      fk_pipe_buffer_32::SpaceNeeded(dstTileSize, planes), kFloatScratchCap);
  const uint32_t size = std::max(oneRow, wholeTile);
  for (uint32_t t = 0; t < threadCount && t < kMaxDngThreads; ++t)
    fScratch[t] = allocator.NewBlock(size);
}

namespace {

// Puts the pipe's scratch mark back when a band ends, also by exception.
class ScratchMarkGuard {
 public:
  ScratchMarkGuard(fk_pipe& pipe, uint32_t t)
      : fPipe(pipe), fThread(t), fMark(pipe.ScratchMark(t)) {}
  ~ScratchMarkGuard() { fPipe.RestoreScratchMark(fThread, fMark); }
  ScratchMarkGuard(const ScratchMarkGuard&) = delete;
  ScratchMarkGuard& operator=(const ScratchMarkGuard&) = delete;

 private:
  fk_pipe& fPipe;
  uint32_t fThread;
  uint32_t fMark;
};

}  // namespace

void fk_stage_simple_32::Process16(fk_pipe& pipe, uint32_t t,
                                   fk_pipe_buffer_16& buffer,
                                   const dng_rect_int32& dstArea) {
  if (t >= kMaxDngThreads || !fScratch[t])
    ThrowProgramError("float stage without scratch");
  dng_memory_block& block = *fScratch[t];
  const uint32_t planes = std::max(buffer.Planes(), fDstPlanes);
  const int32_t width = int32_t(dstArea.W());
  const uint32_t rowBytes = fk_pipe_buffer_32::SpaceNeeded({2, width}, planes) -
                            fk_pipe_buffer_32::SpaceNeeded({1, width}, planes);
  const uint32_t bandRows =
      rowBytes ? std::max<uint32_t>(1, (block.ByteCount() - 64) / rowBytes) : 1;
  for (int64_t top = dstArea.t; top < dstArea.b; top += bandRows) {
    const dng_rect_int32 band(
        int32_t(top), dstArea.l,
        int32_t(std::min<int64_t>(dstArea.b, top + bandRows)), dstArea.r);
    ScratchMarkGuard mark(pipe, t);
    fk_pipe_buffer_32 floats;
    floats.Initialize(band, planes, block);
    ConvertBuffer(buffer, floats, band, buffer.Planes());
    Process32(pipe, t, floats, band);
    ConvertBuffer(floats, buffer, band, fDstPlanes);
  }
}
