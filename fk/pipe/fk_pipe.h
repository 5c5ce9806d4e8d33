// The render pipe: a chain of at most 100 stages run as one area task,
// tile by tile on up to eight worker threads. Preparing works out, once per
// run, every stage's area and tile, buffer kind and 16-bit encoding, the
// tile size and the per-thread scratch's size; each worker takes its two
// alternating buffers and its scratch when it first needs them, sized to
// its tiles, and keeps them while the pipe lives. Each tile is mapped back
// through the stages and run first to last, converting between 16-bit and
// float where neighbours differ.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_point.h"
#include "dng/base/dng_rect.h"
#include "dng/image/dng_area_task.h"
#include "fk/pipe/fk_local_change_lists.h"

class dng_abort_sniffer;
class dng_host;
class fk_pipe_stage;

inline constexpr uint32_t kMaxPipeStages = 100;

class fk_pipe : public dng_area_task {
 public:
  fk_pipe();
  // Deletes the owned stages.
  ~fk_pipe() override;

  // Adds a stage after the last one. A 101st stage is deleted when owned
  // and the program error is thrown.
  void Append(fk_pipe_stage* stage, bool owned);
  void Append(std::unique_ptr<fk_pipe_stage> stage);

  // Kinds: 1 16-bit, 2 float, 3 GPU; 0 asks for the default (preferred 1,
  // fallback the other CPU kind).
  void Prepare(dng_host& host, const dng_rect_int32& dstArea,
               uint32_t preferredKind = 0, uint32_t fallbackKind = 0);
  // Runs the prepared pipe over an area inside the prepared one.
  void Perform(dng_host& host, const dng_rect_int32& area);
  void Run(dng_host& host, const dng_rect_int32& dstArea,
           uint32_t preferredKind = 0, uint32_t fallbackKind = 0);

  // From a stage's Prepare: per-thread scratch the stage will acquire.
  void ReserveScratch(uint32_t size, const char* name);
  // While processing: `size` bytes of thread `t`'s scratch, 16-byte
  // aligned; the pipe takes them back after the stage.
  void* AcquireScratch(uint32_t t, uint32_t size, const char* name);
  uint32_t ScratchMark(uint32_t t) const { return fScratchUsed[t]; }
  void RestoreScratchMark(uint32_t t, uint32_t mark) { fScratchUsed[t] = mark; }

  // The abort sniffer of the tile thread `t` is processing.
  dng_abort_sniffer* Sniffer(uint32_t t) const { return fSniffer[t]; }

  // Turns changed source rectangles into the destination rectangles they
  // affect, through every stage in order. Needs no Prepare.
  void ForwardAreaList(fk_area_list& list, fk_local_change_lists& changes);

  void ProcessTile(uint32_t threadIndex, const dng_rect_int32& tile,
                   dng_abort_sniffer* sniffer) override;

  // The tile size for the prepared areas (fills the stages' tiles).
  virtual dng_point_int32 FindTileSize();
  // Bytes of the two per-thread buffers for the current stage tiles.
  void ComputeBufferSizes(uint32_t& a, uint32_t& b) const;
  // The same for stage tiles of the given sizes (one per stage).
  void BufferSizesFor(const dng_point_int32* tiles, uint32_t& a,
                      uint32_t& b) const;

  uint32_t StageCount() const { return fStageCount; }
  fk_pipe_stage* Stage(uint32_t i) const { return fStage[i]; }
  const dng_rect_int32& DstArea(uint32_t i) const { return fDstArea[i]; }
  const dng_point_int32& DstTile(uint32_t i) const { return fDstTile[i]; }
  uint32_t BufferKind(uint32_t i) const { return fBufferKind[i]; }
  bool IsSigned(uint32_t i) const { return fSigned[i]; }
  dng_point_int32 TileSize() const { return fMaxTileSize; }
  uint32_t ThreadCount() const { return fMaxThreads; }
  uint32_t ScratchSize() const { return fScratchSize; }
  // Bytes of thread `t`'s blocks: 0 until it has processed a tile.
  uint32_t BufferBytesA(uint32_t t) const;
  uint32_t BufferBytesB(uint32_t t) const;

  // The byte new per-thread blocks are filled with: 0 unless a test
  // sets a poison, so that samples no stage wrote change the output. Under
  // a poison, each scratch block a stage acquires is filled with it too.
  static void SetFreshBufferFill(uint8_t byte);
  [[nodiscard]] static uint8_t FreshBufferFill();

  // Explicit tile side; 0 chooses automatically.
  int32_t fTileSize = 0;

 protected:
  // Threads the machine offers the pipe (the engine's worker count).
  virtual uint32_t MachineThreadCount() const;

 private:
  void ChooseBufferKinds(uint32_t preferred, uint32_t fallback);
  void ChooseSigns();
  void ComputeSrcTiles(const dng_point_int32& tile);
  // Gives thread `t` blocks large enough for the tile whose stage areas
  // are `tileArea`; only a block too small is replaced.
  void ReserveThreadBlocks(uint32_t t, const dng_rect_int32* tileArea);
  // Replaces a block smaller than `need` by a new one, filled when asked;
  // true when it did.
  bool Grow(std::unique_ptr<dng_memory_block>& block, uint32_t need,
            bool fill = true);

  uint32_t fStageCount = 0;
  fk_pipe_stage* fStage[kMaxPipeStages] = {};
  bool fOwned[kMaxPipeStages] = {};
  dng_rect_int32 fDstArea[kMaxPipeStages];
  dng_point_int32 fDstTile[kMaxPipeStages];
  uint32_t fBufferKind[kMaxPipeStages] = {};
  bool fSigned[kMaxPipeStages] = {};
  std::unique_ptr<dng_memory_block> fBufferA[kMaxDngThreads];
  std::unique_ptr<dng_memory_block> fBufferB[kMaxDngThreads];
  std::unique_ptr<dng_memory_block> fScratch[kMaxDngThreads];
  uint32_t fScratchUsed[kMaxDngThreads] = {};
  // Bytes of each thread's scratch block filled so far, from its start.
  uint32_t fScratchFilled[kMaxDngThreads] = {};
  uint32_t fScratchTotal = 0;
  uint32_t fScratchSize = 0;
  dng_abort_sniffer* fSniffer[kMaxDngThreads] = {};
  dng_memory_allocator* fAllocator = nullptr;
  bool fPrepared = false;
};
