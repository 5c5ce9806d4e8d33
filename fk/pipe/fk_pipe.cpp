#include "fk/pipe/fk_pipe.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "dng/base/dng_abort_sniffer.h"
#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/pipe/fk_pipe_stage.h"
#include "fk/runtime/fk_area_task_runner.h"

namespace {

std::atomic<uint8_t> gFreshBufferFill{0};

// The larger per-thread buffer stays at or below this many bytes.
constexpr uint32_t kBufferBudget = 409600;
constexpr int32_t kLargestTile = 512;
constexpr int32_t kSmallestTile = 32;

uint32_t SpaceFor(uint32_t kind, const dng_point_int32& tile, uint32_t planes) {
  switch (kind) {
    case kPipeBufferKind16:
      return fk_pipe_buffer_16::SpaceNeeded(tile, planes);
    case kPipeBufferKind32:
      return fk_pipe_buffer_32::SpaceNeeded(tile, planes);
    case kPipeBufferKindGPU:
      return uint32_t(std::max(tile.v, 0)) * uint32_t(std::max(tile.h, 0)) * 16;
    default:
      return 0;
  }
}

// GPU work is never offered in this system.
bool GPUAvailable() { return false; }

// Restores a per-thread value when a scope ends, also by exception.
template <class T>
class RestoreOnExit {
 public:
  explicit RestoreOnExit(T& slot) : fSlot(slot), fSaved(slot) {}
  ~RestoreOnExit() { fSlot = fSaved; }
  RestoreOnExit(const RestoreOnExit&) = delete;
  RestoreOnExit& operator=(const RestoreOnExit&) = delete;

 private:
  T& fSlot;
  T fSaved;
};

}  // namespace

fk_pipe::fk_pipe() = default;

fk_pipe::~fk_pipe() {
  for (uint32_t i = 0; i < fStageCount; ++i)
    if (fOwned[i]) delete fStage[i];
}

void fk_pipe::Append(fk_pipe_stage* stage, bool owned) {
  if (fStageCount == kMaxPipeStages) {
    if (owned) delete stage;
    ThrowProgramError("Pipe stage buffer space exhaused");
  }
  fStage[fStageCount] = stage;
  fOwned[fStageCount] = owned;
  ++fStageCount;
}

void fk_pipe::Append(std::unique_ptr<fk_pipe_stage> stage) {
  Append(stage.release(), true);
}

uint32_t fk_pipe::MachineThreadCount() const {
  return GetAreaTaskThreadCount();
}

uint32_t fk_pipe::BufferBytesA(uint32_t t) const {
  return fBufferA[t] ? fBufferA[t]->ByteCount() : 0;
}

uint32_t fk_pipe::BufferBytesB(uint32_t t) const {
  return fBufferB[t] ? fBufferB[t]->ByteCount() : 0;
}

void fk_pipe::ChooseBufferKinds(uint32_t preferred, uint32_t fallback) {
  if (preferred == 0) preferred = kPipeBufferKind16;
  if (fallback == 0)
    fallback =
        preferred == kPipeBufferKind16 ? kPipeBufferKind32 : kPipeBufferKind16;
  for (uint32_t i = 0; i < fStageCount; ++i) {
    const fk_pipe_stage& s = *fStage[i];
    const bool c = s.fSupports16;
    const bool d = s.fSupports32;
    const bool g = s.fSupportsGPU && GPUAvailable();
    auto supports = [&](uint32_t kind) {
      return (kind == kPipeBufferKind16 && c) ||
             (kind == kPipeBufferKind32 && d) ||
             (kind == kPipeBufferKindGPU && g);
    };
    const int count = int(c) + int(d) + int(g);
    if (count == 0) ThrowProgramError("stage supports no buffer kind");
    if (count == 1)
      fBufferKind[i] =
          c ? kPipeBufferKind16 : (d ? kPipeBufferKind32 : kPipeBufferKindGPU);
    else
      fBufferKind[i] = supports(preferred) ? preferred : fallback;
  }
}

void fk_pipe::ChooseSigns() {
  for (uint32_t i = 0; i < fStageCount; ++i) fSigned[i] = false;
  // Backwards: each stage takes what the next one wants where it can.
  for (uint32_t i = fStageCount; i-- > 0;) {
    if (fBufferKind[i] != kPipeBufferKind16) continue;
    const fk_pipe_stage& s = *fStage[i];
    if (!s.fAcceptsSigned16)
      fSigned[i] = false;
    else if (!s.fAcceptsUnsigned16)
      fSigned[i] = true;
    else
      fSigned[i] = i + 1 < fStageCount ? fSigned[i + 1] : false;
  }
  // Forwards: a stage that takes either keeps what it is handed.
  for (uint32_t i = 1; i < fStageCount; ++i) {
    const fk_pipe_stage& s = *fStage[i];
    if (fBufferKind[i] == kPipeBufferKind16 && s.fAcceptsSigned16 &&
        s.fAcceptsUnsigned16 && fBufferKind[i - 1] == kPipeBufferKind16)
      fSigned[i] = fSigned[i - 1];
  }
}

