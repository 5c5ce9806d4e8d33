/*
 * Fills and reads the process-wide table of kernel entry points, and holds the byte kernels and
 * the three dispatchers that call through it. Two constant lists are built on first use: the
 * portable one, and a copy of it with the SSE2 kernels laid over. Filling the table stores the
 * first and then, where allowed, chosen slots of the second. ApplyStep, UnpackChunk and PackChunk
 * turn a code from their record into a slot, load the entry and cast it back to its family's
 * signature. The table must be filled before the first dispatch, since until then its slots are
 * null and the dispatchers leave their data as it is.
 */
#include "chrel/kernels/chrel_kernel_suite.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "chrel/kernels/chain_evaluation.h"
#include "chrel/kernels/channel_gather.h"
#include "chrel/kernels/cmyk_grid_kernels.h"
#include "chrel/kernels/curve_kernels.h"
#include "chrel/kernels/grid_kernels.h"
#include "chrel/kernels/input_kernels.h"
#include "chrel/kernels/kernels_sse2.h"
#include "chrel/kernels/lab_grid_kernels.h"
#include "chrel/kernels/layout_convert.h"
#include "chrel/kernels/matrix_kernels.h"
#include "chrel/kernels/mixer_kernels.h"
#include "chrel/kernels/optimized_matrix_kernels.h"
#include "chrel/kernels/output_kernels.h"
#include "platform/cpu.h"

