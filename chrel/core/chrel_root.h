// The base of every colour-engine object and the allocation of engine
// objects through the caller's allocator. Each block handed out is preceded
// by a header naming the free callback and its user data, so an object can
// be freed without knowing which context made it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chrel/core/chrel_status.h"

namespace chrel {

class ChrelGlobals;

// The caller's allocator: the first three callback fields of the client
// record.
struct ChrelAllocator {
  ChrelAllocateProc allocate = nullptr;
  ChrelFreeProc free = nullptr;
  void* userData = nullptr;
};

// Allocates `size` bytes behind a header; 'memF' when the callback gives
// nothing. The result is aligned as the callback's blocks are, plus the
// header size (a multiple of the strictest fundamental alignment).
void* ChrelObjectAlloc(size_t size, const ChrelAllocator& allocator);
// Frees a block of ChrelObjectAlloc through its header; null is ignored.
void ChrelObjectFree(void* block);

// The owner value every destroyed object is left with.
inline constexpr uintptr_t kChrelDeadOwner = 3735928559u;

class ChrelRoot {
 public:
  explicit ChrelRoot(ChrelGlobals* owner) : fOwner(owner) {}
  virtual ~ChrelRoot();
  ChrelRoot(const ChrelRoot&) = delete;
  ChrelRoot& operator=(const ChrelRoot&) = delete;

  // Validates the engine objects this one refers to; the base has none.
  virtual void CheckOwner() {}

  ChrelGlobals* Owner() const { return fOwner; }

  // Engine objects live in blocks of ChrelObjectAlloc:
  //   new (allocator) Kind(...)
  static void* operator new(size_t size, const ChrelAllocator& allocator) {
    return ChrelObjectAlloc(size, allocator);
  }
  static void operator delete(void* block, const ChrelAllocator&) {
    ChrelObjectFree(block);
  }
  static void operator delete(void* block) { ChrelObjectFree(block); }

 protected:
  ChrelGlobals* fOwner;
};

}  // namespace chrel
