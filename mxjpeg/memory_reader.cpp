/*
 * Serves a byte array through the reader callbacks, which share one heap-allocated state whose
 * position advances with each read or successful skip, until close deletes it.
 */
#include "mxjpeg/memory_reader.h"

#include <cstring>

namespace MXJPEG {

namespace {

bool MemorySkip(void* userData, uint32_t count) {
  auto* r = static_cast<MemoryReaderState*>(userData);
  // Compared with what is left, so that position + count cannot wrap.
  if (count > r->length - r->position) return false;
  r->position += count;
  return true;
}

bool MemoryRead(void* userData, void* buffer, uint32_t count, int32_t* got) {
  auto* r = static_cast<MemoryReaderState*>(userData);
  uint32_t n = count;
  if (n >= r->length - r->position) n = r->length - r->position;
  if (n > 1024) n = 1024;
  if (n) std::memcpy(buffer, r->data + r->position, n);
  r->position += n;
  *got = int32_t(n);
  // False can accompany valid bytes: the read that reaches the end still reports its count in got.
  return r->position < r->length;
}

void MemoryClose(void* userData) {
  delete static_cast<MemoryReaderState*>(userData);
}

}  // namespace

MXJPEGReader MakeMemoryReader(MemoryReaderState* state) {
  return MXJPEGReader{state, MemorySkip, MemoryRead, MemoryClose};
}

}  // namespace MXJPEG
