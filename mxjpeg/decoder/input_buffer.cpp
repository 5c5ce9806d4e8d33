#include "mxjpeg/decoder/input_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace MXJPEG {

DecoderInputBuffer::DecoderInputBuffer(const MXJPEGReader& reader)
    : fReader(reader) {}

DecoderInputBuffer::~DecoderInputBuffer() { Release(); }

bool DecoderInputBuffer::Allocate(int32_t capacity) {
  fCapacity = capacity;
  if (!fBuffer && capacity > 0) {
    // Three spare bytes so that a look-ahead past the data stays inside.
    fBuffer = static_cast<uint8_t*>(std::calloc(size_t(capacity) + 3, 1));
    fStart = fBuffer;
    fPosition = fBuffer;
    fValid = 0;
  }
  return fBuffer != nullptr;
}

void DecoderInputBuffer::UseMemory(const uint8_t* data, uint32_t length,
                                   int32_t capacity) {
  // An empty input still needs a start that pointer sums can use.
  static const uint8_t kNothing[1] = {};
  fMemory = data ? data : kNothing;
  fMemoryLength = data ? length : 0;
  fCapacity = capacity;
  fStart = fMemory;
  fPosition = fMemory;
  fValid = 0;
}

void DecoderInputBuffer::Release() {
  std::free(fBuffer);
  fBuffer = nullptr;
  if (!fMemory) {
    fStart = nullptr;
    fPosition = nullptr;
    fValid = 0;
  }
}

bool DecoderInputBuffer::CallRead(uint8_t* destination, uint32_t count,
                                  uint32_t* got) {
  *got = 0;
  if (!fReader.read || count == 0) return false;
  int32_t delivered = 0;
  const bool more =
      fReader.read(fReader.userData, destination, count, &delivered);
  if (delivered > 0) *got = std::min<uint32_t>(uint32_t(delivered), count);
  return more;
}

void DecoderInputBuffer::Empty() {
  if (fMemory) {
    // The window closes where the reader would stand.
    fStart += fValid;
    fPosition = fStart;
  } else {
    fPosition = fBuffer;
  }
  fValid = 0;
}

bool DecoderInputBuffer::Ensure(int32_t n) {
  if (!fStart) return false;
  const int32_t remaining = Remaining();
  if (remaining >= n) return true;
  if (!fMoreData) return false;
  int32_t held = remaining;
  if (fMemory) {
    // The refill below over memory: the window starts at the position and
    // takes up to a block of what is left.
    const uint32_t at = uint32_t(fPosition - fMemory);
    held = int32_t(std::min<uint32_t>(fMemoryLength - at, uint32_t(fCapacity)));
    fStart = fPosition;
    fValid = held;
    fMoreData = held >= n;
    return fMoreData;
  }
  std::memmove(fBuffer, fPosition, size_t(remaining));
  while (held < fCapacity) {
    uint32_t got = 0;
    const bool more =
        CallRead(fBuffer + held, uint32_t(fCapacity - held), &got);
    held += int32_t(got);
    // A reader that hands out nothing yet claims more would spin forever.
    if (!more || got == 0) break;
  }
  fPosition = fBuffer;
  fValid = held;
  fMoreData = held >= n;
  return fMoreData;
}

bool DecoderInputBuffer::Read(void* destination, uint32_t n) {
  auto* out = static_cast<uint8_t*>(destination);
  const uint32_t remaining = fStart ? uint32_t(Remaining()) : 0;
  if (remaining >= n) {
    if (n) std::memcpy(out, fPosition, n);
    fPosition += n;
    return true;
  }
  if (remaining) std::memcpy(out, fPosition, remaining);
  Empty();
  // The missing part goes straight into the destination; a reader may hand
  // it out in pieces (the memory reader gives at most 1024 bytes a call).
  uint32_t done = remaining;
  if (fMemory) {
    const uint32_t take =
        std::min<uint32_t>(n - done, fMemoryLength - MemoryEnd());
    if (take) std::memcpy(out + done, fStart, take);
    done += take;
    fStart += take;
    fPosition = fStart;
  }
  while (!fMemory && done < n) {
    uint32_t got = 0;
    const bool more = CallRead(out + done, n - done, &got);
    done += got;
    if (!more || got == 0) break;
  }
  if (done < n) fMoreData = false;
  return done == n;
}

bool DecoderInputBuffer::Skip(uint32_t n) {
  const uint32_t remaining = fStart ? uint32_t(Remaining()) : 0;
  if (remaining >= n) {
    fPosition += n;
    return true;
  }
  Empty();
  bool skipped = false;
  if (fMemory) {
    // Like the memory reader: a skip past the end moves nothing.
    skipped = n - remaining <= fMemoryLength - MemoryEnd();
    if (skipped) {
      fStart += n - remaining;
      fPosition = fStart;
    }
  } else {
    skipped = fReader.skip && fReader.skip(fReader.userData, n - remaining);
  }
  if (!skipped) fMoreData = false;
  return skipped;
}

}  // namespace MXJPEG
