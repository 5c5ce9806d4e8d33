#include "chrel/core/chrel_root.h"

#include <cstddef>

namespace chrel {

namespace {

// Padded so the block after it keeps the allocator's alignment.
struct alignas(alignof(std::max_align_t)) AllocationHeader {
  ChrelFreeProc free;
  void* userData;
};

}  // namespace

void* ChrelObjectAlloc(size_t size, const ChrelAllocator& allocator) {
  if (size > SIZE_MAX - sizeof(AllocationHeader))
    ThrowChrelException(kChrelOutOfMemory);
  void* raw =
      allocator.allocate(size + sizeof(AllocationHeader), allocator.userData);
  if (!raw) ThrowChrelException(kChrelOutOfMemory);
  auto* header = static_cast<AllocationHeader*>(raw);
  header->free = allocator.free;
  header->userData = allocator.userData;
  return header + 1;
}

void ChrelObjectFree(void* block) {
  if (!block) return;
  AllocationHeader* header = static_cast<AllocationHeader*>(block) - 1;
  header->free(header, header->userData);
}

ChrelRoot::~ChrelRoot() {
  // Kept from the original design; stale handles are refused by the live
  // sets (chrel_globals.h), never by reading this field after the free.
  fOwner = reinterpret_cast<ChrelGlobals*>(kChrelDeadOwner);
}

}  // namespace chrel
