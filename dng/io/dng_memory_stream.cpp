/*
 * Maps stream offsets onto equal pages: the offset divided by the page size picks the page, the
 * remainder the byte in it. WriteAt grows the page list through ResizeTo before copying, ReadAt
 * refuses ranges beyond the logical length, and CopyToStream hands large ranges to the target
 * straight from the pages.
 */
#include "dng/io/dng_memory_stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "dng/base/dng_exceptions.h"

dng_memory_stream::dng_memory_stream(dng_memory_allocator& allocator,
                                     dng_abort_sniffer* sniffer,
                                     uint32_t pageSize)
    : dng_stream(sniffer, 4096, kUnknownOffset),
      fAllocator(allocator),
      fPageSize(pageSize) {
  if (pageSize == 0) ThrowProgramError("memory stream page size 0");
}

dng_memory_stream::~dng_memory_stream() = default;

uint64_t dng_memory_stream::QueryLength() { return fMemoryLength; }

void dng_memory_stream::ReadAt(void* data, uint32_t count, uint64_t offset) {
  // Comparing with the bytes left avoids computing offset + count, which could wrap.
  if (offset > fMemoryLength || count > fMemoryLength - offset) {
    ThrowEndOfFile();
  }
  uint8_t* dst = static_cast<uint8_t*>(data);
  while (count) {
    const uint64_t page = offset / fPageSize;
    const uint32_t inPage = uint32_t(offset % fPageSize);
    // With 65536-byte pages, 100 bytes at offset 65500 split into 36 from page 0 and 64 from page
    // 1.
    const uint32_t part = std::min(count, fPageSize - inPage);
    std::memcpy(dst, fPages[page]->Buffer_uint8() + inPage, part);
    dst += part;
    offset += part;
    count -= part;
  }
}

void dng_memory_stream::ResizeTo(uint64_t length) {
  // Pages are added but not released here: a shorter length keeps them for later growth.
  while (uint64_t(fPages.size()) * fPageSize < length) {
    if (fPages.size() == fPages.capacity()) {
      const size_t capacity = fPages.capacity();
      try {
        fPages.reserve(std::max(capacity + 32, 2 * capacity));
      } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
      } catch (const std::length_error&) {
        ThrowOutOfMemory();
      }
    }
    fPages.push_back(fAllocator.NewBlock(fPageSize));
  }
  fMemoryLength = length;
}

void dng_memory_stream::WriteAt(const void* data, uint32_t count,
                                uint64_t offset) {
  const uint64_t end = offset + count;
  // The maximum keeps a write inside the stream from shortening it.
  ResizeTo(std::max(fMemoryLength, end));
  const uint8_t* src = static_cast<const uint8_t*>(data);
  while (count) {
    const uint64_t page = offset / fPageSize;
    const uint32_t inPage = uint32_t(offset % fPageSize);
    const uint32_t part = std::min(count, fPageSize - inPage);
    std::memcpy(fPages[page]->Buffer_uint8() + inPage, src, part);
    src += part;
    offset += part;
    count -= part;
  }
}

void dng_memory_stream::CopyToStream(dng_stream& dstStream, uint64_t count) {
  if (count < 65536) {
    dng_stream::CopyToStream(dstStream, count);
    return;
  }
  // Buffered writes must reach the pages before the pages are read directly.
  FlushWriteBuffer();
  const uint64_t start = Position();
  const uint64_t length = TotalLength();
  if (start > length || count > length - start) ThrowEndOfFile();

  uint64_t offset = start;
  uint64_t left = count;
  while (left) {
    const uint64_t page = offset / fPageSize;
    const uint32_t inPage = uint32_t(offset % fPageSize);
    const uint32_t part =
        uint32_t(std::min<uint64_t>(left, fPageSize - inPage));
    dstStream.WriteBytes(fPages[page]->Buffer_uint8() + inPage, part);
    offset += part;
    left -= part;
  }
  // The loop did not move this stream's own position, so it is set behind the copied range.
  SeekForReading(start + count);
}
