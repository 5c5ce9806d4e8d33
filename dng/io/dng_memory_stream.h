// A stream kept in memory as fixed-size pages from an allocator.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/base/dng_memory.h"
#include "dng/io/dng_stream.h"

class dng_memory_stream : public dng_stream {
 public:
  static constexpr uint32_t kDefaultPageSize = 64 * 1024;

  explicit dng_memory_stream(dng_memory_allocator& allocator,
                             dng_abort_sniffer* sniffer = nullptr,
                             uint32_t pageSize = kDefaultPageSize);
  ~dng_memory_stream() override;

  // Counts allocated pages, which can be more than the length needs after a resize to a shorter
  // one.
  uint32_t PageCount() const { return uint32_t(fPages.size()); }
  uint32_t PageSize() const { return fPageSize; }

  void CopyToStream(dng_stream& dstStream, uint64_t count) override;

 protected:
  uint64_t QueryLength() override;
  void ReadAt(void* data, uint32_t count, uint64_t offset) override;
  void ResizeTo(uint64_t length) override;
  void WriteAt(const void* data, uint32_t count, uint64_t offset) override;

 private:
  // Must outlive the stream, since growth allocates through it.
  dng_memory_allocator& fAllocator;
  uint32_t fPageSize;
  // Page i holds the bytes from i x fPageSize on.
  std::vector<std::unique_ptr<dng_memory_block>> fPages;
  // Logical length, kept at or below PageCount() x fPageSize; ReadAt relies on that when it
  // indexes the pages.
  uint64_t fMemoryLength = 0;
};
