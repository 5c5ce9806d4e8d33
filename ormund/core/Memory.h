// Memory functions over the C runtime heap, the process heap and movable
// memory. Allocation never returns null: failures throw CSystemError 14
// (out of memory), after one retry when a memory releaser is present.
#pragma once

#include <cstdint>

#include "platform/heap.h"

namespace Ormund {

// Something that can give memory back to the system on request: the virtual
// heap of the pixmap layer. MakeRoom never throws and reports nothing.
class CMemoryReleaser {
 public:
  virtual ~CMemoryReleaser();
  // Releases at least `bytes` (plus its own margin) as far as it can.
  virtual void MakeRoom(uint32_t bytes) = 0;
};

// The releaser's owner installs a lookup that answers its existing instance
// and never creates one; without a lookup (or with a null answer) allocations
// are not retried.
using MemoryReleaserLookup = CMemoryReleaser* (*)();
void SetMemoryReleaserLookup(MemoryReleaserLookup lookup);
CMemoryReleaser* CurrentMemoryReleaser();

// Runs `attempt`; when it throws and a releaser exists, asks the releaser to
// make room for `size` bytes and runs it exactly once more.
template <class F>
auto AttemptWithRetry(uint32_t size, F&& attempt) -> decltype(attempt()) {
  CMemoryReleaser* releaser = CurrentMemoryReleaser();
  if (!releaser) return attempt();
  try {
    return attempt();
  } catch (...) {
    releaser->MakeRoom(size);
  }
  return attempt();
}

// C runtime heap.
void* AllocateMemory(uint32_t size, bool zero);
void* ReallocateMemory(void* address, uint32_t size);
void FreeMemory(void* address);

// Process heap.
void* AllocateHeapMemory(uint32_t size, bool zero);
void* ReallocateHeapMemory(void* address, uint32_t size);
void FreeHeapMemory(void* address);
uint32_t HeapMemorySize(const void* address);

// Movable memory, owned by the caller through its handle.
using GlobalMemoryHandle = platform::MovableHandle;
GlobalMemoryHandle AllocateGlobalMemory(uint32_t size);
GlobalMemoryHandle ReallocateGlobalMemory(GlobalMemoryHandle handle, uint32_t size);
void FreeGlobalMemory(GlobalMemoryHandle handle);
uint32_t GlobalMemorySize(GlobalMemoryHandle handle);
void* LockGlobalMemory(GlobalMemoryHandle handle);
void UnlockGlobalMemory(GlobalMemoryHandle handle);
void* GlobalMemoryAddress(GlobalMemoryHandle handle);
GlobalMemoryHandle GlobalMemoryHandleOf(const void* address);

uint64_t TotalPhysicalMemory();
uint64_t TotalVirtualMemory();

// Overlap-safe copy (source first, destination second).
void CopyBytes(const void* source, void* destination, uint32_t count);

}  // namespace Ormund
