// The per-thread rolling row window of the row-streamed filters: a number
// of slots, each a few equally long rows, in one zeroed block. After each
// source row the filter rotates the slot pointers so that the newest row is
// always slot 0; memory never moves.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_memory.h"

// The step for `rowCount` rows of `rowBytes` bytes: `rowBytes` rounded up
// to `alignment` (a power of two), moved on by whole alignments (at most 63)
// until no two rows of the window sit a multiple of 64 KB apart.
uint32_t FindRowStep(uint32_t rowBytes, uint32_t rowCount, uint32_t alignment);

// False when some k * step (1 <= k < rowCount) lies within 128 bytes of a
// non-zero multiple of 65536.
bool RowStepAvoidsAliasing(uint32_t step, uint32_t rowCount);

class fk_row_buffers {
 public:
  fk_row_buffers() = default;
  virtual ~fk_row_buffers() = default;
  fk_row_buffers(const fk_row_buffers&) = delete;
  fk_row_buffers& operator=(const fk_row_buffers&) = delete;

  // Replaces any earlier block: slotCount slots of rowsPerSlot rows, with
  // margins before the first and after the last slot, all zero. Memory-full
  // when the allocator fails or the total does not fit 32 bits.
  void Allocate(dng_memory_allocator& allocator, uint32_t slotCount,
                uint32_t rowsPerSlot, uint32_t rowBytes, uint32_t alignment,
                uint32_t marginBefore, uint32_t marginAfter);

  // Moves slot n - 1 to the front and the slots before it one place back,
  // so the oldest of the first n rows is reused as slot 0 (not cleared).
  uint8_t** Rotate(uint32_t n);

  uint32_t SlotCount() const { return fSlotCount; }
  uint32_t RowStep() const { return fRowStep; }
  uint8_t** Slots() { return fSlots; }
  uint8_t* Row(uint32_t slot, uint32_t row) {
    return fSlots[slot] + static_cast<size_t>(row) * fRowStep;
  }
  const dng_memory_block* Block() const { return fBlock.get(); }

 private:
  uint32_t fSlotCount = 0;
  uint32_t fRowStep = 0;
  std::unique_ptr<dng_memory_block> fBlock;
  dng_owned_buffer fSlotArray;
  uint8_t** fSlots = nullptr;
};
