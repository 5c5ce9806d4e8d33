// The string pool of the layout language: names and strings of variables are
// appended to large blocks that never move and die with the pool, so that
// defining a variable costs no string allocation in the common case.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace Ormund {

class CQelStringPool {
 public:
  CQelStringPool() = default;
  CQelStringPool(const CQelStringPool&) = delete;
  CQelStringPool& operator=(const CQelStringPool&) = delete;

  // A zero-terminated copy of the n bytes; it lives as long as the pool.
  const char* Copy(const char* text, size_t n);

  size_t BlockCount() const { return fBlocks.size(); }
  size_t BlockSize(size_t i) const { return fBlocks[i].size; }

  static constexpr size_t kBlockSize = 3900;

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size;
  };
  std::vector<Block> fBlocks;
  char* fPosition = nullptr;
  size_t fLeft = 0;
};

}  // namespace Ormund