void fk_pipe::ComputeSrcTiles(const dng_point_int32& tile) {
  fDstTile[fStageCount - 1] = tile;
  for (uint32_t i = fStageCount - 1; i > 0; --i)
    fDstTile[i - 1] = fStage[i]->SrcTileSize(fDstTile[i], fDstArea[i]);
}

void fk_pipe::ComputeBufferSizes(uint32_t& a, uint32_t& b) const {
  BufferSizesFor(fDstTile, a, b);
}

void fk_pipe::BufferSizesFor(const dng_point_int32* tiles, uint32_t& a,
                             uint32_t& b) const {
  a = SpaceFor(fBufferKind[0], tiles[0], fStage[0]->fDstPlanes);
  b = 0;
  uint32_t* size[2] = {&a, &b};
  int next = 1;  // the next new buffer goes to B
  for (uint32_t i = 1; i < fStageCount; ++i) {
    const fk_pipe_stage& s = *fStage[i];
    if (fBufferKind[i] != fBufferKind[i - 1]) {
      const uint32_t need =
          SpaceFor(fBufferKind[i], tiles[i - 1],
                   std::max<uint32_t>(fStage[i - 1]->fDstPlanes, 1));
      *size[next] = std::max(*size[next], need);
      next ^= 1;
    }
    if (fBufferKind[i] != kPipeBufferKindGPU && !s.fInPlace) {
      const uint32_t need = SpaceFor(fBufferKind[i], tiles[i],
                                     std::max<uint32_t>(s.fDstPlanes, 1));
      *size[next] = std::max(*size[next], need);
      next ^= 1;
    }
  }
}

dng_point_int32 fk_pipe::FindTileSize() {
  const dng_rect_int32& area = fDstArea[fStageCount - 1];
  const int32_t h = int32_t(area.H());
  const int32_t w = int32_t(area.W());
  dng_point_int32 tile(std::min(h, kLargestTile), std::min(w, kLargestTile));
  if (fTileSize != 0) {
    const int32_t side =
        std::clamp(fTileSize / 8 * 8, kSmallestTile, kLargestTile);
    tile = dng_point_int32(std::min(tile.v, side), std::min(tile.h, side));
    ComputeSrcTiles(tile);
    return tile;
  }
  for (;;) {
    ComputeSrcTiles(tile);
    uint32_t a = 0, b = 0;
    ComputeBufferSizes(a, b);
    if (std::max(a, b) <= kBufferBudget) return tile;
    // Shrink by 2^-1/4, halves rounding up, to a multiple of 8.
    const int32_t larger = std::max(tile.v, tile.h);
    const int32_t next =
        int32_t(std::floor(double(larger) * 0.8408964153 + 0.5)) / 8 * 8;
    const dng_point_int32 smaller(std::min(h, next), std::min(w, next));
    if (smaller.v < kSmallestTile && smaller.h < kSmallestTile) {
      ComputeSrcTiles(tile);
      return tile;
    }
    tile = smaller;
  }
}

void fk_pipe::SetFreshBufferFill(uint8_t byte) { gFreshBufferFill = byte; }

uint8_t fk_pipe::FreshBufferFill() { return gFreshBufferFill; }

void fk_pipe::Prepare(dng_host& host, const dng_rect_int32& dstArea,
                      uint32_t preferredKind, uint32_t fallbackKind) {
  if (fStageCount == 0) ThrowProgramError("empty pipe");
  const uint32_t n = fStageCount;
  fDstArea[n - 1] = dstArea;
  for (uint32_t i = n - 1; i > 0; --i)
    fDstArea[i - 1] = fStage[i]->SrcArea(fDstArea[i]);

  ChooseBufferKinds(preferredKind, fallbackKind);
  ChooseSigns();
  fMaxTileSize = FindTileSize();

  uint32_t threads =
      std::clamp<uint32_t>(MachineThreadCount(), 1, kMaxDngThreads);
  for (uint32_t i = 0; i < n; ++i)
    if (fBufferKind[i] == kPipeBufferKindGPU) threads = std::min(threads, 2u);
  fMaxThreads = threads;

  // Workers take bands of the area, often narrower than the tile: the
  // stages reserve scratch, and the workers take buffers, for the tiles
  // they really process.
  const dng_point_int32 taken = AreaTaskBandTile(*this, dstArea);
  if (taken.v < fMaxTileSize.v || taken.h < fMaxTileSize.h) {
    fMaxTileSize = dng_point_int32(std::min(taken.v, fMaxTileSize.v),
                                   std::min(taken.h, fMaxTileSize.h));
    ComputeSrcTiles(fMaxTileSize);
  }

  // The blocks themselves come in each worker, sized to the tiles it
  // really takes: filling every thread's blocks here, serially and into
  // fresh pages, made a render slower the more threads it was given.
  dng_memory_allocator& allocator = host.Allocator();
  fAllocator = &allocator;
  for (uint32_t t = 0; t < kMaxDngThreads; ++t) fScratchUsed[t] = 0;

  fScratchSize = 0;
  for (uint32_t i = 0; i < n; ++i) {
    fScratchTotal = 0;
    fStage[i]->Prepare(*this, threads, fBufferKind[i], fDstTile[i], fDstArea[i],
                       allocator, host.Sniffer());
    fScratchSize = std::max(fScratchSize, fScratchTotal);
  }
  fPrepared = true;
}

