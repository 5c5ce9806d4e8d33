/*
 * Puts 32-bit sizes and exceptions over three allocators: the C runtime heap, and the platform's
 * process heap and movable memory. An allocating call wraps its request in a lambda that throws on
 * failure, and AttemptWithRetry runs that lambda, calling on the installed releaser between two
 * tries. Reallocating a null address or handle falls back to a fresh allocation. Blocks of the
 * three families are not interchangeable, so a block must go back through the release function of
 * the family that made it.
 */
#include "ormund/core/Memory.h"

#include <cstdlib>
#include <cstring>

#include "ormund/core/CException.h"

namespace Ormund {

namespace {
MemoryReleaserLookup gReleaserLookup = nullptr;
}

CMemoryReleaser::~CMemoryReleaser() = default;

void SetMemoryReleaserLookup(MemoryReleaserLookup lookup) { gReleaserLookup = lookup; }

CMemoryReleaser* CurrentMemoryReleaser() { return gReleaserLookup ? gReleaserLookup() : nullptr; }

void* AllocateMemory(uint32_t size, bool zero) {
  return AttemptWithRetry(size, [&] {
    // A null for a zero size is passed on, since the C runtime may return null there without
    // having failed.
    void* p = zero ? std::calloc(size, 1) : std::malloc(size);
    if (!p && size != 0) throw CSystemError(kErrorOutOfMemory);
    return p;
  });
}

void* ReallocateMemory(void* address, uint32_t size) {
  if (!address) return AllocateMemory(size, false);
  if (size == 0) {
    // What the C runtime does for a zero-size reallocation, made explicit.
    std::free(address);
    return nullptr;
  }
  return AttemptWithRetry(size, [&] {
    // A failed realloc leaves the old block valid, so the second try can use the same address and
    // the caller still owns it after the exception.
    void* p = std::realloc(address, size);
    if (!p) throw CSystemError(kErrorOutOfMemory);
    return p;
  });
}

void FreeMemory(void* address) { std::free(address); }

void* AllocateHeapMemory(uint32_t size, bool zero) {
  return AttemptWithRetry(size, [&] {
    void* p = platform::HeapAllocate(size, zero);
    if (!p) throw CSystemError(kErrorOutOfMemory);
    return p;
  });
}

void* ReallocateHeapMemory(void* address, uint32_t size) {
  if (!address) return AllocateHeapMemory(size, false);
  uint32_t current = HeapMemorySize(address);
  if (size == current) return address;
  auto attempt = [&] {
    void* p = platform::HeapReallocate(address, size);
    if (!p) throw CSystemError(kErrorOutOfMemory);
    return p;
  };
  // Only growth may call on the releaser. Shrinking from 100 bytes to 40 makes one attempt and
  // throws at once if it fails.
  return size > current ? AttemptWithRetry(size, attempt) : attempt();
}

void FreeHeapMemory(void* address) { platform::HeapRelease(address); }

uint32_t HeapMemorySize(const void* address) {
  size_t size = platform::HeapBlockSize(address);
  // A size beyond 32 bits is reported as 0 instead of being cut: 0x100000005 gives 0, not 5.
  return size > UINT32_MAX ? 0 : uint32_t(size);
}

GlobalMemoryHandle AllocateGlobalMemory(uint32_t size) {
  return AttemptWithRetry(size, [&] {
    GlobalMemoryHandle h = platform::MovableAllocate(size);
    if (!h) throw CSystemError(kErrorOutOfMemory);
    return h;
  });
}

GlobalMemoryHandle ReallocateGlobalMemory(GlobalMemoryHandle handle, uint32_t size) {
  if (!handle) return AllocateGlobalMemory(size);
  uint32_t current = GlobalMemorySize(handle);
  if (size == current) return handle;
  auto attempt = [&] {
    if (!platform::MovableReallocate(handle, size)) throw CSystemError(kErrorOutOfMemory);
    return handle;
  };
  return size > current ? AttemptWithRetry(size, attempt) : attempt();
}

void FreeGlobalMemory(GlobalMemoryHandle handle) { platform::MovableRelease(handle); }

uint32_t GlobalMemorySize(GlobalMemoryHandle handle) {
  size_t size = platform::MovableSize(handle);
  return size > UINT32_MAX ? 0 : uint32_t(size);
}

void* LockGlobalMemory(GlobalMemoryHandle handle) { return platform::MovableLock(handle); }

void UnlockGlobalMemory(GlobalMemoryHandle handle) { platform::MovableUnlock(handle); }

void* GlobalMemoryAddress(GlobalMemoryHandle handle) {
  void* address = platform::MovableLock(handle);
  platform::MovableUnlock(handle);
  return address;
}

GlobalMemoryHandle GlobalMemoryHandleOf(const void* address) {
  return platform::MovableHandleOf(address);
}

uint64_t TotalPhysicalMemory() { return platform::TotalPhysicalMemory(); }

uint64_t TotalVirtualMemory() { return platform::TotalVirtualMemory(); }

void CopyBytes(const void* source, void* destination, uint32_t count) {
  // memmove must not be given a null pointer even for zero bytes, so these cases leave early.
  if (count == 0 || !source || !destination) return;
  std::memmove(destination, source, count);
}

}  // namespace Ormund
