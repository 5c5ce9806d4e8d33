// The process-wide table through which every pixel kernel is reached: 180
// slots, filled once when the first context is made (with SSE2 kernels where
// the processor has them) and refilled by the option 'pOpt'. Callers load a
// slot at the moment of the call and never keep what they loaded, so a
// refill takes effect at the next call.
//
// Slots are atomic entry points (relaxed loads and stores): a refill may run
// while other threads evaluate.
#pragma once

#include <cstdint>

#include "chrel/kernels/icc_kernel_record.h"

namespace chrel {

inline constexpr int kChrelKernelSlotCount = 180;

// A slot holds one of these; each family casts to its own signature.
using ChrelKernelEntry = void (*)();

// The kernel signatures of the slots this table dispatches itself.
using ChrelFillBytesKernel = void (*)(void* destination, uint32_t count,
                                      uint32_t value);
using ChrelCopyBytesKernel = void (*)(const void* source, void* destination,
                                      uint32_t count);
using ChrelStepKernel = void (*)(float* data, uint32_t count, uint32_t stride,
                                 const ICCKernelWord* words);
// Ops 6 and 7 take the chunk alone.
using ChrelChunkKernel = void (*)(float* data, uint32_t count, uint32_t stride);
using ChrelApplyStepKernel = void (*)(float* data, uint32_t count,
                                      uint32_t stride,
                                      const ICCKernelRecord* record);
// Input kernels of kinds 23-37 take the record whole, 38-64 the first four.
using ChrelUnpackKernel = void (*)(const void* source, float* data,
                                   uint32_t count, uint32_t stride,
                                   const void* inputRecord);
using ChrelUnpackKernel4 = void (*)(const void* source, float* data,
                                    uint32_t count, uint32_t stride);
using ChrelPackChunkKernel = void (*)(void* destination, const float* data,
                                      uint32_t count, uint32_t stride,
                                      const void* outputRecord);
using ChrelPackKernel = void (*)(void* destination, const float* data,
                                 uint32_t count, uint32_t stride);

// Slots named by their callers.
enum ChrelKernelSlot : int {
  kSlotFillBytes = 0,
  kSlotCopyBytes = 1,
  kSlotCopyInvertedBytes = 2,
  kSlotApplyStep = 32,
  kSlotUnpackChunk = 75,
  kSlotPackChunk = 100,
  kSlotCollapseRuns = 101,
  kSlotExpandRuns = 102,
  kSlotEvaluateChain = 103,
  kSlotConvertLayout = 144,
  kSlotGatherChannels = 145,
  kSlotScatterChannels = 146,
};

enum class ChrelKernelSuiteState { kEmpty, kPortable, kSSE2 };

// Fills the table with the portable kernels and then, when `allowSSE2` and
// the processor has SSE2, with the SSE2 list. Cannot fail.
void ChrelInitKernelSuite(bool allowSSE2);

// Fills the table once per process, with SSE2 allowed.
void ChrelEnsureKernelSuite();

// Which list the table was last filled from.
ChrelKernelSuiteState ChrelGetKernelSuiteState();

// The entry in a slot now (null for a slot whose family has no kernel).
ChrelKernelEntry ChrelKernelAt(int slot);
// The entry of the portable list for a slot.
ChrelKernelEntry ChrelPortableKernel(int slot);
// The entry the SSE2 list holds for a slot (its portable entry for a slot
// outside the list or without an SSE2 form in this build).
ChrelKernelEntry ChrelSSE2ListKernel(int slot);
// The slots of the SSE2 list, 87 of them.
inline constexpr int kChrelSSE2PairCount = 87;
extern const uint8_t kChrelSSE2Slots[kChrelSSE2PairCount];

// A kernel as a table entry.
template <class Kernel>
ChrelKernelEntry ChrelEntry(Kernel kernel) {
  return reinterpret_cast<ChrelKernelEntry>(kernel);
}

// A slot's kernel as its own type.
template <class Kernel>
Kernel ChrelKernel(int slot) {
  return reinterpret_cast<Kernel>(ChrelKernelAt(slot));
}

// The dispatching and byte kernels, called through their slots.
void FillBytes(void* destination, uint32_t count, uint32_t value);
void CopyBytes(const void* source, void* destination, uint32_t count);
void CopyInvertedBytes(const void* source, void* destination, uint32_t count);
void ApplyStep(float* data, uint32_t count, uint32_t stride,
               const ICCKernelRecord* record);
void UnpackChunk(const void* source, float* data, uint32_t count,
                 uint32_t stride, const void* inputRecord);
void PackChunk(void* destination, const float* data, uint32_t count,
               uint32_t stride, const void* outputRecord);

// The slot of an op code, input kind or output kind; -1 for none.
[[nodiscard]] int ChrelStepSlot(int32_t opCode);
[[nodiscard]] int ChrelInputSlot(int32_t kind);
[[nodiscard]] int ChrelOutputSlot(int32_t kind);

}  // namespace chrel
