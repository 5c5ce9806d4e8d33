/*
 * Provides two kinds of memory on top of malloc. Heap blocks carry their size in a header just
 * before the address handed out, so such an address must go back through these functions and never
 * straight to free. Movable blocks are reached through a separately allocated handle, and a
 * mutex-guarded registry leads from the storage address back to it. Allocation, resizing and
 * release keep that registry in step with the storage.
 */
#include "platform/heap.h"

#include <sys/resource.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace platform {

namespace {

// A heap block is preceded by a header holding its requested size; the
// header keeps the 16-byte alignment of the C runtime's blocks.
struct alignas(16) HeapHeader {
  size_t size;
};
constexpr size_t kHeader = sizeof(HeapHeader);

HeapHeader* HeaderOf(const void* block) {
  return reinterpret_cast<HeapHeader*>(const_cast<char*>(static_cast<const char*>(block)) -
                                       kHeader);
}

void* Payload(void* base) { return static_cast<char*>(base) + kHeader; }

}  // namespace

void* HeapAllocate(size_t size, bool zero) {
  // Guards the sum below: a size near SIZE_MAX would wrap to a tiny allocation. A size of 0 still
  // gets a header and a non-null address.
  if (size > SIZE_MAX - kHeader) return nullptr;
  void* base = zero ? std::calloc(1, kHeader + size) : std::malloc(kHeader + size);
  if (!base) return nullptr;
  static_cast<HeapHeader*>(base)->size = size;
  return Payload(base);
}

void* HeapReallocate(void* block, size_t size) {
  if (!block) return HeapAllocate(size, false);
  if (size > SIZE_MAX - kHeader) return nullptr;
  // The size passed is never 0, so realloc cannot take this as a request to free. The header moves
  // with the data, and on failure the old block and its recorded size stay as they were.
  void* base = std::realloc(HeaderOf(block), kHeader + size);
  if (!base) return nullptr;
  static_cast<HeapHeader*>(base)->size = size;
  return Payload(base);
}

void HeapRelease(void* block) {
  if (block) std::free(HeaderOf(block));
}

size_t HeapBlockSize(const void* block) { return block ? HeaderOf(block)->size : 0; }

struct MovableBlock {
  void* data = nullptr;
  size_t size = 0;
  int locks = 0;
};

namespace {

// Maps storage addresses back to their handles.
struct MovableRegistry {
  std::mutex mutex;
  std::unordered_map<const void*, MovableHandle> byAddress;
};

// Allocated once and never destroyed, so handles can still be released while static objects are
// being torn down.
MovableRegistry& MovableRegistryOf() {
  static MovableRegistry* registry = new MovableRegistry;
  return *registry;
}

}  // namespace

MovableHandle MovableAllocate(size_t size) {
  auto* handle = new (std::nothrow) MovableBlock;
  if (!handle) return nullptr;
  // Always hold some storage so that every handle has a distinct address.
  handle->data = std::malloc(size ? size : 1);
  if (!handle->data) {
    delete handle;
    return nullptr;
  }
  handle->size = size;
  MovableRegistry& r = MovableRegistryOf();
  try {
    std::lock_guard<std::mutex> guard(r.mutex);
    // Inserting may throw for lack of memory; the handler then undoes both allocations, so the
    // caller gets a registered handle or null.
    r.byAddress[handle->data] = handle;
  } catch (...) {
    std::free(handle->data);
    delete handle;
    return nullptr;
  }
  return handle;
}

bool MovableReallocate(MovableHandle handle, size_t size) {
  if (!handle) return false;
  MovableRegistry& r = MovableRegistryOf();
  // Held across realloc: another thread may be given the freed old address at once, and must not
  // register it until the stale entry is gone.
  std::lock_guard<std::mutex> guard(r.mutex);
  void* moved = std::realloc(handle->data, size ? size : 1);
  if (!moved) return false;
  if (moved != handle->data) {
    r.byAddress.erase(handle->data);
    try {
      r.byAddress[moved] = handle;
    } catch (...) {
      // The storage moved but cannot be found by address; the handle stays usable.
    }
    handle->data = moved;
  }
  handle->size = size;
  return true;
}

void MovableRelease(MovableHandle handle) {
  if (!handle) return;
  {
    MovableRegistry& r = MovableRegistryOf();
    std::lock_guard<std::mutex> guard(r.mutex);
    // The entry goes before the storage is freed. In the other order, a new block could reuse the
    // address and lose its own entry here.
    r.byAddress.erase(handle->data);
  }
  std::free(handle->data);
  delete handle;
}

size_t MovableSize(MovableHandle handle) { return handle ? handle->size : 0; }

void* MovableLock(MovableHandle handle) {
  if (!handle) return nullptr;
  // Resizing does not consult this count, so the address returned holds only until the next
  // MovableReallocate or MovableRelease.
  ++handle->locks;
  return handle->data;
}

void MovableUnlock(MovableHandle handle) {
  if (handle && handle->locks > 0) --handle->locks;
}

MovableHandle MovableHandleOf(const void* address) {
  if (!address) return nullptr;
  MovableRegistry& r = MovableRegistryOf();
  std::lock_guard<std::mutex> guard(r.mutex);
  auto it = r.byAddress.find(address);
  return it == r.byAddress.end() ? nullptr : it->second;
}

uint64_t TotalPhysicalMemory() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  // Both factors are widened first, so the product is formed in 64 bits even where long has 32.
  return uint64_t(pages) * uint64_t(pageSize);
}

uint64_t TotalVirtualMemory() {
  // The user half of a 48-bit address space, unless a limit is set.
  constexpr uint64_t kAddressSpace = uint64_t(1) << 47;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      uint64_t(limit.rlim_cur) < kAddressSpace)
    return uint64_t(limit.rlim_cur);
  return kAddressSpace;
}

}  // namespace platform
