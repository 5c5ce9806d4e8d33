#include "source/app/RenderBlockPool.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "dng/base/dng_exceptions.h"

namespace Project {

namespace {

// A kept allocation: the malloc'ed memory and its usable size.
struct Memory {
  void* raw = nullptr;
  uint32_t capacity = 0;
};

// 64 spare bytes cover the 16-byte alignment, as the plain block does.
Memory Allocate(uint32_t size) {
  Memory m;
  m.raw = std::malloc(size_t(size) + 64u);
  if (!m.raw) ThrowOutOfMemory();
  m.capacity = size;
  return m;
}

}  // namespace

struct RenderBlockPool::Store {
  mutable std::mutex mutex;
  std::multimap<uint32_t, void*> kept;  // by capacity
  size_t keptBytes = 0;
  size_t limit = 0;
  uint64_t reuses = 0;
  int32_t reuseFill = -1;

  ~Store() {
    for (auto& [capacity, raw] : kept) std::free(raw);
  }
  // A kept allocation of at least `size` bytes and at most a quarter more.
  bool Take(uint32_t size, Memory& m) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = kept.lower_bound(size);
    if (it == kept.end() || it->first - size > size / 4) return false;
    m.capacity = it->first;
    m.raw = it->second;
    keptBytes -= it->first;
    kept.erase(it);
    ++reuses;
    if (reuseFill >= 0) std::memset(m.raw, reuseFill, size_t(m.capacity) + 64u);
    return true;
  }
  void Give(const Memory& m) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (keptBytes + m.capacity <= limit) {
        kept.emplace(m.capacity, m.raw);
        keptBytes += m.capacity;
        return;
      }
    }
    std::free(m.raw);
  }
};

class RenderBlockPool::Block : public dng_memory_block {
 public:
  Block(std::shared_ptr<Store> store, uint32_t size, const Memory& memory)
      : dng_memory_block(size), fStore(std::move(store)), fMemory(memory) {
    const uintptr_t raw = reinterpret_cast<uintptr_t>(fMemory.raw);
    SetBuffer(reinterpret_cast<void*>((raw + 15u) & ~uintptr_t(15)));
  }
  ~Block() override { fStore->Give(fMemory); }

 private:
  std::shared_ptr<Store> fStore;
  Memory fMemory;
};

RenderBlockPool::RenderBlockPool(size_t keepBytes)
    : fStore(std::make_shared<Store>()) {
  fStore->limit = keepBytes;
}

RenderBlockPool::~RenderBlockPool() = default;

std::unique_ptr<dng_memory_block> RenderBlockPool::NewBlock(uint32_t size) {
  Memory memory;
  if (!fStore->Take(size, memory)) memory = Allocate(size);
  auto* block = new (std::nothrow) Block(fStore, size, memory);
  if (!block) {
    fStore->Give(memory);
    ThrowOutOfMemory();
  }
  return std::unique_ptr<dng_memory_block>(block);
}

size_t RenderBlockPool::KeptBytes() const {
  std::lock_guard<std::mutex> lock(fStore->mutex);
  return fStore->keptBytes;
}

uint64_t RenderBlockPool::Reuses() const {
  std::lock_guard<std::mutex> lock(fStore->mutex);
  return fStore->reuses;
}

void RenderBlockPool::Release() {
  std::lock_guard<std::mutex> lock(fStore->mutex);
  for (auto& [capacity, raw] : fStore->kept) std::free(raw);
  fStore->kept.clear();
  fStore->keptBytes = 0;
}

void RenderBlockPool::SetReuseFill(int32_t byte) {
  std::lock_guard<std::mutex> lock(fStore->mutex);
  fStore->reuseFill = byte;
}

RenderBlockPool& ImagePaneBlocks() {
  // Enough for the renders of a large view on eight threads at two zoom
  // levels (fitted and zoomed in), so that zooming back and forth faults
  // no pages in: about 500 MB for the shared chart in a 1280 x 800 window.
  static RenderBlockPool pool(size_t(512) << 20);
  return pool;
}

}  // namespace Project
