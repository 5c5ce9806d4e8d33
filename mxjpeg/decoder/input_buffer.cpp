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
    fPosition = fBuffer;
    fValid = 0;
  }
  return fBuffer != nullptr;
}

void DecoderInputBuffer::Release() {
  std::free(fBuffer);
  fBuffer = nullptr;
  fPosition = nullptr;
  fValid = 0;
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
  fPosition = fBuffer;
  fValid = 0;
}

bool DecoderInputBuffer::Ensure(int32_t n) {
  if (!fBuffer) return false;
  const int32_t remaining = Remaining();
  if (remaining >= n) return true;
  if (!fMoreData) return false;
  std::memmove(fBuffer, fPosition, size_t(remaining));
  int32_t held = remaining;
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
  const uint32_t remaining = fBuffer ? uint32_t(Remaining()) : 0;
  if (remaining >= n) {
    std::memcpy(out, fPosition, n);
    fPosition += n;
    return true;
  }
  if (remaining) std::memcpy(out, fPosition, remaining);
  Empty();
  // The missing part goes straight into the destination; a reader may hand
  // it out in pieces (the memory reader gives at most 1024 bytes a call).
  uint32_t done = remaining;
  while (done < n) {
    uint32_t got = 0;
    const bool more = CallRead(out + done, n - done, &got);
    done += got;
    if (!more || got == 0) break;
  }
  if (done < n) fMoreData = false;
  return done == n;
}

bool DecoderInputBuffer::Skip(uint32_t n) {
  const uint32_t remaining = fBuffer ? uint32_t(Remaining()) : 0;
  if (remaining >= n) {
    fPosition += n;
    return true;
  }
  Empty();
  const bool skipped =
      fReader.skip && fReader.skip(fReader.userData, n - remaining);
  if (!skipped) fMoreData = false;
  return skipped;
}

}  // namespace MXJPEG
