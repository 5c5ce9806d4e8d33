/*
 * Splits copies into pieces that stay inside one unit and locks each piece through the virtual
 * Lock of the storage kind in use. Memory and caller-owned storage form a single unit of the full
 * size, so their locks are plain pointer arithmetic after a range check. Client storage forwards
 * to the callbacks with its handle, which the object disposes of when destroyed. The factories try
 * the client first and fall back to engine memory.
 */
#include "chrel/core/chrel_scratch.h"

#include <algorithm>
#include <cstring>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_status.h"

namespace chrel {

bool ChrelScratch::InOneUnit(uint32_t offset, uint32_t length,
                             uint32_t* offsetInUnit) const {
  const uint32_t within = fUnit ? offset % fUnit : 0;
  if (offsetInUnit) *offsetInUnit = within;
  // The sum is made in 64 bits so that a huge length cannot wrap and pass. With a unit of 100,
  // offset 250 starts at 50 in its unit: length 50 fits exactly, 51 does not.
  return fUnit != 0 && uint64_t(within) + length <= fUnit;
}

void ChrelScratch::CheckRange(uint32_t offset, uint32_t length) const {
  if (uint64_t(offset) + length > fSize || !InOneUnit(offset, length))
    ThrowChrelException(kChrelScratchFailure);
}

void ChrelScratch::Read(uint32_t offset, uint32_t length, void* destination) {
  uint8_t* d = static_cast<uint8_t*>(destination);
  while (length > 0) {
    // Runs to the end of the current unit at most: with a unit of 100, offset 250 and length 120
    // give pieces of 50 and 70.
    const uint32_t piece = std::min(length, fUnit - offset % fUnit);
    {
      // The inner scope gives this lock back before the next piece is locked.
      ChrelScratchRange range(*this, offset, piece, false);
      std::memcpy(d, range.Data(), piece);
    }
    offset += piece;
    d += piece;
    length -= piece;
  }
}

void ChrelScratch::Write(uint32_t offset, uint32_t length, const void* source) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  while (length > 0) {
    const uint32_t piece = std::min(length, fUnit - offset % fUnit);
    {
      ChrelScratchRange range(*this, offset, piece, true);
      std::memcpy(range.Data(), s, piece);
    }
    offset += piece;
    s += piece;
    length -= piece;
  }
}

ChrelMemoryScratch::ChrelMemoryScratch(ChrelGlobals* context, uint32_t size)
    : ChrelScratch(context, size, size),
      fBlock(static_cast<uint8_t*>(context->Allocate(size))) {}

ChrelMemoryScratch::~ChrelMemoryScratch() { fOwner->Free(fBlock); }

void* ChrelMemoryScratch::Lock(uint32_t offset, uint32_t length, bool) {
  CheckRange(offset, length);
  return fBlock + offset;
}

ChrelClientScratch::ChrelClientScratch(ChrelGlobals* context, uint32_t size,
                                       uint32_t unit, void* handle)
    : ChrelScratch(context, size, unit), fHandle(handle) {}

ChrelClientScratch::~ChrelClientScratch() {
  if (const auto dispose = fOwner->Client().scratchDispose) dispose(fHandle);
}

void* ChrelClientScratch::Lock(uint32_t offset, uint32_t length, bool write) {
  CheckRange(offset, length);
  const auto lock = fOwner->Client().scratchLock;
  if (!lock) ThrowChrelException(kChrelScratchFailure);
  void* data = nullptr;
  const uint32_t status = lock(fHandle, offset, length, write ? 1 : 0, &data);
  if (status != kChrelOK) ThrowChrelException(status);
  // ChrelScratchRange never unlocks when its constructor throws, so the lock must be undone here.
  if (!data) {
    // Locked but no address: give the lock back before failing.
    Unlock(offset, length, write, data);
    ThrowChrelException(kChrelScratchFailure);
  }
  return data;
}

void ChrelClientScratch::Unlock(uint32_t offset, uint32_t length, bool write,
                                void* address) {
  if (const auto unlock = fOwner->Client().scratchUnlock)
    unlock(fHandle, offset, length, write ? 1 : 0, address);
}

void* ChrelROMScratch::Lock(uint32_t offset, uint32_t length, bool) {
  CheckRange(offset, length);
  return fMemory + offset;
}

ChrelScratch* ChrelMakeClientScratch(ChrelGlobals* context, uint32_t size,
                                     uint32_t hint) {
  const ChrelClientInfo& client = context->Client();
  if (!client.scratchCreate) return nullptr;
  void* handle = nullptr;
  // Preset to the full size, so a callback that leaves it alone gets one unit covering everything.
  uint32_t granted = size;
  const uint32_t status = client.scratchCreate(&handle, size, hint, &granted);
  if (status != kChrelOK) ThrowChrelException(status);
  if (!handle) return nullptr;
  // Until the object exists nothing else owns the handle, so a failure in here must dispose of it.
  try {
    // A unit of nothing could never be locked; one above the size is the
    // size.
    if (granted == 0) ThrowChrelException(kChrelScratchFailure);
    return new (context->Allocator())
        ChrelClientScratch(context, size, std::min(granted, size), handle);
  } catch (...) {
    if (client.scratchDispose) client.scratchDispose(handle);
    throw;
  }
}

ChrelScratch* ChrelMakeMemoryScratch(ChrelGlobals* context, uint32_t size) {
  return new (context->Allocator()) ChrelMemoryScratch(context, size);
}

ChrelScratch* ChrelMakeROMScratch(ChrelGlobals* context, uint32_t size,
                                  void* memory) {
  return new (context->Allocator()) ChrelROMScratch(context, size, memory);
}

ChrelScratch* ChrelMakeScratch(ChrelGlobals* context, uint32_t size,
                               uint32_t hint, bool clientOnly) {
  // Only a null result leads to the fallback; an error status from the client leaves as an
  // exception.
  if (ChrelScratch* scratch = ChrelMakeClientScratch(context, size, hint))
    return scratch;
  return clientOnly ? nullptr : ChrelMakeMemoryScratch(context, size);
}

}  // namespace chrel