namespace chrel {

namespace {

// Drops the signature so that kernels of different types fit one array. Calling through another
// type than the original is undefined, so whoever loads the slot must cast back to exactly the
// type stored here.
template <class Kernel>
ChrelKernelEntry Entry(Kernel kernel) {
  return reinterpret_cast<ChrelKernelEntry>(kernel);
}

// The portable list, one entry per slot. Slots whose family has not been
// built yet are null; the dispatchers treat a null slot as doing nothing.
std::array<ChrelKernelEntry, kChrelKernelSlotCount> MakePortableList() {
  // The braces set every slot to null first, so a slot that nothing below writes stays null.
  std::array<ChrelKernelEntry, kChrelKernelSlotCount> list{};
  list[kSlotFillBytes] = Entry(&FillBytes);
  list[kSlotCopyBytes] = Entry(&CopyBytes);
  list[kSlotCopyInvertedBytes] = Entry(&CopyInvertedBytes);
  list[3] = Entry(&StepMatrix3by4);
  list[4] = Entry(&StepMatrix3by4Clipped);
  list[5] = Entry(&StepMatrix3by3Clipped);
  list[6] = Entry(&StepDiagonalClipped);
  list[7] = Entry(&StepColumn0Clipped);
  list[8] = Entry(&StepRow0Clipped);
  list[9] = Entry(&StepLCompandedToLab);
  list[10] = Entry(&StepLabToLCompanded);
  list[11] = Entry(&StepTable2048);
  list[12] = Entry(&StepGamma);
  list[13] = Entry(&StepSquareRoot);
  list[14] = Entry(&StepPowerCurve);
  list[15] = Entry(&StepPowerCurveWithLine);
  list[16] = Entry(&StepTable2048WithTail);
  list[17] = Entry(&StepTableN);
  list[18] = Entry(&StepTableNWithTail);
  list[29] = Entry(&StepCopyChannel0);
  list[30] = Entry(&StepSegmentedCurve);
  list[31] = Entry(&StepMatrixQbyP);
  list[kSlotApplyStep] = Entry(&ApplyStep);
  list[kSlotUnpackChunk] = Entry(&UnpackChunk);
  list[kSlotPackChunk] = Entry(&PackChunk);
  list[kSlotCollapseRuns] = Entry(&CollapseRuns);
  list[kSlotExpandRuns] = Entry(&ExpandRuns);
  list[kSlotEvaluateChain] = Entry(&EvaluateChain);
  // Each family writes its own slots through the bare pointer, with no bounds passed along; the
  // array must therefore hold all kChrelKernelSlotCount entries before these calls.
  ChrelAddGridKernels(list.data());
  ChrelAddInputKernels(list.data());
  ChrelAddOutputKernels(list.data());
  ChrelAddLayoutKernels(list.data());
  ChrelAddGatherKernels(list.data());
  ChrelAddMixerKernels(list.data());
  ChrelAddOptimizedMatrixKernels(list.data());
  ChrelAddLabGridKernels(list.data());
  ChrelAddCMYKGridKernels(list.data());
  return list;
}

// Built by the first caller and constant from then on. The language makes the initialisation of a
// local static thread-safe, so concurrent first calls wait for one build.
const std::array<ChrelKernelEntry, kChrelKernelSlotCount>& PortableList() {
  static const auto list = MakePortableList();
  return list;
}

// What the SSE2 list stores, by slot: the portable list with each family's
// SSE2 kernels over it. Slots outside the SSE2 list are never read from it.
std::array<ChrelKernelEntry, kChrelKernelSlotCount> MakeSSE2List() {
  // Starting from a copy matters: a slot that no SSE2 family overwrites keeps its portable entry,
  // and with TW_CHREL_NO_SSE2 defined the whole list equals the portable one.
  auto list = PortableList();
#ifndef TW_CHREL_NO_SSE2
  ChrelAddMatrixKernelsSSE2(list.data());
  ChrelAddCurveKernelsSSE2(list.data());
  ChrelAddGridKernelsSSE2(list.data());
  ChrelAddPixelIOKernelsSSE2(list.data());
  ChrelAddRunKernelsSSE2(list.data());
  ChrelAddLayoutKernelsSSE2(list.data());
  ChrelAddOptimizedMatrixKernelsSSE2(list.data());
  ChrelAddCMYKGridKernelsSSE2(list.data());
#endif
  return list;
}

const std::array<ChrelKernelEntry, kChrelKernelSlotCount>& SSE2List() {
  static const auto list = MakeSSE2List();
  return list;
}

// Static storage, so the entries are null until the first fill.
std::array<std::atomic<ChrelKernelEntry>, kChrelKernelSlotCount> gTable{};
std::atomic<ChrelKernelSuiteState> gState{ChrelKernelSuiteState::kEmpty};

std::mutex& FillLock() {
  static std::mutex lock;
  return lock;
}

bool gFilled = false;  // guarded by FillLock

}  // namespace

// Only the slots named here are taken from the SSE2 list, so a new SSE2 kernel also needs its slot
// added and kChrelSSE2PairCount raised; now 41 + 46 = 87. Slot numbers end at 179 and fit a byte.
const uint8_t kChrelSSE2Slots[kChrelSSE2PairCount] = {
    // SSE2 kernels.
    3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 19, 20, 21, 24, 25, 48, 50, 52, 64,
    76, 78, 80, 92, 101, 102, 105, 111, 113, 138, 139, 140, 141, 142, 143, 147,
    148, 149, 165, 168,
    // Portable kernels stored again.
    14, 15, 22, 23, 26, 49, 51, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 65,
    66, 67, 69, 71, 72, 73, 74, 77, 79, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90,
    91, 93, 94, 95, 96, 97, 98, 99};

// Does not take FillLock or set gFilled, so a ChrelEnsureKernelSuite that has not yet filled the
// table will still do so afterwards, with SSE2 allowed.
void ChrelInitKernelSuite(bool allowSSE2) {
  const auto& portable = PortableList();
  // Stored first in full, so that slots outside kChrelSSE2Slots are right for either outcome.
  // During a refill another thread may meet a mix of both lists; both hold the same signature for
  // a slot, so a call works with either entry.
  for (int slot = 0; slot < kChrelKernelSlotCount; ++slot)
    gTable[size_t(slot)].store(portable[size_t(slot)],
                               std::memory_order_relaxed);
  const bool sse2 = allowSSE2 && platform::ProcessorHasSSE2();
  if (sse2) {
    const auto& list = SSE2List();
    for (uint8_t slot : kChrelSSE2Slots)
      gTable[slot].store(list[slot], std::memory_order_relaxed);
  }
  // Names the list chosen, not the kernels in it: kSSE2 is also reported in a build where the SSE2
  // list holds portable entries only.
  gState.store(sse2 ? ChrelKernelSuiteState::kSSE2
                    : ChrelKernelSuiteState::kPortable);
}

void ChrelEnsureKernelSuite() {
  // Held during the whole fill, so a second thread returns only once the table is complete. The
  // lock also makes the relaxed stores visible to each thread that has passed through here.
  std::lock_guard<std::mutex> guard(FillLock());
  if (gFilled) return;
  ChrelInitKernelSuite(true);
  gFilled = true;
}

ChrelKernelSuiteState ChrelGetKernelSuiteState() { return gState.load(); }

ChrelKernelEntry ChrelKernelAt(int slot) {
  if (slot < 0 || slot >= kChrelKernelSlotCount) return nullptr;
  return gTable[size_t(slot)].load(std::memory_order_relaxed);
}

ChrelKernelEntry ChrelPortableKernel(int slot) {
  if (slot < 0 || slot >= kChrelKernelSlotCount) return nullptr;
  return PortableList()[size_t(slot)];
}

ChrelKernelEntry ChrelSSE2ListKernel(int slot) {
  if (slot < 0 || slot >= kChrelKernelSlotCount) return nullptr;
  return SSE2List()[size_t(slot)];
}

// The op code is the index: op 1 gives slot 4, op 8 gives slot 3. Ops 0 and 21 have no slot, nor
// has a code outside 0 to 22.
int ChrelStepSlot(int32_t op) {
  static constexpr int8_t kSlots[23] = {-1, 4,  5,  6,  7,  8,  9,  10,
                                        3,  11, 12, 13, 14, 15, 16, 17,
                                        18, 28, 27, 31, 30, -1, 29};
  return (op >= 0 && op <= 22) ? kSlots[op] : -1;
}

// Maps kinds 23 to 64 one to one onto slots 33 to 74. Kind 53 is out of sequence: it takes slot
// 52, which is why kinds 42 to 52 shift by 11 (42 to 53, 52 to 63) and kind 54 returns to a shift
// of 10, slot 64.
int ChrelInputSlot(int32_t kind) {
  if (kind >= 23 && kind <= 41) return kind + 10;
  if (kind >= 42 && kind <= 52) return kind + 11;
  if (kind == 53) return 52;
  if (kind >= 54 && kind <= 64) return kind + 10;
  return -1;
}

// Maps kinds 65 to 88 one to one onto slots 76 to 99, with kind 80 out of sequence on slot 80:
// kind 68 gives 79, 69 gives 81, 79 gives 91 and 81 gives 92.
int ChrelOutputSlot(int32_t kind) {
  if (kind >= 65 && kind <= 68) return kind + 11;
  if (kind >= 69 && kind <= 79) return kind + 12;
  if (kind == 80) return 80;
  if (kind >= 81 && kind <= 88) return kind + 11;
  return -1;
}

void FillBytes(void* destination, uint32_t count, uint32_t value) {
  uint8_t* d = static_cast<uint8_t*>(destination);
  const uint8_t byte = uint8_t(value);
  // Single bytes until the destination is on a four-byte boundary; the count is tested too, as a
  // short fill may end before reaching one.
  while (count > 0 && (reinterpret_cast<uintptr_t>(d) & 3) != 0) {
    *d++ = byte;
    --count;
  }
  // Repeats the low byte four times: a value of 0x1AB is cut to 0xAB and gives 0xABABABAB.
  const uint32_t word = byte * 0x01010101u;
  for (; count >= 16; count -= 16, d += 16)
    for (int k = 0; k < 4; ++k) std::memcpy(d + 4 * k, &word, 4);
  for (; count >= 4; count -= 4, d += 4) std::memcpy(d, &word, 4);
  while (count-- > 0) *d++ = byte;
}

void CopyBytes(const void* source, void* destination, uint32_t count) {
  // memmove allows the ranges to overlap, and a count of zero never touches the pointers.
  if (count) std::memmove(destination, source, count);
}

void CopyInvertedBytes(const void* source, void* destination, uint32_t count) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  // When the two addresses differ in their low two bits, no head loop can align both. The bytes
  // are then copied first and inverted in place, with source and destination the same.
  if (((reinterpret_cast<uintptr_t>(s) ^ reinterpret_cast<uintptr_t>(d)) & 3) !=
      0) {
    CopyBytes(s, d, count);
    s = d;
  }
  while (count > 0 && (reinterpret_cast<uintptr_t>(d) & 3) != 0) {
    *d++ = uint8_t(~*s++);
    --count;
  }
  for (; count >= 4; count -= 4, s += 4, d += 4) {
    uint32_t word;
    std::memcpy(&word, s, 4);
    word = ~word;
    std::memcpy(d, &word, 4);
  }
  while (count-- > 0) *d++ = uint8_t(~*s++);
}

