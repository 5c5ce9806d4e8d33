// Heaps: the process heap (blocks that remember their exact size), movable
// memory reached through handles, and the machine's memory totals.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Process heap. Each call returns null on failure; a failed reallocation
// leaves the old block untouched. Sizes of 0 are valid requests.
void* HeapAllocate(size_t size, bool zero);
void* HeapReallocate(void* block, size_t size);
void HeapRelease(void* block);  // null is ignored
// The size asked for when the block was made or last resized; 0 for null.
size_t HeapBlockSize(const void* block);

// Movable memory: a handle stays valid while its storage may move. Lock to
// get the address; the lock count is only bookkeeping here.
struct MovableBlock;
using MovableHandle = MovableBlock*;

MovableHandle MovableAllocate(size_t size);                 // null on failure
bool MovableReallocate(MovableHandle handle, size_t size);  // false on failure
void MovableRelease(MovableHandle handle);                  // null is ignored
size_t MovableSize(MovableHandle handle);                   // 0 for null
void* MovableLock(MovableHandle handle);                    // null for null
void MovableUnlock(MovableHandle handle);
// The handle whose storage starts at `address`, or null when none does.
MovableHandle MovableHandleOf(const void* address);

// Installed physical memory, and the address space this process may use.
uint64_t TotalPhysicalMemory();
uint64_t TotalVirtualMemory();

}  // namespace platform
