#include "fk/pipe/fk_pipe_stage.h"

#include <algorithm>
#include <cstdint>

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

// Columns of the whole 16-byte groups (eight samples) of a 16-bit row
// that `width` samples cover, starting `lead` samples into a group.
int32_t GroupedWidth(uint32_t lead, int32_t width) {
  return int32_t((int64_t(lead) + width + 7) / 8 * 8);
}

}  // namespace

void fk_stage_simple_32::Prepare(fk_pipe&, uint32_t threadCount,
                                 uint32_t bufferKind,
                                 const dng_point_int32& dstTileSize,
                                 const dng_rect_int32&,
                                 dng_memory_allocator& allocator,
                                 dng_abort_sniffer*) {
  if (bufferKind != kPipeBufferKind16 || !fConvert16) return;
  const uint32_t planes = std::max(fScratchPlanes, fDstPlanes);
  // A band's rows are converted in whole 16-byte groups of the 16-bit
  // rows: up to seven samples more on either side of the tile.
  const int32_t width = dstTileSize.h > 0 ? GroupedWidth(7, dstTileSize.h) : 0;
  const uint32_t oneRow = fk_pipe_buffer_32::SpaceNeeded({1, width}, planes);
  const uint32_t wholeTile =
      std::min(fk_pipe_buffer_32::SpaceNeeded({dstTileSize.v, width}, planes),
               kFloatScratchCap);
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
  if (dstArea.IsEmpty()) return;
  dng_memory_block& block = *fScratch[t];
  const uint32_t planes = std::max(buffer.Planes(), fDstPlanes);
  // The vector conversion back to 16 bits writes whole 16-byte groups of
  // the 16-bit rows, the samples beside the area included. The floats it
  // reads there are converted from those samples first, so that they come
  // back as they were rather than as whatever the scratch held. Every row
  // and plane of the buffer starts at the same phase of a group.
  const uintptr_t at = reinterpret_cast<uintptr_t>(
      buffer.Buffer().ConstPixel(dstArea.t, dstArea.l, 0));
  const uint32_t lead = uint32_t((at & 15) / sizeof(int16_t));
  const int32_t left = dstArea.l - int32_t(lead);
  const int32_t width = GroupedWidth(lead, int32_t(dstArea.W()));
  const uint32_t rowBytes = fk_pipe_buffer_32::SpaceNeeded({2, width}, planes) -
                            fk_pipe_buffer_32::SpaceNeeded({1, width}, planes);
  const uint32_t bandRows =
      std::max<uint32_t>(1, (block.ByteCount() - 64) / rowBytes);
  for (int64_t top = dstArea.t; top < dstArea.b; top += bandRows) {
    const int32_t bottom =
        int32_t(std::min<int64_t>(dstArea.b, top + bandRows));
    const dng_rect_int32 band(int32_t(top), dstArea.l, bottom, dstArea.r);
    const dng_rect_int32 groups(int32_t(top), left, bottom, left + width);
    ScratchMarkGuard mark(pipe, t);
    fk_pipe_buffer_32 floats;
    floats.Initialize(groups, planes, block);
    ConvertBuffer(buffer, floats, groups, buffer.Planes());
    Process32(pipe, t, floats, band);
    ConvertBuffer(floats, buffer, groups, fDstPlanes);
  }
}