bool fk_pipe::Grow(std::unique_ptr<dng_memory_block>& block, uint32_t need,
                   bool fill) {
  if (need == 0 || (block && block->ByteCount() >= need)) return false;
  block.reset();
  if (!fAllocator) ThrowProgramError("pipe not prepared");
  block = fAllocator->NewBlock(need);
  // Defined from the start: vector kernels work on whole aligned groups
  // and read a plane's slack and lead, whose results are thrown away.
  // Only a new block is filled, by the worker that uses it.
  if (fill) std::fill_n(block->Buffer_uint8(), need, FreshBufferFill());
  return true;
}

void fk_pipe::ReserveThreadBlocks(uint32_t t, const dng_rect_int32* tileArea) {
  const uint32_t n = fStageCount;
  dng_point_int32 sizes[kMaxPipeStages];
  for (uint32_t i = 0; i < n; ++i) sizes[i] = tileArea[i].Size();
  uint32_t a = 0, b = 0;
  BufferSizesFor(sizes, a, b);
  const bool fitsA = a == 0 || (fBufferA[t] && fBufferA[t]->ByteCount() >= a);
  const bool fitsB = b == 0 || (fBufferB[t] && fBufferB[t]->ByteCount() >= b);
  if (fitsA && fitsB) return;
  // A block grows to what any tile of this size may need, so that the
  // tiles after it, a sample or two larger at the stages that round, fit.
  for (uint32_t i = n - 1; i > 0; --i)
    sizes[i - 1] = fStage[i]->SrcTileSize(sizes[i], fDstArea[i]);
  uint32_t ta = 0, tb = 0;
  BufferSizesFor(sizes, ta, tb);
  Grow(fBufferA[t], std::max(a, ta));
  Grow(fBufferB[t], std::max(b, tb));
}

void fk_pipe::Perform(dng_host& host, const dng_rect_int32& area) {
  host.RunAreaTask(*this, area);
}

void fk_pipe::Run(dng_host& host, const dng_rect_int32& dstArea,
                  uint32_t preferredKind, uint32_t fallbackKind) {
  Prepare(host, dstArea, preferredKind, fallbackKind);
  Perform(host, dstArea);
}

void fk_pipe::ReserveScratch(uint32_t size, const char* name) {
  (void)name;  // a label for readers of the stage
  fScratchTotal += (size + 63) / 64 * 64 + 64;
}

void* fk_pipe::AcquireScratch(uint32_t t, uint32_t size, const char* name) {
  (void)name;
  if (t >= kMaxDngThreads || uint64_t(fScratchUsed[t]) + size > fScratchSize)
    ThrowProgramError("pipe scratch exhausted");
  if (Grow(fScratch[t], fScratchSize, false)) fScratchFilled[t] = 0;
  uint8_t* const data = fScratch[t]->Buffer_uint8();
  void* p = data + (fScratchUsed[t] + 15) / 16 * 16;
  fScratchUsed[t] += (size + 63) / 64 * 64 + 64;
  // Scratch is filled as it is first handed out, with the gap after it
  // that a kernel's last group may reach: most of a block sized for the
  // largest stage is never touched by the others.
  const uint32_t end = std::min(fScratchUsed[t], fScratch[t]->ByteCount());
  if (end > fScratchFilled[t]) {
    std::fill_n(data + fScratchFilled[t], end - fScratchFilled[t],
                FreshBufferFill());
    fScratchFilled[t] = end;
  }
  // Under a poison, scratch starts as the poison too, not as what the tile
  // before left: a stage that reads scratch it did not write shows up.
  if (const uint8_t poison = FreshBufferFill(); poison != 0)
    std::fill_n(static_cast<uint8_t*>(p), size, poison);
  return p;
}

void fk_pipe::ForwardAreaList(fk_area_list& list,
                              fk_local_change_lists& changes) {
  for (uint32_t i = 0; i < fStageCount; ++i)
    fStage[i]->ForwardAreaList(list, changes);
}

