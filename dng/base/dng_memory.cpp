/*
 * Implements three kinds of memory ownership on top of malloc, with every failed allocation
 * reported as memory-full. Allocators hand out aligned blocks, each owned by one holder; owned
 * buffers free their old memory before taking new; counted handles share one node until a writer
 * calls MakeUnique. A node's count changes under that node's mutex, and the handle that brings it
 * to zero frees it.
 */
#include "dng/base/dng_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_mutex.h"

uint32_t ComputeBlockByteCount(uint32_t width, uint32_t height, uint32_t planes,
                               uint32_t sampleSize) {
  // Each step multiplies two values below 2^32, so nothing wraps in 64 bits.
  uint64_t bytes = uint64_t(width) * height;
  // Checking after each product keeps the next one within 64 bits. It also means 65536 x 65536 x 0
  // throws, although the full product would be 0.
  if (bytes > UINT32_MAX) ThrowOutOfMemory();
  bytes *= planes;
  if (bytes > UINT32_MAX) ThrowOutOfMemory();
  bytes *= sampleSize;
  if (bytes > UINT32_MAX) ThrowOutOfMemory();
  return uint32_t(bytes);
}

std::unique_ptr<dng_memory_block> dng_memory_block::Duplicate(
    dng_memory_allocator& allocator) const {
  std::unique_ptr<dng_memory_block> copy = allocator.NewBlock(ByteCount());
  if (ByteCount()) std::memcpy(copy->Data(), Data(), ByteCount());
  return copy;
}

dng_malloc_block::dng_malloc_block(uint32_t logicalSize)
    : dng_memory_block(logicalSize) {
  // 64 spare bytes cover the rounding; the sum is taken in 64 bits.
  fMalloc = std::malloc(size_t(logicalSize) + 64u);
  if (!fMalloc) ThrowOutOfMemory();
  const uintptr_t raw = reinterpret_cast<uintptr_t>(fMalloc);
  // An address ending in hex 8 moves up 8 bytes, and the largest move is 15. The buffer may
  // therefore differ from fMalloc, which is kept because free needs the original address.
  SetBuffer(reinterpret_cast<void*>((raw + 15u) & ~uintptr_t(15)));
}

dng_malloc_block::~dng_malloc_block() { std::free(fMalloc); }

std::unique_ptr<dng_memory_block> dng_memory_allocator::NewBlock(
    uint32_t size) {
  dng_memory_block* block = new (std::nothrow) dng_malloc_block(size);
  if (!block) ThrowOutOfMemory();
  return std::unique_ptr<dng_memory_block>(block);
}

dng_memory_allocator& DefaultMemoryAllocator() {
  static dng_memory_allocator allocator;
  return allocator;
}

dng_owned_buffer& dng_owned_buffer::operator=(
    dng_owned_buffer&& other) noexcept {
  if (this != &other) {
    Clear();
    fBuffer = other.fBuffer;
    other.fBuffer = nullptr;
  }
  return *this;
}

void dng_owned_buffer::Clear() {
  std::free(fBuffer);
  fBuffer = nullptr;
}

void dng_owned_buffer::Reallocate(uint32_t size) {
  Clear();
  if (size == 0) return;
  fBuffer = std::malloc(size);
  if (!fBuffer) ThrowOutOfMemory();
}

// ---------------------------------------------------------------------------

// One heap allocation: this header, then the data bytes 16-byte aligned.
struct dng_ref_counted_block::Node {
  dng_mutex mutex{"dng_ref_counted_block", -1};
  uint32_t count = 1;
  uint32_t size = 0;

  // Only declared here, because sizeof(Node) needs the complete type.
  static constexpr size_t DataOffset();
  uint8_t* Data() { return reinterpret_cast<uint8_t*>(this) + DataOffset(); }
};

constexpr size_t dng_ref_counted_block::Node::DataOffset() {
  return (sizeof(Node) + 15) & ~size_t(15);
}

void dng_ref_counted_block::Reserve(uint32_t size) {
  Release();
  if (size == 0) return;
  void* raw = std::malloc(Node::DataOffset() + size_t(size));
  if (!raw) ThrowOutOfMemory();
  Node* node;
  // The node's mutex can throw while it is being made, and at that point nothing else owns the raw
  // memory.
  try {
    node = new (raw) Node;
  } catch (...) {
    std::free(raw);
    throw;
  }
  node->size = size;
  fNode = node;
}

void dng_ref_counted_block::Release() {
  Node* node = fNode;
  if (!node) return;
  fNode = nullptr;
  bool last;
  {
    dng_mutex_guard lock(node->mutex);
    last = --node->count == 0;
  }
  // The node is destroyed after the guard's scope has ended; inside it, the guard would unlock a
  // mutex that no longer exists.
  if (last) {
    node->~Node();
    std::free(node);
  }
}

// Overwrites fNode without releasing it, so the handle must already be empty: the copy constructor
// starts that way and assignment calls Release first.
void dng_ref_counted_block::Share(Node* node) {
  if (node) {
    dng_mutex_guard lock(node->mutex);
    ++node->count;
  }
  fNode = node;
}

dng_ref_counted_block::dng_ref_counted_block(
    const dng_ref_counted_block& other) {
  Share(other.fNode);  // an empty handle copies as empty
}

dng_ref_counted_block& dng_ref_counted_block::operator=(
    const dng_ref_counted_block& other) {
  if (this != &other) {
    Node* node = other.fNode;
    if (node != fNode) {
      Release();
      Share(node);
    }
  }
  return *this;
}

void dng_ref_counted_block::MakeUnique() {
  Node* old = fNode;
  if (!old) return;
  dng_mutex_guard lock(old->mutex);
  if (old->count <= 1) return;
  // The copy is made before the count drops, so a failed allocation leaves this handle and the old
  // node as they were. With three sharers, the old count goes to 2 and the new node starts at 1.
  dng_ref_counted_block fresh(old->size);
  std::memcpy(fresh.fNode->Data(), old->Data(), old->size);
  --old->count;
  fNode = fresh.fNode;
  // Emptied so that the destructor of fresh does not release the node this handle has just taken
  // over.
  fresh.fNode = nullptr;
}

void* dng_ref_counted_block::Data() { return fNode ? fNode->Data() : nullptr; }

const void* dng_ref_counted_block::Data() const {
  return fNode ? fNode->Data() : nullptr;
}

uint32_t dng_ref_counted_block::ByteCount() const {
  return fNode ? fNode->size : 0;
}
