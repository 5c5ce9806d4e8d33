/*
 * Hands out string copies and raw bytes by moving a position forward through heap blocks, and
 * recycles large blocks through a per-thread list that the destructor fills and Reserve drains.
 */
#include "ormund/layout/qel/CQelStringPool.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace Ormund {

namespace {
std::vector<std::unique_ptr<char[]>>& KeptLargeBlocks() {
  thread_local std::vector<std::unique_ptr<char[]>> kept;
  return kept;
}
}  // namespace

CQelStringPool::~CQelStringPool() {
  // Pools of another block size free their blocks as usual.
  if (fBlockSize != kLargeBlockSize) return;
  auto& kept = KeptLargeBlocks();
  for (Block& block : fBlocks)
    if (block.size == kLargeBlockSize && kept.size() < kKeptLargeBlocks)
      kept.push_back(std::move(block.bytes));
}

char* CQelStringPool::Reserve(size_t n) {
  if (n > fLeft) {
    // The rest of the current block stays unused: strings never move.
    const size_t size = std::max(fBlockSize, n);
    auto& kept = KeptLargeBlocks();
    // Kept blocks are all of the large size, so an oversized request gets a block of its own.
    if (size == kLargeBlockSize && !kept.empty()) {
      fBlocks.push_back(Block{std::move(kept.back()), size});
      kept.pop_back();
    } else {
      fBlocks.push_back(Block{std::make_unique_for_overwrite<char[]>(size), size});
    }
    fPosition = fBlocks.back().bytes.get();
    fLeft = size;
  }
  char* at = fPosition;
  fPosition += n;
  fLeft -= n;
  return at;
}

const char* CQelStringPool::Copy(const char* text, size_t n) {
  // The extra byte holds the terminator, so n = 0 still yields an empty string.
  char* copy = Reserve(n + 1);
  if (n) std::memcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}

void* CQelStringPool::Allocate(size_t n, size_t align) {
  // An address of 0x1005 at alignment 8 gives (8 - 5) % 8 = 3; an aligned one gives 0.
  const size_t pad = (align - reinterpret_cast<uintptr_t>(fPosition) % align) % align;
  if (pad + n <= fLeft) {
    fPosition += pad;
    fLeft -= pad;
  } else {
    fLeft = 0;  // a new block starts aligned (new[] aligns for any scalar)
  }
  return Reserve(n);
}

}  // namespace Ormund
