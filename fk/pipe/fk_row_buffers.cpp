/*
 * Lays out one zeroed block as equally spaced rows and keeps an array of pointers to its slots.
 * FindRowStep picks a row distance that RowStepAvoidsAliasing accepts, Allocate places the slots
 * with it, and Rotate afterwards only reorders the pointers. Allocate has to succeed before slots
 * are used.
 */
#include "fk/pipe/fk_row_buffers.h"

#include <cstring>
#include <utility>

#include "dng/base/dng_exceptions.h"

namespace {

// Rows this close to a 64 KB multiple apart share cache sets.
constexpr uint64_t kAliasPeriod = 65536;
constexpr uint64_t kAliasGuard = 128;

}  // namespace

// Two rows i and j lie |i - j| * step bytes apart, so testing the multiples of step covers every
// pair.
bool RowStepAvoidsAliasing(uint32_t step, uint32_t rowCount) {
  for (uint64_t k = 1; k < rowCount; ++k) {
    const uint64_t v = k * step;
    // Distances short of the first period are fine; without this skip a step of 64 would be
    // refused for its remainder alone.
    if (v <= kAliasPeriod - kAliasGuard) continue;
    const uint64_t r = v % kAliasPeriod;
    if (r < kAliasGuard || r > kAliasPeriod - kAliasGuard) return false;
  }
  return true;
}

uint32_t FindRowStep(uint32_t rowBytes, uint32_t rowCount, uint32_t alignment) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0)
    ThrowProgramError("Bad alignment.");
  const uint64_t first = (static_cast<uint64_t>(rowBytes) + alignment - 1) &
                         ~uint64_t(alignment - 1);
  // For 20 rows of 4090 bytes aligned to 16, the first candidate is 4096, which fails because 16 *
  // 4096 is 65536. The next, 4112, leaves a remainder of 256 there and is taken.
  for (uint64_t k = 0; k < 64; ++k) {
    const uint64_t candidate = first + k * alignment;
    if (candidate > UINT32_MAX) break;
    if (RowStepAvoidsAliasing(static_cast<uint32_t>(candidate), rowCount))
      return static_cast<uint32_t>(candidate);
  }
  if (first > UINT32_MAX) ThrowOutOfMemory();
  // No candidate passed. The plain rounded step is still correct, as aliasing costs speed only.
  return static_cast<uint32_t>(first);
}

void fk_row_buffers::Allocate(dng_memory_allocator& allocator,
                              uint32_t slotCount, uint32_t rowsPerSlot,
                              uint32_t rowBytes, uint32_t alignment,
                              uint32_t marginBefore, uint32_t marginAfter) {
  const uint64_t rowCount = static_cast<uint64_t>(slotCount) * rowsPerSlot;
  if (rowCount > UINT32_MAX) ThrowOutOfMemory();
  const uint32_t step =
      FindRowStep(rowBytes, static_cast<uint32_t>(rowCount), alignment);
  const uint64_t slotBytes = static_cast<uint64_t>(step) * rowsPerSlot;
  const uint64_t total =
      slotBytes * slotCount + uint64_t(marginBefore) + marginAfter;
  // These checks come before the old state is dropped, so a size refused here leaves the earlier
  // buffers usable.
  if (total > UINT32_MAX ||
      static_cast<uint64_t>(slotCount) * sizeof(uint8_t*) > UINT32_MAX)
    ThrowOutOfMemory();

  // Drop the old state first so a failure leaves the object empty, not
  // pointing into a freed block.
  fSlots = nullptr;
  fSlotArray.Clear();
  fBlock.reset();
  fSlotCount = 0;
  fRowStep = 0;

  // Held locally until the slot array exists, so a failure there frees the block.
  std::unique_ptr<dng_memory_block> block =
      allocator.NewBlock(static_cast<uint32_t>(total));
  if (total != 0) std::memset(block->Data(), 0, static_cast<size_t>(total));

  fSlotArray.Reallocate(slotCount * static_cast<uint32_t>(sizeof(uint8_t*)));
  if (slotCount != 0 && fSlotArray.Buffer() == nullptr) ThrowOutOfMemory();
  uint8_t** slots = static_cast<uint8_t**>(fSlotArray.Buffer());
  for (uint32_t i = 0; i < slotCount; ++i)
    slots[i] = block->Buffer_uint8() + marginBefore + i * slotBytes;

  fBlock = std::move(block);
  fSlots = slots;
  fSlotCount = slotCount;
  fRowStep = step;
}

uint8_t** fk_row_buffers::Rotate(uint32_t n) {
  if (n > fSlotCount) ThrowProgramError("Bad rotation.");
  if (n >= 2) {
    uint8_t* last = fSlots[n - 1];
    // Runs from the back so that each pointer is read before it is overwritten: with n = 3, A B C
    // becomes C A B. Slots from n on stay in place.
    for (uint32_t k = n - 1; k >= 1; --k) fSlots[k] = fSlots[k - 1];
    fSlots[0] = last;
  }
  return fSlots;
}
