// The string pool of the layout language: names and strings of variables,
// and the variable records themselves, are appended to large blocks that
// never move and die with the pool, so that defining a variable costs no
// allocation in the common case.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace Ormund {

class CQelStringPool {
 public:
  // Blocks of at least the given size (a large build's pool takes larger
  // ones: fewer allocations).
  explicit CQelStringPool(size_t blockSize = kBlockSize) : fBlockSize(blockSize) {}
  ~CQelStringPool();
  CQelStringPool(const CQelStringPool&) = delete;
  CQelStringPool& operator=(const CQelStringPool&) = delete;

  // A zero-terminated copy of the n bytes; it lives as long as the pool.
  const char* Copy(const char* text, size_t n);
  // n uninitialised bytes at the given alignment (a power of two, at most
  // that of any scalar); they live as long as the pool.
  void* Allocate(size_t n, size_t align = alignof(std::max_align_t));

  size_t BlockCount() const { return fBlocks.size(); }
  size_t BlockSize(size_t i) const { return fBlocks[i].size; }

  static constexpr size_t kBlockSize = 3900;
  static constexpr size_t kLargeBlockSize = 64 * 1024;
  // Large blocks a pool gives back are kept, up to this many per thread,
  // for the next pool: repeated builds reuse memory already in use instead
  // of faulting in fresh pages.
  static constexpr size_t kKeptLargeBlocks = 64;

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size;
  };
  char* Reserve(size_t n);

  size_t fBlockSize;
  std::vector<Block> fBlocks;
  char* fPosition = nullptr;
  size_t fLeft = 0;
};

}  // namespace Ormund