void ApplyStep(float* data, uint32_t count, uint32_t stride,
               const ICCKernelRecord* record) {
  const int32_t op = record->opCode;
  const int slot = ChrelStepSlot(op);
  if (slot < 0) return;
  ChrelKernelEntry entry = ChrelKernelAt(slot);
  if (!entry) return;
  // These two kernels have no parameter for the words, so they need their own cast; the choice
  // must follow the op, since the entry itself carries no type.
  if (op == kOpLCompandedToLab || op == kOpLabToLCompanded)
    reinterpret_cast<ChrelChunkKernel>(entry)(data, count, stride);
  else
    reinterpret_cast<ChrelStepKernel>(entry)(data, count, stride,
                                             record->words);
}

void UnpackChunk(const void* source, float* data, uint32_t count,
                 uint32_t stride, const void* inputRecord) {
  // The kind is the first four bytes of the record, copied out because the record comes as an
  // untyped pointer.
  int32_t kind;
  std::memcpy(&kind, inputRecord, 4);
  const int slot = ChrelInputSlot(kind);
  if (slot < 0) return;
  ChrelKernelEntry entry = ChrelKernelAt(slot);
  if (!entry) return;
  // Kinds up to 37 read settings from the record; the later ones are stored under a type without
  // that parameter, so the limit must match the signatures of the kernels in the slots.
  if (kind <= 37)
    reinterpret_cast<ChrelUnpackKernel>(entry)(source, data, count, stride,
                                               inputRecord);
  else
    reinterpret_cast<ChrelUnpackKernel4>(entry)(source, data, count, stride);
}

void PackChunk(void* destination, const float* data, uint32_t count,
               uint32_t stride, const void* outputRecord) {
  int32_t kind;
  std::memcpy(&kind, outputRecord, 4);
  const int slot = ChrelOutputSlot(kind);
  if (slot < 0) return;
  ChrelKernelEntry entry = ChrelKernelAt(slot);
  if (!entry) return;
  reinterpret_cast<ChrelPackKernel>(entry)(destination, data, count, stride);
}

}  // namespace chrel
