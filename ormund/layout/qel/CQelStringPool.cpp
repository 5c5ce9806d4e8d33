#include "ormund/layout/qel/CQelStringPool.h"

#include <algorithm>
#include <cstring>

namespace Ormund {

const char* CQelStringPool::Copy(const char* text, size_t n) {
  if (n + 1 > fLeft) {
    // The rest of the current block stays unused: strings never move.
    const size_t size = std::max(kBlockSize, n + 1);
    fBlocks.push_back(Block{std::make_unique<char[]>(size), size});
    fPosition = fBlocks.back().bytes.get();
    fLeft = size;
  }
  char* copy = fPosition;
  if (n) std::memcpy(copy, text, n);
  copy[n] = 0;
  fPosition += n + 1;
  fLeft -= n + 1;
  return copy;
}

}  // namespace Ormund
