// Memory: blocks handed out by an allocator (bulk pixel and table memory,
// 16-byte aligned), small owned heap buffers, and shared byte blocks that
// copy on write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class dng_memory_allocator;

// Byte count of a width x height x planes x sample-size block, computed in
// 64 bits; memory-full when it does not fit a block's 32-bit size.
uint32_t ComputeBlockByteCount(uint32_t width, uint32_t height, uint32_t planes,
                               uint32_t sampleSize);

// A block with a logical size and a 16-byte aligned buffer. Owned by one
// object at a time; subclasses own the memory.
class dng_memory_block {
 public:
  virtual ~dng_memory_block() = default;
  dng_memory_block(const dng_memory_block&) = delete;
  dng_memory_block& operator=(const dng_memory_block&) = delete;

  void* Data() { return fBuffer; }
  const void* Data() const { return fBuffer; }

  uint8_t* Buffer_uint8() { return static_cast<uint8_t*>(fBuffer); }
  const uint8_t* Buffer_uint8() const {
    return static_cast<const uint8_t*>(fBuffer);
  }

  uint32_t ByteCount() const { return fLogicalSize; }

  // A new block of the same size from `allocator`, with the same bytes.
  std::unique_ptr<dng_memory_block> Duplicate(
      dng_memory_allocator& allocator) const;

 protected:
  explicit dng_memory_block(uint32_t logicalSize) : fLogicalSize(logicalSize) {}

  void SetBuffer(void* buffer) { fBuffer = buffer; }

 private:
  uint32_t fLogicalSize;
  void* fBuffer = nullptr;
};

// A block from the C heap: size + 64 bytes, the buffer rounded up to 16.
class dng_malloc_block : public dng_memory_block {
 public:
  explicit dng_malloc_block(uint32_t logicalSize);  // memory-full on failure
  ~dng_malloc_block() override;

 private:
  void* fMalloc = nullptr;
};

class dng_memory_allocator {
 public:
  dng_memory_allocator() = default;
  virtual ~dng_memory_allocator() = default;
  dng_memory_allocator(const dng_memory_allocator&) = delete;
  dng_memory_allocator& operator=(const dng_memory_allocator&) = delete;

  // A block of `size` bytes (contents undefined); memory-full on failure.
  virtual std::unique_ptr<dng_memory_block> NewBlock(uint32_t size);
};

// The process-wide allocator used when a host was given none.
dng_memory_allocator& DefaultMemoryAllocator();

// A plain owned heap buffer, null when empty. Not copyable.
class dng_owned_buffer {
 public:
  dng_owned_buffer() = default;
  explicit dng_owned_buffer(uint32_t size) { Reallocate(size); }
  ~dng_owned_buffer() { Clear(); }

  dng_owned_buffer(const dng_owned_buffer&) = delete;
  dng_owned_buffer& operator=(const dng_owned_buffer&) = delete;
  dng_owned_buffer(dng_owned_buffer&& other) noexcept : fBuffer(other.fBuffer) {
    other.fBuffer = nullptr;
  }
  dng_owned_buffer& operator=(dng_owned_buffer&& other) noexcept;

  // Frees the buffer, then (for a size above 0) allocates `size` bytes,
  // contents undefined. Memory-full leaves the holder empty.
  void Reallocate(uint32_t size);
  void Clear();

  void* Buffer() { return fBuffer; }
  const void* Buffer() const { return fBuffer; }
  char* Buffer_char() { return static_cast<char*>(fBuffer); }
  const char* Buffer_char() const { return static_cast<const char*>(fBuffer); }

  void Swap(dng_owned_buffer& other) noexcept {
    void* t = fBuffer;
    fBuffer = other.fBuffer;
    other.fBuffer = t;
  }

 private:
  void* fBuffer = nullptr;
};

// Bytes shared between handles, with a reference count guarded by the
// node's own mutex. Shared bytes are never written: a writer calls
// MakeUnique first.
class dng_ref_counted_block {
 public:
  dng_ref_counted_block() = default;
  explicit dng_ref_counted_block(uint32_t size) { Reserve(size); }
  dng_ref_counted_block(const dng_ref_counted_block& other);
  dng_ref_counted_block& operator=(const dng_ref_counted_block& other);
  ~dng_ref_counted_block() { Release(); }

  // Drops the current node and makes a fresh one of `size` data bytes
  // (contents undefined); 0 leaves the handle empty.
  void Reserve(uint32_t size);
  void Release();

  // Gives this handle a private copy when the node is shared.
  void MakeUnique();

  void* Data();
  const void* Data() const;
  uint32_t ByteCount() const;

 private:
  struct Node;
  void Share(Node* node);

  Node* fNode = nullptr;
};