void fk_pipe::ProcessTile(uint32_t t, const dng_rect_int32& tile,
                          dng_abort_sniffer* sniffer) {
  if (t >= kMaxDngThreads || !fPrepared)
    ThrowProgramError("pipe not prepared for this thread");
  RestoreOnExit<dng_abort_sniffer*> keepSniffer(fSniffer[t]);
  fSniffer[t] = sniffer;
  dng_abort_sniffer::PollForAbort(sniffer);

  const uint32_t n = fStageCount;
  dng_rect_int32 tileArea[kMaxPipeStages];
  tileArea[n - 1] = tile;
  for (uint32_t i = n - 1; i > 0; --i)
    tileArea[i - 1] = fStage[i]->SrcArea(tileArea[i]);
  ReserveThreadBlocks(t, tileArea);

  // Two buffer objects of each kind, one per thread block; `cur` names
  // the block the current buffer lives on.
  dng_memory_block* blocks[2] = {fBufferA[t].get(), fBufferB[t].get()};
  fk_pipe_buffer_16 b16[2];
  fk_pipe_buffer_32 b32[2];
  auto block = [&](int k) -> dng_memory_block& {
    if (!blocks[k]) ThrowProgramError("pipe buffer missing");
    return *blocks[k];
  };
  // A buffer about to be written by a stage; under a poison it starts as
  // the poison, not as what the tile before left.
  const uint8_t poison = FreshBufferFill();
  auto fresh = [&](int k) -> dng_memory_block& {
    dng_memory_block& b = block(k);
    if (poison != 0) std::fill_n(b.Buffer_uint8(), b.ByteCount(), poison);
    return b;
  };

  int cur = 0;
  uint32_t kind = fBufferKind[0];
  switch (kind) {
    case kPipeBufferKind16:
      b16[0].Initialize(tileArea[0], fStage[0]->fDstPlanes, fresh(0),
                        fSigned[0]);
      fStage[0]->Process16(*this, t, b16[0], tileArea[0]);
      break;
    case kPipeBufferKind32:
      b32[0].Initialize(tileArea[0], fStage[0]->fDstPlanes, fresh(0));
      fStage[0]->Process32(*this, t, b32[0], tileArea[0]);
      break;
    default:
      ThrowProgramError("no such pipe buffer kind");
  }

  for (uint32_t i = 1; i < n; ++i) {
    RestoreOnExit<uint32_t> keepMark(fScratchUsed[t]);
    fk_pipe_stage& stage = *fStage[i];
    const uint32_t want = fBufferKind[i];
    if (want != kind) {
      dng_abort_sniffer::PollForAbort(sniffer);
      const int next = cur ^ 1;
      const uint32_t planes = fStage[i - 1]->fDstPlanes;
      if (want == kPipeBufferKind16 && kind == kPipeBufferKind32) {
        b16[next].Initialize(tileArea[i - 1], planes, fresh(next), fSigned[i]);
        ConvertBuffer(b32[cur], b16[next], tileArea[i - 1], planes);
      } else if (want == kPipeBufferKind32 && kind == kPipeBufferKind16) {
        b32[next].Initialize(tileArea[i - 1], planes, fresh(next));
        ConvertBuffer(b16[cur], b32[next], tileArea[i - 1], planes);
      } else {
        ThrowProgramError("no such pipe buffer kind");
      }
      cur = next;
      kind = want;
    }
    dng_abort_sniffer::PollForAbort(sniffer);
    if (kind == kPipeBufferKind16) {
      fk_pipe_buffer_16& in = b16[cur];
      if (in.IsSigned() != fSigned[i]) in.FlipSign();
      if (stage.fInPlace) {
        stage.Process16(*this, t, in, tileArea[i]);
        in.Rebind(tileArea[i], stage.fDstPlanes);
      } else {
        const int next = cur ^ 1;
        fk_pipe_buffer_16& out = b16[next];
        out.Initialize(tileArea[i], stage.fDstPlanes, fresh(next),
                       in.IsSigned());
        out.AlignPhaseTo(in);
        stage.Process16Into(*this, t, in, out);
        cur = next;
      }
    } else if (kind == kPipeBufferKind32) {
      fk_pipe_buffer_32& in = b32[cur];
      if (stage.fInPlace) {
        stage.Process32(*this, t, in, tileArea[i]);
        in.Rebind(tileArea[i], stage.fDstPlanes);
      } else {
        const int next = cur ^ 1;
        fk_pipe_buffer_32& out = b32[next];
        out.Initialize(tileArea[i], stage.fDstPlanes, fresh(next));
        out.AlignPhaseTo(in);
        stage.Process32Into(*this, t, in, out);
        cur = next;
      }
    } else {
      ThrowProgramError("no such pipe buffer kind");
    }
  }
}
