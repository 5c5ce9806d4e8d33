/*
 * Keeps paged-out tiles in one temporary file. A tile's data size picks a class, AllocateSlot
 * takes a slot from that class's free list or extends the file, and WriteTile and ReadTile move
 * the bytes through the stream, whose own mutex only counts transfers. The free lists and the end
 * offset have no lock here, so slot calls rely on the caller holding the tile mutex. Class sizes
 * are derived from the block size on each call, so it must not change once slots exist.
 */
#include "fk/runtime/fk_scratch_file.h"

#include <new>

#include "dng/base/dng_exceptions.h"
#include "fk/runtime/fk_component_slot.h"
#include "fk/runtime/fk_file_system.h"
#include "fk/runtime/fk_scratch.h"
#include "platform/positional_files.h"

namespace {

uint32_t RoundUp4096(uint32_t n) { return (n + 4095u) & ~4095u; }

}  // namespace

// ---- slot classes
// ----------------------------------------------------------------

uint32_t ScratchSlotClassCount() {
  // With the default block size of 266112 the sizes run 266240, 135168, 69632, 36864, 20480,
  // 12288, 8192, 4096, giving 8 classes. The kMaxClasses bound keeps a class index inside fFree.
  uint32_t size = RoundUp4096(ScratchBlockSize());
  uint32_t count = 1;
  while (size > 4096 && count < fk_scratch_file::kMaxClasses) {
    size = RoundUp4096(size / 2);
    ++count;
  }
  return count;
}

uint32_t ScratchSlotClassSize(uint32_t classIndex) {
  uint32_t size = RoundUp4096(ScratchBlockSize());
  for (uint32_t i = 0; i < classIndex; ++i) size = RoundUp4096(size / 2);
  return size;
}

uint32_t ScratchSlotClassFor(uint32_t dataSize) {
  const uint32_t count = ScratchSlotClassCount();
  if (dataSize > ScratchSlotClassSize(0))
    ThrowProgramError("Tile larger than a scratch slot");
  uint32_t best = 0;
  for (uint32_t i = 1; i < count; ++i) {
    // Sizes fall as the index rises, so the first class too small ends the search: 70000 bytes fit
    // 135168 but not 69632 and get class 1.
    if (ScratchSlotClassSize(i) < dataSize) break;
    best = i;
  }
  return best;
}

void FreeScratchSlot(fk_scratch_slot* slot) {
  if (!slot) return;
  // With the file gone there is no free list to return to, so a slot a tile still held is deleted
  // directly.
  if (fk_scratch_file* file = ScratchFileSlot().Get<fk_scratch_file>())
    file->FreeSlot(slot);
  else
    delete slot;
}

// ---- fk_os_concurrent_stream
// -----------------------------------------------------

fk_os_concurrent_stream::fk_os_concurrent_stream(platform::FileHandle file)
    : fFile(file), fMutex("fk_os_concurrent_stream::fWinEventsMutex") {}

fk_os_concurrent_stream::~fk_os_concurrent_stream() {
  // The content is thrown away: no flush to disk.
  platform::CloseFileNoFlush(fFile);
}

void fk_os_concurrent_stream::BeginTransfer() {
  // Held for the count only, not during the transfer, so transfers can overlap.
  dng_mutex_guard hold(fMutex);
  while (fTransfers >= kMaxTransfers) fCondition.Wait(fMutex);
  ++fTransfers;
}

void fk_os_concurrent_stream::EndTransfer() {
  dng_mutex_guard hold(fMutex);
  --fTransfers;
  fCondition.Signal();
}

void fk_os_concurrent_stream::Read(void* data, uint32_t count,
                                   uint64_t offset) {
  BeginTransfer();
  uint32_t got = 0;
  const bool ok = platform::ReadFileAt(fFile, data, count, offset, got);
  // The place is given back before the result is tested, so a failed read does not keep it.
  EndTransfer();
  if (!ok || got != count) ThrowReadFailed();
}

void fk_os_concurrent_stream::Write(const void* data, uint32_t count,
                                    uint64_t offset) {
  BeginTransfer();
  const bool ok = platform::WriteFileAt(fFile, data, count, offset);
  EndTransfer();
  if (!ok) ThrowWriteFailed();
}

// ---- fk_scratch_file
// -------------------------------------------------------------

std::unique_ptr<fk_scratch_file> fk_scratch_file::Make() {
  fk_file_system* fs = fk_file_system::Get();
  if (!fs) ThrowProgramError("Scratch file without a file system");
  const auto folder = fs->SpecialDirectory(fk_special_temporary, true);
  // Nameless and owner-only: nothing of it is left for others to find or
  // to open, whatever happens to the process.
  const platform::FileHandle file =
      platform::CreateAnonymousTempFile(NativePathOf(*folder), "fk_sdk_");
  if (file == platform::kNoFile) ThrowOpenFailed();
  return std::make_unique<fk_scratch_file>(file);
}

fk_scratch_file::fk_scratch_file(platform::FileHandle file) : fStream(file) {}

fk_scratch_file::~fk_scratch_file() {
  // Only free slots are listed here; those in use stay with their tiles.
  for (fk_scratch_slot*& head : fFree) {
    while (head) {
      fk_scratch_slot* next = head->fNext;
      delete head;
      head = next;
    }
  }
}

fk_scratch_slot* fk_scratch_file::AllocateSlot(uint32_t dataSize) {
  const uint32_t classIndex = ScratchSlotClassFor(dataSize);
  if (fk_scratch_slot* slot = fFree[classIndex]) {
    fFree[classIndex] = slot->fNext;
    slot->fNext = nullptr;
    return slot;
  }
  auto* slot = new (std::nothrow) fk_scratch_slot;
  if (!slot) ThrowOutOfMemory();
  slot->fOffset = fEnd;
  // The slot gets the full class size, not dataSize, so a later tile of the same class fits when
  // the slot is reused.
  slot->fSize = ScratchSlotClassSize(classIndex);
  slot->fClass = classIndex;
  fEnd += slot->fSize;
  return slot;
}

void fk_scratch_file::FreeSlot(fk_scratch_slot* slot) {
  if (!slot) return;
  slot->fNext = fFree[slot->fClass];
  fFree[slot->fClass] = slot;
}

void fk_scratch_file::WriteTile(fk_scratch_lock& lock, fk_scratch_tile& tile) {
  // Declared outside the try, so the tile's state and the lock come back only after the transfer
  // has ended, also when it throws.
  fk_tile_in_transit transit(lock, tile);
  try {
    fStream.Write(tile.fBuffer->Data(), tile.fDataSize, tile.fSlot->fOffset);
  } catch (...) {
    ThrowOutOfMemory();
  }
}

void fk_scratch_file::ReadTile(fk_scratch_lock& lock, fk_scratch_tile& tile) {
  fk_tile_in_transit transit(lock, tile);
  try {
    fStream.Read(tile.fBuffer->Data(), tile.fDataSize, tile.fSlot->fOffset);
  } catch (...) {
    ThrowOutOfMemory();
  }
}
